#include "display/view/B8ControlerRuler.h"

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/painters/tests/support/GdalSql.h"
#include "display/view/tests/support/BusLog.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/tests/support/ProductProjection.h"

namespace {

struct RulerFixture : ::testing::Test {
    TB8ControlerRuler ruler;
    BusLog bus;
    void Add(std::initializer_list<TPoint> points) {
        for (TPoint p : points) ruler.AddPoint(p);
    }
};

std::string Wkt(const std::vector<TPoint>& pts, bool close) {
    std::ostringstream s;
    for (size_t i = 0; i < pts.size(); ++i) s << (i ? "," : "") << pts[i].X << " " << pts[i].Y;
    if (close) s << "," << pts[0].X << " " << pts[0].Y;
    return s.str();
}

} // namespace

TEST_F(RulerFixture, OnePointHasNoLengthOrAreaAndOnlyClearRemovesIt) {
    Add({{100, 100}});
    EXPECT_EQ(ruler.GetLength(), 0);
    EXPECT_EQ(ruler.GetArea(), 0);
    ruler.RemoveLastPoint();
    EXPECT_EQ(ruler.GetCount(), 1);
    ruler.Clear();
    EXPECT_EQ(ruler.GetCount(), 0);
    EXPECT_EQ(bus.Count("Ruler"), 2); // the add and the clear
    ruler.Clear();
    EXPECT_EQ(bus.Count("Ruler"), 2);
}

TEST_F(RulerFixture, TriangleLengthLeavesOutTheClosingSideThatTheAreaIncludes) {
    Add({{0, 0}, {300, 400}, {300, 0}}); // decimetres: sides 50 m and 40 m, closing 30 m
    EXPECT_DOUBLE_EQ(ruler.GetLength(), 90.0);
    EXPECT_DOUBLE_EQ(ruler.GetArea(), 600.0);
    EXPECT_EQ(ruler.GetBounds(), (TRect{0, 400, 300, 0}));
}

TEST_F(RulerFixture, FigureEightHasNoAreaUntilDraggedApart) {
    Add({{0, 0}, {100, 100}, {100, 0}, {0, 100}}); // segments 1 and 3 cross
    EXPECT_TRUE(ruler.IsSelfIntersecting());
    EXPECT_EQ(ruler.GetArea(), 0);
    ruler.MovePoint(3, {0, -100});
    EXPECT_FALSE(ruler.IsSelfIntersecting());
    EXPECT_GT(ruler.GetArea(), 0);
}

TEST_F(RulerFixture, ZigZagCrossingOnlyThroughItsClosingSideHasNoArea) {
    // The open line is simple; closing it from (100,100) back to (0,0) cuts
    // the side from (100,0) to (0,100).
    Add({{0, 0}, {100, 0}, {0, 100}, {100, 100}});
    EXPECT_FALSE(ruler.IsSelfIntersecting());
    EXPECT_EQ(ruler.GetArea(), 0);
    // Each new point moves the closing side: here it no longer crosses.
    ruler.MovePoint(3, {-50, 100});
    EXPECT_GT(ruler.GetArea(), 0);
}

TEST_F(RulerFixture, MovingToTheSamePlaceOrOutOfRangePostsNothing) {
    Add({{1, 1}, {5, 5}});
    const int posts = bus.Count("Ruler");
    ruler.MovePoint(1, {5, 5});
    ruler.MovePoint(2, {9, 9});
    ruler.MovePoint(-1, {9, 9});
    EXPECT_EQ(bus.Count("Ruler"), posts);
}

TEST_F(RulerFixture, MemoryGrowsBy2000BytesAndClearKeepsIt) {
    for (int i = 0; i < 250; ++i) ruler.AddPoint({i, 0});
    EXPECT_EQ(ruler.GetCapacity(), 2000);
    ruler.AddPoint({250, 0});
    EXPECT_EQ(ruler.GetCapacity(), 4000);
    ruler.Clear();
    EXPECT_EQ(ruler.GetCapacity(), 4000);
    EXPECT_EQ(ruler.GetCount(), 0);
}

TEST_F(RulerFixture, ActivationPostsOnlyWhenShowingAndDeactivationNever) {
    ruler.SetActive(true);
    EXPECT_EQ(bus.Count("Ruler"), 0); // nothing to show
    ruler.SetActive(false);
    Add({{1, 1}});
    bus.log.clear();
    ruler.SetActive(true);
    EXPECT_EQ(bus.Count("Ruler"), 1);
    EXPECT_TRUE(ruler.IsShowing());
    ruler.SetActive(false);
    EXPECT_EQ(bus.Count("Ruler"), 1);
}

TEST_F(RulerFixture, CopyPointsAndSegments) {
    std::unique_ptr<TPoint[]> copy;
    int32_t n = 7;
    EXPECT_FALSE(ruler.CopyPoints(copy, n));
    EXPECT_EQ(n, 0);
    Add({{1, 2}, {3, 4}});
    ASSERT_TRUE(ruler.CopyPoints(copy, n));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(copy[1], (TPoint{3, 4}));
    EXPECT_EQ(ruler.Segment(1), (TRect{1, 2, 3, 4}));
}

// The points are in the rendering projection's numbers: a switch converts
// them, so the line stays on the places it was laid on.
TEST(RulerProjection, PointsFollowASwitchOfTheRenderingProjection) {
    TB8ControlerProjection* projection = ProductProjection();
    projection->CurrentProjection = mpNZTM;
    TB8ControlerRuler ruler;
    const TPoint wellington{17488000, 54279000}, nelson{16228000, 54365000};
    ruler.AddPoint(wellington);
    ruler.AddPoint(nelson);
    ASSERT_TRUE(projection->SetProjection(mpEPSG3857));
    ASSERT_EQ(ruler.GetCount(), 2);
    TPoint expected;
    ASSERT_EQ(projection->ConvertNativePoint(mpNZTM, mpEPSG3857, expected, nelson), 0);
    EXPECT_EQ(ruler.GetPoint(1), expected);
    projection->CurrentProjection = mpNZTM;
}

TEST(RulerInstance, AccessRequests) {
    EXPECT_EQ(TB8ControlerRuler::AccessInstance(0), nullptr);
    TB8ControlerRuler* r = TB8ControlerRuler::Instance();
    EXPECT_EQ(TB8ControlerRuler::AccessInstance(0), r);
    TB8ControlerRuler::ReleaseInstance();
    EXPECT_EQ(TB8ControlerRuler::AccessInstance(0), nullptr);
    EXPECT_THROW(TB8ControlerRuler::AccessInstance(3), std::exception);
}

// Random rulers against GDAL: length of the open line, area of the ring
// where the ring is simple and 0 where it is not, also after a move.
TEST(RulerAgainstGdal, LengthAreaAndSimplicityOfRandomLines) {
    std::mt19937 rng(24);
    std::uniform_int_distribution<int> coord(-50000, 50000), count(3, 9);
    struct Case {
        std::vector<TPoint> points;
        double length, area;
    };
    std::vector<Case> cases;
    for (int k = 0; k < 60; ++k) {
        TB8ControlerRuler ruler;
        Case c;
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            c.points.push_back({coord(rng), coord(rng)});
            ruler.AddPoint(c.points.back());
        }
        if (k % 2) {
            const int i = std::uniform_int_distribution<int>(0, n - 1)(rng);
            c.points[i] = {coord(rng), coord(rng)};
            ruler.MovePoint(i, c.points[i]);
        }
        c.length = ruler.GetLength();
        c.area = ruler.GetArea();
        cases.push_back(c);
    }
    std::vector<std::string> exprs;
    for (const Case& c : cases) {
        exprs.push_back("ST_Length(GeomFromText('LINESTRING(" + Wkt(c.points, false) + ")'))");
        exprs.push_back("ST_Area(GeomFromText('POLYGON((" + Wkt(c.points, true) + "))'))");
        exprs.push_back("ST_IsSimple(GeomFromText('LINESTRING(" + Wkt(c.points, true) + ")'))");
    }
    const std::vector<double> v = testsupport::GdalSqlNumbers(exprs);
    ASSERT_EQ(v.size(), exprs.size());
    int simple = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_NEAR(cases[i].length, v[3 * i] / 10, 1e-6 * v[3 * i]);
        if (v[3 * i + 2] == 1) {
            ++simple;
            EXPECT_NEAR(cases[i].area, v[3 * i + 1] / 100, 1e-6 * v[3 * i + 1] + 1e-6);
        } else {
            EXPECT_EQ(cases[i].area, 0);
        }
    }
    // Both kinds occur among the cases.
    EXPECT_GT(simple, 5);
    EXPECT_LT(simple, 55);
}
