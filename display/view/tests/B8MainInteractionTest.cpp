// The main map's interaction model through the offscreen map: modes,
// Ctrl+click and Ctrl+drag per mode and sub-mode, the choice of sub-mode
// when the edit target changes, and the swap of the drag rules.
#include "display/view/B8ManagerMapInteraction.h"

#include <gtest/gtest.h>

#include <cmath>

#include "display/view/B8ControlerEditing.h"
#include "display/view/tests/support/MapRig.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "platform/gui/Menus.h"

using testsupport::MOBlockBuilder;

namespace {

using MainRig = MapRig<TB8ManagerMapInteraction>;
constexpr auto kCtrlModifier = Qt::ControlModifier;

// Runs the interaction manager on an offscreen map and replaces the services of the main program
// with small recorders: location lines go to Lines, trip markers to Markers and the trip planning
// state to Trip. The tests send mouse events through the rig and then look at these and at the
// edit buffer.
class MainInteraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The observer manager is shared by the whole process. Releasing it before the rig exists
        // means that no observer from an earlier test hears the messages of this one.
        TQObserverManager::ReleaseInstance();
        rig = std::make_unique<MainRig>();
        m = &rig->manager();
        m->Activate();
        // The first call creates the controller, and TearDown releases it again.
        Ed = TB8ControlerEditing::Instance();
        Shapes = NewItem<TQCBaseMO>();
        // The services are one object for the whole process, taken by reference here. The
        // functions set below capture this fixture and must not outlive it.
        TB8MainInteractionServices& s = TB8MainInteractionServices::Get();
        // Turns each call into one text that a test can compare as a whole, such as "12,34 h56
        // cell beep". A height that is not a number becomes " no height", and without withHeight
        // the height is left out altogether.
        s.AddLocationLine = [this](TPoint p, bool withHeight, double height, bool cell, bool beep) {
            const std::string h = std::isnan(height) ? " no height" : " h" + std::to_string(int(height));
            Lines.push_back(std::to_string(p.X) + "," + std::to_string(p.Y) + (withHeight ? h : "") +
                            (cell ? " cell" : "") + (beep ? " beep" : ""));
        };
        s.SuspendAutoCopy = [this](bool suspend) { Lines.push_back(suspend ? "suspend" : "resume"); };
        // The vector plays the part of the trip, so placing, moving and deleting can be followed
        // through a test. An index out of range throws in at().
        s.TripMarkerCount = [this] { return static_cast<int32_t>(Markers.size()); };
        s.TripMarker = [this](int32_t i) { return Markers.at(i); };
        s.AppendTripMarker = [this](TPoint p) { Markers.push_back(p); };
        s.DeleteTripMarker = [this](int32_t i) { Markers.erase(Markers.begin() + i); };
        s.SetTripMarker = [this](int32_t i, TPoint p) { Markers.at(i) = p; };
        s.SetTripPlanning = [this](bool on) { Trip = on; };
    }
    // The order matters. The services go first, as they point into this fixture. The editing
    // controller goes before Shapes, because StartEdit was given a bare pointer to it. The
    // observer manager goes last, when its users are gone.
    void TearDown() override
    {
        TB8MainInteractionServices::Get() = TB8MainInteractionServices();
        TB8ControlerEditing::ReleaseInstance();
        Shapes.reset();
        rig.reset();
        TQObserverManager::ReleaseInstance();
    }
    void Set(const TQMOBlock& b) { Shapes->SetMapData(static_cast<int32_t>(b.size()), b.data()); }
    // Reads object 1 of the edit buffer, not of Shapes, so changes that are not committed yet are
    // visible.
    std::vector<TPoint> EditPoints() { return GetMapObjectPointList(Ed->GetBuffer(), 1); }

    std::unique_ptr<MainRig> rig;
    TB8ManagerMapInteraction* m = nullptr;
    TB8ControlerEditing* Ed = nullptr;
    std::unique_ptr<TQCBaseMO> Shapes;
    std::vector<std::string> Lines;
    std::vector<TPoint> Markers;
    bool Trip = false;
};

TEST_F(MainInteraction, ModesCaptionsShortcutsAndModels)
{
    struct Row {
        int32_t mode;
        const char* caption;
        bool enabled;
        uint16_t shortcut;
        int32_t subModes;
    };
    const Row rows[] = {
        {0, "Browsing", false, 0, 1},      {1, "Measure", true, 0x4000 + '1', 2}, {2, "Select", true, 0x4000 + '2', 5},
        {3, "Route", true, 0x4000 + '3', 4}, {4, "Draw", false, 0x4000 + '4', 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        std::string c;
        m->GetModeCaption(r.mode, c);
        EXPECT_EQ(c, r.caption);
        // Draw is disabled in this table because no object is under edit at this point.
        EXPECT_EQ(m->IsModeEnabled(r.mode), r.enabled);
        EXPECT_EQ(m->GetModeShortCut(r.mode), r.shortcut);
        EXPECT_EQ(m->GetSubModeCount(r.mode), r.subModes);
    }
    // Select is the mode after activation, without any SetMode.
    EXPECT_EQ(m->GetMode(), 2);
    std::string c;
    // The full caption puts the sub-mode in brackets behind the mode.
    m->GetCaption(2, 3, c);
    EXPECT_EQ(c, "Select [Copy Location + HAS to Clipboard]");
    m->GetCaption(4, 4, c);
    EXPECT_EQ(c, "Draw [Delete Point]");
    m->GetCursorName(4, c);
    EXPECT_EQ(c, "B8MODEROUTEDELMARKER");
    EXPECT_EQ(m->GetCursorCount(), 7);
    EXPECT_EQ(m->GetCursorID(6), 17);
    m->SetMode(3);
    // Entering Route turns trip planning on, and going on to Select turns it off again further
    // down.
    EXPECT_TRUE(Trip);
    m->SetSubMode(2);
    EXPECT_EQ(m->GetCurrentCursor(), 16);
    // A request for a disabled mode is ignored, and the current mode stays.
    m->SetMode(4);
    EXPECT_EQ(m->GetMode(), 3) << "Draw only while an object is under edit";
    m->SetMode(2);
    EXPECT_FALSE(Trip);
    EXPECT_EQ(m->GetCurrentCursor(), 11);
    // The models: two browsing ones, then classic, touch and default (current).
    EXPECT_EQ(m->ClassicModelIndex, 2);
    // These indices are positions in the list of models. They differ from the values that the
    // interaction model message carries.
    EXPECT_EQ(m->TouchModelIndex, 3);
    EXPECT_EQ(m->DefaultModelIndex, 4);
    EXPECT_EQ(m->CurrentModelIndex(), 4);
    EXPECT_EQ(m->CurrentModel()->Name, "Brakon Default");
}

TEST_F(MainInteraction, TheEditTargetChoosesTheDrawSubMode)
{
    // The first object is a polyline without any points, as it is when a user starts to draw a new
    // one.
    Set(MOBlockBuilder()
            .Raw(mokPolyline, {})
            .TextPoint({1000, 1000}, "a")
            .Points(mokPolygon, {{100, 100}, {200, 100}, {200, 200}})
            .Points(mokPolygon, {{300, 100}, {400, 100}, {400, 200}})
            .Build());
    // Object numbers count from 1. Starting an edit switches to Draw by itself, with no SetMode
    // from the test.
    Ed->StartEdit(Shapes.get(), 1, false);
    EXPECT_EQ(m->GetMode(), 4);
    EXPECT_EQ(m->GetSubMode(), 1) << "a new polyline: Add Point";
    EXPECT_TRUE(Ed->Active);
    EXPECT_FALSE(m->IsSubModeEnabled(4, 2)) << "no data to move points of";
    // Object 2 is the text point at the time of this call. Leaving the empty polyline removes it,
    // so the text point ends up as object 1, and the target index has to follow.
    Ed->StartEdit(Shapes.get(), 2, false);
    EXPECT_EQ(m->GetSubMode(), 0) << "a text point: Move";
    EXPECT_FALSE(m->IsSubModeEnabled(4, 1));
    // The polyline left without a point is no object: the others move up.
    ASSERT_EQ(Shapes->GetObjectCount(), 3);
    EXPECT_EQ(Ed->TargetIndex, 1);
    // After the shift this is the first polygon, not the text point.
    Ed->StartEdit(Shapes.get(), 2, false);
    EXPECT_EQ(m->GetSubMode(), 0) << "already drawing: the sub-mode stays";
    // Choosing the sub-mode by hand while a polygon is under edit makes it the remembered one for
    // polygons.
    m->SetSubMode(4);
    // Back on the text point, Delete Point is not carried over.
    Ed->StartEdit(Shapes.get(), 1, false);
    EXPECT_EQ(m->GetSubMode(), 0);
    // This is the other polygon: the memory belongs to the kind of object, not to the single
    // object.
    Ed->StartEdit(Shapes.get(), 3, false);
    EXPECT_EQ(m->GetSubMode(), 4) << "polygons remember Delete Point";
    EXPECT_TRUE(m->IsSubModeEnabled(4, 4));
    // A type for which nothing was remembered gives -1.
    EXPECT_EQ(m->GetRememberedSubMode(200), -1);
}

// A line drawn with "Move Point" last does not make the next new line start
// in it: a line without points starts in "Add Point", enabled.
TEST_F(MainInteraction, ANewLineStartsInAddPointWhateverWasUsedLast)
{
    Set(MOBlockBuilder()
            .Points(mokPolyline, {{100, 100}, {200, 100}})
            .Raw(mokPolyline, {})
            .Build());
    Ed->StartEdit(Shapes.get(), 1, false);
    m->SetSubMode(2); // "Move Point", remembered for lines
    EXPECT_EQ(m->GetRememberedSubMode(mokPolyline), 2);
    // Object 2 is the line without points. Its sub-mode must come from that state and not from the
    // 2 remembered just before.
    Ed->StartEdit(Shapes.get(), 2, false);
    EXPECT_EQ(m->GetSubMode(), 1);
    EXPECT_TRUE(m->IsSubModeEnabled(4, 1));
    EXPECT_FALSE(m->IsSubModeEnabled(4, 2));
}

TEST_F(MainInteraction, EndingTheEditInDrawReturnsToSelectElsewhereTheModeStays)
{
    Set(MOBlockBuilder().Points(mokPolyline, {{100, 100}, {200, 100}}).Build());
    Ed->StartEdit(Shapes.get(), 1, false);
    ASSERT_EQ(m->GetMode(), 4);
    // A null target with index 0 ends the edit.
    Ed->StartEdit(nullptr, 0, false);
    EXPECT_EQ(m->GetMode(), 2);
    EXPECT_FALSE(m->IsModeEnabled(4));
    Ed->StartEdit(Shapes.get(), 1, false);
    // Leaving Draw by hand first means that the end of the edit has no mode to switch back from,
    // so Measure stays.
    m->SetMode(1);
    EXPECT_FALSE(Ed->Active) << "leaving Draw hides the edit";
    Ed->StartEdit(nullptr, 0, false);
    EXPECT_EQ(m->GetMode(), 1);
}

TEST_F(MainInteraction, CtrlClicksInDrawAddInsertAndDeletePoints)
{
    Set(MOBlockBuilder().Raw(mokPolyline, {}).Build());
    Ed->StartEdit(Shapes.get(), 1, false);
    ASSERT_EQ(m->GetSubMode(), 1);
    // The rig takes pixels, and the buffer holds world coordinates. rig->World converts the
    // expected points.
    rig->Click(0, 100, 100, kCtrlModifier);
    rig->Click(0, 300, 100, kCtrlModifier);
    EXPECT_EQ(EditPoints(), (std::vector<TPoint>{rig->World(100, 100), rig->World(300, 100)}));
    EXPECT_EQ(rig->map->GetViewRect(), kRigView) << "the Ctrl+click does not zoom";
    m->SetSubMode(3);
    // Two pixels below the segment between the two points. The new point goes between them as
    // index 1 and lies where the click was, not on the segment.
    rig->Click(0, 200, 102, kCtrlModifier);
    EXPECT_EQ(EditPoints()[1], rig->World(200, 102));
    // Delete: within half a handle (3.5 pixels).
    m->SetSubMode(4);
    // Five pixels from the point at 200, so nothing is deleted. The next click is two pixels away
    // and hits it.
    rig->Click(0, 205, 102, kCtrlModifier);
    EXPECT_EQ(EditPoints().size(), 3u);
    rig->Click(0, 202, 102, kCtrlModifier);
    EXPECT_EQ(EditPoints().size(), 2u);
    // Move and Move Point do nothing on a click.
    m->SetSubMode(0);
    rig->Click(0, 100, 100, kCtrlModifier);
    EXPECT_EQ(EditPoints().size(), 2u);
}

TEST_F(MainInteraction, CtrlDragsInDrawLayMoveAndErasePoints)
{
    Set(MOBlockBuilder().Raw(mokPolyline, {}).Build());
    Ed->StartEdit(Shapes.get(), 1, false);
    // Add Point: about one point every 15 pixels.
    rig->Down(0, 100, 100, kCtrlModifier);
    // The 15 moves cover 60 pixels, and four points come out of them, far fewer than one per move.
    for (int x = 104; x <= 160; x += 4) rig->Move(x, 100, kCtrlModifier);
    rig->Up(0, 160, 100, kCtrlModifier);
    EXPECT_EQ(EditPoints().size(), 4u);
    // Move Point: the point under the press follows the pointer.
    m->SetSubMode(2);
    const TPoint first = EditPoints()[0];
    TPoint px;
    // The press has to fall on the point, so its pixel is taken from the map and not assumed.
    rig->map->WorldToPixelPoint(first, px);
    rig->Down(0, px.X, px.Y, kCtrlModifier);
    rig->Move(px.X + 5, px.Y + 30, kCtrlModifier);
    rig->Move(px.X + 10, px.Y + 60, kCtrlModifier);
    rig->Up(0, px.X + 10, px.Y + 60, kCtrlModifier);
    // The point ends up exactly under the pointer at its last position.
    EXPECT_EQ(EditPoints()[0], rig->World(px.X + 10, px.Y + 60));
    // Delete Point: the drag erases what it passes.
    m->SetSubMode(4);
    rig->Down(0, 100, 100, kCtrlModifier);
    // Steps of 2 pixels are shorter than the reach of 3.5 pixels around a point, so the drag
    // cannot jump over one.
    for (int x = 104; x <= 180; x += 2) rig->Move(x, 100, kCtrlModifier);
    rig->Up(0, 180, 100, kCtrlModifier);
    // The survivor is the first point, which was moved 60 pixels down and away from the path of
    // the drag.
    EXPECT_EQ(EditPoints().size(), 1u);
}

TEST_F(MainInteraction, AMoveThatStartsOutsideTheEditBoundsWaitsForThePointer)
{
    Set(MOBlockBuilder().Points(mokPolygon, {{10000, 10000}, {12000, 10000}, {12000, 12000}}).Build());
    Ed->StartEdit(Shapes.get(), 1, false);
    m->SetSubMode(0);
    TPoint inside;
    // The centre of the bounds. The object is 2000 units wide, which is 20 pixels on this map, so
    // its left edge lies 10 pixels from here.
    rig->map->WorldToPixelPoint({11000, 11000}, inside);
    // Pressed 50 pixels left of the object.
    rig->Down(0, inside.X - 50, inside.Y, kCtrlModifier);
    // Still 30 pixels short of the left edge.
    rig->Move(inside.X - 40, inside.Y, kCtrlModifier);
    EXPECT_EQ(GetMapDataBlockBounds(Ed->GetBuffer()).Left, 10000) << "outside: nothing moves";
    rig->Move(inside.X, inside.Y, kCtrlModifier); // enters: the drag starts here
    EXPECT_EQ(GetMapDataBlockBounds(Ed->GetBuffer()).Left, 10000);
    rig->Move(inside.X + 50, inside.Y, kCtrlModifier); // and follows, also outside
    rig->Move(inside.X + 100, inside.Y - 10, kCtrlModifier);
    rig->Up(0, inside.X + 100, inside.Y - 10, kCtrlModifier);
    // The drag counts from the move that entered, not from the press: 100 pixels to the right at
    // 100 units each take Left from 10000 to 20000. The 10 pixels up add 1000 to Top and Bottom,
    // since world Y grows upwards while pixel Y grows downwards.
    EXPECT_EQ(GetMapDataBlockBounds(Ed->GetBuffer()), (TRect{20000, 13000, 22000, 11000}));
    EXPECT_TRUE(Ed->Modified) << "a single object is not committed at the up";
}

TEST_F(MainInteraction, MovingAWholeCollectionCommitsAtTheUp)
{
    Set(MOBlockBuilder().Points(mokPolygon, {{10000, 10000}, {12000, 10000}, {12000, 12000}}).Build());
    // Index 0 puts the whole collection under edit instead of one object.
    Ed->StartEdit(Shapes.get(), 0, false);
    ASSERT_EQ(m->GetSubMode(), 0);
    TPoint inside;
    rig->map->WorldToPixelPoint({11000, 11000}, inside);
    rig->Down(0, inside.X, inside.Y, kCtrlModifier);
    rig->Move(inside.X + 5, inside.Y, kCtrlModifier);
    rig->Move(inside.X + 15, inside.Y, kCtrlModifier);
    rig->Up(0, inside.X + 15, inside.Y, kCtrlModifier);
    EXPECT_FALSE(Ed->Modified);
    // Read from Shapes and not from the buffer, which proves the commit. The drag counts from its
    // first move at 5 pixels to the last at 15, so Left grows by 10 pixels, or 1000 units.
    EXPECT_EQ(GetMapDataBlockBounds(Shapes->GetBlock()).Left, 11000);
}

TEST_F(MainInteraction, RouteModePlacesAndDeletesTripMarkers)
{
    m->SetMode(3);
    // In the first sub-mode each click appends a marker.
    rig->Click(0, 100, 100, kCtrlModifier);
    rig->Click(0, 200, 100, kCtrlModifier);
    ASSERT_EQ(Markers.size(), 2u);
    m->SetSubMode(1);
    rig->Click(0, 209, 100, kCtrlModifier); // 9 pixels off: kept
    EXPECT_EQ(Markers.size(), 2u);
    // Eight pixels off still hits the marker, so the limit lies between 8 and 9 pixels.
    rig->Click(0, 208, 100, kCtrlModifier);
    EXPECT_EQ(Markers, (std::vector<TPoint>{rig->World(100, 100)}));
    m->SetSubMode(3);
    rig->Click(0, 50, 50, kCtrlModifier); // one marker: the end is appended
    m->SetSubMode(2);
    // This sub-mode sets the start. The first marker moves from (100, 100) to (60, 60), and the
    // end stays.
    rig->Click(0, 60, 60, kCtrlModifier);
    EXPECT_EQ(Markers, (std::vector<TPoint>{rig->World(60, 60), rig->World(50, 50)}));
    m->SetSubMode(3);
    rig->Click(0, 70, 70, kCtrlModifier);
    EXPECT_EQ(Markers.back(), rig->World(70, 70));
}

TEST_F(MainInteraction, SelectModeCopiesLocationsByClickAndByDrag)
{
    m->SetSubMode(1);
    rig->Click(0, 100, 100, kCtrlModifier);
    const TPoint p = rig->World(100, 100);
    // A plain location has neither a height nor a cell, and a click beeps.
    EXPECT_EQ(Lines, (std::vector<std::string>{std::to_string(p.X) + "," + std::to_string(p.Y) + " beep"}));
    Lines.clear();
    rig->Down(0, 100, 100, kCtrlModifier);
    rig->Move(110, 100, kCtrlModifier);
    rig->Move(120, 100, kCtrlModifier);
    // The suspend comes first, followed by three location lines. The last of them is silent,
    // unlike the one from a click.
    ASSERT_EQ(Lines.size(), 4u);
    EXPECT_EQ(Lines[0], "suspend");
    EXPECT_EQ(Lines.back().find(" beep"), std::string::npos);
    rig->Up(0, 120, 100, kCtrlModifier);
    EXPECT_EQ(Lines.back(), "resume") << "the collected lines go at the up";
    // The view has not changed, so the Ctrl+drag did not zoom or pan as well.
    EXPECT_EQ(rig->map->GetViewRect(), kRigView);
    // With heights: none without an elevation model (not its no-data value).
    Lines.clear();
    m->SetSubMode(3);
    rig->Click(0, 100, 100, kCtrlModifier);
    EXPECT_EQ(Lines, (std::vector<std::string>{std::to_string(p.X) + "," + std::to_string(p.Y) + " no height cell beep"}));
}

TEST_F(MainInteraction, TheInteractionModelMessageSwapsTheDrags)
{
    // Makes the same drag each time from the same view and tells the two rules apart by the width
    // of the result: panning keeps it, zooming changes it. Without the reset, the second drag
    // would start from the view the first one left.
    auto dragLeft = [&] {
        rig->map->SetViewRect(kRigView, false, false);
        rig->Down(0, 200, 150);
        rig->Move(220, 170);
        rig->Move(240, 190);
        rig->Up(0, 240, 190);
        const TRect v = rig->map->GetViewRect();
        return WorldRectWidth(v) == WorldRectWidth(kRigView) ? "pan" : "zoom";
    };
    EXPECT_STREQ(dragLeft(), "zoom");
    // The value 1 asks for the touch model, whose index in the list is 3. The value 0 brings back
    // the drag that zooms.
    TB8ControlerMsg::Instance()->PostInt(nullptr, 1, {msgSetInteractionModel});
    EXPECT_EQ(m->CurrentModelIndex(), m->TouchModelIndex);
    EXPECT_STREQ(dragLeft(), "pan");
    TB8ControlerMsg::Instance()->PostInt(nullptr, 0, {msgSetInteractionModel});
    EXPECT_STREQ(dragLeft(), "zoom");
    // Here the value is the mode number itself, 3 for Route.
    TB8ControlerMsg::Instance()->PostInt(nullptr, 3, {msgSetMapMode});
    EXPECT_EQ(m->GetMode(), 3);
}

TEST_F(MainInteraction, ALongClickActsInTheTouchModel)
{
    TB8ControlerMsg::Instance()->PostInt(nullptr, 1, {msgSetInteractionModel});
    m->SetMode(3);
    // The last argument is how long the button is held. 50 is too short to act in the touch model,
    // and 400 further down is long enough.
    rig->Click(0, 100, 100, Qt::NoModifier, 50);
    EXPECT_TRUE(Markers.empty());
    // The short click may have changed the view, so the long one starts again from the known view.
    rig->map->SetViewRect(kRigView, false, false);
    rig->Click(0, 100, 100, Qt::NoModifier, 400);
    EXPECT_EQ(Markers.size(), 1u);
}

} // namespace

namespace {

TEST_F(MainInteraction, ContextMenusOfRouteAndDraw)
{
    platform::TAction accept, reject, shortest, clearRoute;
    accept.Caption = "Accept Changes";
    reject.Caption = "Reject Changes";
    shortest.Caption = "Calculate Shortest Route";
    clearRoute.Caption = "Clear Current Route";
    bool solved = false;
    TB8MainInteractionServices& s = TB8MainInteractionServices::Get();
    // Looks the action up by its caption and gives null for others. This function and the two
    // below capture locals of the test by reference, so they must not be called once the body has
    // ended. TearDown clears the services as its first step.
    s.FindAction = [&](const std::string& caption) -> platform::TAction* {
        for (platform::TAction* a : {&accept, &reject, &shortest, &clearRoute})
            if (a->Caption == caption) return a;
        return nullptr;
    };
    s.TripSolved = [&] { return solved; };
    bool cleared = false;
    s.ClearTripMarkers = [&] { cleared = true; };
    // Builds a new menu for each call and returns its captions in order. It also clicks "Clear
    // Markers", but just when that is the first item, so this helper can change state.
    auto captions = [&] {
        platform::TPopupMenu menu;
        m->AddContextMenuItems(&menu);
        std::vector<std::string> out;
        for (int i = 0; i < menu.Items().Count(); ++i) out.push_back(menu.Items().Items(i)->Caption());
        if (!out.empty() && out[0] == "Clear Markers") menu.Items().Items(0)->Click();
        return out;
    };
    m->SetMode(3);
    // Route has nothing to offer without markers.
    EXPECT_TRUE(captions().empty());
    Markers = {{1, 1}};
    EXPECT_EQ(captions(), (std::vector<std::string>{"Clear Markers"}));
    EXPECT_TRUE(cleared);
    Markers = {{1, 1}, {2, 2}};
    solved = true;
    // Two markers and a solved trip add an item before and one after "Clear Markers". It now
    // stands second, so the helper does not click it.
    EXPECT_EQ(captions(), (std::vector<std::string>{"Calculate Shortest Route", "Clear Markers", "Clear Current Route"}));
    Set(MOBlockBuilder().Points(mokPolyline, {{100, 100}, {200, 100}}).Build());
    // Starting the edit switches from Route to Draw, and the menu changes with the mode although
    // the markers are still there.
    Ed->StartEdit(Shapes.get(), 1, false);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Accept Changes", "Reject Changes"}));
}

} // namespace

namespace {

TEST_F(MainInteraction, InTheTouchModelALongClickAddsAPointInDraw)
{
    TB8ControlerMsg::Instance()->PostInt(nullptr, 1, {msgSetInteractionModel});
    Set(MOBlockBuilder().Raw(mokPolyline, {}).Build());
    Ed->StartEdit(Shapes.get(), 1, false);
    ASSERT_EQ(m->GetSubMode(), 1);
    // No Ctrl key is held here; the long press alone makes the click act on the line.
    rig->Click(0, 100, 100, Qt::NoModifier, 400);
    EXPECT_EQ(EditPoints(), (std::vector<TPoint>{rig->World(100, 100)}));
    rig->Click(0, 150, 100, kCtrlModifier);
    EXPECT_EQ(EditPoints().size(), 2u) << "Ctrl+click acts in the touch model too";
}

TEST(EditingControllerAccess, RequestsAndTheIllegalOne)
{
    // Request 0 returns the current controller without creating one. It is null here because the
    // fixture above releases the controller after each of its tests.
    EXPECT_EQ(TB8ControlerEditing::AccessInstance(0), nullptr);
    TB8ControlerEditing* e = TB8ControlerEditing::Instance();
    EXPECT_EQ(TB8ControlerEditing::AccessInstance(0), e);
    try {
        TB8ControlerEditing::AccessInstance(3);
        // Without this line the test would pass silently if no exception came.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& ex) {
        EXPECT_STREQ(ex.what(), "Illegal request 3 in AccessInstance");
    }
    // Leaves the process without a controller, as the test found it.
    TB8ControlerEditing::ReleaseInstance();
    EXPECT_EQ(TB8ControlerEditing::AccessInstance(0), nullptr);
}

} // namespace
