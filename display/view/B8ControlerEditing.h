#pragma once
// TB8ControlerEditing: the user's own map data is never edited in place. The
// controller holds the edit target (a map-object collection and, with an
// index above 0, one object of it), keeps a private copy of the target's
// data in an edit buffer, lets the Draw mode, the property views and the
// Draw menu change that copy, and writes it back into the collection when
// the edit is committed.
//
// The buffer is an ordinary map-data block. For one object (TargetIndex >
// 0) it holds count 1, total size 32 + 32 + data length, the object's bounds,
// entry 1 a copy of the object's entry with data offset 0, then the data.
// For the whole collection it is a copy of the block.
//
// Writing one object back keeps the stored object's data offset and
// attribute, moves the data of the later objects by the change in length
// and adds it to their offsets. A collection that keeps its data in another
// projection than the buffer is first converted into the buffer's
// projection; when that fails nothing is written, the change stays pending
// and the user is told which projection the data can be edited in.
//
// GUI thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mapdata/objects/MapGeomTypes.h"
#include "mapdata/objects/QMOBlock.h"

class TQC;
class TQCBaseMO;
class TQObservedItem;
using TQCChangeFlags = uint32_t;

// The predefined-shapes dialog as the controller needs it: shown modally,
// true on OK with the shape's points (dialog units, y down) and its size in
// metres. The window layer installs the real one; tests answer directly.
struct TB8PredefinedShape {
    std::vector<TQDoublePoint> Points;
    double Size = 0.0;
    // A line by bearing from magnetic north.
    bool MagneticNorth = false;
};
using TB8PredefinedShapeRunner = std::function<bool(TB8PredefinedShape& shape)>;

// The coordinate dialog as the controller needs it: caption and the current
// position in native units; true on OK with the entered native point.
using TB8CoordinateEntryRunner =
    std::function<bool(const std::string& caption, TPoint current, TPoint& entered)>;

class TB8ControlerEditing {
public:
    // 0 the instance or none, 1 the instance (made on first use), 2 forget;
    // other requests raise "Illegal request %d in AccessInstance".
    static TB8ControlerEditing* AccessInstance(int request);
    static TB8ControlerEditing* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TB8ControlerEditing();
    ~TB8ControlerEditing();
    TB8ControlerEditing(const TB8ControlerEditing&) = delete;
    TB8ControlerEditing& operator=(const TB8ControlerEditing&) = delete;

    // ---- state
    void SetActive(bool flag);
    bool GetActive() const { return Active; }
    int32_t GetEditObjectCount() const;
    bool IsPointObject() const;
    int32_t GetEditPointCount() const;
    // False with an empty list when there are no points.
    bool CopyEditPoints(std::vector<TPoint>& points) const;

    // ---- edit target
    // -1 (nothing done) when not forced and the target is unchanged; else
    // the LoadBuffer result: 0 loaded, 1 no map-object collection, 2 no
    // objects, 3 the data cannot be had in the rendering projection.
    int StartEdit(TQCBaseMO* collection, int32_t index, bool force);
    // StartEdit in the rendering projection; a collection whose objects are
    // NZTM's alone (no projection of its own) switches the map to NZTM
    // first, telling the user.
    int BeginEditInProjection(TQCBaseMO* collection, int32_t index);
    void RestartEdit();
    void EndEdit();
    int LoadBuffer(TQCBaseMO* collection, int32_t index);
    void WriteBack(TQCBaseMO* collection, int32_t index);
    void CommitEdit();
    // "Accept Changes" and the close: CommitEdit, and a line, shape or
    // points object that still has no point is no object: it leaves the
    // collection (the sidebar shown the collection when Show) and the edit
    // ends.
    void AcceptEdit(bool show = true);
    void RevertEdit();
    void ClearBuffer(bool free);
    uint8_t* GrowBuffer(uint32_t bytes);

    // ---- whole objects
    void AppendEmptyObject(TQCBaseMO* collection, uint8_t kind, bool iconSized);
    bool AddObject(TQCBaseMO* collection, uint8_t kind, bool iconSized);
    bool AddObjectToTarget(uint8_t kind, bool iconSized);
    bool DeleteCurrentObject();
    // Whether the edited object is a line, shape or points object stored
    // without a point.
    bool IsTargetObjectEmpty() const;
    static bool IsEmptyPointObject(const TQCBaseMO* collection, int32_t index);
    bool ChangeCurrentObjectKind(uint8_t kind);

    // ---- operations on the buffer
    bool CanEditPoints(TPoint point, int operation, int32_t minDistance) const;
    TPoint FitPointToExtent(TPoint point, const TRect& bounds) const;
    bool AppendPoint(TPoint point, int32_t minDistance);
    bool InsertPoint(TPoint point);
    bool DeletePointNear(TPoint point, int32_t tolerance);
    bool MovePointNear(TPoint point, int32_t& pointIndex, int32_t tolerance);
    bool MoveBy(int32_t dx, int32_t dy);
    // 1 when a point was appended, else 0.
    int AppendPointToCollection(TQCBaseMO* collection, TPoint point, int32_t minDistance);
    bool ReverseCurrentObject();
    int SetCurrentText(const std::string& text);
    bool EnterTextPointCoordinate(bool commitNow);
    bool ChangeIconSize(bool commitNow);
    bool NewPredefinedShape();

    // ---- the Draw menu's new objects ("Add Icon" 0, "Add Polygon" 1,
    // "Add Line" 2, "Add Text" 3). The date names the collection.
    bool NewObjectCommand(int command);
    static std::string DateName(int year, int month, int day);
    static std::string TodayName();

    // ---- fields
    bool Active = false;
    TRect ViewRect = kEmptyRect;
    int32_t IconNumber = 0;
    int32_t IconSize = 1000;
    TQCBaseMO* Target = nullptr;
    int32_t TargetIndex = 0;
    bool Modified = false;
    TRect EditBounds = kEmptyRect;
    // The buffer's allocation: its size is the capacity.
    TQMOBlock Buffer;
    int32_t HandleSize = 7;
    // The year of the declination a magnetic bearing is turned by; 0 now.
    double DeclinationYear = 0;
    uint8_t BufferProjection = 0;

    uint8_t* GetBuffer() { return Buffer.empty() ? nullptr : Buffer.data(); }
    const uint8_t* GetBuffer() const { return Buffer.empty() ? nullptr : Buffer.data(); }
    uint32_t GetBufferCapacity() const { return static_cast<uint32_t>(Buffer.size()); }

    // Seams installed by the window layer (tests install their own).
    TB8PredefinedShapeRunner ShapesForm;
    TB8CoordinateEntryRunner CoordinateForm;

private:
    void OnTargetChanged(TQObservedItem* item, TQObservedItem* originator, TQCChangeFlags flags);
    void Subscribe();
    void Unsubscribe();
    bool EnsureBufferRoom(uint32_t bytes);
    void Changed(bool commitNow);
    TRect ProjectionExtent() const;
};

// The rendering projection; 0 without a projection controller.
uint8_t CurrentRenderingProjection();
// The magnetic declination in degrees at a native point of the projection
// for the year (0 now); 999 without a declination model.
double DeclinationAt(TPoint native, uint8_t projection, double year);
