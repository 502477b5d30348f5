#pragma once
// Everything painted over the kept map picture without being a layer of the
// render queue: layers other parts of the program register, map-sheet
// grids, the trip route, search marks, the object under edit, the
// coordinate grid, map markers, the ruler, the scale bar and the on-map
// zoom controls, in that order. The main map calls it after each render and
// whenever only the overlay changed; printing calls it once per page
// without the label panels.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/view/B8GuiMapper.h"
#include "platform/core/Types.h"

class TQC;
class TQMapGrids;
class TQCBaseRenderElement;
class TB8RenderElementCoordGrid;
class TB8RenderElementMapScale;
class TQBitMapImageGrid32;
struct TQMOPaintStruc;
namespace platform {
class TBitmap32;
class TImageList;
}

// A paint method registered by another part of the program.
struct TB8OverlayPaintLayer {
    const void* Owner = nullptr;
    std::function<void(TQMOPaintStruc&)> Paint;
};

// What the overlays need of the trip planner, which lives above the display
// library; the planner installs it at start-up.
class IB8OverlayTrip {
public:
    virtual ~IB8OverlayTrip() = default;
    virtual bool IsPlanning() = 0;      // trip planning is on
    virtual bool HasRouteToShow() = 0;  // the solver has a route to show
    virtual int32_t GetMarkerCount() = 0;
    // The no-point marker answers kEmptyPoint.
    virtual TPoint GetMarkerPoint(int32_t index) = 0;
    virtual bool IsSolved() = 0;
    // World bounds of the solved trip's map data (y up), empty when none.
    virtual TRect GetSolvedBounds() = 0;
    // The route items' map-data blocks, in the current projection.
    virtual int32_t GetRouteCount() = 0;
    virtual const uint8_t* GetRouteBlock(int32_t index, size_t& size) = 0;
};

// What the overlays need of the editing controller: its edit buffer (a
// map-data block in the current projection), the handles, and the bounds a
// Move drag must start in, which the overlay keeps up to date.
class IB8OverlayEdit {
public:
    virtual ~IB8OverlayEdit() = default;
    // Null when nothing is under edit.
    virtual const uint8_t* GetEditBlock() = 0;
    virtual bool GetShowHandles() = 0;
    virtual int32_t GetHandleSize() = 0;
    virtual void SetEditBounds(const TRect& bounds) = 0;
    // The font of a styled text collection under edit.
    virtual std::string GetTextFontName() { return "Arial"; }
    // For an icon collection under edit: its icon type, icon label type and
    // caption; false for other targets.
    virtual bool GetIconSettings(uint8_t& displayType, uint8_t& labelSource, std::string& caption) { return false; }
};

class TB8ControlerRenderOverlay : public IB8MapOverlayPainter {
public:
    static constexpr const char* kRouteImageFile = "BrakonRouteImages.bmp";
    static constexpr int16_t kRouteCellWidth = 12;
    static constexpr int16_t kRouteCellHeight = 24;
    static constexpr const char* kZoomImageFiles[4] = {"BrakonMapZoomInImage.png", "BrakonMapZoomOutImage.png",
                                                        "BrakonMapZoomSliderImage.png", "BrakonMapZoomSlideImage.png"};

    // 0 the instance or none, 1 created on first use, 2 forget; others raise.
    static TB8ControlerRenderOverlay* AccessInstance(int request);
    static TB8ControlerRenderOverlay* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    // Creates the instance, subscribes it to the display switches and makes
    // it the main map's overlay painter.
    static TB8ControlerRenderOverlay* Install();

    TB8ControlerRenderOverlay();
    ~TB8ControlerRenderOverlay() override;
    TB8ControlerRenderOverlay(const TB8ControlerRenderOverlay&) = delete;
    TB8ControlerRenderOverlay& operator=(const TB8ControlerRenderOverlay&) = delete;

    // Nothing is repainted by registering: the owner posts msgMapOverlayChanged.
    TB8OverlayPaintLayer* AddPaintLayer(const void* owner, std::function<void(TQMOPaintStruc&)> paint);
    // Every layer of the owner, last to first.
    void RemovePaintLayers(const void* owner);
    int32_t GetLayerCount() const { return static_cast<int32_t>(Layers.size()); }

    // The three display switches follow their bus messages.
    void SubscribeMessages();
    void UnsubscribeMessages();
    // Each acts on a change only, and posts msgMapOverlayChanged.
    void SetShowScaleBar(bool flag);
    void SetShowCoordGrid(bool flag);
    // Switching on reads the four zoom images again; a missing one leaves
    // the bar off.
    void SetShowZoomBar(bool flag);
    bool GetShowScaleBar() const { return ShowScaleBar; }
    bool GetShowCoordGrid() const { return ShowCoordGrid; }
    bool GetShowZoomBar() const { return ShowZoomBar; }
    bool ShowMapMarkers = true;

    bool HasContent(const TRect& viewRect);
    // Drawn: none when printing; OnScreen: label panels too.
    void Paint(TQMOPaintStruc& ps, std::vector<TQCBaseRenderElement*>* drawn, bool onScreen, int32_t& drawnCount);

    bool HasOverlay(const TRect& viewRect) override { return HasContent(viewRect); }
    int32_t PaintOverlays(TQMOPaintStruc& ps, std::vector<TQCBaseRenderElement*>& drawn, bool labelPanel) override;

    // Client rectangles of the zoom controls; (-1, -1, -1, -1) when missing.
    TRect GetZoomInRect() const;
    TRect GetSliderRect() const;
    TRect GetZoomOutRect() const;
    bool GetZoomImagesLoaded() const { return ZoomImagesLoaded; }
    TPoint ZoomOrigin{5, 5};

    TB8RenderElementCoordGrid& GetCoordGrid() { return *CoordGrid; }
    TB8RenderElementMapScale& GetMapScale() { return *MapScale; }

    // Data roots, set by the application controller.
    TQC* SearchResults = nullptr;
    TQMapGrids* MapGrids = nullptr;
    TQC* MapMarkers = nullptr;
    const platform::TImageList* MarkerImages = nullptr;
    IB8OverlayTrip* Trip = nullptr;
    IB8OverlayEdit* Edit = nullptr;

    // The route picture sheet, loaded on first use.
    bool GetRouteImagesLoaded() const { return RouteImagesLoaded; }
    bool GetRouteImagesFailed() const { return RouteImagesFailed; }
    int32_t GetRouteImageLookups() const { return RouteImageLookups; }
    bool EnsureRouteImages();
    TQBitMapImageGrid32& GetRouteImages() { return *RouteImages; }

    // Passes of Paint, for the map's has-content short cut.
    int32_t GetPaintCount() const { return PaintCount; }

private:
    bool LoadZoomImages();
    void PaintZoomControls(TQMOPaintStruc& ps);
    void RecordDrawn(TQCBaseRenderElement* element, std::vector<TQCBaseRenderElement*>* drawn, int32_t& count);
    void PaintSubView(TQMOPaintStruc& ps, std::vector<TQCBaseRenderElement*>* drawn, bool onScreen, int32_t& count);

    std::vector<std::unique_ptr<TB8OverlayPaintLayer>> Layers;
    std::unique_ptr<TB8RenderElementCoordGrid> CoordGrid;
    std::unique_ptr<TB8RenderElementMapScale> MapScale;
    bool ZoomImagesLoaded = false;
    std::unique_ptr<platform::TBitmap32> ZoomImages[4]; // in, out, thumb, track
    bool ZoomImageBlend[4] = {false, false, false, false};
    bool ShowScaleBar = true;
    bool ShowCoordGrid = false;
    bool ShowZoomBar = false;
    std::unique_ptr<TQBitMapImageGrid32> RouteImages;
    bool RouteImagesLoaded = false;
    bool RouteImagesFailed = false;
    int32_t RouteImageLookups = 0;
    int32_t PaintCount = 0;
};
