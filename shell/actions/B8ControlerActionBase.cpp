/*
 * Builds the basic menu and shortcut commands (map modes, sidebar toggle, view history, home, jump
 * to coordinates, ruler) and carries them out, mostly by calling the map singletons or posting
 * messages on the bus. Install must come first: it stores the controller, lets BuildActions fill
 * the list, subscribes to view and mode messages, and hooks the commands into the map's and
 * sidebar's menus. The view messages keep a copy of the current view, from which the coordinate
 * dialog starts and the jump works out its new view. Hooks and bus handlers capture this object,
 * so the destructor takes them out again.
 */
#include "shell/actions/B8ControlerActionBase.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QKeySequence>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/gfx/Bitmap32.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerMapHistory.h"
#include "display/view/B8ControlerRuler.h"
#include "display/view/B8GuiShapeForms.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "display/view/B8ManagerMapInteractionBasicExt.h"
#include "platform/gui/Menus.h"
#include "shell/sidebar/B8TypesVTV.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "platform/core/CodePage.h"

namespace {

// The one shared instance. AccessInstance creates or forgets it, and the destructor clears it when
// the object destroyed is the one held here.
TB8ControlerActionBase* gB8ControlerActionBase = nullptr;

// Holds an action weakly: a caller may delete it while a menu still offers it.
class QTPointerGuard {
public:
    explicit QTPointerGuard(QAction* action) : action_(action) {}
    QAction* get() const { return action_.data(); }

private:
    // QPointer turns null by itself when Qt destroys the action, so a copy of the guard held in a
    // menu callback never dangles.
    QPointer<QAction> action_;
};

// Virtual key codes, combined with the scAlt, scCtrl and scShift flags to form a shortcut value.
constexpr uint16_t kF5 = 0x74, kLeft = 0x25, kRight = 0x27, kHome = 0x24;

// What the coordinate form answers for a text that does not parse.
constexpr TPoint kNoCoordinate{-1, -1};

} // namespace

// Local time with day first and a two-digit year, such as "05/03/24 14:07:09". That is 17
// characters, well within the buffer.
std::string ActionNowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%y %H:%M:%S", &local);
    return text;
}

// Request 0 only looks and may return null, 1 creates on demand, 2 forgets the instance, and
// anything else raises an error. The factory counts only for the call that really creates the
// object, so a derived class has to be supplied before anyone makes request 1 without one.
TB8ControlerActionBase* TB8ControlerActionBase::AccessInstance(int request, TFactory factory)
{
    switch (request) {
    case 0: return gB8ControlerActionBase;
    case 1:
        if (!gB8ControlerActionBase)
            gB8ControlerActionBase = factory ? factory().release() : new TB8ControlerActionBase();
        return gB8ControlerActionBase;
    // Drops the pointer without deleting the object; whoever holds it still owns it.
    case 2: gB8ControlerActionBase = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

// Deleting null does nothing, and the destructor resets the shared pointer, so a second call is
// harmless.
void TB8ControlerActionBase::ReleaseInstance() { delete gB8ControlerActionBase; }

// Fills the replaceable functions with their defaults. The singletons that the default folder and
// rectangle come from are looked up when those functions are called, not here, so they need not
// exist yet. Only the message bus is needed at once.
TB8ControlerActionBase::TB8ControlerActionBase()
{
    NowText = ActionNowText;
    DefaultMarkerFolder = [] { return TB8ControlerRenderData::Instance()->MapMarkersRoot; };
    DefaultViewRect = [] {
        // When the projection controller is absent or of another class the cast gives null, and
        // the answer is an empty rectangle.
        auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::Instance());
        return projection ? projection->GetDefaultViewRect() : TRect{};
    };
    ExecuteCoordinateForm = [](TB8GuiCoordinateForm& form) { return form.Execute(); };
    // Errors (a file that could not be written, a text that is no
    // coordinate) show the error icon, not the information one.
    ShowError = [](const std::string& text) {
        // Texts in this code are in code page 1252 while QString expects UTF-8 here, hence the
        // conversion.
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                        QString::fromStdString(platform::Cp1252ToUtf8(text)), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.setObjectName(QStringLiteral("MessageBox"));
        box.exec();
    };
    TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgAppClosing}, [this](void*) { Release(); });
}

TB8ControlerActionBase::~TB8ControlerActionBase()
{
    // Hooks go first, since they are global functions that would otherwise still call into this
    // object after its death.
    RemoveHooks();
    // Request 0 avoids creating a message bus during shutdown just to unsubscribe from it.
    if (auto* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
    if (gB8ControlerActionBase == this)
        gB8ControlerActionBase = nullptr;
}

// Runs on msgAppClosing. It ends all bus subscriptions of this object, so the stored view and the
// mode actions stop following the map, but the object, its actions and its hooks remain.
void TB8ControlerActionBase::Release()
{
    if (auto* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
}

// The controller is stored before BuildActions because NewAction uses it unchecked. The list is
// stored only afterwards, so during a first Install AddAction and FindByCaption still return null,
// and an override of BuildActions must use NewAction with the list it is given. Both objects are
// kept by address and must outlive their use here.
void TB8ControlerActionBase::Install(TQActionControler& controler, TQActionList& list)
{
    controler_ = &controler;
    BuildActions(list);
    actionList_ = &list;
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->AddRectHandler(this, {msgMapViewChanged, msgMapViewSettled},
                        [this](void*, const TRect& rect, int32_t) { viewRect_ = rect; });
    bus->AddPointHandler(this, {msgInteractionModeChanged},
                         [this](void*, const TPoint&, int32_t) { RefreshMapModeActions(); });
    InstallHooks();
}

// The map's gestures and menus and the sidebar's bars reach these actions
// through their hooks; the hooks go with this object.
void TB8ControlerActionBase::InstallHooks()
{
    hooksInstalled_ = true;
    // Index 0 stands for removing the last point; any other value gives the clear command.
    TB8ManagerMapInteractionBasicExt::SetRulerActionHook([this](int which) {
        return MenuAction(which == 0 ? actRemoveLastPoint : actClearRuler);
    });
    TB8MainInteractionServices& map = TB8MainInteractionServices::Get();
    map.AddMapMarkerAt = [this](void*, TPoint world, uint8_t) { AddMapMarkerAt(world); };
    // A caption that is not found passes through as null, because MenuAction answers null for
    // null.
    map.FindAction = [this](const std::string& caption) { return MenuAction(FindByCaption(caption)); };
    TB8VTVActionList::ActionLookup() = [this](const std::string& caption) { return FindByCaption(caption); };
    TB8VTVActionList::ActionUpdater() = [this](QAction* action) {
        if (actionList_)
            actionList_->Update(action);
    };
}

void TB8ControlerActionBase::RemoveHooks()
{
    // The hooks are shared by the whole program, so an object that never installed its own must
    // not wipe those of another.
    if (!hooksInstalled_)
        return;
    hooksInstalled_ = false;
    TB8ManagerMapInteractionBasicExt::SetRulerActionHook(nullptr);
    TB8MainInteractionServices& map = TB8MainInteractionServices::Get();
    map.AddMapMarkerAt = nullptr;
    map.FindAction = nullptr;
    TB8VTVActionList::ActionLookup() = nullptr;
    TB8VTVActionList::ActionUpdater() = nullptr;
}

// Compares the whole caption exactly, trailing dots included, so "Jump to Map Coordinates..." is
// found but the same text without dots is not. With duplicate captions the first in the list wins.
QAction* TB8ControlerActionBase::FindByCaption(const std::string& caption) const
{
    if (!actionList_)
        return nullptr;
    const QString text = QString::fromStdString(platform::Cp1252ToUtf8(caption));
    for (int i = 0; i < actionList_->Count(); ++i)
        if (actionList_->Action(i)->text() == text)
            return actionList_->Action(i);
    return nullptr;
}

// Wraps a Qt action in the platform's menu action. Wrappers are made on first request, cached by
// the action's address and owned by this object, so callers must not delete the result. Each is
// allocated separately, so pointers handed out earlier stay valid as the cache grows. The caption
// is copied once and does not follow later changes to the action's text.
platform::TAction* TB8ControlerActionBase::MenuAction(QAction* action)
{
    if (!action)
        return nullptr;
    for (auto& [qt, menu] : menuActions_)
        if (qt == action)
            return menu.get();
    auto menu = std::make_unique<platform::TAction>();
    menu->Caption = platform::Utf8ToCp1252(action->text().toStdString());
    QTPointerGuard guard(action);
    menu->OnExecute = [this, guard](platform::TAction*) {
        QAction* target = guard.get();
        if (!target || !actionList_)
            return;
        // The enabled state may date from an earlier update, so it is refreshed just before it is
        // tested.
        actionList_->Update(target); // a disabled command does nothing
        if (target->isEnabled())
            target->trigger();
    };
    menuActions_.emplace_back(action, std::move(menu));
    return menuActions_.back().second.get();
}

// Uses the folder selected in the main tree if it is a marker folder. Otherwise the cast gives
// null and ShowCoordinateDialog falls back to the default folder. The point is a copy, so a
// coordinate changed in the dialog does not reach the caller.
bool TB8ControlerActionBase::AddMapMarkerAt(TPoint point)
{
    TQC* selected = Gui.MainTreeSelection ? Gui.MainTreeSelection() : nullptr;
    TQC* folder = dynamic_cast<TB8MapMarkerFolder*>(selected);
    return ShowCoordinateDialog("New Map Marker", folder, true, true, true, point);
}

QAction* TB8ControlerActionBase::NewAction(TQActionList& list, uint16_t shortCut, const std::string& caption,
                                           const std::string& hint, int imageIndex,
                                           TQActionList::THandler onUpdate, TQActionList::THandler onExecute)
{
    return controler_->NewAction(list, shortCut, caption, std::string(), hint, imageIndex, std::move(onUpdate),
                                 std::move(onExecute));
}

// Adds a command after Install; before that there is no list and the result is null. An action
// added with F5, for example, is still created but gets no key, because "Toggle Sidebar" already
// holds it.
QAction* TB8ControlerActionBase::AddAction(const std::string& caption, int imageIndex,
                                           TQActionList::THandler onUpdate, uint16_t shortCut,
                                           TQActionList::THandler onExecute)
{
    if (!actionList_ || !controler_)
        return nullptr;
    // Qt triggers neither of two actions that share a key: a key already
    // taken stays with the action that has it.
    if (shortCut != 0) {
        const QKeySequence key = ShortCutToKeySequence(shortCut);
        for (int i = 0; i < actionList_->Count(); ++i)
            if (actionList_->Action(i)->shortcut() == key) {
                shortCut = 0;
                break;
            }
    }
    return NewAction(*actionList_, shortCut, caption, std::string(), imageIndex, std::move(onUpdate),
                     std::move(onExecute));
}

// Makes one checkable action per map mode, then the fixed commands. Passing null as the update
// handler means no enabling rule; for the modes, RefreshMapModeActions does that work when the
// mode changes.
void TB8ControlerActionBase::BuildActions(TQActionList& list)
{
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::Instance();
    mapModeActions_.clear();
    const int32_t count = holder->GetModeCount();
    for (int32_t i = 0; i < count; ++i) {
        std::string caption, full;
        holder->GetModeCaption(i, caption);
        holder->GetFullModeCaption(i, holder->GetDefaultSubMode(i), full);
        QAction* action = NewAction(list, holder->GetModeShortCut(i), caption, "Change Map Mode: " + full,
                                    holder->GetModeImageIndex(i), nullptr, [](QAction* a) {
                                        TB8ControlerMainMapInteractor::Instance()->SetMode(a->data().toInt());
                                    });
        // The shared execute handler reads this number back to know which mode to set, so it must
        // equal the mode's index.
        action->setData(i); // the mode tag
        action->setCheckable(true);
        action->setEnabled(holder->IsModeEnabled(i));
        mapModeActions_.push_back(action);
    }

    actToggleSidebar = NewAction(
        list, kF5, "Toggle Sidebar", "", -1,
        [this](QAction* a) {
            // Without the GUI's toggle function the command is disabled, and without SidebarShown
            // it shows as unchecked.
            a->setEnabled(static_cast<bool>(Gui.ToggleSidebar));
            a->setChecked(Gui.SidebarShown && Gui.SidebarShown());
        },
        [this](QAction*) {
            if (Gui.ToggleSidebar)
                Gui.ToggleSidebar();
        });
    actToggleSidebar->setCheckable(true);
    actToggleSidebar->setProperty("rule", "SidebarShown");
    actPreviousMapView = NewAction(
        list, scAlt | kLeft, "Previous Map View", "", 0,
        [](QAction* a) { a->setEnabled(TB8ControlerMapHistory::Instance()->BackCount() > 0); },
        [](QAction*) { TB8ControlerMapHistory::Instance()->Back(); });
    actPreviousMapView->setProperty("rule", "HistoryBack");
    actNextMapView = NewAction(
        list, scAlt | kRight, "Next Map View", "", 1,
        [](QAction* a) { a->setEnabled(TB8ControlerMapHistory::Instance()->ForwardCount() > 0); },
        [](QAction*) { TB8ControlerMapHistory::Instance()->Forward(); });
    actNextMapView->setProperty("rule", "HistoryForward");
    // DefaultViewRect is called on each use, so the home view follows whatever the projection
    // gives at that moment.
    actHomeMapView = NewAction(list, kHome, "Home Map View", "", 2, nullptr, [this](QAction*) {
        TB8ControlerMsg::Instance()->PostRect(this, DefaultViewRect(), 0, {msgMapSetView});
    });
    actJumpToMapCoordinates = NewAction(list, scCtrl | 'J', "Jump to Map Coordinates...", "", -1, nullptr,
                                        [this](QAction*) { JumpToMapCoordinates(); });
    actClearRuler = NewAction(list, scCtrl | 'T', "Clear Ruler", "", -1, nullptr,
                              [](QAction*) { TB8ControlerRuler::Instance()->Clear(); });
    actRemoveLastPoint = NewAction(list, scShift | scCtrl | 'T', "Remove Last Point", "", -1, nullptr,
                                   [](QAction*) { TB8ControlerRuler::Instance()->RemoveLastPoint(); });
}

// Brings the mode actions in line with the interactor: exactly the one whose tag equals the
// current mode is checked, and mode 0 is hidden from the user.
void TB8ControlerActionBase::RefreshMapModeActions()
{
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::Instance();
    const int32_t mode = holder->GetMode();
    for (QAction* action : mapModeActions_) {
        const int tag = action->data().toInt();
        action->setEnabled(holder->IsModeEnabled(tag));
        action->setVisible(tag != 0);
        action->setChecked(tag == mode);
    }
}

// World coordinates grow upwards, so Top is the larger value. A view from Bottom -10 to Top -5 has
// its centre at -10 + 5 / 2 = -8.
TPoint TB8ControlerActionBase::ViewCentre() const
{
    // Integer halving truncates toward zero, as the stored view may be negative.
    return {viewRect_.Left + (viewRect_.Right - viewRect_.Left) / 2,
            viewRect_.Bottom + (viewRect_.Top - viewRect_.Bottom) / 2};
}

// Made on first use and then reused, which is why ShowCoordinateDialog sets its fields again
// before each run.
TB8GuiCoordinateForm& TB8ControlerActionBase::CoordinateForm()
{
    if (!coordinateForm_)
        coordinateForm_ = std::make_unique<TB8GuiCoordinateForm>();
    return *coordinateForm_;
}

// Returns false when the dialog is cancelled, the text is no coordinate, or the point is too near
// the edge. A marker ticked in the dialog has already been handled by then.
bool TB8ControlerActionBase::JumpToMapCoordinates()
{
    TPoint point = ViewCentre();
    if (!ShowCoordinateDialog("Jump to Map Coordinates", nullptr, false, false, true, point))
        return false;
    // The map keeps its view within its bounds: a view as wide as today's
    // around a point near their edge would be pushed back, the point left
    // off centre. The view narrows (same shape) until the point can be its
    // centre, a decimetre to spare for the map's own rounding.
    auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0));
    const TRect bounds = projection ? projection->GetMapBounds() : kEmptyRect;
    // Doubles keep the differences from overflowing and the later divisions from truncating.
    const double w = double(viewRect_.Right) - viewRect_.Left, h = double(viewRect_.Top) - viewRect_.Bottom;
    // With no bounds or no known view size there is nothing to fit, so the map is just asked to
    // centre on the point.
    if (!projection || bounds == kEmptyRect || !(w > 0) || !(h > 0)) {
        TB8ControlerMsg::Instance()->PostPoint(this, point, 0, {msgMapCenterOn});
        return true;
    }
    // Distance to the nearer edge on each axis, less one unit. It turns negative for a point
    // outside the bounds.
    const double roomX = std::min(double(point.X) - bounds.Left, double(bounds.Right) - point.X) - 1;
    const double roomY = std::min(double(point.Y) - bounds.Bottom, double(bounds.Top) - point.Y) - 1;
    // With bounds 0 to 10000, X at 1001 and a view 4000 wide, roomX is 1000 and the fit is 2 *
    // 1000 / 4000 = 0.5. If Y has room enough, a 4000 by 3000 view becomes 2000 by 1500 and spans
    // X from 1 to 2001, inside the bounds.
    const double fit = std::min({1.0, 2 * roomX / w, 2 * roomY / h});
    if (fit >= 1) {
        TB8ControlerMsg::Instance()->PostPoint(this, point, 0, {msgMapCenterOn});
        return true;
    }
    const double nw = std::floor(w * fit), nh = std::floor(h * fit);
    // Also catches points outside the bounds, whose negative room makes the scaled size negative.
    if (!(nw >= 2) || !(nh >= 2)) {
        if (ShowError)
            ShowError("The map cannot be centred on this point: it lies on the edge of the map's area.");
        return false;
    }
    TB8ControlerMsg::Instance()->PostRect(this, WorldRectAround(point, int32_t(nw), int32_t(nh)), 0, {msgMapSetView});
    return true;
}

// The point is both the coordinate first shown and the result; it is written only when the user
// confirms a valid coordinate. True means exactly that, even if a ticked marker could not be made.
bool TB8ControlerActionBase::ShowCoordinateDialog(const std::string& caption, TQC* folder, bool focusMarkerText,
                                                  bool addMarkerChecked, bool showMarkerFields, TPoint& point)
{
    TB8GuiCoordinateForm& form = CoordinateForm();
    form.SetAddMarkerVisible(showMarkerFields);
    form.SetMarkerFieldsVisible(showMarkerFields);
    form.SetCoordinate(point);
    form.SetCaption(caption);
    form.SetAddMarker(addMarkerChecked);
    form.FocusMarkerText = focusMarkerText;
    if (!ExecuteCoordinateForm(form))
        return false;
    const TPoint entered = form.GetCoordinate();
    if (entered == kNoCoordinate) {
        // Never move the map or place a marker at a made-up point.
        if (ShowError)
            ShowError("The text entered is not a map coordinate.");
        return false;
    }
    point = entered;
    if (form.GetAddMarker()) {
        // The caller's folder comes first, then the default one; either may be missing, and then
        // the container is null and no marker is attempted.
        TQC* container = folder ? folder : (DefaultMarkerFolder ? DefaultMarkerFolder() : nullptr);
        // The form's point is in the projection the map shows.
        const TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
        // Without a projection controller the entered point is taken to be NZTM.
        const uint8_t shown = projection ? projection->CurrentProjection : uint8_t(mpNZTM);
        if (TB8MapMarker* marker = container ? AddMapMarker(container, entered, shown) : nullptr) {
            std::string text = form.GetMarkerText();
            marker->SetText(text);
            // The marker's own text stays empty as typed; only the display name falls back, giving
            // for instance "Added 05/03/24 14:07:09".
            if (text.empty())
                text = "Added " + NowText();
            marker->SetDisplayName(text);
            marker->SetIconIndex(form.GetMarkerColorIndex());
        } else if (ShowError) {
            // Markers are kept in NZTM; say so rather than make none unseen.
            ShowError(container ? "No map marker was made: the point has no place in NZTM, where map markers are kept."
                                : "No map marker was made: there is no map-marker folder to hold it.");
        }
    }
    return true;
}
