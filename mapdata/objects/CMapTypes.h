#pragma once
// Shared declarations of map data and drawing: the render context handed to
// every render element, the custom-draw settings it may carry, the map view's
// transform hooks, the point shapes of vector layers and the abstract bases
// that the drawing, printing and exchange code implement.
//
// This layer has no drawing platform: the target bitmap and its canvas are
// held by pointer to the platform's classes, declared here only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/objects/MapGeomTypes.h"

namespace platform {
class TBitmap32;
class TCanvas;
} // namespace platform

class TQCBaseRenderElement;
class TQMOBaseMapper;
class TQTextCache;
struct TB8ProjectionInfo;

// Custom-draw settings: plain value holders. Field meanings are the drawing
// code's; they are carried as given.
class TQCustomDrawPenSettings {
public:
    void SetA(int32_t v) { A = v; }
    void SetB(int32_t v) { B = v; }
    void SetC(int16_t v) { C = v; }
    void SetD(int16_t v) { D = v; }
    void SetE(int16_t v) { E = v; }
    int32_t GetA() const { return A; }
    int32_t GetB() const { return B; }
    int16_t GetC() const { return C; }
    int16_t GetD() const { return D; }
    int16_t GetE() const { return E; }

private:
    int32_t A = 0, B = 0;
    int16_t C = 0, D = 0, E = 0;
};

class TQCustomDrawBrushSettings {
public:
    void SetA(int32_t v) { A = v; }
    void SetB(int32_t v) { B = v; }
    void SetC(int16_t v) { C = v; }
    void SetD(int16_t v) { D = v; }
    void SetE(int16_t v) { E = v; }
    void SetText(const std::string& v) { Text = v; }
    int32_t GetA() const { return A; }
    int32_t GetB() const { return B; }
    int16_t GetC() const { return C; }
    int16_t GetD() const { return D; }
    int16_t GetE() const { return E; }
    const std::string& GetText() const { return Text; }

private:
    int32_t A = 0, B = 0;
    std::string Text;
    int16_t C = 0, D = 0, E = 0;
};

class TQCustomDrawFontSettings {
public:
    void SetA(int32_t v) { A = v; }
    void SetB(int32_t v) { B = v; }
    void SetC(int16_t v) { C = v; }
    void SetText(const std::string& v) { Text = v; }
    void SetF1(uint8_t v) { F1 = v; }
    void SetF2(uint8_t v) { F2 = v; }
    void SetF3(uint8_t v) { F3 = v; }
    int32_t GetA() const { return A; }
    int32_t GetB() const { return B; }
    int16_t GetC() const { return C; }
    const std::string& GetText() const { return Text; }
    uint8_t GetF1() const { return F1; }
    uint8_t GetF2() const { return F2; }
    uint8_t GetF3() const { return F3; }

private:
    int32_t A = 0, B = 0;
    std::string Text;
    int16_t C = 0;
    uint8_t F1 = 0, F2 = 0, F3 = 0;
};

// Owns one brush, one font and one pen settings object.
class TQCustomDrawSettings {
public:
    void SetText(const std::string& v) { Text = v; }
    void SetFlag(uint8_t v) { Flag = v; }
    const std::string& GetText() const { return Text; }
    uint8_t GetFlag() const { return Flag; }
    TQCustomDrawBrushSettings* GetBrush() { return &Brush; }
    TQCustomDrawFontSettings* GetFont() { return &Font; }
    TQCustomDrawPenSettings* GetPen() { return &Pen; }

private:
    uint8_t Flag = 1;
    std::string Text;
    TQCustomDrawBrushSettings Brush;
    TQCustomDrawFontSettings Font;
    TQCustomDrawPenSettings Pen;
};

// One sub-view of a render pass: its rectangles and the pixel x where it ends.
struct TQMOSubView {
    TRect PixelRect = kEmptyRect;
    TRect WorldRect = kEmptyRect;
    int32_t SplitX = 0;
};

// The render context. Unnamed fields are carried with their set-up values
// for the drawing code that reads them.
struct TQMOPaintStruc {
    platform::TCanvas* TargetCanvas = nullptr;
    platform::TBitmap32* TargetBitmap = nullptr;
    uint8_t Flags1[3] = {0, 0, 0};
    uint32_t PaintOptions = 0;
    uint8_t Flag2 = 1;
    std::shared_ptr<void> ViewInterfaces;
    int32_t Value1 = 0;
    std::vector<std::string>* ViewStrings = nullptr; // kept sorted by its owner
    std::shared_ptr<TQCustomDrawSettings> CustomDraw;
    int32_t Values2[3] = {0, 0, 0};
    int32_t Value3 = -1;
    TRect PixelRect = kEmptyRect;
    TRect WorldRect = kEmptyRect;
    uint8_t ViewProjection = 0;
    TRect ObjectBounds = kEmptyRect;
    int32_t WrapHalfWidth = -1;
    TRect SavedPixelRect = kEmptyRect;
    TRect SavedWorldRect = kEmptyRect;
    int32_t SubViewCount = 0;
    TQMOSubView SubViews[2];
    double Scale = 1.0; // pixels per decimetre
    int32_t DrawFactor = 1;
    uint8_t Flag3 = 1;
    double TextScale = 1.0;
    uint8_t Flags4[4] = {0, 0, 0, 0};
    uint8_t FullPass = 1;
    TPoint* PointBuffer = nullptr;
    uint16_t PointBufferCapacity = 0;
    uint8_t Flag5 = 0;
    uint8_t PointEncoding = 0;
    uint16_t Value4 = 40;
    uint8_t Flag6 = 1;
    int32_t PaintValue = 10;
    uint8_t Flag7 = 0;
    uint8_t PaintLevel = 5;
    uint8_t Flags8[3] = {0, 0, 0};
    int32_t Value5 = 4;
    int32_t Value6 = 2;
    uint8_t Flag9 = 1;
    void* IconImages = nullptr;
    void* OwnedObject = nullptr;
    uint8_t Flag10 = 0;
    TQTextCache* TextCache = nullptr;
    void* PaintListener = nullptr;
    // Exact geometry: no object is simplified for being small.
    uint8_t ExactGeometry = 0;
    // The smallest extent, in pixels, an object smaller than a pixel is drawn with.
    int32_t MinObjectSize = 1;
    // While set, road parts are walked but not kept.
    uint8_t Suppress = 0;
    // The coordinate system the user reads coordinates in (the grid and
    // the coordinate texts follow it); none draws no grid.
    const TB8ProjectionInfo* CoordSystem = nullptr;
    // The scale of the map on the screen whose view a print shows (pixels
    // per decimetre); 0 when it is Scale. The visibility ranges inside a
    // layer are judged at it, so the page shows what the map shows.
    double ScreenScale = 0.0;
};

// Fills the record with its set-up values: bitmap and canvas (or the canvas
// alone), no interface list, fresh custom-draw settings when asked, the
// given rectangles and scale.
void InitMapObjectPaintStruct(TQMOPaintStruc& ps, platform::TCanvas* canvas, const TRect& pixelRect,
                              const TRect& worldRect, double scale, bool createSettings,
                              platform::TBitmap32* bitmap);

// Paint options and coordinate-transform hooks of a map view.
struct TQMOMapTransform {
    uint32_t PaintOptions = 0;
    uint8_t Initialised = 0; // the map view sets 1 at construction
    uint8_t Flags[2] = {0, 0};
    uint8_t Mode = 0;        // 0 none, 1 view hook, 2 rectangle hook
    // Reports two world rectangles and an integer.
    std::function<void(TRect& bounds, TRect& view, int32_t& value)> ViewHook;
    // Fills one rectangle.
    std::function<void(TRect& rect)> RectHook;
    // Geographic coordinates of a native point (x, y in decimetres) as
    // longitude and latitude in degrees, and back; false when the point
    // cannot be converted. Set with the view hook for a graticule.
    std::function<bool(double x, double y, double& longitude, double& latitude)> NativeToGeographic;
    std::function<bool(double longitude, double latitude, double& x, double& y)> GeographicToNative;
};

void ClearMapTransformHooks(TQMOMapTransform& t);
int32_t GetMapTransformHookValue(const TQMOMapTransform& t);
void GetMapTransformBounds(const TQMOMapTransform& t, TRect& rect);
void GetMapTransformViewRect(const TQMOMapTransform& t, TRect& rect);

enum TQMOPointsShapes : uint8_t {
    moptsSquare = 0,
    moptsCircle = 1,
    moptsTriangle = 2,
    moptsDiamond = 3,
    moptsLayerDetermined = 4,
};

// Paints text inside a polygon; the drawing code's painter implements it
// with its own canvas.
class TPolygonTextPainter {
public:
    virtual ~TPolygonTextPainter() = default;
    virtual void PaintTextInPolygon(TQMOPaintStruc& ps, const TPoint* points, int32_t count,
                                    const std::string& text) = 0;
};

class TQMOAbsMapRenderer {
public:
    virtual ~TQMOAbsMapRenderer() = default;
    virtual int32_t GetBackgroundColor() const = 0;
    virtual void SetBackgroundColor(int32_t color) = 0;
    virtual void InvalidateViews() = 0;
    virtual TQCBaseRenderElement* const* GetDrawnElements() const = 0;
    virtual int32_t GetDrawnCount() const = 0;
    virtual void AddView(TQMOBaseMapper* view) = 0;
    virtual void RemoveView(TQMOBaseMapper* view) = 0;
    virtual void Render(TQMOPaintStruc& ps, bool clear) = 0;
    virtual void PaintOnCanvas(TQMOPaintStruc& ps) = 0;
};

class TQMapPrintRenderer {
public:
    virtual ~TQMapPrintRenderer() = default;
    virtual int32_t GetBackgroundColor() const = 0;
    virtual void SetBackgroundColor(int32_t color) = 0;
    virtual void Render(TQMOPaintStruc& ps, bool clear) = 0;
};

// Consulted by a map control when a click may concern a drawn object.
class TQMOAbsMapSelectManager {
public:
    virtual ~TQMOAbsMapSelectManager() = default;
    // The control; the elements its last overlay pass drew; the button (0
    // left, 1 right, 2 middle) and shift state of the click; its client
    // pixel; the action (0 a zoom click asks first, 1 select, 2 show the
    // clicked object's name); the elements the last render drew and their
    // count; the count of overlay-drawn elements. True when the click was
    // consumed (the caller then does nothing else with it).
    virtual bool RunSelectAction(TQMOBaseMapper* control, TQCBaseRenderElement* const* overlayDrawn,
                                 uint8_t button, uint8_t shift, int32_t x, int32_t y, uint8_t action,
                                 TQCBaseRenderElement* const* drawn, int32_t drawnCount,
                                 int32_t overlayDrawnCount) = 0;
};
