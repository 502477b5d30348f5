/*
 * Maps mouse gestures to selecting, editing and trip planning, and decides which modes and
 * sub-modes can be used. The constructor fills three rule models; a rule's mode mask picks the
 * mode it serves, and its handler branches on SubMode. Messages subscribed in Activate change the
 * mode, the model and the edit target, and EditTargetChanged sets the EditActive and EditPointKind
 * flags that Draw depends on. Handlers pass the clicked spot to the map, the edit controller or
 * the shared services. LastDragPixel and MovePointState carry a drag from move to move until
 * EditDragEnd resets them.
 */
#include "display/view/B8ManagerMapInteraction.h"

#include <cmath>

#include "display/view/B8ControlerEditing.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gui/Menus.h"
#include "platform/gui/PaintBox32.h"

namespace {

constexpr uint8_t kLeft = 0;
constexpr uint8_t kCtrl = platform::ssCtrl;
constexpr int32_t kMeasure = 1, kSelect = 2, kRoute = 3, kDraw = 4;

TQMOBaseMapper* MapOf(const TQMapEvent& e) { return dynamic_cast<TQMOBaseMapper*>(e.Sender); }

int32_t RoundPixel(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

TPoint WorldOf(TQMOBaseMapper* map, int32_t x, int32_t y)
{
    TPoint p;
    map->PixelToWorldPoint({x, y}, p);
    return p;
}

// The pick tolerance of point operations: half a grab handle, in world units.
int32_t PickTolerance(TQMOBaseMapper* map, const TB8ControlerEditing& editing)
{
    // The scale is in pixels per world unit: a handle of 8 pixels at scale 0.01 gives 4 / 0.01 =
    // 400. A scale of zero or less cannot be divided by and yields 0.
    return map->GetScale() > 0 ? RoundPixel(editing.HandleSize / 2.0 / map->GetScale()) : 0;
}

// Reads the edit controller's buffer at the moment of asking, so the answer follows the edit. No
// controller, no buffer, or a buffer with other than one object counts as no data.
bool EditedObjectHasData()
{
    TB8ControlerEditing* e = TB8ControlerEditing::AccessInstance(0);
    const uint8_t* b = e ? e->GetBuffer() : nullptr;
    return b && GetMapObjectCount(b) == 1 && GetMapObjectDataLength(GetMapObjectEntry(b, 1)) != 0;
}

} // namespace

// One instance shared by the whole program, built on the first call. Its functions start out
// empty, and calling an empty std::function throws, so test a service before using it.
TB8MainInteractionServices& TB8MainInteractionServices::Get()
{
    static TB8MainInteractionServices services;
    return services;
}

TB8ManagerMapInteraction::TB8ManagerMapInteraction()
{
    DefaultModel = std::make_unique<TQManagerInteractionModel>();
    ClassicModel = std::make_unique<TQManagerInteractionModel>();
    TouchModel = std::make_unique<TQManagerInteractionModel>();
    BuildMainRules(*DefaultModel, true, false);
    BuildMainRules(*ClassicModel, false, false);
    BuildMainRules(*TouchModel, true, true);
    ClassicModelIndex = AddModel(ClassicModel.get(), false);
    TouchModelIndex = AddModel(TouchModel.get(), false);
    DefaultModelIndex = AddModel(DefaultModel.get(), true);
    InitModes();
}

TB8ManagerMapInteraction::~TB8ManagerMapInteraction()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
    // Drops the raw model pointers and the current rule before the unique_ptr members free the
    // models, so the base destructors, which run later, find nothing dangling.
    Models.clear();
    CurrentModelIdx = -1;
    CurrentRule = nullptr;
}

void TB8ManagerMapInteraction::BuildMainRules(TQManagerInteractionModel& model, bool dragSet, bool selectClick)
{
    BuildMeasureRules(model, "Brakon Default", true, dragSet, selectClick);
    auto h = [this](void (TB8ManagerMapInteraction::*fn)(TQMapEvent&, TQMapEventHistory&)) {
        return [this, fn](TQMapEvent& e, TQMapEventHistory& hist) { (this->*fn)(e, hist); };
    };
    auto* r = AddRule(model, "Select Click", 1u << kSelect);
    // Ctrl is named twice, as the required and as the allowed modifier, because a held modifier
    // must also be allowed. The press neither activates nor ends the rule; the next step, a
    // release or a move, tells the click rule from the drag rule.
    r->AddStep(mekButtonDown, kLeft, kCtrl, false, false, {}, kCtrl);
    r->AddStep(mekButtonUp, kLeft, kCtrl, true, true,
               [this](TQMapEvent& e, TQMapEventHistory& hist) { RunSelectAction(e, hist); }, kCtrl);
    r = AddRule(model, "Select Click + Drag", 1u << kSelect, h(&TB8ManagerMapInteraction::SelectDragEnd));
    r->AddStep(mekButtonDown, kLeft, kCtrl, false, false, {}, kCtrl);
    r->AddStep(mekMove, kLeft, kCtrl, true, false, h(&TB8ManagerMapInteraction::SelectDrag), kCtrl);
    if (selectClick) {
        r = AddRule(model, "Edit Click", 1u << kDraw);
        // The last argument is the minimum time: a press without Ctrl has to last 300 to count as
        // an edit click, which leaves shorter clicks to other rules.
        r->AddStep(mekButtonDown, kLeft, 0, false, false, {}, 0, {}, 0, 300);
        r->AddStep(mekButtonUp, kLeft, 0, true, true, h(&TB8ManagerMapInteraction::EditClick));
    }
    r = AddRule(model, "Edit Click", 1u << kDraw);
    r->AddStep(mekButtonDown, kLeft, kCtrl, false, false, {}, kCtrl);
    r->AddStep(mekButtonUp, kLeft, kCtrl, true, true, h(&TB8ManagerMapInteraction::EditClick), kCtrl);
    r = AddRule(model, "Edit Click + Drag", 1u << kDraw, h(&TB8ManagerMapInteraction::EditDragEnd));
    r->AddStep(mekButtonDown, kLeft, kCtrl, false, false, {}, kCtrl);
    r->AddStep(mekMove, kLeft, kCtrl, true, false, h(&TB8ManagerMapInteraction::EditDrag), kCtrl);
    if (selectClick) {
        r = AddRule(model, "Trip Planning Action", 1u << kRoute);
        r->AddStep(mekButtonDown, kLeft, 0, false, false, {}, 0, {}, 0, 300);
        r->AddStep(mekButtonUp, kLeft, 0, true, true, h(&TB8ManagerMapInteraction::TripAction));
    }
    r = AddRule(model, "Trip Planning Action", 1u << kRoute);
    // A single step that both activates and finishes the rule: the action runs on the press,
    // without waiting for a release as the long-click rule does.
    r->AddStep(mekButtonDown, kLeft, kCtrl, true, true, h(&TB8ManagerMapInteraction::TripAction), kCtrl);
}

// ------------------------------------------------------------------ modes

void TB8ManagerMapInteraction::SetMode(int32_t mode)
{
    TB8ManagerMapInteractionBasicExt::SetMode(mode);
    TB8MainInteractionServices& s = TB8MainInteractionServices::Get();
    // Tests Mode, not the argument, so trip planning and the edit controller follow the mode in
    // force after the base call.
    if (s.SetTripPlanning)
        s.SetTripPlanning(Mode == kRoute);
    TB8ControlerEditing::Instance()->SetActive(Mode == kDraw);
}

int32_t TB8ManagerMapInteraction::GetSubModeCount(int32_t mode)
{
    switch (mode) {
    case 0: return 1;
    case kMeasure: return 2;
    case kSelect: return kFirstActionSubMode + SelectActionCount();
    case kRoute: return 4;
    case kDraw: return 5;
    default: return 0;
    }
}

void TB8ManagerMapInteraction::GetModeCaption(int32_t mode, std::string& text)
{
    switch (mode) {
    case kSelect: text = "Select"; break;
    case kRoute: text = "Route"; break;
    case kDraw: text = "Draw"; break;
    default: TB8ManagerMapInteractionBasicExt::GetModeCaption(mode, text);
    }
}

void TB8ManagerMapInteraction::GetSubModeCaption(int32_t mode, int32_t subMode, std::string& text)
{
    static const char* const kSelectCaptions[] = {"Select Any Object", "Copy Location to Clipboard",
                                                  "Display Clicked Object Name", "Copy Location + HAS to Clipboard",
                                                  "Add Map Marker..."};
    static const char* const kRouteCaptions[] = {"Add Markers", "Delete Markers", "Set Start Marker",
                                                 "Set End Marker"};
    static const char* const kDrawCaptions[] = {"Move", "Add Point", "Move Point", "Insert Point", "Delete Point"};
    // The bounds keep the table lookups in range. A Select sub-mode from 5 up falls through to the
    // base call for its caption; a Route or Draw number outside its table gives an empty one.
    if (mode == kSelect && subMode >= 0 && subMode < kFirstActionSubMode)
        text = kSelectCaptions[subMode];
    else if (mode == kRoute && subMode >= 0 && subMode < 4)
        text = kRouteCaptions[subMode];
    else if (mode == kDraw && subMode >= 0 && subMode < 5)
        text = kDrawCaptions[subMode];
    else if (mode == kRoute || mode == kDraw)
        text = "";
    else
        TB8ManagerMapInteractionBasicExt::GetSubModeCaption(mode, subMode, text);
}

uint16_t TB8ManagerMapInteraction::GetModeShortCut(int32_t mode)
{
    return (mode >= 1 && mode <= 4) ? static_cast<uint16_t>(0x4000 + '0' + mode) : 0;
}

int32_t TB8ManagerMapInteraction::GetCursorID(int32_t index)
{
    // Cursors 3 to 6 have the IDs 14 to 17, the same numbers GetCurrentCursor forms as 14 +
    // SubMode. Index 4 is ID 15, the delete cursor, so this range, the name table and the sub-mode
    // order must change together.
    return (index >= 3 && index <= 6) ? 11 + index : TB8ManagerMapInteractionBasicExt::GetCursorID(index);
}

void TB8ManagerMapInteraction::GetCursorName(int32_t index, std::string& text)
{
    static const char* const kNames[] = {"B8MODEROUTEADDMARKER", "B8MODEROUTEDELMARKER", "B8MODEROUTESTARTMARKER",
                                         "B8MODEROUTEENDMARKER"};
    if (index >= 3 && index <= 6)
        text = kNames[index - 3];
    else
        TB8ManagerMapInteractionBasicExt::GetCursorName(index, text);
}

int32_t TB8ManagerMapInteraction::GetCurrentCursor()
{
    if (Mode == kRoute && SubMode >= 0 && SubMode < 4)
        return 14 + SubMode;
    return TB8ManagerMapInteractionBasicExt::GetCurrentCursor();
}

bool TB8ManagerMapInteraction::IsModeEnabled(int32_t mode)
{
    switch (mode) {
    case kMeasure:
    case kSelect:
    case kRoute: return true;
    case kDraw: return EditActive;
    default: return false;
    }
}

bool TB8ManagerMapInteraction::IsSubModeEnabled(int32_t mode, int32_t subMode)
{
    if (mode != kDraw)
        return IsModeEnabled(mode);
    // Adding points needs an object of a point kind; moving, inserting and deleting also need data
    // already there, so they stay disabled while the object has none.
    switch (subMode) {
    case 0: return EditActive;
    case 1: return EditActive && EditPointKind;
    case 2:
    case 3:
    case 4: return EditActive && EditPointKind && EditedObjectHasData();
    default: return false;
    }
}

void TB8ManagerMapInteraction::Activate()
{
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->AddIntHandler(this, {msgSetMapMode}, [this](void*, int32_t v) { SetMode(v); });
    bus->AddIntHandler(this, {msgSetInteractionModel}, [this](void*, int32_t v) {
        // Value 1 picks the touch model, any other value the default one; this message cannot
        // select the classic model.
        SetCurrentModel(v == 1 ? TouchModelIndex : DefaultModelIndex);
    });
    bus->AddItemHandler(this, {msgEditTargetChanged},
                        [this](void* sender, void* item, int32_t v) { EditTargetChanged(sender, item, v); });
}

void TB8ManagerMapInteraction::SetEditActive(bool active)
{
    EditActive = active;
    if (!active && Mode == kDraw)
        SetMode(GetDefaultMode());
}

void TB8ManagerMapInteraction::EditTargetChanged(void*, void* item, int32_t pointIndex)
{
    SetEditActive(item != nullptr);
    EditPointKind = false;
    RememberKey = 0;
    if (!EditActive)
        return;
    bool hasData = false;
    // The item travels as void*, so the poster has to pass a TQC pointer; the dynamic_cast then
    // filters out items that are not map object collections.
    auto* collection = dynamic_cast<TQCBaseMO*>(static_cast<TQC*>(item));
    // pointIndex counts the collection's objects from 1. With 0 or a number past the end,
    // RememberKey stays 0 and no remembered sub-mode is looked up.
    if (pointIndex > 0 && collection && collection->GetObjectCount() >= pointIndex) {
        const uint8_t* block = collection->GetBlock();
        const uint8_t kind = GetMapObjectKind(block, pointIndex);
        RememberKey = kind;
        EditPointKind = kind >= 1 && kind <= 3;
        hasData = GetMapObjectDataLength(GetMapObjectEntry(block, pointIndex)) != 0;
    }
    int32_t s;
    // -1 stands for nothing remembered. A remembered sub-mode has to be enabled now: 3 is refused
    // for an object of kind 5, since inserting needs one of the kinds 1 to 3.
    const int32_t remembered = RememberKey != 0 ? GetRememberedSubMode(RememberKey) : -1;
    if (EditPointKind && !hasData)
        s = 1; // a line or shape without points is drawn point by point, whatever was used last
    else if (remembered >= 0 && IsSubModeEnabled(kDraw, remembered))
        s = remembered;
    else if (Mode == kDraw) {
        // While already drawing, the sub-mode is kept if it suits the new object; a point sub-mode
        // such as 3 drops to 0, Move, for an object that is not of a point kind.
        s = SubMode;
        if (EditPointKind && !hasData)
            s = 1;
        else if (!EditPointKind && s >= 1 && s <= 4)
            s = 0;
    } else
        s = EditPointKind ? 1 : 0;
    // s is settled beforehand because it depends on Mode and SubMode as they were. The sub-mode is
    // set second, since its number counts within Draw.
    SetMode(kDraw);
    SetSubMode(s);
}

void TB8ManagerMapInteraction::AddContextMenuItems(platform::TMenuComponent* menu)
{
    TB8MainInteractionServices& s = TB8MainInteractionServices::Get();
    auto addAction = [&](const std::string& caption) {
        if (platform::TAction* a = s.FindAction ? s.FindAction(caption) : nullptr)
            platform::AddMenuItem(menu, -1, a, "", {}, 0, false, 0);
    };
    if (Mode == kRoute) {
        const int32_t count = s.TripMarkerCount ? s.TripMarkerCount() : 0;
        if (count > 1)
            addAction("Calculate Shortest Route");
        if (count > 0)
            platform::AddMenuItem(
                menu, -1, nullptr, "Clear Markers",
                [](platform::TMenuItem*) {
                    // Fetched again at click time, so the callback captures nothing and uses
                    // whatever service is installed then.
                    TB8MainInteractionServices& sv = TB8MainInteractionServices::Get();
                    if (sv.ClearTripMarkers) sv.ClearTripMarkers();
                },
                0, false, 0);
        if (s.TripSolved && s.TripSolved())
            addAction("Clear Current Route");
    } else if (Mode == kDraw) {
        addAction("Accept Changes");
        addAction("Reject Changes");
    } else {
        TB8ManagerMapInteractionBasicExt::AddContextMenuItems(menu);
    }
}

// --------------------------------------------------------------- handlers

void TB8ManagerMapInteraction::RunSelectAction(TQMapEvent& event, TQMapEventHistory& history)
{
    if (SubMode >= kFirstActionSubMode) {
        TB8ManagerMapInteractionBasicExt::RunSelectAction(event, history);
        return;
    }
    TQMOBaseMapper* map = MapOf(event);
    if (!map)
        return;
    TB8MainInteractionServices& s = TB8MainInteractionServices::Get();
    const TPoint p = WorldOf(map, event.X, event.Y);
    switch (SubMode) {
    case 0:
        if (!map->SelectAt(event.Button, event.Shift, event.X, event.Y, 1)) {
            bool handled = false;
            TB8ControlerMsg::Instance()->PostQuery(this, event.Button, event.Shift, event.X, event.Y, 3, handled,
                                                   {msgMapRuleQuery});
        }
        break;
    case 1:
        if (s.AddLocationLine) s.AddLocationLine(p, false, 0, false, true);
        break;
    case 2: map->SelectAt(event.Button, event.Shift, event.X, event.Y, 2); break;
    case 3:
        if (s.AddLocationLine) s.AddLocationLine(p, true, s.HeightAt ? s.HeightAt(p) : std::nan(""), true, true);
        break;
    case 4:
        if (s.AddMapMarkerAt) s.AddMapMarkerAt(this, p, map->GetPaintStruc()->ViewProjection);
        break;
    default: break;
    }
}

void TB8ManagerMapInteraction::SelectDrag(TQMapEvent& event, TQMapEventHistory&)
{
    TQMOBaseMapper* map = MapOf(event);
    if (!map || (SubMode != 1 && SubMode != 3))
        return;
    TB8MainInteractionServices& s = TB8MainInteractionServices::Get();
    // Sent on each move of the drag but lifted once, in SelectDragEnd, so the service has to
    // accept repeated suspension.
    if (s.SuspendAutoCopy) s.SuspendAutoCopy(true);
    const TPoint p = WorldOf(map, event.X, event.Y);
    if (!s.AddLocationLine)
        return;
    if (SubMode == 1)
        s.AddLocationLine(p, false, 0, false, false);
    else
        s.AddLocationLine(p, true, s.HeightAt ? s.HeightAt(p) : std::nan(""), false, true);
}

void TB8ManagerMapInteraction::SelectDragEnd(TQMapEvent&, TQMapEventHistory&)
{
    TB8MainInteractionServices& s = TB8MainInteractionServices::Get();
    if ((SubMode == 1 || SubMode == 3) && s.SuspendAutoCopy)
        s.SuspendAutoCopy(false);
}

void TB8ManagerMapInteraction::EditClick(TQMapEvent& event, TQMapEventHistory&)
{
    TQMOBaseMapper* map = MapOf(event);
    if (!map || !EditActive)
        return;
    TB8ControlerEditing& e = *TB8ControlerEditing::Instance();
    const TPoint p = WorldOf(map, event.X, event.Y);
    switch (SubMode) {
    case 1: e.AppendPoint(p, 1); break;
    case 3: e.InsertPoint(p); break;
    case 4: e.DeletePointNear(p, PickTolerance(map, e)); break;
    default: break;
    }
}

void TB8ManagerMapInteraction::EditDrag(TQMapEvent& event, TQMapEventHistory& history)
{
    TQMOBaseMapper* map = MapOf(event);
    if (!map || !EditActive || !(map->GetScale() > 0))
        return;
    TB8ControlerEditing& e = *TB8ControlerEditing::Instance();
    TPoint p = WorldOf(map, event.X, event.Y);
    const double scale = map->GetScale();
    switch (SubMode) {
    case 0:
        // {-1, -1} means the object has not been gripped yet. A move inside EditBounds grips it
        // and stores the pixel; outside, the next move tries again. World Y grows upwards, so Top
        // is the larger value.
        if (LastDragPixel == TPoint{-1, -1}) {
            const TRect& b = e.EditBounds;
            if (b != kEmptyRect && p.X >= b.Left && p.X <= b.Right && p.Y <= b.Top && p.Y >= b.Bottom)
                LastDragPixel = {event.X, event.Y};
            break;
        }
        // Pixel Y grows downwards, hence the swapped operands: at scale 0.01, 3 pixels right and 2
        // up become 300 and 200. The reference pixel advances after a successful MoveBy, so a
        // refused distance counts towards the next move.
        if (e.MoveBy(RoundPixel((event.X - LastDragPixel.X) / scale), RoundPixel((LastDragPixel.Y - event.Y) / scale)))
            LastDragPixel = {event.X, event.Y};
        break;
    case 1: e.AppendPoint(p, RoundPixel(AddPointSpacing / scale)); break;
    case 2:
        // On the first move the pointer has already left the pressed spot, so the point is looked
        // for where the button went down.
        if (MovePointState == 0 && history.Count == 2 && history.Entry(2).EventCount == 1) {
            const TQMapEventHistoryEntry& down = history.Entry(1);
            p = WorldOf(map, down.X, down.Y);
        }
        e.MovePointNear(p, MovePointState, PickTolerance(map, e));
        break;
    case 4: e.DeletePointNear(p, PickTolerance(map, e)); break;
    default: break;
    }
}

void TB8ManagerMapInteraction::EditDragEnd(TQMapEvent&, TQMapEventHistory&)
{
    TB8ControlerEditing* e = TB8ControlerEditing::AccessInstance(0);
    if (EditActive && SubMode == 0 && e && e->TargetIndex == 0)
        e->CommitEdit();
    // Without this reset the next drag would measure its first step from the last pixel of this
    // one.
    MovePointState = 0;
    LastDragPixel = {-1, -1};
}

void TB8ManagerMapInteraction::TripAction(TQMapEvent& event, TQMapEventHistory&)
{
    TQMOBaseMapper* map = MapOf(event);
    TB8MainInteractionServices& s = TB8MainInteractionServices::Get();
    if (!map || !s.AppendTripMarker || !s.TripMarkerCount)
        return;
    const TPoint p = WorldOf(map, event.X, event.Y);
    const int32_t count = s.TripMarkerCount();
    switch (SubMode) {
    case 0: s.AppendTripMarker(p); break;
    case 1: {
        if (count == 0 || !s.TripMarker || !s.DeleteTripMarker || !(map->GetScale() > 0))
            break;
        int32_t best = -1;
        double bestDistance = 0;
        for (int32_t i = 0; i < count; ++i) {
            const TPoint m = s.TripMarker(i);
            // Subtracts in double because the difference of two int32_t coordinates can overflow.
            // The strict comparison keeps the lower index when two markers are equally near.
            const double d = std::hypot(double(m.X) - p.X, double(m.Y) - p.Y);
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        // Eight pixels on screen: at scale 0.01 a marker farther than 800 world units away is left
        // alone.
        if (bestDistance <= RoundPixel(8 / map->GetScale()))
            s.DeleteTripMarker(best);
        break;
    }
    case 2:
        if (count == 0 || !s.SetTripMarker) s.AppendTripMarker(p);
        else s.SetTripMarker(0, p);
        break;
    case 3:
        // With a single marker the last one is also the start, so it is kept and the end is
        // appended. With three markers, index 2 is replaced.
        if (count < 2 || !s.SetTripMarker) s.AppendTripMarker(p);
        else s.SetTripMarker(count - 1, p);
        break;
    default: break;
    }
}
