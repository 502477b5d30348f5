/*
 * Connects the table viewer form with the map. Bus messages name a layer and a record; the
 * controller stores both, opens the matching .dbf in the form and highlights the record through a
 * paint layer of the render overlay. The form's visibility switches that paint layer on and off.
 * Layer and RecordNumber are the state shared by the message handlers and the paint pass. The
 * layer is borrowed and watched through the observer manager, and Remove takes down the menu
 * action, handlers, form and subscription together.
 */
#include "exchange/shapefiles/B8ControlerDBFViewer.h"

#include <QAction>
#include <QMenu>

#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "exchange/shapefiles/B8GuiDBFViewerForm.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

std::unique_ptr<TB8ControlerDBFViewer>& B8ControlerDBFViewerSingleton() {
    static std::unique_ptr<TB8ControlerDBFViewer> instance;
    return instance;
}

constexpr uint16_t kF9 = 0x78;

// Four times -1 marks a rectangle without extent. A point record, with Left equal to Right and Top
// equal to Bottom, does not count as empty here and can still be centred on.
bool IsEmptyRect(const TRect& r) { return r.Left == -1 && r.Top == -1 && r.Right == -1 && r.Bottom == -1; }

} // namespace

// Request 0 just looks and may return null, 1 creates the controller on first need, and 2 lets go
// of the pointer without running the destructor, which ReleaseInstance does run. Other requests
// throw.
TB8ControlerDBFViewer* TB8ControlerDBFViewer::AccessInstance(int request) {
    auto& instance = B8ControlerDBFViewerSingleton();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerDBFViewer>();
        return instance.get();
    case 2: instance.release(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ControlerDBFViewer::ReleaseInstance() { B8ControlerDBFViewerSingleton().reset(); }

void InstallDBFViewerFeature() { SetFeatureAccess(TB8Feature::DBFViewer, &TB8ControlerDBFViewer::FeatureAccess); }

TB8ControlerDBFViewer::TB8ControlerDBFViewer() = default;

TB8ControlerDBFViewer::~TB8ControlerDBFViewer() {
    Remove();
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0)) observers->UnsubscribeAll(this);
}

void TB8ControlerDBFViewer::SetLayer(TB8RenderElementSHPVectorLayer* layer) {
    // Setting the same layer again keeps the existing subscription instead of adding a second one.
    if (layer == Layer) return;
    if (Layer)
        if (TQObserverManager* observers = TQObserverManager::AccessInstance(0)) observers->UnsubscribeAll(this);
    Layer = layer;
    // The handler below compares the observed item with this base pointer, so it needs no cast of
    // a layer that is already being destroyed.
    LayerItem = layer;
    if (!layer) return;
    TQObserverManager::Instance()->Subscribe(
        this, LayerItem,
        TQObserverHandler(
            [this](TQObservedItem* item, TQObservedItem*, TQCChangeFlags flags) {
                if (!(flags & cfDestroying) || item != LayerItem) return;
                // The layer goes: nothing may reach it from the overlay's
                // pass or the centre and zoom requests any more.
                Layer = nullptr;
                LayerItem = nullptr;
                RecordNumber = 0;
                if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
                    observers->UnsubscribeAll(this);
            },
            "dbf viewer layer"),
        cfDestroying, false);
}

void TB8ControlerDBFViewer::Install() {
    InstallMenu();
    InstallHandlers();
}

void TB8ControlerDBFViewer::Remove() {
    RemoveMenu();
    RemoveHandlers();
}

void TB8ControlerDBFViewer::InstallMenu() {
    // Lets a repeated call replace the action instead of adding a second one; it also switches the
    // overlay off.
    RemoveMenu();
    TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0);
    if (!actions) return;
    Action = actions->AddAction("SHP Data...", -1, nullptr, kF9,
                                [this](QAction*) { platform::RunReportingErrors([this] { ShowViewer(); }); });
    if (!Action) return;
    if (TB8MainFormBase* main = TB8MainFormBase::MainForm(); main && main->ToolsMenu())
        main->ToolsMenu()->addAction(Action);
}

void TB8ControlerDBFViewer::RemoveMenu() {
    SetOverlay(false);
    // Qt takes a deleted action out of the menus that show it, so the Tools menu needs no call of
    // its own.
    delete Action;
    Action = nullptr;
}

void TB8ControlerDBFViewer::InstallHandlers() {
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // The posters are menu commands and grid events: a failure here is
    // reported, never passed back into their handlers.
    bus->AddItemHandler(this, {msgShowLayerRecord}, [this](void*, void* item, int32_t v) {
        platform::RunReportingErrors([&] { ShowLayerRecord(item, v); });
    });
    bus->AddItemHandler(this, {msgDbfRecordChanged},
                        [this](void*, void*, int32_t v) { platform::RunReportingErrors([&] { RecordChanged(v); }); });
    bus->AddIntHandler(this, {msgDbfCenterRecord},
                       [this](void*, int32_t v) { platform::RunReportingErrors([&] { CenterRecord(v); }); });
    bus->AddIntHandler(this, {msgDbfZoomRecord},
                       [this](void*, int32_t v) { platform::RunReportingErrors([&] { ZoomRecord(v); }); });
}

void TB8ControlerDBFViewer::RemoveHandlers() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (Form) {
        // Cut first, so that a visibility change during teardown no longer calls back into the
        // controller; the overlay is switched off by the explicit call below instead.
        Form->VisibilityChanged = nullptr;
        Form->OpenFile("");
    }
    SetOverlay(false);
    Form.reset();
    SetLayer(nullptr);
    RecordNumber = 0;
}

TB8GuiDBFViewerForm* TB8ControlerDBFViewer::Viewer() {
    if (!Form) {
        TB8MainFormBase* main = TB8MainFormBase::MainForm();
        Form = std::make_unique<TB8GuiDBFViewerForm>(main);
        // Set before RestoreSettings, so a visibility change reported while restoring already
        // reaches the overlay.
        Form->VisibilityChanged = [this](bool shown) { SetOverlay(shown); };
        Form->RestoreSettings();
    }
    return Form.get();
}

void TB8ControlerDBFViewer::ShowViewer() {
    TB8GuiDBFViewerForm* form = Viewer();
    form->show();
    form->raise();
}

void TB8ControlerDBFViewer::SetOverlay(bool on) {
    // Keeps repeated visibility reports from adding the paint layer twice and from posting a
    // needless map message.
    if (on == OverlayOn) return;
    OverlayOn = on;
    if (TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::AccessInstance(on ? 1 : 0)) {
        if (on)
            overlay->AddPaintLayer(this, [this](TQMOPaintStruc& ps) { PaintHighlight(ps); });
        else
            overlay->RemovePaintLayers(this);
    }
    // Posted in both directions: the highlight has to appear on the map when switched on and
    // vanish from it when switched off.
    TB8ControlerMsg::Instance()->Post(this, {msgMapDataChanged});
}

void TB8ControlerDBFViewer::ShowLayerRecord(void* item, int32_t value) {
    // Every poster sends the layer as a TQCItem* (the map menu and the
    // Settings page alike); it is read back as one, never as the element.
    auto* layer = dynamic_cast<TB8RenderElementSHPVectorLayer*>(static_cast<TQCItem*>(item));
    if (!layer) return;
    // A negative value is served just by a viewer already on screen: with the form hidden, -1
    // leaves the layer and record as they were. Zero or more brings the form up.
    if (value < 0 && !(Form && Form->isVisible())) return;
    // Layer and record are set before the form is shown, because showing it switches the overlay
    // on and PaintHighlight reads both. ShowViewer also creates the form, which the two Form calls
    // after it rely on.
    SetLayer(layer);
    RecordNumber = value;
    ShowViewer();
    Form->OpenFile(ChangeFileExt(layer->GetSHPFile(), ".dbf"));
    Form->GotoRecord(value);
}

void TB8ControlerDBFViewer::RecordChanged(int32_t value) {
    RecordNumber = value;
    TB8ControlerMsg::Instance()->Post(this, {msgMapDataChanged});
}

bool TB8ControlerDBFViewer::PaintHighlight(TQMOPaintStruc& ps) {
    // Highlighted records count from 1, so 0 or a negative number draws nothing.
    return Layer && RecordNumber > 0 && Layer->HighlightRecord(ps, RecordNumber);
}

namespace {

// A record's extent, read in native (NZTM) numbers, in those of the map's
// view (the Web map's); false when it cannot be converted.
bool RecordRectInView(TRect& r) {
    TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0);
    // Without a projection controller, or with the native or an unknown projection, the numbers
    // are used unchanged.
    if (!c || c->CurrentProjection == mpNZTM || c->CurrentProjection == mpUnknown) return true;
    TRect shown;
    // Converted into a separate rectangle, so r is not overwritten when the conversion fails.
    if (c->ConvertRect(mpNZTM, c->CurrentProjection, shown, r) != cpDone) return false;
    r = shown;
    return true;
}

} // namespace

void TB8ControlerDBFViewer::CenterRecord(int32_t recordIndex) {
    if (!Layer) return;
    TRect r;
    Layer->GetRecordBounds(recordIndex, false, r);
    if (IsEmptyRect(r) || !RecordRectInView(r)) return;
    // The sum is taken in 64 bits because two valid coordinates can exceed 32: 1,600,000,000 and
    // 1,500,000,000 add up to 3,100,000,000, while their middle, 1,550,000,000, fits again.
    const TPoint centre{int32_t((int64_t(r.Left) + r.Right) / 2), int32_t((int64_t(r.Top) + r.Bottom) / 2)};
    TB8ControlerMsg::Instance()->PostPoint(this, centre, 0, {msgMapCenterOn});
}

void TB8ControlerDBFViewer::ZoomRecord(int32_t recordIndex) {
    if (!Layer) return;
    TRect r;
    Layer->GetRecordBounds(recordIndex, false, r);
    if (IsEmptyRect(r) || !RecordRectInView(r)) return;
    const double cx = (double(r.Left) + r.Right) / 2, cy = (double(r.Top) + r.Bottom) / 2;
    // The factor 1.2 leaves a margin of a tenth of the extent on either side: Left 1000 and Right
    // 2000 give cx 1500 and hw 600, so the view runs from 900 to 2100. Top is the larger Y, hence
    // Top minus Bottom for a positive half height.
    const double hw = (double(r.Right) - r.Left) * 1.2 / 2, hh = (double(r.Top) - r.Bottom) * 1.2 / 2;
    const TRect view{int32_t(std::lround(cx - hw)), int32_t(std::lround(cy + hh)), int32_t(std::lround(cx + hw)),
                     int32_t(std::lround(cy - hh))};
    TB8ControlerMsg::Instance()->PostRect(this, view, 0, {msgMapSetView});
}
