#pragma once
// The render element of a shapefile (".shp") linked as a map layer without
// importing it. It checks the file's header and extent once (until reset);
// in a full pass it lets the shapefile reader convert the records that meet
// the view, grown by a tenth on each side, into a map-data block in native
// coordinates, keeps that block and draws it with its vector layer style.
// Quick passes, and full passes that the kept block still covers at no
// higher scale, draw the kept block without reading the file.
//
// The kept block: each polyline or polygon object's points are followed by
// one 8-byte pair that its data length does not count: the record number
// (1-based, file order) and the part number (1-based; 0 for a record drawn
// as its box). A point file gives one Polypoint object and the whole layer
// drawn as its box one Polygon, neither with a pair. GetObjectRecord reads
// the pair only where one lies inside the block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8MapDataSource.h"

struct TB8ProjectionInfo;

class TB8RenderElementSHPVectorLayer : public TB8RenderElementVectorLayer, public TB8MapDataSource {
    QC_DECLARE_CLASS(TB8RenderElementSHPVectorLayer)
public:
    enum {
        piSHPFile = PropertyCountOfTB8RenderElementVectorLayer, // 24 "SHPF"
        piSHPProjection,                                        // 25 "SHPP"
        PropertyCountOfTB8RenderElementSHPVectorLayer
    };
    enum TState : uint8_t { ssUnchecked = 0, ssFailed = 1, ssChecked = 2 };

    TB8RenderElementSHPVectorLayer(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementSHPVectorLayer() override;

    uint8_t GetElementKind() const override { return 13; }
    uint8_t GetLayerFlag() const override { return 1; }
    bool CanMakeEditable() override { return true; }

    // A new path renames the element after the file (not while it is built,
    // loaded or destroyed), resets it and notifies change flag 2.
    void SetSHPFile(const std::string& path);
    const std::string& GetSHPFile() const { return SHPFile; }
    // Index into the offered coordinate systems, clamped; resets.
    void SetSHPProjection(int32_t index);
    int32_t GetSHPProjection() const { return SHPProjection; }
    const TB8ProjectionInfo* GetProjectionRecordOfLayer() const;

    // Checks the file when forced or not yet checked; true when usable.
    bool CheckFile(bool force);
    bool Prepare() override;
    void Reset() override;
    bool Render(TQMOPaintStruc& ps) override;

    // Draws the kept objects of record RecordNumber (1-based) in the
    // highlight colour and width; true when any was drawn.
    bool HighlightRecord(TQMOPaintStruc& ps, int32_t recordNumber);
    // The extent of the record with the 0-based index RecordIndex; the
    // empty rectangle when the file does not check out.
    void GetRecordBounds(int32_t recordIndex, bool force, TRect& rect);

    TState GetState() const { return State; }
    const std::string& GetMessage() const { return Message; }
    const TRect& GetFileBounds() const { return FileBounds; }
    const TRect& GetBlockView() const { return BlockView; }
    double GetBlockScale() const { return BlockScale; }
    TColor GetHighlightColor() const { return HighlightColor; }
    int32_t GetHighlightWidth() const { return HighlightWidth; }
    void SetHighlightColor(TColor value) { HighlightColor = value; }
    void SetHighlightWidth(int32_t value) { HighlightWidth = value; }

    // The kept map-data block, for copying into a collection: its bytes and
    // size (nullptr and 0 when nothing is kept). The block is sound for the
    // block readers; only the record pairs lie between the objects.
    const uint8_t* GetMapData(size_t& size) const;
    int32_t GetMapObjectCount() const;
    // The kept objects as a block of their own for a user collection, in
    // NZTM as the reader converts them: the record pairs between objects
    // are left out, so the copy is laid out as block edits expect. Empty
    // when nothing is kept.
    std::vector<uint8_t> CopyMapDataBlock() override;
    // The record (1-based) and part (1-based, 0 for a box) of kept object
    // Index (1-based); false when the object carries no pair (point files,
    // the whole layer as one box) or there is no such object.
    bool GetObjectRecord(int32_t index, int32_t& record, int32_t& part) const;

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

protected:
    std::string SHPFile;
    int32_t SHPProjection = 0;
    TState State = ssUnchecked;
    uint8_t Header[100] = {};
    TRect FileBounds{-1, -1, -1, -1};
    std::string Message;
    TQMOBlock Block;
    TRect BlockView{-1, -1, -1, -1};
    double BlockScale = 0;
    TColor HighlightColor = 0x00FF00;
    int32_t HighlightWidth = 2;

    // The kept objects in the view's numbers for drawing in another
    // projection than the native one; rebuilt when the block changes.
    TQMOBlock DrawnBlock;
    uint8_t DrawnProjection = 0;

    bool Fail(const std::string& message);
    void EmptyBlock() {
        Block.clear();
        DrawnBlock.clear();
        DrawnProjection = 0;
    }
    // The native area a view in another projection shows (the box of its
    // edges) and the pixels per native unit at its centre; false without a
    // projection controller.
    static bool NativeViewOf(uint8_t projection, const TRect& view, double scale, TRect& native,
                             double& nativeScale);
    // The kept block in the numbers of the projection; none when it cannot
    // be converted.
    const TQMOBlock* BlockIn(uint8_t projection);
};
