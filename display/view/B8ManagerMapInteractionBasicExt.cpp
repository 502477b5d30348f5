/*
 * Adds a ruler to map browsing: one rule model carries both the browsing and the measuring
 * gestures, and the mode masks on its rules decide which can run in the current mode. The
 * measuring handlers take the map from the event's sender, turn its pixels into world points and
 * hand them to the ruler controller, a singleton that holds the points. The sub-mode decides how a
 * drag feeds the ruler: as a trail of points or as one section that follows the mouse. The context
 * menu is rebuilt from the mode, sub-mode and point count when it is opened.
 */
#include "display/view/B8ManagerMapInteractionBasicExt.h"

#include <cmath>

#include "display/view/B8ControlerRuler.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"
#include "platform/gui/Menus.h"
#include "platform/gui/PaintBox32.h"

namespace {

constexpr int kHeaderHeight = 22;
// The classic scheme's highlight and highlight-text colours: the header
// reads as the menu's title, not as one of its commands.
constexpr TColor kHighlightText = RGBColor(255, 255, 255);
constexpr TColor kHeaderFace = RGBColor(10, 36, 106);

// The hook lives in a function-local static, so it is constructed at first use and can be set even
// while other globals are still being initialised.
TB8ManagerMapInteractionBasicExt::TRulerActionHook& RulerActionHook() {
    static TB8ManagerMapInteractionBasicExt::TRulerActionHook hook;
    return hook;
}

// Gives null when the sender is null or not a base mapper, so the handlers test the result before
// they use it.
TQMOBaseMapper* MapperOf(const TQMapEvent& e) { return dynamic_cast<TQMOBaseMapper*>(e.Sender); }

TPoint WorldOf(TQMOBaseMapper* map, int32_t x, int32_t y) {
    TPoint p;
    map->PixelToWorldPoint({x, y}, p);
    return p;
}

} // namespace

void TB8ManagerMapInteractionBasicExt::SetRulerActionHook(TRulerActionHook hook) { RulerActionHook() = std::move(hook); }

TB8ManagerMapInteractionBasicExt::TB8ManagerMapInteractionBasicExt() {
    RulerModel = std::make_unique<TQManagerInteractionModel>();
    BuildMeasureRules(*RulerModel, "Browsing & Ruler", true, false, false);
    AddModel(RulerModel.get(), true);
    InitModes();
}

// The model list refers to RulerModel, which is destroyed right after this body and before the
// base destructor runs. Emptying the list and dropping the current rule keep the base from meeting
// dangling pointers.
TB8ManagerMapInteractionBasicExt::~TB8ManagerMapInteractionBasicExt() {
    Models.clear();
    CurrentModelIdx = -1;
    CurrentRule = nullptr;
}

void TB8ManagerMapInteractionBasicExt::BuildMeasureRules(TQManagerInteractionModel& model, const std::string& name,
                                                         bool clear, bool dragSet, bool selectClick) {
    BuildBrowsingRules(model, name, clear, dragSet, selectClick);
    // Binds a member handler to this object. The model keeps these callbacks, so a model filled
    // here must not process events after the manager is gone.
    auto h = [this](void (TB8ManagerMapInteractionBasicExt::*fn)(TQMapEvent&, TQMapEventHistory&)) {
        return [this, fn](TQMapEvent& e, TQMapEventHistory& hist) { (this->*fn)(e, hist); };
    };
    // A rule's mask has one bit per mode: Measure is mode 1, so its mask is 1 << 1 = 2, and
    // kAllModes & ~1u below leaves out mode 0.
    constexpr uint32_t measure = 1u << kMeasureMode;
    auto* r = AddRule(model, "Context menu", kAllModes & ~1u);
    r->AddStep(mekButtonDown, platform::mbRight, platform::ssCtrl, true, true, h(&TB8ManagerMapInteractionBasicExt::ShowContextMenu), platform::ssCtrl);
    if (selectClick) {
        r = AddRule(model, "Add Measurement Sections", measure);
        r->AddStep(mekButtonDown, platform::mbLeft, 0, false, false, {}, 0, {}, 0, 300);
        r->AddStep(mekButtonUp, platform::mbLeft, 0, true, true, h(&TB8ManagerMapInteractionBasicExt::AddMeasurePoint));
    }
    r = AddRule(model, "Add Measurement Sections", measure);
    r->AddStep(mekButtonDown, platform::mbLeft, platform::ssCtrl, false, false, {}, platform::ssCtrl);
    r->AddStep(mekButtonUp, platform::mbLeft, platform::ssCtrl, true, true, h(&TB8ManagerMapInteractionBasicExt::AddMeasurePoint), platform::ssCtrl);
    // Shares its Ctrl+left press with the click rule above; the next event separates them, a
    // release for a point and a move for a drag.
    r = AddRule(model, "Drag measurement section", measure, h(&TB8ManagerMapInteractionBasicExt::EndDragMeasure));
    r->AddStep(mekButtonDown, platform::mbLeft, platform::ssCtrl, false, false, {}, platform::ssCtrl);
    r->AddStep(mekMove, platform::mbLeft, platform::ssCtrl, true, false, h(&TB8ManagerMapInteractionBasicExt::DragMeasure), platform::ssCtrl);
}

void TB8ManagerMapInteractionBasicExt::SetMode(int32_t mode) {
    if (mode == Mode) return;
    TB8ManagerMapInteractionBasic::SetMode(mode);
    // Mode is read back instead of using the argument, so the ruler follows the mode the base
    // actually set.
    TB8ControlerRuler::Instance()->SetActive(Mode == kMeasureMode);
    TB8ControlerMsg::Instance()->Post(this, {msgMapOverlayChanged});
}

int32_t TB8ManagerMapInteractionBasicExt::GetSubModeCount(int32_t mode) {
    return mode == kMeasureMode ? 2 : TB8ManagerMapInteractionBasic::GetSubModeCount(mode);
}

// In Measure mode the points are cleared even when the same sub-mode is chosen again, since old
// and new are not compared. A trail is thus not carried over into Single Line.
void TB8ManagerMapInteractionBasicExt::SetSubMode(int32_t subMode) {
    TB8ManagerMapInteractionBasic::SetSubMode(subMode);
    if (Mode == kMeasureMode) TB8ControlerRuler::Instance()->Clear();
}

void TB8ManagerMapInteractionBasicExt::GetModeCaption(int32_t mode, std::string& text) {
    if (mode == kMeasureMode) text = "Measure";
    else TB8ManagerMapInteractionBasic::GetModeCaption(mode, text);
}

void TB8ManagerMapInteractionBasicExt::GetSubModeCaption(int32_t mode, int32_t subMode, std::string& text) {
    if (mode == kMeasureMode && subMode == 0) text = "Continuous Line";
    else if (mode == kMeasureMode && subMode == 1) text = "Single Line";
    else TB8ManagerMapInteractionBasic::GetSubModeCaption(mode, subMode, text);
}

int32_t TB8ManagerMapInteractionBasicExt::GetCursorID(int32_t index) {
    return index == 1 ? 12 : index == 2 ? 13 : 11;
}

// DrawMapModeCursor compares against these same strings, so a name changed here alone would no
// longer match there.
void TB8ManagerMapInteractionBasicExt::GetCursorName(int32_t index, std::string& text) {
    text = index == 1 ? "B8MODEMEASURE" : index == 2 ? "B8MODEMEASURECONT" : "QMODEBROWSE";
}

// Sub-modes and cursor indexes run in opposite order: Continuous Line is sub-mode 0 but has cursor
// 13 at index 2, and Single Line is sub-mode 1 with cursor 12 at index 1.
int32_t TB8ManagerMapInteractionBasicExt::GetCurrentCursor() {
    if (Mode == kMeasureMode) return SubMode == 0 ? 13 : 12;
    return 11;
}

void TB8ManagerMapInteractionBasicExt::AddContextMenuItems(platform::TMenuComponent* menu) {
    if (Mode != kMeasureMode) return;
    const int32_t count = TB8ControlerRuler::Instance()->GetCount();
    const TRulerActionHook& hook = RulerActionHook();
    // Calling an empty std::function throws, so without a hook the menu simply gets no ruler
    // commands.
    if (!hook) return;
    // With a single point only the second command is offered; the first needs at least two points.
    if (count > 1)
        if (platform::TAction* a = hook(0)) platform::AddMenuItem(menu, -1, a, "", {}, 0, false, 0);
    if (count > 0)
        if (platform::TAction* a = hook(1)) platform::AddMenuItem(menu, -1, a, "", {}, 0, false, 0);
}

void TB8ManagerMapInteractionBasicExt::PaintMenuHeader(platform::TCanvas& canvas, const TRect& rect,
                                                       const std::string& caption) {
    canvas.Brush.Style = platform::bsSolid;
    canvas.Brush.Color = kHeaderFace;
    canvas.FillRect(rect);
    // The raised frame: light top and left, dark bottom and right.
    canvas.Pen.Style = platform::psSolid;
    canvas.Pen.Mode = platform::pmCopy;
    canvas.Pen.Width = 1;
    canvas.Pen.Color = platform::clBtnHighlight;
    canvas.MoveTo(rect.Left, rect.Bottom - 1);
    canvas.LineTo(rect.Left, rect.Top);
    canvas.LineTo(rect.Right - 1, rect.Top);
    // The pen still stands at the top right corner, so the dark lines continue from there without
    // a MoveTo. The -1 offsets keep the frame inside the rectangle: a 22-pixel header starting at
    // 0 has its bottom line at 21.
    canvas.Pen.Color = platform::clBtnShadow;
    canvas.LineTo(rect.Right - 1, rect.Bottom - 1);
    canvas.LineTo(rect.Left, rect.Bottom - 1);
    std::string text = caption;
    if (!text.empty() && text[0] == '&') text.erase(0, 1);
    canvas.Font.Bold = true;
    canvas.Font.Color = kHighlightText;
    // A clear brush keeps the text from filling its own background box over the header face.
    canvas.Brush.Style = platform::bsClear;
    platform::CanvasTextOut(canvas, rect.Left + 6, rect.Top + 3, text);
}

bool TB8ManagerMapInteractionBasicExt::BuildContextMenu(platform::TMenuComponent* menu, bool clear) {
    TB8ManagerMapInteractionBasic::BuildContextMenu(menu, clear);
    if (!menu) return false;
    if (Mode >= 0 && Mode < GetModeCount()) {
        std::string caption;
        GetModeCaption(Mode, caption);
        caption += " Actions";
        platform::TMenuItem* header = nullptr;
        auto* asItem = dynamic_cast<platform::TMenuItem*>(menu);
        // A menu that is itself an item with children gives up its first child as the header. Its
        // old action and click handler are detached so that choosing the title runs nothing, and
        // the trim must spare it because it is still used below.
        if (asItem && asItem->Count() > 0) {
            header = asItem->Items(0);
            header->SetAction(nullptr);
            header->OnClick = nullptr;
            header->SetCaption(caption);
            platform::TrimMenuItems(menu, 1);
        } else {
            header = platform::AddMenuItem(menu, -1, nullptr, caption, {}, 0, false, 0);
        }
        header->SetOwnerDraw(
            [](platform::TMenuItem* item, platform::TCanvas& canvas, const TRect& rect, bool) {
                PaintMenuHeader(canvas, rect, item->Caption());
            },
            kHeaderHeight);
        const int32_t mode = Mode;
        for (int32_t i = 0; i < GetSubModeCount(mode); ++i) {
            std::string sub;
            GetSubModeCaption(mode, i, sub);
            // The sub-mode index travels in the item's Tag, so the handler needs no copy of it.
            // The handler captures this, so a menu supplied by a caller must not be used once the
            // manager is destroyed.
            platform::TMenuItem* item = platform::AddMenuItem(
                menu, -1, nullptr, sub, [this](platform::TMenuItem* sender) { SetSubMode(sender->Tag); }, i, false, 0);
            item->SetEnabled(IsSubModeEnabled(mode, i));
            item->SetChecked(i == SubMode);
        }
        platform::AddMenuItem(menu, -1, nullptr, "-", {}, 0, false, 0);
    }
    // In Measure mode with two points and both actions installed, an empty menu receives a header,
    // two sub-modes, a separator, two commands, another separator and Cancel, eight items in all.
    AddContextMenuItems(menu);
    platform::AddMenuItem(menu, -1, nullptr, "-", {}, 0, false, 0);
    // Cancel carries neither action nor handler, so choosing it just closes the menu.
    platform::AddMenuItem(menu, -1, nullptr, "Cancel", {}, 0, false, 0);
    return platform::MenuItemCount(menu) > 0;
}

// Handlers.

void TB8ManagerMapInteractionBasicExt::ShowContextMenu(TQMapEvent& event, TQMapEventHistory&) {
    if (!ContextMenu) ContextMenu = std::make_unique<platform::TPopupMenu>();
    if (!BuildContextMenu(ContextMenu.get(), true)) return;
    TPoint at{event.X, event.Y};
    if (auto* map = MapperOf(event)) at = map->ClientToScreen(at);
    ContextMenu->Popup(at.X, at.Y);
}

void TB8ManagerMapInteractionBasicExt::AddMeasurePoint(TQMapEvent& event, TQMapEventHistory&) {
    TQMOBaseMapper* map = MapperOf(event);
    // In Single Line a Ctrl+click adds nothing; a section there comes from a drag.
    if (!map || SubMode != 0) return;
    TB8ControlerRuler::Instance()->AddPoint(WorldOf(map, event.X, event.Y));
}

void TB8ManagerMapInteractionBasicExt::DragMeasure(TQMapEvent& event, TQMapEventHistory& history) {
    TQMOBaseMapper* map = MapperOf(event);
    if (!map || history.Count < 1) return;
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    // Entries count from 1: the first is the press, entry Count the move being handled. That
    // newest entry has no position yet, which is why the current point is taken from the event.
    const TQMapEventHistoryEntry& down = history.Entry(1);
    if (SubMode == 1) {
        // The first move creates the section and later ones stretch it. On an empty ruler, a press
        // at (100, 80) and a move to (103, 80) give two points; a further move to (150, 90) shifts
        // just the second.
        if (history.Entry(history.Count).EventCount == 1) {
            if (ruler->GetCount() == 0) ruler->AddPoint(WorldOf(map, down.X, down.Y));
            ruler->AddPoint(WorldOf(map, event.X, event.Y));
        } else {
            ruler->MovePoint(ruler->GetCount() - 1, WorldOf(map, event.X, event.Y));
        }
        return;
    }
    // An empty ruler starts its trail at the press; otherwise the drag goes on from the last
    // point, so several drags build one line.
    if (ruler->GetCount() == 0) ruler->AddPoint(WorldOf(map, down.X, down.Y));
    TPoint last;
    map->WorldToPixelPoint(ruler->GetPoint(ruler->GetCount() - 1), last);
    // The distance is taken in pixels, so the spacing looks the same at any scale. From a last
    // point at (100, 100), a move to (103, 104) is exactly 5 away and adds nothing, while (104,
    // 104), about 5.7 away, adds a point.
    if (std::hypot(double(last.X) - event.X, double(last.Y) - event.Y) > 5)
        ruler->AddPoint(WorldOf(map, event.X, event.Y));
}

void TB8ManagerMapInteractionBasicExt::EndDragMeasure(TQMapEvent& event, TQMapEventHistory&) {
    // A Single Line section goes when its drag ends, so the next drag starts from no points; a
    // continuous trail stays and can be extended.
    if (SubMode == 1) TB8ControlerRuler::Instance()->Clear();
}
