#include "display/view/B8ControlerRuler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "display/painters/tests/support/GdalSql.h"
#include "display/view/tests/support/BusLog.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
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

namespace {

// GeographicLib's Planimeter: the ground area of each ring of (latitude,
// longitude) points, its sides geodesics; one run for them all.
std::vector<double> PlanimeterAreas(const std::vector<std::vector<std::pair<double, double>>>& rings) {
    const std::string in = ::testing::TempDir() + "brakon_rings_" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream s(in);
        s.precision(12);
        for (const auto& ring : rings) {
            for (auto [lat, lon] : ring) s << lat << ' ' << lon << '\n';
            s << "nan nan\n";
        }
    }
    std::vector<double> areas;
    if (FILE* p = popen(("Planimeter < '" + in + "' 2>/dev/null").c_str(), "r")) {
        char line[256];
        int n = 0;
        double perimeter = 0, area = 0;
        while (std::fgets(line, sizeof line, p))
            if (std::sscanf(line, "%d %lf %lf", &n, &perimeter, &area) == 3) areas.push_back(std::fabs(area));
        pclose(p);
    }
    std::remove(in.c_str());
    EXPECT_EQ(areas.size(), rings.size()) << "Planimeter comes with the Debian package geographiclib-tools";
    return areas;
}

} // namespace

// The area the ruler shows is ground area in the Web map (a Web Mercator
// square metre is 1 / cos^2(latitude) of a ground one), against
// Planimeter's; NZTM keeps the grid's area, within its own stretch of the
// ground (under 2 % this far from its meridian). Rings on the Chathams,
// across 180 degrees, at Whangārei and at Campbell Island, either way round.
TEST(RulerProjection, AreaInTheWebMapIsGroundArea) {
    const std::vector<std::vector<std::pair<double, double>>> rings = {
        {{-43.95, -176.56}, {-44.02, -176.37}, {-44.05, -176.60}},
        {{-37.50, 179.80}, {-37.55, -179.85}, {-37.70, -179.90}, {-37.65, 179.85}},
        {{-35.70, 174.30}, {-35.75, 174.36}, {-35.78, 174.28}},
        {{-52.50, 169.25}, {-52.55, 169.10}, {-52.60, 169.20}},
    };
    const std::vector<double> ground = PlanimeterAreas(rings);
    ASSERT_EQ(ground.size(), rings.size());
    TB8ControlerProjection* projection = ProductProjection();
    for (const uint8_t view : {mpNZTM, mpEPSG3857})
        for (size_t k = 0; k < rings.size(); ++k)
            for (const bool reversed : {false, true}) {
                SCOPED_TRACE(std::to_string(k) + (view == mpNZTM ? " in NZTM" : " in the Web map") +
                             (reversed ? ", reversed" : ""));
                projection->CurrentProjection = view;
                TB8ControlerRuler ruler;
                auto ring = rings[k];
                if (reversed) std::reverse(ring.begin(), ring.end());
                for (auto [lat, lon] : ring) {
                    TQDoublePoint g;
                    if (view == mpNZTM) {
                        ASSERT_TRUE(LatLongToTM(lat, lon, g.X, g.Y));
                    } else {
                        // The Web map's own numbers run on east past 180 degrees.
                        g = {(lon < 0 ? lon + 360 : lon) / 180 * MercatorHalfWidth, LatitudeToMercatorY(lat)};
                    }
                    TPoint p;
                    ASSERT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
                    ruler.AddPoint(p);
                }
                if (view == mpEPSG3857)
                    EXPECT_NEAR(ruler.GetArea(), ground[k], ground[k] * 1e-4);
                else
                    EXPECT_NEAR(ruler.GetArea() / ground[k], 1.0, 0.02);
            }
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
