/*
 * Connects the main map control with the program's message bus. Mouse events are first offered to
 * bus listeners and only then go to the interactors, which pass them on to the main map
 * interactor. While a renderer is attached, bus messages move, repaint or refresh the map; in
 * return the mapper posts its view, scale, cursor and render progress. A hover timer reports a
 * resting cursor, and one overlay painter shared by all mappers draws on top.
 */
#include "display/view/B8GuiMapper.h"

#include <algorithm>

#include "display/view/B8ControlerMainMapInteractor.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QGeom.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"

namespace {

// Kept inside a function so that it is constructed at first use, even when the hook is set during
// static initialisation. An empty hook means that each mapper uses its own buffer.
TB8Mapper::TPointBufferHook& PointBufferHook() {
    static TB8Mapper::TPointBufferHook hook;
    return hook;
}

// Not owned, and used by each mapper: whoever sets it must reset it to null before the painter is
// freed.
IB8MapOverlayPainter* gOverlayPainter = nullptr;

TB8ControlerMsg* Bus() { return TB8ControlerMsg::Instance(); }

// The holder's cursor for the current mode.
int CurrentModeCursor() { return TB8ControlerMainMapInteractor::Instance()->GetCurrentCursor(); }

} // namespace

void TB8MapInteractor::HandleMouseEvent(platform::TControl* sender, uint8_t kind, uint8_t button, uint8_t shift,
                                        int32_t x, int32_t y, bool& handled) {
    TQMapEvent e;
    e.Sender = sender;
    e.Kind = kind;
    e.Button = button;
    e.Shift = shift;
    e.X = x;
    e.Y = y;
    e.Handled = handled;
    TB8ControlerMainMapInteractor::Instance()->HandleEvent(e, 0);
    handled = e.Handled;
}

// Listeners on the bus are asked first. One that sets handled keeps the press from the
// interactors. Each event is asked about separately, so a listener that takes a press should take
// its moves and release too, or the interactors see a release without a press.
void TB8ManagerInteractor::MouseDown(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x,
                                     int32_t y) {
    bool handled = false;
    Bus()->PostQuery(sender, button, shift, x, y, mekButtonDown, handled, {msgMapMouseQuery});
    if (!handled) TQInteractorManager::MouseDown(sender, button, shift, x, y);
}

void TB8ManagerInteractor::MouseMove(platform::TControl* sender, uint8_t shift, int32_t x, int32_t y) {
    bool handled = false;
    Bus()->PostQuery(sender, 0, shift, x, y, mekMove, handled, {msgMapMouseQuery});
    if (!handled) TQInteractorManager::MouseMove(sender, shift, x, y);
}

void TB8ManagerInteractor::MouseUp(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x,
                                   int32_t y) {
    bool handled = false;
    Bus()->PostQuery(sender, button, shift, x, y, mekButtonUp, handled, {msgMapMouseQuery});
    if (!handled) TQInteractorManager::MouseUp(sender, button, shift, x, y);
}

void TB8Mapper::SetPointBufferHook(TPointBufferHook hook) { PointBufferHook() = std::move(hook); }
void TB8Mapper::SetOverlayPainter(IB8MapOverlayPainter* painter) { gOverlayPainter = painter; }
IB8MapOverlayPainter* TB8Mapper::GetOverlayPainter() { return gOverlayPainter; }

TB8Mapper::TB8Mapper(QWidget* parent) : TB8MapperBase(parent) {
    // An interval of 250 doubles as "off", because ArmHoverTimer starts the timer only above it. A
    // new mapper therefore reports no resting cursor until SetHoverInterval gets a larger value.
    HoverTimer.SetInterval(250);
    HoverTimer.SetEnabled(false);
    HoverTimer.OnTimer = [this](platform::TTimer*) { HoverTimerFired(); };
}

TB8Mapper::~TB8Mapper() {
    // A control freed while attached must leave the bus and the views' list.
    if (Attached) DetachRenderer();
    // The handlers and the timer capture this object, so none may be left behind. The bus is only
    // looked up and tested for null here, as it may already be gone.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    HoverTimer.SetEnabled(false);
}

std::shared_ptr<TQInteractorManager> TB8Mapper::NewInteractorManager() {
    return std::make_shared<TB8ManagerInteractor>();
}

std::shared_ptr<TQInterfacedObject> TB8Mapper::NewMapInteractor() {
    auto interactor = std::make_shared<TB8MapInteractor>();
    interactor->Map = this;
    return interactor;
}

// Values up to 250 switch hovering off: 100 is raised to 250 and leaves the timer stopped, while
// 600 starts it.
void TB8Mapper::SetHoverInterval(int32_t milliseconds) {
    HoverTimer.SetInterval(static_cast<uint32_t>(milliseconds > 250 ? milliseconds : 250));
    ArmHoverTimer();
}

void TB8Mapper::ArmHoverTimer() { HoverTimer.SetEnabled(HoverTimer.Interval() > 250); }

// Stops the timer before arming it, so that the wait begins again with the latest movement.
void TB8Mapper::RestartHoverTimer() {
    HoverTimer.SetEnabled(false);
    ArmHoverTimer();
}

// Reports once per rest: the timer stops itself and is armed again when the mouse moves to another
// pixel. An empty position means that the cursor is not over the map, and nothing is posted.
void TB8Mapper::HoverTimerFired() {
    if (!(LastMousePos == kEmptyPoint)) PostCursor(msgMapCursorResting, LastMousePos);
    StopHoverTimer();
}

// An empty pixel is not converted but posted as an empty world point, which tells listeners that
// there is no position.
void TB8Mapper::PostCursor(uint8_t message, TPoint pixel) {
    TPoint world = kEmptyPoint;
    if (!(pixel == kEmptyPoint)) PixelToWorldPoint(pixel, world);
    TB8MsgSet set;
    set.Include(message);
    Bus()->PostPoint(this, world, 0, set);
}

void TB8Mapper::AttachRenderer(TQMOAbsMapRenderer* renderer, TQMOAbsMapSelectManager* selectManager) {
    TB8MapperBase::AttachRenderer(renderer, selectManager);
    TB8ControlerMsg* bus = Bus();
    // Clears this mapper's earlier handlers, so that attaching twice does not make each message
    // act twice.
    bus->RemoveHandlers(this);
    bus->AddNotifyHandler(this, {msgRenderQueueChanged}, [this](void*) { RequestRender(); });
    bus->AddNotifyHandler(this, {msgMapMoveBegin}, [this](void*) { BeginMove(); });
    bus->AddNotifyHandler(this, {msgMapMoveEnd}, [this](void*) { EndMove(); });
    bus->AddPointHandler(this, {msgMapCenterOn},
                         [this](void* s, const TPoint& p, int32_t v) { CenterOn(s, p, v); });
    bus->AddRectHandler(this, {msgMapSetView}, [this](void* s, const TRect& r, int32_t v) { ZoomToRect(s, r, v); });
    bus->AddRectHandler(this, {msgMapSetViewAnimated},
                        [this](void* s, const TRect& r, int32_t v) { ZoomToRectQuiet(s, r, v); });
    bus->AddNotifyHandler(this, {msgMapDataChanged}, [this](void*) { InvalidateMap(); });
    // Another coordinate system chosen: the grid is drawn in it at once,
    // not when the map next moves.
    bus->AddNotifyHandler(this, {msgCoordinateDisplayChanged}, [this](void*) {
        TakeCoordinateSystem();
        InvalidateMap();
    });
    bus->AddNotifyHandler(this, {msgMapRepaint}, [this](void*) { RepaintMap(); });
    bus->AddPointHandler(this, {msgInteractionModeChanged, msgInteractionSubModeChanged},
                         [this](void* s, const TPoint& p, int32_t v) { InteractionModeChanged(s, p, v); });
    bus->AddNotifyHandler(this, {msgSearchResultsChanged, msgRulerChanged, msgMapOverlayChanged},
                          [this](void*) { RefreshOverlay(); });
    bus->AddNotifyHandler(this, {msgRouteChanged}, [this](void*) { RefreshOverlay(); });
    Attached = true;
    // Posted once the handlers are in place, so that a listener answering with a view or centre
    // message already reaches this mapper.
    bus->PostMapper(this, GetPaintStruc(), {msgMapperCreated});
    SetCursor(CurrentModeCursor());
    ArmHoverTimer();
}

// The handlers go first, so that messages sent in answer to the farewell no longer reach this
// mapper. Attached is cleared before the post, so a repeated call does not announce the end again.
void TB8Mapper::DetachRenderer() {
    StopHoverTimer();
    TB8ControlerMsg* bus = Bus();
    bus->RemoveHandlers(this);
    if (Attached) {
        Attached = false;
        bus->PostMapper(this, GetPaintStruc(), {msgMapperDestroyed});
    }
    TB8MapperBase::DetachRenderer();
}

// Copies the current projection into the render context. Without a projection controller the
// context stays as it is; without a display system, projection record 0 is used for the
// coordinates.
void TB8Mapper::TakeCoordinateSystem() {
    if (TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0)) {
        RenderContext.ViewProjection = projection->CurrentProjection;
        // The grid is drawn in the system the user reads coordinates in.
        auto* product = dynamic_cast<TB8ControlerProjection*>(projection);
        RenderContext.CoordSystem = product && product->DisplaySystem ? product->DisplaySystem : GetProjectionRecord(0);
        // So is the print grid: a graticule while latitude and longitude are shown.
        if (product) product->FillMapTransform(GetMapTransform());
    }
}

// The coordinate system is taken for each pass, but only full passes are announced, so partial
// redraws do not look like a new rendering to listeners.
void TB8Mapper::BeforeRender(TQMOBaseMapper* sender, bool fullPass) {
    TakeCoordinateSystem();
    if (fullPass) Bus()->Post(this, {msgMapRenderStarted});
}

void TB8Mapper::AfterRender(TQMOBaseMapper* sender, bool fullPass) {
    if (fullPass) Bus()->Post(this, {msgMapRenderFinished});
}

bool TB8Mapper::HasOverlay(const TRect& viewRect) { return gOverlayPainter && gOverlayPainter->HasOverlay(viewRect); }

// Collects what the overlay painter drew before the base class paints. OverlayDrawnCount is reset
// first because OverlayDrawn keeps its old entries when there is no painter.
void TB8Mapper::PaintOverlay(TQCBaseRenderElement* const* drawnElements, int32_t drawnCount) {
    OverlayDrawnCount = 0;
    if (gOverlayPainter) {
        OverlayDrawn.clear();
        const int32_t n = gOverlayPainter->PaintOverlays(RenderContext, OverlayDrawn, true);
        // Keeps the reported count within the list: 5 with 3 entries becomes 3, and -1 becomes 0.
        OverlayDrawnCount = std::max<int32_t>(0, std::min<int32_t>(n, static_cast<int32_t>(OverlayDrawn.size())));
    }
    TB8MapperBase::PaintOverlay(drawnElements, drawnCount);
}

void TB8Mapper::AfterPaint(TQMOBaseMapper* sender, bool fullPass) {
    if (fullPass) Bus()->Post(this, {msgMapPainted});
    else Bus()->Post(this, {msgMapPaintedMoving});
}

// When quick drawing ends, this posts the scale that ViewChanged held back during the movement,
// together with the settled view. When it begins, the map is only invalidated.
void TB8Mapper::QuickDrawChanged() {
    if (!GetQuickDraw()) {
        Bus()->PostFloat(this, GetScale(), {msgMapScaleChanged});
        Bus()->PostRect(this, GetViewRect(), 0, {msgMapViewSettled});
    }
    Invalidate();
}

// Each change posts the moving message. During quick drawing it stops there, so listeners to the
// scale and the changed view are not called for each step of a drag.
void TB8Mapper::ViewChanged() {
    TB8MapperBase::ViewChanged();
    TB8ControlerMsg* bus = Bus();
    bus->PostRect(this, GetViewRect(), 0, {msgMapViewMoving});
    if (GetQuickDraw()) return;
    bus->PostFloat(this, GetScale(), {msgMapScaleChanged});
    bus->PostRect(this, GetViewRect(), 0, {msgMapViewChanged});
}

// A set hook supplies both buffer and count. Otherwise the mapper allocates its own at the first
// request and reuses it; the caller gets a plain pointer and must not free it.
void TB8Mapper::GetPointBuffer(TPoint*& buffer, uint16_t& count) {
    if (PointBufferHook()) {
        PointBufferHook()(buffer, count);
        return;
    }
    if (!OwnPointBuffer) OwnPointBuffer = std::make_unique<TPoint[]>(kMainPointBufferCount);
    buffer = OwnPointBuffer.get();
    count = kMainPointBufferCount;
}

void TB8Mapper::InteractionModeChanged(void* sender, const TPoint& point, int32_t value) {
    SetCursor(CurrentModeCursor());
}

void TB8Mapper::MouseMove(platform::TShiftState shift, int x, int y) {
    TB8MapperBase::MouseMove(shift, x, y);
    const TPoint p{x, y};
    PostCursor(msgMapCursorMoved, p);
    // A move event on the same pixel does not restart the timer, or repeated events would keep a
    // resting cursor from ever being reported.
    if (!(LastMousePos == kEmptyPoint) && LastMousePos == p) return;
    LastMousePos = p;
    RestartHoverTimer();
}

void TB8Mapper::MouseLeave() {
    TB8MapperBase::MouseLeave();
    // Forgetting the position makes the next move count as new even on the same pixel, so that the
    // timer is armed again.
    LastMousePos = kEmptyPoint;
    StopHoverTimer();
    Bus()->PostPoint(this, kEmptyPoint, 0, {msgMapCursorMoved});
}
