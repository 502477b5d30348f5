/*
 * Exercises the trip tree (a root, folders for its legs, and roads holding a polyline), the
 * planner that points at such a root, and the services that reach both. Roads get points and a
 * name first; captions, next actions, distances, bounds and map data are then derived from them
 * and compared with values worked out by hand. Item tests build their own tree and share nothing,
 * while the planner tests work on process-wide singletons, which they release at the end so that
 * the next test starts without them.
 */
#include "places/routes/B8QCRouteRoot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/base/QSError.h"
#include "foundation/files/QItemFile.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "places/B8PlacesInstall.h"
#include "places/routes/B8ControlerRouteSolving.h"
#include "places/tides/B8QCTideData.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

// Works for a root and for a folder alike, since both take children by class. The returned pointer
// is for use only while the parent lives; the tests never delete it.
TB8Route* AddRoad(TQC* parent, const std::string& name, const std::vector<TPoint>& points)
{
    auto* road = dynamic_cast<TB8Route*>(parent->AddChildOfClass(&TB8Route::StaticClass()));
    road->AppendPoints(points.data(), static_cast<int32_t>(points.size()));
    road->SetRouteName(name);
    return road;
}

// A point `length` away from `from` in the direction `degrees` (map y up).
TPoint Toward(TPoint from, double degrees, double length = 100000)
{
    // Degrees run counter-clockwise from east, so 45 is north-east and 300 lies south-east.
    // Rounding to the nearest unit rather than truncating keeps the error the same in every
    // quadrant.
    const double r = degrees * M_PI / 180;
    return {from.X + static_cast<int32_t>(std::lround(std::cos(r) * length)),
            from.Y + static_cast<int32_t>(std::lround(std::sin(r) * length))};
}

} // namespace

TEST(RouteItems, Captions)
{
    auto road = NewItem<TB8Route>();
    EXPECT_EQ(road->GetRouteName(), "New Route");
    EXPECT_EQ(road->GetSpeed(), 60.0f);
    road->SetRouteName("Main Road");
    road->SetDistance(12340);
    // Distance is in metres and speed in km/h: 12.34 km at 60 km/h is 12.34 minutes, shown as
    // 0:12.
    EXPECT_EQ(road->GetDisplayName(), "Main Road [Distance 12.34km, Travel time 0:12].");
    road->SetNextAction(nraTurnLeft);
    EXPECT_EQ(road->GetDisplayName(), "Main Road [Distance 12.34km, Travel time 0:12]. Turn left on to");
    // 59.99 minutes show as :59, not :60.
    road->SetNextAction(nraNone);
    road->SetDistance(59990);
    EXPECT_EQ(road->GetDisplayName(), "Main Road [Distance 59.99km, Travel time 0:59].");
    road->SetDistance(150000);
    EXPECT_EQ(road->GetDisplayName(), "Main Road [Distance 150.00km, Travel time 2:30].");
    // Speed zero gives no travel time, so the caption shows dashes instead of the result of a
    // division by zero.
    road->SetSpeed(0);
    EXPECT_EQ(road->GetDisplayName(), "Main Road [Distance 150.00km, Travel time -:--].");
}

TEST(RouteItems, NextActionTexts)
{
    struct Row {
        int action;
        const char* text;
        const char* caption;
    } rows[] = {
        {0, "", "None"},
        {1, "Continue on to", "Continue On"},
        {2, "Turn right on to", "Turn Right"},
        {3, "Turn left on to", "Turn Left"},
        {4, "Make U-turn on to", "U Turn"},
        {5, "Stop.", "Stop"},
    };
    auto road = NewItem<TB8Route>();
    for (const Row& row : rows) {
        EXPECT_EQ(NextActionText(row.action), row.text);
        // The 0x80 bit may be set on an action without changing its text, so the lookup has to
        // mask it off.
        EXPECT_EQ(NextActionText(row.action | 0x80), row.text);
        road->SetPropertyNumber(TB8Route::piNextAction, row.action);
        EXPECT_EQ(road->GetPropertyString(TB8Route::piNextAction), row.caption);
    }
    // 6 is one past the last action. The road still reads nraStop, which the last row of the loop
    // left there.
    road->SetPropertyNumber(TB8Route::piNextAction, 6);
    EXPECT_EQ(road->GetNextAction(), nraStop);
    TQStringList list;
    road->GetPropertyListItems(TB8Route::piNextAction, list);
    EXPECT_EQ(list.size(), 6u);
}

TEST(RouteItems, TurnsFromTheChangeOfDirection)
{
    // Positive angles turn left, negative ones right. Up to 24 degrees either way counts as going
    // on, 25 to 170 as a turn, and from 171 as a U-turn; the rows sit on both sides of each limit.
    struct Row {
        int degrees;
        TB8RouteNextRouteAction action;
    } rows[] = {
        {0, nraContinueOn},  {24, nraContinueOn},  {-24, nraContinueOn}, {-25, nraTurnRight}, {25, nraTurnLeft},
        {90, nraTurnLeft},   {-90, nraTurnRight},  {170, nraTurnLeft},   {-170, nraTurnRight}, {171, nraUTurn},
        {-171, nraUTurn},    {180, nraUTurn},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NextActionFromTurn(row.degrees), row.action) << row.degrees;
        // The same turn made by two roads on the map, the first heading
        // north-east, the second turned by the row's angle.
        for (double heading : {45.0, 300.0}) {
            // Two headings make the difference of directions cross the half circle. With
            // directions taken in -180..180, heading 45 turned by 170 points to -145, a raw
            // difference of -190 that must be brought back to 170, or a left turn would read as a
            // right one.
            auto root = NewItem<TB8RouteRoot>();
            const TPoint a{16000000, 54000000};
            const TPoint b = Toward(a, heading);
            // The middle point lies on the same line, so the road's last segment has the heading
            // of the whole road. The long arms keep the rounding of the points below a hundredth
            // of a degree, too little to move a whole-degree row across a limit.
            TB8Route* first = AddRoad(root.get(), "First", {a, Toward(a, heading, 50000), b});
            TB8Route* second = AddRoad(root.get(), "Second", {b, Toward(b, heading + row.degrees)});
            // The call takes the road after the junction, but the action is written to the road
            // before it: it tells what to do at that road's end.
            TB8RouteRoot::UpdateNextAction(root.get(), second);
            EXPECT_EQ(first->GetNextAction(), row.action) << row.degrees << " heading " << heading;
        }
    }
}

TEST(RouteItems, NextActionNeedsTwoRoadsWithPoints)
{
    auto root = NewItem<TB8RouteRoot>();
    TB8Route* first = AddRoad(root.get(), "First", {{0, 0}, {1000, 0}});
    // There is no road before the first child to receive an action, so the call must leave
    // everything as it was.
    TB8RouteRoot::UpdateNextAction(root.get(), first); // the first child
    EXPECT_EQ(first->GetNextAction(), nraNone);
    TB8Route* single = AddRoad(root.get(), "Single", {{1000, 0}});
    // A single point has no direction, so no turn can be worked out and the road before keeps
    // nraNone as well.
    TB8RouteRoot::UpdateNextAction(root.get(), single); // one point
    EXPECT_EQ(single->GetNextAction(), nraNone);
    EXPECT_EQ(first->GetNextAction(), nraNone);
    TB8Route* after = AddRoad(root.get(), "After", {{1000, 0}, {1000, 1000}});
    TB8RouteRoot::UpdateNextAction(root.get(), after); // the road before holds one point
    EXPECT_EQ(single->GetNextAction(), nraNone);
}

TEST(RouteItems, AppendingPoints)
{
    auto road = NewItem<TB8Route>();
    EXPECT_EQ(road->GetObjectCount(), 1); // one empty polyline to start
    const std::vector<TPoint> a{{0, 0}, {30000, 40000}};
    road->AppendPoints(a.data(), 2);
    const std::vector<TPoint> b{{30000, 0}};
    road->AppendPoints(b.data(), 1);
    int32_t size = 0;
    const uint8_t* block = road->GetMapData(size);
    ASSERT_TRUE(IsMapDataBlockValid(block, static_cast<size_t>(size))) << CheckMapDataBlock(block, size);
    // One object of three points at 8 bytes each: the second append extended the polyline instead
    // of starting another.
    EXPECT_EQ(GetMapObjectDataLength(GetMapObjectEntry(block, 1)), 24);
    // The rectangle lists left, top, right, bottom, with top the larger y because map y runs up.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(block, 1)), (TRect{0, 40000, 30000, 0}));
    EXPECT_EQ(GetMapDataBlockBounds(block), (TRect{0, 40000, 30000, 0}));
    // Map units are tenths of a metre: the first segment is 50000 units long (a 30000 by 40000
    // triangle), the second 40000.
    road->Recalculate(nullptr, true);
    EXPECT_EQ(road->GetDistance(), 9000); // 5000 m and 4000 m

    // A road whose map data holds two objects is left alone.
    auto two = NewItem<TB8Route>();
    two->AppendPoints(a.data(), 2);
    int32_t s = 0;
    const uint8_t* one = two->GetMapData(s);
    // The block is copied first so that the append does not read from the same road data it is
    // extending.
    std::vector<uint8_t> copy(one, one + s);
    ASSERT_TRUE(two->AppendMapData(copy.data(), false));
    const uint32_t before = two->GetMapDataSize();
    two->AppendPoints(b.data(), 1);
    EXPECT_EQ(two->GetMapDataSize(), before);
}

TEST(RouteItems, MapDataOfTheTree)
{
    auto root = NewItem<TB8RouteRoot>();
    auto* leg1 = dynamic_cast<TB8RouteFolder*>(root->AddChildOfClass(&TB8RouteFolder::StaticClass()));
    auto* leg2 = dynamic_cast<TB8RouteFolder*>(root->AddChildOfClass(&TB8RouteFolder::StaticClass()));
    auto* empty = dynamic_cast<TB8RouteFolder*>(root->AddChildOfClass(&TB8RouteFolder::StaticClass()));
    AddRoad(leg1, "A", {{0, 0}, {1000, 0}});
    AddRoad(leg1, "B", {{1000, 0}, {1000, 2000}, {3000, 2000}});
    AddRoad(leg2, "C", {{3000, 2000}, {3000, -500}});
    EXPECT_TRUE(empty->GetRouteMapData().empty());
    // Points are counted through the folders: 2 and 3 in the first leg, 2 in the second, none in
    // the empty one.
    EXPECT_EQ(root->GetPointCount(), 7);
    EXPECT_EQ(root->GetBounds(), (TRect{0, 2000, 3000, -500}));

    const TQMOBlock all = root->GetRouteMapData();
    ASSERT_TRUE(IsMapDataBlockValid(all.data(), all.size())) << CheckMapDataBlock(all.data(), all.size());
    ASSERT_EQ(GetMapObjectCount(all.data()), 3);
    // Objects are numbered from 1 in tree order, so 2 is road B and 3 is road C, the first road of
    // the second leg.
    EXPECT_EQ(GetMapObjectPointList(all.data(), 2).size(), 3u);
    EXPECT_EQ(GetMapObjectPointList(all.data(), 3).front(), (TPoint{3000, 2000}));
    EXPECT_EQ(GetMapDataBlockBounds(all.data()), root->GetBounds());
    const TQMOBlock leg = leg1->GetRouteMapData();
    EXPECT_EQ(GetMapObjectCount(leg.data()), 2);

    // A road whose polyline holds no whole point adds no object at all.
    auto* stub = dynamic_cast<TB8Route*>(leg2->AddChildOfClass(&TB8Route::StaticClass()));
    // A new road does hold one polyline, but an empty one. Counting it would announce an object
    // that the combined block does not contain.
    EXPECT_EQ(RouteObjectCount(stub), 0);
    const TQMOBlock again = root->GetRouteMapData();
    ASSERT_TRUE(IsMapDataBlockValid(again.data(), again.size()));
    EXPECT_EQ(GetMapObjectCount(again.data()), 3);
}

TEST(RouteItems, TripFileKeepsItsCaptions)
{
    testsupport::TempDir dir;
    auto root = NewItem<TB8RouteRoot>(nullptr, -1, "Trip");
    // Speed and colour differ from a new root's 75 and 0xFFFF, so the checks after loading can
    // pass only with values from the file.
    root->SetTravelSpeed(90);
    root->SetLineColor(0xFF);
    auto* leg = dynamic_cast<TB8RouteFolder*>(root->AddChildOfClass(&TB8RouteFolder::StaticClass()));
    leg->SetDisplayName("Trip leg: 5 km");
    TB8Route* road = AddRoad(leg, "Main Road", {{0, 0}, {30000, 40000}});
    road->Recalculate(nullptr, true);
    road->SetNextAction(nraStop);
    // Must come last: setting the next action rebuilds the caption and would overwrite this text.
    road->SetDisplayName("Kept as stored");
    std::string error;
    ASSERT_TRUE(SaveItemToFile(root.get(), true, kAppItemFileType, 0, dir / "TMBrakon.rpf", error)) << error;

    auto loaded = NewItem<TB8RouteRoot>(nullptr, -1, "Trip");
    int32_t caller = 0;
    ASSERT_TRUE(LoadItemFromFile(loaded.get(), kAppItemFileType, caller, 9110, true, false, dir / "TMBrakon.rpf",
                                 true, false, error))
        << error;
    EXPECT_EQ(loaded->GetTravelSpeed(), 90);
    EXPECT_EQ(loaded->GetLineColor(), 0xFF);
    ASSERT_EQ(loaded->GetChildCount(), 1);
    auto* l = dynamic_cast<TB8RouteFolder*>(loaded->GetChild(0));
    // Stops the test when the child is missing or of another class, before the null pointer is
    // used.
    ASSERT_NE(l, nullptr);
    auto* r = dynamic_cast<TB8Route*>(l->GetChild(0));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetDisplayName(), "Kept as stored"); // not rebuilt while loading
    EXPECT_EQ(r->GetDistance(), 5000);
    EXPECT_EQ(r->GetNextAction(), nraStop);
    EXPECT_EQ(loaded->GetPointCount(), 2);
}

TEST(RouteItems, RootDefaults)
{
    auto root = NewItem<TB8RouteRoot>();
    EXPECT_EQ(root->GetTravelSpeed(), 75);
    EXPECT_TRUE(root->GetShowChildren());
    EXPECT_EQ(root->GetLineWidth(), 10);
    EXPECT_EQ(root->GetLineColor(), 0xFFFF);
    EXPECT_EQ(TB8RouteRoot::StaticClass().GetClassCaption(), "Trip");
    EXPECT_EQ(TB8Route::StaticClass().GetClassCode(), 9111);
    EXPECT_FALSE(TB8Route::StaticClass().UsesPersistentIDs());
    EXPECT_EQ(root->GetPointCount(), 0);
    // With no points there is nothing to enclose, and the bounds are kEmptyRect rather than a
    // rectangle at the origin.
    EXPECT_EQ(root->GetBounds(), kEmptyRect);
}

TEST(TripPlanner, SingletonAndTripRoot)
{
    // Mode 0 only looks: it returns null while no planner exists and does not create one, which
    // also requires that earlier tests released theirs.
    EXPECT_EQ(TB8ControlerRouteSolving::AccessInstance(0), nullptr);
    TB8ControlerRouteSolving* planner = TB8ControlerRouteSolving::Instance();
    EXPECT_EQ(TB8ControlerRouteSolving::AccessInstance(1), planner);
    EXPECT_THROW(TB8ControlerRouteSolving::AccessInstance(3), EQSError);
    {
        // The root lives only to the end of this block, so its destruction happens while the
        // planner still points at it.
        auto root = NewItem<TB8RouteRoot>();
        planner->SetTripRoot(root.get());
        EXPECT_EQ(planner->GetTripRoot(), root.get());
    }
    // The root went away: the planner forgot it.
    EXPECT_EQ(planner->GetTripRoot(), nullptr);
    TB8ControlerRouteSolving::ReleaseInstance();
    EXPECT_EQ(TB8ControlerRouteSolving::AccessInstance(0), nullptr);
}

TEST(TripPlanner, DataManagerReachesPlacesThroughTheServices)
{
    InstallPlacesServices();
    TB8PlacesServices* places = TB8PlacesServices::Instance();
    EXPECT_EQ(places->GetRouteRootClass(), &TB8RouteRoot::StaticClass());
    EXPECT_EQ(places->GetTidePortsRootClass(), &TB8TideDataPortsRoot::StaticClass());
    // CreateInstance hands over a plain pointer to an item without a parent, so the unique_ptr
    // takes ownership.
    std::unique_ptr<TQCItem> root(places->GetRouteRootClass()->CreateInstance(nullptr, -1, "Trip"));
    places->SetTripRoot(root.get());
    EXPECT_EQ(TB8ControlerRouteSolving::Instance()->GetTripRoot(), root.get());
    AddRoad(dynamic_cast<TQC*>(root.get()), "A", {{0, 0}, {10, 10}});
    EXPECT_EQ(GetMapObjectCount(places->GetRouteMapData(root.get()).data()), 1);
    auto other = NewItem<TB8TideDataPortsRoot>();
    // An item of another tree yields an empty block, not an error, so callers may pass any root.
    EXPECT_TRUE(places->GetRouteMapData(other.get()).empty());
    // Destroyed before the planner is released, so that the next check sees the living planner
    // drop its pointer.
    root.reset();
    EXPECT_EQ(TB8ControlerRouteSolving::Instance()->GetTripRoot(), nullptr);
    TB8ControlerRouteSolving::ReleaseInstance();
    TB8PlacesServices::ReleaseInstance();
}
