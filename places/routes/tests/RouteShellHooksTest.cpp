// The trip planner as the shell reaches it: the route commands of the
// action table, the Route mode's clicks on an offscreen map, the route
// overlay in NZTM and in Web Mercator, and its release at close.
#include "places/routes/B8RouteShellHooks.h"

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "display/painters/QControlerRenderVector.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "display/view/tests/support/MapRig.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/QMOBlock.h"
#include "places/B8PlacesInstall.h"
#include "places/routes/B8ControlerRouteSolving.h"
#include "places/routes/B8QCRouteRoot.h"
#include "places/routes/tests/support/RoadNetworkBuilder.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/actions/QActionControler.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/mainwindow/B8GuiMainFm.h"

using testsupport::kWellington;

namespace {

// Each test gets its own planner singleton, wired to a trip root the fixture owns and to a small
// road network in a temp folder. Members are destroyed after TearDown has run, so the planner is
// released while the root it points to still exists.
class RouteShellHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs first, since the tests reach the planner through hooks looked up by name, such as
        // "places.routes", and through members such as AttachOverlayTrip.
        InstallPlacesServices();
        planner = TB8ControlerRouteSolving::Instance();
        planner->SetTripRoot(root.get());
        testsupport::RoadNetwork net;
        // Nodes are numbered from 1 and stand 10000 units apart in X. A unit is a decimetre, so
        // each step is 1 km and the street {1, 2, 3} is 2 km long.
        for (int i = 0; i < 3; ++i)
            net.AddNode({kWellington.X + i * 10000, kWellington.Y});
        net.AddStreet("Lambton Quay", {1, 2, 3});
        network = testsupport::WriteNetwork(net, dir / "north");
        // The locator ignores the file name it is asked for and reads `network` at call time
        // through `this`. A test can therefore switch networks just by assigning that member.
        planner->FindNetworkFile = [this](const std::string&) { return network; };
    }
    void TearDown() override
    {
        TB8ControlerRouteSolving::ReleaseInstance();
        // AccessInstance(0) looks without creating. The pointer has to be fetched before the call
        // with 2, because the object is deleted here by hand. Without this step the Web Mercator
        // setting of one test would carry over into the next.
        if (auto* p = TQControlerMapDataProjection::AccessInstance(0)) {
            TQControlerMapDataProjection::AccessInstance(2);
            delete p;
        }
        TB8ControlerRenderOverlay::ReleaseInstance();
        TB8ControlerMainMapInteractor::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
    }

    testsupport::TempDir dir;
    std::string network;
    std::unique_ptr<TB8RouteRoot> root = NewItem<TB8RouteRoot>(nullptr, -1, "Trip");
    // Not owned: ReleaseInstance ends its life, so it dangles after any release made inside a
    // test.
    TB8ControlerRouteSolving* planner = nullptr;
};

} // namespace

TEST_F(RouteShellHooks, RouteCommandsFollowThePlanner)
{
    TQActionControler controler;
    auto table = std::make_unique<TB8ControlerAction>();
    table->Install(controler, controler.Actions());
    auto& steps = MainFormSubsystemSteps().InstallActionEffects;
    ASSERT_TRUE(steps.count("places.routes"));
    // The install step is run by hand on a bare table, so the commands can be tested without
    // building the main form.
    steps["places.routes"](*table);
    // Enabled states are worked out on Update, not when the planner changes. Reading isEnabled
    // without it would give the answer of the previous row.
    auto updated = [&](const char* id) {
        QAction* a = table->Action(id);
        EXPECT_NE(a, nullptr) << id;
        controler.Actions().Update(a);
        return a->isEnabled();
    };
    // Calculate needs two waypoints, clearing the route needs a child under the trip root, and
    // clearing all needs either of them. The row {0, true} separates the last two from the first:
    // there is a route to clear but nothing to solve.
    struct Row {
        int waypoints;
        bool solved;
        bool solve, clear, clearAll;
    } rows[] = {
        {0, false, false, false, false}, {1, false, false, false, true}, {2, false, true, false, true},
        {0, true, false, true, true},    {3, true, true, true, true},
    };
    for (const Row& r : rows) {
        planner->ClearWaypoints(false);
        for (int i = 0; i < r.waypoints; ++i)
            planner->AddWaypoint({kWellington.X + i * 10000, kWellington.Y});
        root->ClearChildren();
        // An empty folder is enough to count as a solved trip here: the commands look for a child
        // of the root, not for a real route.
        if (r.solved)
            root->AddChildOfClass(&TB8RouteFolder::StaticClass());
        EXPECT_EQ(updated("RoutesCalculateShortestRoute"), r.solve) << r.waypoints << r.solved;
        EXPECT_EQ(updated("RoutesClearCurrentRoute"), r.clear) << r.waypoints << r.solved;
        EXPECT_EQ(updated("RoutesClearRouteAndWaypoints"), r.clearAll) << r.waypoints << r.solved;
    }
    // Calculate solves the trip (two legs of 1 km); the second clear takes
    // trip and waypoints.
    root->ClearChildren();
    // The last row left three waypoints 1 km apart, and the root was emptied just before. The two
    // children counted next can therefore only come from this solve, one for each leg.
    table->Action("RoutesCalculateShortestRoute")->trigger();
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetDisplayName(), "Trip: 2.000 km (:01:36)");
    // The trip's points reach the libraries beside this one through the shell.
    ASSERT_TRUE(AppSubsystemSteps().GetTripPoints);
    std::vector<TPoint> points;
    EXPECT_TRUE(AppSubsystemSteps().GetTripPoints(points));
    EXPECT_GE(points.size(), 2u);
    EXPECT_TRUE(updated("RoutesClearCurrentRoute"));
    table->Action("RoutesClearRouteAndWaypoints")->trigger();
    // `points` still holds the solved trip at this point, so the check after this one proves that
    // the hook empties the caller's vector when it returns false.
    EXPECT_FALSE(AppSubsystemSteps().GetTripPoints(points));
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(planner->GetWaypointCount(), 0);
    EXPECT_FALSE(updated("RoutesClearRouteAndWaypoints"));
}

TEST_F(RouteShellHooks, CalculateTellsWhyThereIsNoRoute)
{
    std::vector<std::string> told;
    // The runner keeps a reference to the local `told`, so it has to be unset before the test
    // ends.
    SetShowMessageRunner([&](const std::string& text) { told.push_back(text); });
    TQActionControler controler;
    auto table = std::make_unique<TB8ControlerAction>();
    table->Install(controler, controler.Actions());
    MainFormSubsystemSteps().InstallActionEffects["places.routes"](*table);
    QAction* calculate = table->Action("RoutesCalculateShortestRoute");
    ASSERT_NE(calculate, nullptr);
    planner->AddWaypoint(kWellington);
    planner->AddWaypoint({kWellington.X + 20000, kWellington.Y});
    struct Row {
        const char* name;
        // Put in place of the planner's locator for one row. The second row joins the requested
        // name to the temp folder, which holds just the "north" files, so the message must list
        // the TMNIAllRoads set chosen for Wellington.
        std::function<std::string(const std::string&)> find;
        std::string told; // empty: nothing
        // The trip root's name after the command. It is checked on failures too, so the 2.000 km
        // of the first row must not survive into the later ones.
        const char* caption;
    } rows[] = {
        {"solved", [this](const std::string&) { return network; }, "", "Trip: 2.000 km (:01:36)"},
        {"no network installed", [this](const std::string& name) { return dir / name; },
         "The road network files TMNIAllRoads.rdn, TMNIAllRoads.rdx, TMNIAllRoads.rdp, TMNIAllRoads.rnx and "
         "TMNIAllRoads.rnn are missing from the data folder \"" + dir.Path() + "\".",
         "Trip: no road network"},
        // What the solve raises is told; nothing leaves the command.
        {"the locator fails",
         [](const std::string&) -> std::string { throw EQSError("the data folders cannot be read"); },
         "Trip planning failed: the data folders cannot be read", "Trip: 0 m (:00:00)"},
    };
    for (const Row& r : rows) {
        told.clear();
        planner->FindNetworkFile = r.find;
        // QAction::trigger does nothing on a disabled action, so the state is refreshed and
        // asserted first. The command stays enabled in each row: a missing network is reported on
        // use and does not grey it out.
        controler.Actions().Update(calculate);
        ASSERT_TRUE(calculate->isEnabled()) << r.name;
        calculate->trigger();
        // Comparing whole vectors also fixes the number of messages: none for an empty
        // expectation, otherwise exactly one.
        EXPECT_EQ(told, r.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.told}) << r.name;
        EXPECT_EQ(root->GetDisplayName(), r.caption) << r.name;
    }
    SetShowMessageRunner(nullptr);
}

TEST_F(RouteShellHooks, WhatAHandlerRaisesIsToldNotPassedOn)
{
    // A subscriber of the planner's messages that fails: the commands and
    // map clicks that post them end normally and tell the user.
    std::vector<std::string> told;
    SetShowMessageRunner([&](const std::string& text) { told.push_back(text); });
    // Armed just around the call under test, so that the messages posted by a row's `prepare` pass
    // without an error.
    bool failing = false;
    auto* bus = TB8ControlerMsg::Instance();
    // `this` is the key by which RemoveHandlers finds the subscription again. The handler refers
    // to a local flag while the bus outlives the test, so it must be removed before the end.
    bus->AddNotifyHandler(this, {msgRouteChanged, msgMapDataChanged}, [&](void*) {
        if (failing)
            throw EQSError("the map is gone");
    });
    // Not installed into an action controller: the rows call the Trip callbacks directly.
    TB8ControlerAction table;
    MainFormSubsystemSteps().InstallActionEffects["places.routes"](table);
    TB8MainInteractionServices& map = TB8MainInteractionServices::Get();
    const TPoint p{kWellington.X + 10000, kWellington.Y};
    struct Row {
        const char* name;
        // The rows share one planner and run in order: the marker added by the second row is the
        // index 0 that the next two move and delete. Later rows prepare what they need themselves.
        std::function<void()> prepare, act;
    } rows[] = {
        {"planning on", [] {}, [&] { map.SetTripPlanning(true); }},
        {"a marker added", [] {}, [&] { map.AppendTripMarker(p); }},
        {"a marker moved", [] {}, [&] { map.SetTripMarker(0, kWellington); }},
        {"a marker deleted", [] {}, [&] { map.DeleteTripMarker(0); }},
        {"markers cleared", [&] { planner->AddWaypoint(p); }, [&] { map.ClearTripMarkers(); }},
        {"waypoints cleared", [&] { planner->AddWaypoint(p); }, [&] { table.Trip.ClearWaypoints(); }},
        {"trip cleared", [&] { root->AddChildOfClass(&TB8RouteFolder::StaticClass()); },
         [&] { table.Trip.ClearTrip(); }},
        {"calculated",
         [&] {
             planner->AddWaypoint(kWellington);
             planner->AddWaypoint(p);
         },
         [&] { table.Trip.SolveTrip(); }},
    };
    for (const Row& r : rows) {
        r.prepare();
        told.clear();
        failing = true;
        EXPECT_NO_THROW(r.act()) << r.name;
        failing = false;
        // One message per action, even if the action posts several notifications or the same one
        // more than once. The text is the error's own behind a fixed prefix.
        EXPECT_EQ(told, std::vector<std::string>{"Trip planning failed: the map is gone"}) << r.name;
    }
    bus->RemoveHandlers(this);
    SetShowMessageRunner(nullptr);
}

TEST_F(RouteShellHooks, RouteModeClicksReachThePlanner)
{
    // A holder made by an earlier test keeps the manager it made then.
    TB8ControlerMainMapInteractor::ReleaseInstance();
    MapRig<TB8ManagerMapInteraction> rig;
    TB8ManagerMapInteraction& m = rig.manager();
    m.Activate();
    constexpr auto kCtrl = Qt::ControlModifier;
    auto waypoints = [&] {
        std::vector<TPoint> w;
        for (int32_t i = 0; i < planner->GetWaypointCount(); ++i)
            w.push_back(planner->GetWaypoint(i));
        return w;
    };
    // Entering the mode is enough to switch planning on, before any click; leaving it at the end
    // switches planning off.
    m.SetMode(TB8ManagerMapInteraction::kRouteMode);
    EXPECT_TRUE(planner->GetPlanning());
    rig.Click(0, 100, 100, kCtrl); // add
    rig.Click(0, 200, 100, kCtrl);
    EXPECT_EQ(waypoints(), (std::vector<TPoint>{rig.World(100, 100), rig.World(200, 100)}));
    m.SetSubMode(1);                // delete the nearest within 8 pixels
    // The waypoint is at pixel 200, so this click is 9 pixels away and deletes nothing. The next
    // one, at 208, is exactly 8 away and deletes it: the limit is inclusive.
    rig.Click(0, 209, 100, kCtrl);
    EXPECT_EQ(planner->GetWaypointCount(), 2);
    rig.Click(0, 208, 100, kCtrl);
    EXPECT_EQ(waypoints(), (std::vector<TPoint>{rig.World(100, 100)}));
    m.SetSubMode(3);                // finish: appended while there is one
    rig.Click(0, 50, 50, kCtrl);
    m.SetSubMode(2);                // start
    rig.Click(0, 60, 60, kCtrl);
    // The finish click at (50, 50) was appended because one waypoint was left. The start click
    // then replaced the first waypoint, (100, 100), instead of being inserted before it.
    EXPECT_EQ(waypoints(), (std::vector<TPoint>{rig.World(60, 60), rig.World(50, 50)}));
    m.SetSubMode(3);
    // With two waypoints present, finish replaces the last one, so the count stays at two.
    rig.Click(0, 70, 70, kCtrl);
    EXPECT_EQ(waypoints(), (std::vector<TPoint>{rig.World(60, 60), rig.World(70, 70)}));
    m.SetMode(TB8ManagerMapInteraction::kSelectMode);
    EXPECT_FALSE(planner->GetPlanning());
}

TEST_F(RouteShellHooks, AFailedSolveTakesTheOldRouteOffTheMapAtOnce)
{
    // In the rig's view (NZTM here, 0.01 pixel per decimetre, y up): a
    // street along y = 25000 (pixel row 50) from x = 5000 to 25000, and a
    // node no road reaches at (35000, 5000).
    testsupport::RoadNetwork net;
    for (TPoint p : {TPoint{5000, 25000}, TPoint{15000, 25000}, TPoint{25000, 25000}, TPoint{35000, 5000}})
        net.AddNode(p);
    net.AddStreet("Bowen Street", {1, 2, 3});
    // Takes effect through the fixture's locator, which reads this member at the next solve.
    network = testsupport::WriteNetwork(net, dir / "rig");
    TB8ControlerMainMapInteractor::ReleaseInstance();
    MapRig<TB8ManagerMapInteraction> rig;
    // Renders the widget offscreen. The fixed pixel format lets two shots be compared value by
    // value.
    auto grab = [&] { return rig.map->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    auto yellow = [](const QImage& shot) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                // Near-pure yellow counts, while edge pixels blended with the background mostly
                // fall outside these limits. The comparison result adds 0 or 1.
                n += qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) < 60;
            }
        return n;
    };
    // The legs are drawn by the vector renderer the program installs.
    const bool madeRenderer = !dynamic_cast<TQControlerRenderVector*>(TQControlerRenderVectorBase::AccessInstance(0));
    if (madeRenderer) {
        // The present instance has to go first so that the next call can create one with the given
        // factory. The flag makes the end of the test undo the swap only if it was made here.
        TQControlerRenderVectorBase::ReleaseInstance();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    }
    // Taken before the overlay is attached, as the baseline for the final pixel comparison. The
    // map itself must hold no yellow, or the counts below would mean nothing.
    const QImage plain = grab();
    ASSERT_EQ(yellow(plain), 0);
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::Install();
    overlay->Trip = AppSubsystemSteps().AttachOverlayTrip();
    planner->SetPlanning(true);
    planner->AddWaypoint({5000, 25000});
    planner->AddWaypoint({25000, 25000});
    ASSERT_EQ(planner->SolveTrip(), tlrSolved);
    // The route runs from column 50 to 250, about 200 pixels, so even a thin line passes 150 with
    // some of it hidden under the pins.
    EXPECT_GT(yellow(grab()), 150);

    // Markers cleared, two pins no road joins, solved: no route, and the
    // old one goes with the next paint, without moving the map.
    planner->ClearWaypoints(true);
    // These pins fall on pixel row 250, at columns 50 and 350. The first is nearest to the
    // street's west end and the second lies on the isolated node, so the search has a start and a
    // finish but no way between them.
    planner->AddWaypoint({5000, 5000});
    planner->AddWaypoint({35000, 5000});
    // This paint matters: it leaves the old route freshly drawn, so the failed solve has to make
    // the overlay drop it.
    ASSERT_GT(yellow(grab()), 150); // the trip so far, painted with the new pins
    ASSERT_EQ(planner->SolveTrip(), tlrNoRoute);
    ASSERT_EQ(root->GetDisplayName(), "Trip: no route found");
    const QImage failed = grab();
    EXPECT_EQ(yellow(failed), 0);
    // Around the old route's row, far from the new pins, the map shows as
    // drawn: neither line nor backdrop.
    int changed = 0;
    // The box leaves 20 pixels around the old line on row 50, columns 50 to 250, and ends 180 rows
    // above the new pins. Comparing with the baseline also catches leftovers that are not yellow.
    for (int y = 30; y < 70; ++y)
        for (int x = 30; x < 270; ++x) changed += failed.pixel(x, y) != plain.pixel(x, y);
    EXPECT_EQ(changed, 0);
    if (madeRenderer)
        TQControlerRenderVectorBase::ReleaseInstance();
}

TEST_F(RouteShellHooks, OverlayAnswersInTheRenderProjection)
{
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::Instance();
    ASSERT_TRUE(AppSubsystemSteps().AttachOverlayTrip);
    overlay->Trip = AppSubsystemSteps().AttachOverlayTrip();
    IB8OverlayTrip* trip = overlay->Trip;
    ASSERT_NE(trip, nullptr);
    const TPoint end{kWellington.X + 20000, kWellington.Y};
    planner->AddWaypoint(kWellington);
    planner->AddWaypoint(end);
    // An empty point as third waypoint, with planning off and nothing solved: the overlay must
    // report no route and empty bounds.
    planner->AddWaypoint(kEmptyPoint);
    EXPECT_FALSE(trip->IsPlanning());
    EXPECT_FALSE(trip->HasRouteToShow());
    EXPECT_FALSE(trip->IsSolved());
    EXPECT_EQ(trip->GetSolvedBounds(), kEmptyRect);
    planner->DeleteWaypoint(2);
    ASSERT_EQ(planner->SolveTrip(), tlrSolved);
    planner->SetPlanning(true);
    EXPECT_TRUE(trip->IsPlanning());
    EXPECT_TRUE(trip->HasRouteToShow());
    EXPECT_TRUE(trip->IsSolved());

    // NZTM: as stored.
    EXPECT_EQ(trip->GetMarkerCount(), 2);
    EXPECT_EQ(trip->GetMarkerPoint(1), end);
    // An index past the last marker gives the empty point; a route index past the end gives null
    // further down.
    EXPECT_EQ(trip->GetMarkerPoint(5), kEmptyPoint);
    // Both ends share one Y, so the bounds have no height and must still count as real bounds.
    EXPECT_EQ(trip->GetSolvedBounds(), (TRect{kWellington.X, kWellington.Y, end.X, end.Y}));
    ASSERT_EQ(trip->GetRouteCount(), 1);
    size_t size = 0;
    const uint8_t* block = trip->GetRouteBlock(0, size);
    ASSERT_TRUE(block && IsMapDataBlockValid(block, size));
    EXPECT_EQ(GetMapDataBlockBounds(block), (TRect{kWellington.X, kWellington.Y, end.X, end.Y}));
    EXPECT_EQ(trip->GetRouteBlock(1, size), nullptr);

    // Web Mercator: Wellington near 174.78 E, 41.29 S.
    TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New)->CurrentProjection = mpEPSG3857;
    // Nothing is solved again after the projection change: the same trip object must convert its
    // stored NZTM points when asked.
    const TPoint m = trip->GetMarkerPoint(0);
    // Undoes Web Mercator by hand. Coordinates are decimetres, hence the division by 10, and
    // 20037508.34 m is half the world's width, or 180 degrees. An X of about 194564000 gives
    // 19456400 m and so 174.78 degrees.
    const double lon = m.X / 10.0 / 20037508.34 * 180;
    const double lat = std::atan(std::sinh(m.Y / 10.0 / 20037508.34 * M_PI)) * 180 / M_PI;
    EXPECT_NEAR(lon, 174.78, 0.02);
    EXPECT_NEAR(lat, -41.29, 0.02);
    ASSERT_EQ(trip->GetRouteCount(), 1);
    // Fetched again because the earlier block was made for NZTM.
    block = trip->GetRouteBlock(0, size);
    ASSERT_TRUE(block && IsMapDataBlockValid(block, size));
    const TRect b = GetMapDataBlockBounds(block);
    // The ends of the block and the markers are converted and rounded separately, so they may
    // differ by a unit or two.
    EXPECT_NEAR(b.Left, m.X, 2);
    EXPECT_NEAR(b.Right, trip->GetMarkerPoint(1).X, 2);
    // Rules out an unconverted block: Wellington's X is about 17487000 in NZTM but about 194564000
    // here.
    EXPECT_GT(b.Left, 190000000);
    const TRect solved = trip->GetSolvedBounds();
    EXPECT_NEAR(solved.Left, b.Left, 2);
    EXPECT_NEAR(solved.Right, b.Right, 2);
    // A click on the Web Mercator map lands on the same NZTM point.
    TB8MainInteractionServices::Get().AppendTripMarker(m);
    // The appended marker follows the two existing ones. One decimetre of tolerance covers the
    // rounding on the way to Web Mercator and back.
    const TPoint back = planner->GetWaypoint(2);
    EXPECT_NEAR(back.X, kWellington.X, 1);
    EXPECT_NEAR(back.Y, kWellington.Y, 1);
}

TEST_F(RouteShellHooks, ReleaseLeavesNothingPointingAtThePlanner)
{
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::Instance();
    overlay->Trip = AppSubsystemSteps().AttachOverlayTrip();
    ASSERT_NE(overlay->Trip, nullptr);
    TB8ControlerAction table;
    MainFormSubsystemSteps().InstallActionEffects["places.routes"](table);
    planner->AddWaypoint(kWellington);
    // Shows that the callback reaches the live planner, so the zero after the release comes from
    // the release and not from a missing connection.
    EXPECT_EQ(table.Trip.WaypointCount(), 1);
    ASSERT_TRUE(AppSubsystemSteps().ReleaseRouteSolve);
    AppSubsystemSteps().ReleaseRouteSolve();
    EXPECT_EQ(TB8ControlerRouteSolving::AccessInstance(0), nullptr);
    // The overlay is not owned by the planner and lives on, so the release has to clear this
    // pointer or the next paint would follow it into freed memory.
    EXPECT_EQ(overlay->Trip, nullptr);
    // The commands' questions find no planner and make none.
    EXPECT_EQ(table.Trip.WaypointCount(), 0);
    EXPECT_FALSE(table.Trip.TripSolved());
    table.Trip.ClearWaypoints();
    EXPECT_EQ(TB8MainInteractionServices::Get().TripMarkerCount(), 0);
    // Asked a second time because the calls in between could have created a planner through
    // Instance().
    EXPECT_EQ(TB8ControlerRouteSolving::AccessInstance(0), nullptr);
    // The object is gone. TearDown still calls ReleaseInstance, which then runs with no planner
    // present.
    planner = nullptr;
}
