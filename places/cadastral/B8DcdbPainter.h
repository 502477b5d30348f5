#pragma once
// Draws the parcel information layer: every cadastral parcel of the source
// layers that is large on screen, tinted by its encumbrance category, with
// a label of its appellation, legal summary and area fitted inside its
// outline and a small button beside the label's last line. Labels of up to
// 300 parcels are kept, so that repaints need not read the files again;
// quick passes (dragging, zooming) read no file at all.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/painters/QPolygonTextPainter.h"
#include "platform/core/Types.h"

class TQCItem;
class TQCBaseRenderElement;
struct TQMOPaintStruc;

class TB8DcdbPainter;

class TB8DcdbPainterField {
public:
    TB8DcdbPainterField(TB8DcdbPainter* owner, std::string caption, TColor color, bool bold, bool shown);
    const std::string& GetCaption() const { return Caption; }
    bool GetShown() const { return Shown; }
    // A new value drops every cached label.
    void SetShown(bool shown);
    TQPolygonTextLineObj Line;

private:
    friend class TB8DcdbPainter;
    TB8DcdbPainter* Owner;
    std::string Caption;
    bool Shown;
};

class TB8DcdbPainter {
public:
    static constexpr int kFieldCount = 11;
    static constexpr int kCacheSlots = 300;
    static constexpr int32_t kMaxParcels = 2000;
    static constexpr uint32_t kDefaultFieldMask = 1197;

    struct TParcel {
        int32_t Id = 0;
        TRect Bounds{};        // world, y up
        TRect Button{};        // pixels; (-1, -1, -1, -1) without a button
        TPoint Centre{};
        const uint8_t* Points = nullptr; // packed, inside a cell block
        int32_t PointCount = 0;
        uint8_t Encoding = 0;
    };
    struct TSlot {
        int32_t Id = -1;
        TRect Bounds{-1, -1, -1, -1};
        std::vector<TQPolygonTextLine> Lines;
    };

    TB8DcdbPainter();
    ~TB8DcdbPainter();
    TB8DcdbPainter(const TB8DcdbPainter&) = delete;
    TB8DcdbPainter& operator=(const TB8DcdbPainter&) = delete;

    int FieldCount() const { return kFieldCount; }
    TB8DcdbPainterField* Fields(int i) const;
    void SetFieldShown(int field, bool shown);

    void AddSource(TQCItem* layer);
    void ClearSources() { Sources.clear(), CellsChanged(); }
    const std::vector<TQCItem*>& GetSources() const { return Sources; }
    // The source layers' cells were loaded or freed: collect again.
    void CellsChanged() { Stale = true; }

    void ResetCache();
    bool PaintParcels(TQCBaseRenderElement* element, TQMOPaintStruc& ps, bool tint, int32_t buttonSize);

    int32_t Count() const { return ParcelCount; }
    const TParcel& Parcel(int32_t i) const { return Parcels[static_cast<size_t>(i)]; }
    const TSlot& Slot(int i) const { return Slots[static_cast<size_t>(i)]; }
    int CachedCount() const;
    // The lines of the label last built or taken from the cache.
    const std::vector<TQPolygonTextLine>& GetLabelLines() const { return Lines; }

    std::string AppellationFolder; // with its trailing delimiter
    std::string LegalFile;
    bool ReduceToFit = true;
    bool ShowEdgeTexts = true;
    // Stored and passed on; the edge texts draw no angles.
    bool ShowEdgeAngles = false;
    bool ShowButtons = true;
    TQPolygonTextPainter TextPainter;

private:
    void CollectParcels(const TRect& view, double scale);
    bool TransformParcel(const TParcel& parcel, const TQMOPaintStruc& ps, bool& clipped);
    void BuildLabel(const TParcel& parcel, bool& cached, bool noBuild);
    bool DrawLabel(TQMOPaintStruc& ps, int32_t buttonSize, bool clipped);
    void DrawButton(TQMOPaintStruc& ps, const TRect& button);
    void CacheLabel(const TParcel& parcel, const TRect& view);
    void BuildLegalObjects();

    std::vector<std::unique_ptr<TB8DcdbPainterField>> FieldList;
    std::vector<TQCItem*> Sources;
    TRect LastView{-1, -1, -1, -1};
    uint64_t LastReleases = 0;
    bool Stale = true;
    std::vector<TParcel> Parcels;
    int32_t ParcelCount = 0;
    std::vector<const TQPolygonTextLineObj*> LegalObjects;
    std::vector<TQPolygonTextLine> Lines;
    std::vector<TPoint> WorldPoints, PixelPoints, ClipPoints;
    std::vector<int32_t> Pieces;
    const TPoint* ChosenWorld = nullptr;
    int32_t ChosenCount = 0;
    double ParcelArea = 0;
    std::array<TSlot, kCacheSlots> Slots;
    TRect LastButton{-1, -1, -1, -1};
};
