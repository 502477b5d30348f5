#pragma once
// The vector renderer: draws the map objects of map-data blocks into the
// render context's bitmap. Each object is rejected by its bounds before a
// point is read; its points are decoded (plain, 16-bit or 8-bit steps),
// thinned (a point closer than one pixel in both directions to the last
// kept one is dropped, unless it lies on the object's bounds), clipped to
// the view (polygons keep the view's corners so that their fill stays
// right) and transformed into the render context's point buffer, which is
// emitted to the line, shape or text painter part by part. An object no
// larger than 1.5 x 1.5 pixels is drawn as its bounds (a polygon) or their
// two corners (lines and points), and not at all at 0.5 pixel or less.
//
// The kind of a block's first object picks the style of the whole block
// (lines, shapes, text); a block whose first object is of another kind
// draws nothing. Every object is read only inside its own data: an object
// whose entry, data, point count or text heads do not fit draws nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/painters/QControlerRenderVectorBase.h"
#include "display/painters/QPaintLine32.h"
#include "display/painters/QPaintShape32.h"
#include "display/painters/QPaintText32.h"

struct TextSizeCache;

class TQControlerRenderVector : public TQControlerRenderVectorBase {
public:
    static TQControlerRenderVectorBase* New() { return new TQControlerRenderVector(); }
    ~TQControlerRenderVector() override;

    void* GetCurrentObject() override { return currentObject_; }
    int32_t GetCurrentTag() override { return currentTag_; }
    void SetCurrentObject(void* object) override { currentObject_ = object; }
    void SetCurrentTag(int32_t tag) override { currentTag_ = tag; }
    void SetTextColor(TColor color) override;
    void ApplyLineStyle(int32_t width) override;
    bool DrawPolyline(const TPoint* points, int32_t count) override;
    void ApplyFillStyle() override;
    void ApplyTextStyle() override;
    bool DrawPolygon(const TPoint* points, int32_t count) override;
    void BeginPaint(TQMOPaintStruc& ps) override;
    void SetTargetBitmap(platform::TBitmap32* bitmap) override { TargetBitmap = bitmap; }
    bool DrawCollections(TQMOPaintStruc& ps, TQCBaseMO* const* collections, int32_t count) override;
    bool DrawCollectionsLabelled(const std::string& label, TQMOPaintStruc& ps, TQCBaseMO* const* collections,
                                 int32_t count) override;
    bool DrawMapObjects(const uint8_t* block, size_t size, uint16_t excludedKinds, int32_t index) override;
    bool DrawMapObjectsOfKinds(const uint8_t* block, size_t size, uint16_t kinds) override;

    // One block with the styles its first object picks (the collections'
    // path); size is the number of bytes readable at block.
    bool DrawBlock(const uint8_t* block, size_t size);

    TQPaintLine32& LinePainter() { return line_; }
    TQPaintShape32& ShapePainter() { return shape_; }
    TQPaintText32& TextPainter() { return text_; }
    // The point packing mode of the next blocks (0 plain, 1, 2).
    uint8_t PackingMode = 0;

protected:
    TQControlerRenderVector();

private:
    enum class Emit : uint8_t { Polyline, PolylineLabelled, NamedLine, Polygon, Markers, Symbols };

    // The walk of one object.
    struct Walk {
        const uint8_t* Data = nullptr;
        int32_t Count = 0;
        uint8_t Mode = 0;
        int32_t Next = 0;          // 1-based number of the next point to read
        TPoint Current{};
        TRect Bounds{};            // the object's, world
        int32_t Buffered = 0;
        int32_t Parts = 0;
        Emit Routine = Emit::Polyline;
        bool Drawn = false;
    };

    TQPaintLine32 line_;
    TQPaintShape32 shape_;
    TQPaintText32 text_;
    // The widths and turned fonts of the fonts named lines are labelled in,
    // made once for each font: measuring each name and making a turned font
    // for each of its characters cost far more than the line itself.
    std::vector<std::unique_ptr<TextSizeCache>> namedLineFonts_;
    void* currentObject_ = nullptr;
    int32_t currentTag_ = 0;
    std::string label_;
    Emit polylineRoutine_ = Emit::Polyline;
    // The view.
    TRect pixelRect_{};
    TRect worldRect_{};
    double scale_ = 1.0;
    double thin_ = 1.0;
    double smallLow_ = 0.5, smallHigh_ = 1.5;
    TPoint* buffer_ = nullptr;
    int32_t capacity_ = 0;
    std::vector<TPoint> ownBuffer_;
    Walk walk_;

    int32_t ScaledWidth(int32_t points) const;
    TPoint ToPixel(TPoint p) const;
    TPoint ReadPoint();
    bool AddPoint(TPoint p, bool forced);
    bool Flush(bool close);
    bool EmitPart(TPoint* points, int32_t count);
    void SetCanvasFont();
    const TextSizeCache* NamedLineFonts();
    bool StartWalk(const uint8_t* data, int32_t count, uint8_t mode, const TRect& bounds, Emit routine);
    bool SmallObject(bool polygon);
    bool PolylineWalk();
    bool PolygonWalk();
    bool PointWalk();
    void AddCornersBetween(TPoint a, TPoint b);
    int Region(TPoint p) const;
    TPoint Corner(int number) const;
    bool DrawObjectRange(const uint8_t* block, size_t size, int32_t index, uint16_t kinds, bool kindsIncluded);
    bool DrawMapObject(const uint8_t* block, size_t size, int32_t index);
    bool DrawTextPoints(const uint8_t* block, size_t size);
};

// The number of points of a packed list of `length` bytes (0 for none).
int32_t PackedPointCount(int64_t length, uint8_t mode);
