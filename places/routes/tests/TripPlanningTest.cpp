// The trip planner over generated road networks, the file locator stood in
// for by a table of names.
#include "places/routes/B8ControlerRouteSolving.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/QObserver.h"
#include "places/routes/B8QCRouteRoot.h"
#include "places/routes/QRouteFinding.h"
#include "places/routes/tests/support/RoadNetworkBuilder.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::RoadNetwork;

using testsupport::kWellington;

namespace {
constexpr TPoint kChristchurch{15700000, 51800000};
constexpr TPoint kPicton{16800000, 54300000}; // the South Island's north-east

// Coordinates are decimetres, so an offset of 10000 is 1 km; the lengths stored with the edges are
// metres.
TPoint At(TPoint origin, int32_t dx, int32_t dy = 0) { return {origin.X + dx, origin.Y + dy}; }

// Seven nodes 1 km apart eastward from Wellington on roads A, A, B, A and
// two unnamed ones; node 8 stands alone.
RoadNetwork NorthLine()
{
    // AddNode numbers nodes from 1, so the line is nodes 1 to 7 and the lone one is 8. Node 8 gets
    // no edges, which makes it a point a waypoint can snap to but no route can reach.
    RoadNetwork net;
    for (int i = 0; i < 7; ++i)
        net.AddNode(At(kWellington, i * 10000));
    net.AddNode(At(kWellington, 30000, 20000));
    const char* names[] = {"A", "A", "B", "A", "", ""};
    // Each pass makes a road record of its own, so the first two "A" streets are two roads that
    // merely share a name. The empty names get no name record at all.
    for (int i = 0; i < 6; ++i)
        net.AddStreet(names[i], {i + 1, i + 2});
    return net;
}

// Three nodes eastward from Christchurch on "South Road", and a road on to
// a node near Picton.
RoadNetwork SouthLine()
{
    RoadNetwork net;
    for (int i = 0; i < 3; ++i)
        net.AddNode(At(kChristchurch, i * 10000));
    net.AddNode(kPicton);
    // One road record with three points and two edges, unlike the two "A" records of the north
    // line. A leg along it must still list the road once.
    net.AddStreet("South Road", {1, 2, 3});
    net.AddStreet("Ferry Road", {3, 4});
    return net;
}

// Owns a trip root, a planner and two small networks on disk, and counts the messages the
// planner's work causes. Waypoints sets up a trip, the test calls SolveTrip, and the result is
// read back from the root's children and caption.
class TripPlanning : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table maps the name the planner asks for to a file with another stem, north.rdn. A
        // message that names north files therefore took the name from the path found, not from the
        // name asked for.
        files["TMNIAllRoads.rdn"] = testsupport::WriteNetwork(NorthLine(), dir / "north");
        files["TMSIAllRoads.rdn"] = testsupport::WriteNetwork(SouthLine(), dir / "south");
        // Each lookup is logged, so a test can check which network was asked for and how often. A
        // name that is not in the table gives a path in the temporary folder where nothing was
        // written.
        planner.FindNetworkFile = [this](const std::string& name) {
            looked.push_back(name);
            return files.count(name) ? files[name] : dir / name; // where the locator would look
        };
        planner.SetTripRoot(root.get());
        auto* bus = TB8ControlerMsg::Instance();
        // The handlers capture the fixture and are registered under its address on a bus that
        // outlives it. TearDown has to remove them, or a later message would reach a destroyed
        // object.
        bus->AddNotifyHandler(this, {msgRouteChanged}, [this](void*) { ++routeChanged; });
        bus->AddNotifyHandler(this, {msgMapDataChanged}, [this](void*) { ++dataChanged; });
    }
    void TearDown() override
    {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        // The root belongs to the fixture, so the planner lets go of it while both still exist.
        planner.SetTripRoot(nullptr);
    }
    // Replaces the waypoints. The clearing is quiet, but each added waypoint posts
    // msgRouteChanged, so a test that counts messages resets its counter after this call.
    void Waypoints(const std::vector<TPoint>& points)
    {
        planner.ClearWaypoints(false);
        for (TPoint p : points)
            planner.AddWaypoint(p);
    }
    TB8RouteFolder* Leg(int i) { return dynamic_cast<TB8RouteFolder*>(root->GetChild(i)); }
    // Lists a leg's roads in tree order. A null leg gives an empty list, so a comparison fails
    // instead of crashing.
    std::vector<std::string> RoadNames(TB8RouteFolder* leg)
    {
        std::vector<std::string> names;
        for (int i = 0; leg && i < leg->GetChildCount(); ++i)
            names.push_back(dynamic_cast<TB8Route*>(leg->GetChild(i))->GetRouteName());
        return names;
    }

    testsupport::TempDir dir;
    std::map<std::string, std::string> files;
    std::vector<std::string> looked;
    // Declared before the planner and so destroyed after it.
    std::unique_ptr<TB8RouteRoot> root = NewItem<TB8RouteRoot>(nullptr, -1, "Trip");
    TB8ControlerRouteSolving planner;
    int routeChanged = 0, dataChanged = 0;
};

} // namespace

TEST_F(TripPlanning, PiecesOfOneNamedRoadMakeOneRoad)
{
    // The finish lies 30 dm, or 3 m, north of node 7 and must snap to it; the distances below show
    // no trace of the offset.
    Waypoints({At(kWellington, 0), At(kWellington, 60000, 30)});
    routeChanged = 0;
    EXPECT_EQ(planner.SolveTrip(), tlrSolved);
    EXPECT_EQ(routeChanged, 1); // one leg built
    ASSERT_EQ(root->GetChildCount(), 1);
    TB8RouteFolder* leg = Leg(0);
    // Only neighbouring pieces of one name are joined: the "A" after "B" stays separate. The two
    // unnamed roads stay apart as well, although they show the same text.
    EXPECT_EQ(RoadNames(leg), (std::vector<std::string>{"A", "B", "A", "Name unknown", "Name unknown"}));
    const int32_t distances[] = {2000, 1000, 1000, 1000, 1000};
    for (int i = 0; i < 5; ++i) {
        auto* road = dynamic_cast<TB8Route*>(leg->GetChild(i));
        EXPECT_EQ(road->GetDistance(), distances[i]) << i;
        // The roads take the trip's speed, not the 40 km/h that the builder gives for their class.
        EXPECT_EQ(road->GetSpeed(), 75.0f) << i;
    }
    // 6 km at the trip's 75 km/h: 288 s.
    EXPECT_EQ(leg->GetDisplayName(), "Trip leg: 6.000 km (:04:48)");
    EXPECT_EQ(root->GetDisplayName(), "Trip: 6.000 km (:04:48)");
    // Joining roads does not merge their geometry: the first "A" keeps two pieces of two points
    // each.
    EXPECT_EQ(planner.ResultPointCount(), 12); // six two-point pieces
    // The network goes at the end of the trip.
    ASSERT_NE(planner.GetSolver(), nullptr);
    EXPECT_FALSE(planner.GetSolver()->IsLoaded());
    // One leg makes one lookup, for the node file only; the four sibling files are found from its
    // path.
    EXPECT_EQ(looked, (std::vector<std::string>{"TMNIAllRoads.rdn"}));

    // The trip's points in tree order, the two A pieces joined in one road.
    std::vector<TPoint> points;
    ASSERT_TRUE(planner.GetTripPoints(points));
    std::vector<TPoint> expected;
    // Inner nodes come twice, as the end of one piece and the start of the next.
    for (int i : {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6})
        expected.push_back(At(kWellington, i * 10000));
    EXPECT_EQ(points, expected);

    // A slower trip speed captions the next solve with it.
    root->SetTravelSpeed(0);
    // At speed 0 no time can be worked out, so the caption keeps the distance and shows dashes for
    // the time.
    EXPECT_EQ(planner.SolveTrip(), tlrSolved);
    EXPECT_EQ(root->GetDisplayName(), "Trip: 6.000 km (-:--)");
}

TEST_F(TripPlanning, TripCases)
{
    const TPoint n1 = At(kWellington, 0), n3 = At(kWellington, 20000), n8 = At(kWellington, 30000, 20000);
    struct Row {
        const char* name;
        std::vector<TPoint> waypoints;
        bool network;
        int result;
        // -1 means that nothing is solved and the old trip must stay; 0 means that the old trip is
        // gone and no leg took its place.
        int legs;
        const char* caption;
        std::string message;
    } rows[] = {
        {"one waypoint", {n1}, true, tlrNoRoute, -1, "Kept", ""},
        {"equal consecutive waypoints", {n1, n1, n3}, true, tlrSolved, 1, "Trip: 2.000 km (:01:36)", ""},
        // The legs before it are kept, and the caption says the trip ends early.
        {"second leg without a route", {n1, n3, n8}, true, tlrNoRoute, 1,
         "Trip incomplete, no route for leg 2: 2.000 km (:01:36)",
         "No route was found from waypoint 2 to waypoint 3."},
        {"a waypoint without a point", {n1, kEmptyPoint, n3}, true, tlrNoRoute, 0, "Trip: no route found",
         "No route was found from waypoint 1 to waypoint 2."},
        {"no road joins them", {n1, n8}, true, tlrNoRoute, 0, "Trip: no route found",
         "No route was found from waypoint 1 to waypoint 2."},
        {"no road network", {n1, n3}, false, tlrNoNetwork, 0, "Trip: no road network",
         "The road network files TMNIAllRoads.rdn, TMNIAllRoads.rdx, TMNIAllRoads.rdp, TMNIAllRoads.rnx and "
         "TMNIAllRoads.rnn are missing from the data folder \"" + dir.Path() + "\"."},
    };
    for (const Row& r : rows) {
        // A trip from before: kept only when nothing is solved.
        root->ClearChildren();
        // An old leg to be replaced. Without it, a solve that forgot to clear the root would go
        // unnoticed.
        root->AddChildOfClass(&TB8RouteFolder::StaticClass());
        root->SetDisplayName("Kept");
        // The entry is not put back, so the row without a network has to be the last one.
        if (!r.network)
            files.erase("TMNIAllRoads.rdn");
        Waypoints(r.waypoints);
        // CanSolve goes by the number of waypoints alone: the row with an empty point passes here
        // and fails in SolveTrip.
        EXPECT_EQ(planner.CanSolve(), r.waypoints.size() >= 2) << r.name;
        EXPECT_EQ(planner.SolveTrip(), r.result) << r.name;
        EXPECT_EQ(root->GetChildCount(), r.legs < 0 ? 1 : r.legs) << r.name;
        EXPECT_EQ(root->GetDisplayName(), r.caption) << r.name;
        EXPECT_EQ(planner.GetTripMessage(), r.message) << r.name;
        // The one-waypoint row solves nothing, so a solver need not exist yet.
        if (planner.GetSolver()) {
            EXPECT_FALSE(planner.GetSolver()->IsLoaded()) << r.name;
        }
    }
    // Without a trip root nothing is solved.
    planner.SetTripRoot(nullptr);
    // The last row left two waypoints and no network, which gave tlrNoNetwork while there was a
    // root. The different result here comes from the missing root.
    EXPECT_EQ(planner.SolveTrip(), tlrNoRoute);
}

TEST_F(TripPlanning, EachLegOnTheNetworkOfItsOwnStart)
{
    // Christchurch, east of it, across Cook Strait to Wellington, east of it.
    Waypoints({kChristchurch, At(kChristchurch, 20000), kWellington, At(kWellington, 20000)});
    // The second leg starts on the southern network, whose node nearest to Wellington is the one
    // at Picton, about 69 km away. The finish still snaps to it, so snapping has no short limit.
    EXPECT_EQ(planner.SolveTrip(), tlrSolved);
    ASSERT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(RoadNames(Leg(0)), (std::vector<std::string>{"South Road"}));
    // Its ends on two islands: the finish snaps to the start's network.
    EXPECT_EQ(RoadNames(Leg(1)), (std::vector<std::string>{"Ferry Road"}));
    EXPECT_EQ(RoadNames(Leg(2)), (std::vector<std::string>{"A"}));
    // One lookup per leg, chosen by the leg's start: the first two legs ask for the same file
    // twice, and the crossing does not ask for the northern one.
    EXPECT_EQ(looked, (std::vector<std::string>{"TMSIAllRoads.rdn", "TMSIAllRoads.rdn", "TMNIAllRoads.rdn"}));
    EXPECT_FALSE(planner.GetSolver()->IsLoaded());
}

TEST_F(TripPlanning, WaypointsAndTheirMessages)
{
    const TPoint p1{100, 100}, p2{200, 200}, p3{300, 300}, p4{400, 400}, p5{500, 500};
    struct Step {
        const char* name;
        std::function<void()> act;
        // Messages the step must cause. A call that changes nothing posts none. A removal posts
        // one for each waypoint that moves down and one for the new count: the first of three
        // gives 2 + 1 = 3, the first of two gives 2.
        int posts;
        std::vector<TPoint> after;
        bool show;
    };
    // The steps run in order on one planner, each starting from the list the step before left, so
    // a step cannot be moved or dropped alone. Distances: {300, 320} is 20 from p3, just over
    // 19.9; {350, 350} is about 70.7 from both p4 and p3, within 71; {500, 530} is exactly 30 from
    // p5, and the limit counts as near.
    const Step steps[] = {
        {"no waypoints, planning off", [] {}, 0, {}, false},
        {"planning on", [&] { planner.SetPlanning(true); }, 1, {}, false},
        {"planning on again", [&] { planner.SetPlanning(true); }, 0, {}, false},
        {"start of none adds", [&] { planner.SetStart(p1); }, 1, {p1}, true},
        {"same point again", [&] { planner.SetWaypoint(0, p1); }, 0, {p1}, true},
        {"finish of one adds", [&] { planner.SetFinish(p2); }, 1, {p1, p2}, true},
        {"finish of two moves the last", [&] { planner.SetFinish(p3); }, 1, {p1, p3}, true},
        {"start moves the first", [&] { planner.SetStart(p4); }, 1, {p4, p3}, true},
        {"add", [&] { EXPECT_TRUE(planner.AddWaypoint(p5)); }, 1, {p4, p3, p5}, true},
        {"remove: nothing near enough", [&] { planner.RemoveWaypointNear({300, 320}, 19.9); }, 0, {p4, p3, p5}, true},
        // Of two as near, the first goes; the later waypoints move down one
        // by one, then the count drops.
        {"remove the nearest", [&] { planner.RemoveWaypointNear({350, 350}, 71); }, 3, {p3, p5}, true},
        {"remove at exactly the limit", [&] { planner.RemoveWaypointNear({500, 530}, 30); }, 1, {p3}, true},
        {"add again", [&] { planner.AddWaypoint(p5); }, 1, {p3, p5}, true},
        {"delete by index", [&] { planner.DeleteWaypoint(0); }, 2, {p5}, true},
        {"delete outside", [&] { planner.DeleteWaypoint(3); }, 0, {p5}, true},
        {"clear quietly", [&] { planner.ClearWaypoints(false); }, 0, {}, false},
        {"clear none", [&] { planner.ClearWaypoints(true); }, 0, {}, false},
        {"set beyond the end grows", [&] { planner.SetWaypoint(1, p2); }, 1, {kEmptyPoint, p2}, true},
        {"clear", [&] { planner.ClearWaypoints(true); }, 1, {}, false},
        {"planning off", [&] { planner.SetPlanning(false); }, 1, {}, false},
    };
    for (const Step& s : steps) {
        routeChanged = 0;
        s.act();
        EXPECT_EQ(routeChanged, s.posts) << s.name;
        std::vector<TPoint> now;
        for (int32_t i = 0; i < planner.GetWaypointCount(); ++i)
            now.push_back(planner.GetWaypoint(i));
        EXPECT_EQ(now, s.after) << s.name;
        EXPECT_EQ(planner.HasRouteToShow(), s.show) << s.name;
    }
    // A solved trip is shown while planning, without waypoints.
    Waypoints({kWellington, At(kWellington, 20000)});
    ASSERT_EQ(planner.SolveTrip(), tlrSolved);
    planner.ClearWaypoints(false);
    // The last step turned planning off and the waypoints are gone, so the solved trip alone is
    // not enough to show.
    EXPECT_FALSE(planner.HasRouteToShow());
    planner.SetPlanning(true);
    EXPECT_TRUE(planner.HasRouteToShow());
}

TEST_F(TripPlanning, ClearTrip)
{
    planner.ClearTrip(); // no trip: the caption only, no message
    EXPECT_EQ(dataChanged, 0);
    EXPECT_EQ(root->GetDisplayName(), "Trip Planning");
    EXPECT_FALSE(planner.HasTrip());
    // A failed solve leaves no leg; clearing still takes its caption back.
    Waypoints({At(kWellington, 0), At(kWellington, 30000, 20000)});
    // Node 8 has no roads. Neither this failed solve nor the clearing after it may post
    // msgMapDataChanged, as no leg came or went.
    ASSERT_EQ(planner.SolveTrip(), tlrNoRoute);
    ASSERT_EQ(root->GetDisplayName(), "Trip: no route found");
    planner.ClearTrip();
    EXPECT_EQ(root->GetDisplayName(), "Trip Planning");
    EXPECT_EQ(dataChanged, 0);
    Waypoints({kWellington, At(kWellington, 20000)});
    ASSERT_EQ(planner.SolveTrip(), tlrSolved);
    EXPECT_TRUE(planner.HasTrip());
    planner.ClearTrip();
    // The counter was not reset, so the one message is from clearing a trip that had a leg; the
    // successful solve posted none of this kind.
    EXPECT_EQ(dataChanged, 1);
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(root->GetDisplayName(), "Trip Planning");
    EXPECT_EQ(planner.GetWaypointCount(), 2); // the waypoints stay
    // Starts with a point in it, to prove that the list is emptied even when the call returns
    // false.
    std::vector<TPoint> points{{1, 1}};
    EXPECT_FALSE(planner.GetTripPoints(points));
    EXPECT_TRUE(points.empty());
}

TEST_F(TripPlanning, DamagedNetworkFilesGiveNoRoute)
{
    // The north line's six roads have two points of 8 bytes each, 96 bytes in all. Cut to 8, no
    // road has both its points; cut by 8, only the sixth road loses its end, leaving 5 km, or 240
    // s at 75 km/h. Names play no part in distance, so cutting them still gives 6 km.
    const auto good = testsupport::EncodeNetwork(NorthLine());
    // Road records that cannot be read leave their roads out; a route with
    // none left is no route, not a leg of 0 m.
    struct Row {
        const char* name;
        void (*spoil)(testsupport::NetworkFiles&);
        int result;
        const char* caption;
    } rows[] = {
        {"node file cut short", [](testsupport::NetworkFiles& f) { f.Rdn.resize(f.Rdn.size() - 50); }, tlrNoNetwork,
         "Trip: no road network"},
        {"empty node file", [](testsupport::NetworkFiles& f) { f.Rdn.clear(); }, tlrNoNetwork,
         "Trip: no road network"},
        {"empty road index", [](testsupport::NetworkFiles& f) { f.Rdx.clear(); }, tlrNoRoute, "Trip: no route found"},
        {"points cut short", [](testsupport::NetworkFiles& f) { f.Rdp.resize(8); }, tlrNoRoute,
         "Trip: no route found"},
        {"the last road's points cut short", [](testsupport::NetworkFiles& f) { f.Rdp.resize(f.Rdp.size() - 8); },
         tlrSolved, "Trip: 5.000 km (:04:00)"},
        {"names cut short", [](testsupport::NetworkFiles& f) { f.Rnn.resize(1); }, tlrSolved,
         "Trip: 6.000 km (:04:48)"},
    };
    for (const Row& r : rows) {
        // A fresh copy, so one row's damage does not carry over to the next.
        auto f = good;
        r.spoil(f);
        files["TMNIAllRoads.rdn"] = testsupport::WriteFiles(f, dir / "spoilt");
        Waypoints({kWellington, At(kWellington, 60000)});
        EXPECT_EQ(planner.SolveTrip(), r.result) << r.name;
        EXPECT_EQ(root->GetChildCount(), r.result == tlrSolved ? 1 : 0) << r.name;
        EXPECT_EQ(root->GetDisplayName(), r.caption) << r.name;
        if (r.result == tlrNoNetwork) {
            // A node file that is there but damaged is named alone and as unreadable, not as
            // missing.
            EXPECT_EQ(planner.GetTripMessage(),
                      "The road network file spoilt.rdn in the data folder \"" + dir.Path() + "\" could not be read.")
                << r.name;
        }
    }
}

// A damaged network: four nodes 1 km apart joined in a ring only by
// junction connectors, each also linked to itself, and joined to the line
// by road "C". A path inside the ring is found but holds no road piece: no
// leg of 0 m, but no route, and the user is told.
TEST_F(TripPlanning, ARouteOfNoRoadPiecesIsNoRoute)
{
    RoadNetwork net = NorthLine();
    const TPoint ring[] = {At(kWellington, 0, -30000), At(kWellington, 10000, -30000),
                           At(kWellington, 10000, -20000), At(kWellington, 0, -20000)};
    // NorthLine has eight nodes, so the ring gets numbers 9 to 12.
    const int32_t first = int32_t(net.Nodes.size()) + 1;
    for (TPoint p : ring)
        net.AddNode(p);
    // The remainder closes the ring: 9-10, 10-11, 11-12 and 12-9. The self link is pushed directly
    // because AddConnector would store it twice at the same node. With road "C", node 9 then has
    // four edges, the most that EncodeNetwork writes for a node.
    for (int32_t n = 0; n < 4; ++n) {
        net.AddConnector(first + n, first + (n + 1) % 4, 1000);
        net.Nodes[size_t(first + n - 1)].Edges.push_back({first + n, -1, testsupport::kLocalClass, 0});
    }
    net.AddStreet("C", {1, first});
    files["TMNIAllRoads.rdn"] = testsupport::WriteNetwork(net, dir / "ring");
    const struct {
        const char* name;
        std::vector<TPoint> waypoints;
        int legs;
        const char* caption;
        const char* message;
    } rows[] = {
        {"neighbours on the ring", {ring[0], ring[1]}, 0, "Trip: no route found",
         "No route was found from waypoint 1 to waypoint 2."},
        {"across the ring", {ring[1], ring[3]}, 0, "Trip: no route found",
         "No route was found from waypoint 1 to waypoint 2."},
        // The legs before are kept; the caption says where the trip ends.
        {"a later leg on the ring", {At(kWellington, 20000), ring[0], ring[1]}, 1,
         "Trip incomplete, no route for leg 2: 5.000 km (:04:00)",
         "No route was found from waypoint 2 to waypoint 3."},
    };
    // In the last row the first leg runs 2 km along "A" to node 1 and 3 km down "C" to the ring: 5
    // km, 4 minutes at 75 km/h.
    for (const auto& r : rows) {
        Waypoints(r.waypoints);
        EXPECT_EQ(planner.SolveTrip(), tlrNoRoute) << r.name;
        EXPECT_EQ(root->GetChildCount(), r.legs) << r.name;
        EXPECT_EQ(root->GetDisplayName(), r.caption) << r.name;
        EXPECT_EQ(planner.GetTripMessage(), r.message) << r.name;
        std::vector<TPoint> points;
        // Points are available whenever a leg was kept, even though the solve itself reported no
        // route.
        EXPECT_EQ(planner.GetTripPoints(points), r.legs > 0) << r.name;
    }
}

TEST_F(TripPlanning, NetworkFilesMissingAreNamedWithTheirFolder)
{
    struct Row {
        // The message lists files in a fixed order, not in the order of removal: the second row
        // removes .rnn first, yet .rdp is named first.
        std::vector<const char*> removed;
        const char* message; // the folder follows
    } rows[] = {
        {{".rnn"}, "The road network file north.rnn is missing"},
        {{".rnn", ".rdp"}, "The road network files north.rdp and north.rnn are missing"},
        {{".rdn", ".rdx", ".rnx"}, "The road network files north.rdn, north.rdx and north.rnx are missing"},
    };
    for (const Row& r : rows) {
        // Writes the whole set again, so only this row's files are missing.
        files["TMNIAllRoads.rdn"] = testsupport::WriteNetwork(NorthLine(), dir / "north");
        for (const char* ext : r.removed)
            ASSERT_TRUE(platform::DeleteFile(dir / (std::string("north") + ext))) << ext;
        Waypoints({kWellington, At(kWellington, 60000)});
        EXPECT_EQ(planner.SolveTrip(), tlrNoNetwork) << r.message;
        EXPECT_EQ(root->GetChildCount(), 0) << r.message;
        EXPECT_EQ(root->GetDisplayName(), "Trip: no road network") << r.message;
        EXPECT_EQ(planner.GetTripMessage(), r.message + (" from the data folder \"" + dir.Path() + "\"."));
    }
    // All there again: solved, and nothing to tell.
    files["TMNIAllRoads.rdn"] = testsupport::WriteNetwork(NorthLine(), dir / "north");
    // The waypoints are still those of the last row. The success must also wipe the message that
    // row left.
    EXPECT_EQ(planner.SolveTrip(), tlrSolved);
    EXPECT_EQ(planner.GetTripMessage(), "");
}

TEST(TripOptions, SearchFactorFromTheFirstOptionByte)
{
    // 3 is the last option with a factor of its own; anything above it falls back to 2.5, the same
    // as option 1.
    const std::pair<uint8_t, double> rows[] = {{0, 1.5}, {1, 2.5}, {2, 5}, {3, 10}, {4, 2.5}, {255, 2.5}};
    TB8ControlerRouteSolving planner;
    for (auto [option, factor] : rows) {
        // One planner serves all rows, so the factor has to be read from the byte at each call,
        // not kept from the first.
        planner.Options[0] = option;
        // The factors are exact in binary, so comparing for equality is sound. The cast prints the
        // option as a number, not as a character.
        EXPECT_EQ(planner.SearchFactor(), factor) << int(option);
    }
}
