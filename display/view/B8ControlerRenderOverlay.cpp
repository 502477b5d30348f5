#include "display/view/B8ControlerRenderOverlay.h"

#include <algorithm>

#include "display/layers/B8RenderElementCoordGrid.h"
#include "display/render/QBitMapImageGrid.h"
#include "display/render/QWorldTurns.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerRuler.h"
#include "display/view/B8ManagerMapInteractionBasic.h"
#include "display/view/B8OverlayPainters.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QAccess.h"
#include "foundation/base/QGeom.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/QMapGrids.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Furniture32.h"
#include "platform/gfx/Png.h"

namespace {

TB8ControlerRenderOverlay* gB8ControlerRenderOverlay = nullptr;

TRect SizedAt(TPoint origin, const platform::TBitmap32* image) {
    if (!image || image->Empty()) return kEmptyRect;
    return {origin.X, origin.Y, origin.X + image->Width(), origin.Y + image->Height()};
}

// Puts the context's current rectangles back however the painters leave.
struct RestoreRects {
    TQMOPaintStruc& ps;
    TRect pixel, world;
    RestoreRects(TQMOPaintStruc& p, const TRect& pr, const TRect& wr) : ps(p), pixel(pr), world(wr) {}
    ~RestoreRects() {
        ps.PixelRect = pixel;
        ps.WorldRect = world;
    }
};

} // namespace

TB8ControlerRenderOverlay* TB8ControlerRenderOverlay::AccessInstance(int request) {
    return AccessInstanceOf(gB8ControlerRenderOverlay, request);
}

void TB8ControlerRenderOverlay::ReleaseInstance() {
    delete gB8ControlerRenderOverlay;
    gB8ControlerRenderOverlay = nullptr;
}

TB8ControlerRenderOverlay* TB8ControlerRenderOverlay::Install() {
    TB8ControlerRenderOverlay* overlay = Instance();
    overlay->UnsubscribeMessages();
    overlay->SubscribeMessages();
    TB8Mapper::SetOverlayPainter(overlay);
    return overlay;
}

TB8ControlerRenderOverlay::TB8ControlerRenderOverlay()
    : CoordGrid(std::make_unique<TB8RenderElementCoordGrid>(nullptr, -1, "Coordinate Grid")),
      MapScale(std::make_unique<TB8RenderElementMapScale>(nullptr, -1, "Map Scale")),
      RouteImages(std::make_unique<TQBitMapImageGrid32>()) {}

TB8ControlerRenderOverlay::~TB8ControlerRenderOverlay() {
    if (auto* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (TB8Mapper::GetOverlayPainter() == this) TB8Mapper::SetOverlayPainter(nullptr);
    if (gB8ControlerRenderOverlay == this) gB8ControlerRenderOverlay = nullptr;
}

TB8OverlayPaintLayer* TB8ControlerRenderOverlay::AddPaintLayer(const void* owner,
                                                               std::function<void(TQMOPaintStruc&)> paint) {
    Layers.push_back(std::make_unique<TB8OverlayPaintLayer>(TB8OverlayPaintLayer{owner, std::move(paint)}));
    return Layers.back().get();
}

void TB8ControlerRenderOverlay::RemovePaintLayers(const void* owner) {
    for (size_t i = Layers.size(); i-- > 0;)
        if (Layers[i]->Owner == owner) Layers.erase(Layers.begin() + static_cast<std::ptrdiff_t>(i));
}

void TB8ControlerRenderOverlay::SubscribeMessages() {
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->AddFlagHandler(this, {msgShowScaleBarChanged}, [this](void*, bool f) { SetShowScaleBar(f); });
    bus->AddFlagHandler(this, {msgShowCoordGridChanged}, [this](void*, bool f) { SetShowCoordGrid(f); });
    bus->AddFlagHandler(this, {msgShowZoomBarChanged}, [this](void*, bool f) { SetShowZoomBar(f); });
}

void TB8ControlerRenderOverlay::UnsubscribeMessages() {
    if (auto* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

void TB8ControlerRenderOverlay::SetShowScaleBar(bool flag) {
    if (flag == ShowScaleBar) return;
    ShowScaleBar = flag;
    TB8ControlerMsg::Instance()->Post(this, {msgMapOverlayChanged});
}

void TB8ControlerRenderOverlay::SetShowCoordGrid(bool flag) {
    if (flag == ShowCoordGrid) return;
    ShowCoordGrid = flag;
    TB8ControlerMsg::Instance()->Post(this, {msgMapOverlayChanged});
}

void TB8ControlerRenderOverlay::SetShowZoomBar(bool flag) {
    if (flag == ShowZoomBar) return;
    if (flag) ZoomImagesLoaded = LoadZoomImages();
    ShowZoomBar = flag && ZoomImagesLoaded;
    if (TB8ControlerMainMapInteractor* main = TB8ControlerMainMapInteractor::AccessInstance(0)) {
        main->SetZoomControlsShown(ShowZoomBar);
        if (ShowZoomBar) {
            main->SetZoomControlTopRect(GetZoomInRect());
            main->SetZoomControlBottomRect(GetZoomOutRect());
            main->SetZoomControlMiddleRect(GetSliderRect());
        }
    }
    TB8ControlerMsg::Instance()->Post(this, {msgMapOverlayChanged});
}

bool TB8ControlerRenderOverlay::LoadZoomImages() {
    TQControlerIO* io = TQControlerIO::Instance();
    for (int i = 0; i < 4; ++i) {
        const std::string path = io->FindFile(kZoomImageFiles[i]);
        if (!ZoomImages[i]) ZoomImages[i] = std::make_unique<platform::TBitmap32>();
        bool alpha = false;
        if (path.empty() || !platform::FileExists(path) ||
            !platform::LoadPngFileIntoBitmap32(*ZoomImages[i], path, alpha) || ZoomImages[i]->Width() <= 0 ||
            ZoomImages[i]->Height() <= 0)
            return false;
        ZoomImageBlend[i] = alpha;
    }
    return true;
}

TRect TB8ControlerRenderOverlay::GetZoomInRect() const { return SizedAt(ZoomOrigin, ZoomImages[0].get()); }

TRect TB8ControlerRenderOverlay::GetSliderRect() const {
    const TRect in = GetZoomInRect();
    if (in == kEmptyRect) return kEmptyRect;
    return SizedAt({in.Left, in.Bottom}, ZoomImages[3].get());
}

TRect TB8ControlerRenderOverlay::GetZoomOutRect() const {
    const TRect track = GetSliderRect();
    if (track == kEmptyRect) return kEmptyRect;
    return SizedAt({track.Left, track.Bottom}, ZoomImages[1].get());
}

bool TB8ControlerRenderOverlay::EnsureRouteImages() {
    if (RouteImagesLoaded || RouteImagesFailed) return RouteImagesLoaded;
    ++RouteImageLookups;
    const std::string path = TQControlerIO::Instance()->FindFile(kRouteImageFile);
    RouteImages->SetCellWidth(kRouteCellWidth);
    RouteImages->SetCellHeight(kRouteCellHeight);
    RouteImagesLoaded = !path.empty() && platform::FileExists(path) &&
                        RouteImages->LoadPicture(path, false, true, 0xFF00FF) && RouteImages->GetCount() >= 1;
    RouteImagesFailed = !RouteImagesLoaded;
    return RouteImagesLoaded;
}

bool TB8ControlerRenderOverlay::HasContent(const TRect& viewRect) {
    if (!Layers.empty() || ShowScaleBar || ShowCoordGrid || ShowZoomBar) return true;
    if (Trip && Trip->HasRouteToShow()) return true;
    if (TB8ControlerRuler* ruler = TB8ControlerRuler::AccessInstance(0); ruler && ruler->IsShowing()) return true;
    if (SearchResults && SearchResults->GetChildCount() > 0) return true;
    if (MapGrids && GridsIntersectRect(MapGrids, viewRect)) return true;
    if (Edit) {
        const uint8_t* block = Edit->GetEditBlock();
        if (block && GetMapObjectCount(block) > 0 && GetMapDataBlockDataLength(block) > 0) return true;
    }
    if (!ShowMapMarkers || !MapMarkers) return false;
    // The view is in the projection the map renders in.
    const TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    return AnyMarkerInRect(MapMarkers, viewRect, projection ? projection->CurrentProjection : uint8_t(mpNZTM));
}

void TB8ControlerRenderOverlay::RecordDrawn(TQCBaseRenderElement* element, std::vector<TQCBaseRenderElement*>* drawn,
                                            int32_t& count) {
    if (!drawn) return;
    if (static_cast<int32_t>(drawn->size()) <= count) drawn->resize(static_cast<size_t>(count) + 1, nullptr);
    (*drawn)[static_cast<size_t>(count)] = element;
    ++count;
}

void TB8ControlerRenderOverlay::PaintSubView(TQMOPaintStruc& ps, std::vector<TQCBaseRenderElement*>* drawn,
                                             bool onScreen, int32_t& count) {
    for (size_t i = 0; i < Layers.size(); ++i)
        if (Layers[i]->Paint) Layers[i]->Paint(ps);
    PaintMapSheetGrids(ps, MapGrids);
    if (Trip && Trip->IsPlanning())
        PaintTripRoute(ps, *Trip, EnsureRouteImages() ? RouteImages.get() : nullptr);
    PaintSearchMarks(ps, SearchResults);
    if (Edit) {
        // The object under edit lies where the map's view puts it, past the
        // wrap line east of 180 degrees; a sub-view may be a turn away.
        auto edited = [&] { PaintEditedObject(ps, *Edit, onScreen); };
        ForEachWorldTurn(ps, edited);
    }
    // A printed page draws its own grid and scale bar, as its options ask.
    if (ShowCoordGrid && onScreen && CoordGrid->RenderWith(ps, ps.FullPass != 0))
        RecordDrawn(CoordGrid.get(), drawn, count);
    if (ShowMapMarkers && MapMarkers && MarkerImages) PaintMapMarkers(ps, MapMarkers, *MarkerImages);
}

void TB8ControlerRenderOverlay::Paint(TQMOPaintStruc& ps, std::vector<TQCBaseRenderElement*>* drawn, bool onScreen,
                                      int32_t& drawnCount) {
    drawnCount = 0;
    ++PaintCount;
    const TRect wholePixel = ps.SavedPixelRect == kEmptyRect ? ps.PixelRect : ps.SavedPixelRect;
    const TRect wholeWorld = ps.SavedWorldRect == kEmptyRect ? ps.WorldRect : ps.SavedWorldRect;
    RestoreRects restore(ps, wholePixel, wholeWorld);
    const int32_t subViews = std::clamp(ps.SubViewCount, 1, 2);
    for (int32_t v = 0; v < subViews; ++v) {
        if (ps.SubViewCount > 0) {
            ps.PixelRect = ps.SubViews[v].PixelRect;
            ps.WorldRect = ps.SubViews[v].WorldRect;
        }
        PaintSubView(ps, drawn, onScreen, drawnCount);
    }
    ps.PixelRect = wholePixel;
    ps.WorldRect = wholeWorld;
    PaintRulerOverlay(ps, onScreen);
    if (ShowScaleBar && onScreen && MapScale->RenderWith(ps, ps.FullPass != 0))
        RecordDrawn(MapScale.get(), drawn, drawnCount);
    // The zoom controls are the map window's buttons: never on a printed page.
    if (ShowZoomBar && onScreen) PaintZoomControls(ps);
}

void TB8ControlerRenderOverlay::PaintZoomControls(TQMOPaintStruc& ps) {
    if (!ZoomImagesLoaded || !ps.TargetBitmap) return;
    platform::TBitmap32& b = *ps.TargetBitmap;
    const TRect in = GetZoomInRect(), out = GetZoomOutRect(), track = GetSliderRect();
    platform::DrawBitmap32(b, in.Left, in.Top, *ZoomImages[0], ZoomImageBlend[0]);
    platform::DrawBitmap32(b, out.Left, out.Top, *ZoomImages[1], ZoomImageBlend[1]);
    platform::DrawBitmap32(b, track.Left, track.Top, *ZoomImages[3], ZoomImageBlend[3]);
    const platform::TBitmap32& thumb = *ZoomImages[2];
    const int32_t row = TB8ManagerMapInteractionBasic::ScaleToSliderY(track, ps.Scale);
    platform::DrawBitmap32(b, track.Left + (track.Right - track.Left - thumb.Width()) / 2, row - thumb.Height() / 2,
                           thumb, ZoomImageBlend[2]);
}

int32_t TB8ControlerRenderOverlay::PaintOverlays(TQMOPaintStruc& ps, std::vector<TQCBaseRenderElement*>& drawn,
                                                 bool labelPanel) {
    int32_t count = 0;
    Paint(ps, &drawn, labelPanel, count);
    return count;
}
