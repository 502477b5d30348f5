/*
 * Turns polygons into triangle strips and checks the result without relying on how the strips are
 * laid out. Hand-worked shapes are compared by total area and on a grid of sample points, where a
 * plain even-odd test must agree with membership in some triangle. Random polygons with holes are
 * compared with the area GDAL computes, and random overlapping contours go through the grid alone.
 * Hole flags vary in the data, while the expected results follow from the contours.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/painters/QPolygonClipper.h"
#include "display/painters/tests/support/GdalSql.h"

namespace {

using Ring = std::vector<TQClipVertex>;

Ring Square(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A plain even-odd test: a ray to the right crossing an odd number of edges.
bool InsideEvenOdd(const TQClipPolygon& p, double x, double y)
{
    bool inside = false;
    for (const TQClipVertexList& c : p.Contour) {
        const auto& v = c.Vertices;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            // The strict comparison counts a corner lying exactly at height y to one side only, so
            // a ray through it is not counted twice where the ring passes through. Horizontal
            // edges never get in, which keeps the division below from dividing by zero.
            if ((v[i].Y > y) != (v[j].Y > y)) {
                const double xc = v[j].X + (v[i].X - v[j].X) * (y - v[j].Y) / (v[i].Y - v[j].Y);
                if (xc > x)
                    inside = !inside;
            }
        }
    }
    return inside;
}

bool OnSomeEdge(const TQClipPolygon& p, double x, double y)
{
    for (const TQClipVertexList& c : p.Contour) {
        const auto& v = c.Vertices;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            // The samples are not exact binary fractions: on an edge means
            // within a hair of it.
            const double cross = (v[i].X - v[j].X) * (y - v[j].Y) - (v[i].Y - v[j].Y) * (x - v[j].X);
            const double length = std::hypot(v[i].X - v[j].X, v[i].Y - v[j].Y);
            // cross is the distance from the edge's line times length, so comparing with 1e-9 *
            // length allows the same distance for short and long edges. The line runs on beyond
            // the edge, hence the box of its two ends.
            if (std::fabs(cross) <= 1e-9 * length && x >= std::min(v[i].X, v[j].X) && x <= std::max(v[i].X, v[j].X) &&
                y >= std::min(v[i].Y, v[j].Y) && y <= std::max(v[i].Y, v[j].Y))
                return true;
        }
    }
    return false;
}

// Closed triangles, with a little room for the rounding of the sweep's
// interpolated corners.
bool InSomeTriangle(const TQTriangleStrips& s, double x, double y)
{
    // A strip of n vertices holds n - 2 triangles of three neighbours each. Writing k + 2 < size
    // avoids an unsigned subtraction that would wrap for a strip of fewer than two.
    for (const TQClipVertexList& strip : s.Strip)
        for (size_t k = 0; k + 2 < strip.Vertices.size(); ++k) {
            const TQClipVertex &a = strip.Vertices[k], &b = strip.Vertices[k + 1], &c = strip.Vertices[k + 2];
            // The box is more than a shortcut: a flat triangle has all three cross products zero
            // along its whole line, so without the box it would claim points far away from it.
            if (x < std::min({a.X, b.X, c.X}) - 1e-9 || x > std::max({a.X, b.X, c.X}) + 1e-9 ||
                y < std::min({a.Y, b.Y, c.Y}) - 1e-9 || y > std::max({a.Y, b.Y, c.Y}) + 1e-9)
                continue;
            const double d1 = (b.X - a.X) * (y - a.Y) - (b.Y - a.Y) * (x - a.X);
            const double d2 = (c.X - b.X) * (y - b.Y) - (c.Y - b.Y) * (x - b.X);
            const double d3 = (a.X - c.X) * (y - c.Y) - (a.Y - c.Y) * (x - c.X);
            const double eps = 1e-9;
            // Both signs are accepted because the triangles of a strip alternate in winding.
            if ((d1 >= -eps && d2 >= -eps && d3 >= -eps) || (d1 <= eps && d2 <= eps && d3 <= eps))
                return true;
        }
    return false;
}

// Every sample point off the edges: inside by even-odd exactly when some
// triangle holds it. Answers the number of mismatches (and names the first).
int GridMismatches(const TQClipPolygon& p, const TQTriangleStrips& s, double x0, double y0, double step, int n,
                   std::string& first)
{
    int bad = 0;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const double x = x0 + i * step, y = y0 + j * step;
            // On an edge the two tests may rightly differ: the even-odd ray takes one side, while
            // the triangles are closed.
            if (OnSomeEdge(p, x, y))
                continue;
            if (InsideEvenOdd(p, x, y) != InSomeTriangle(s, x, y)) {
                if (bad++ == 0) {
                    std::ostringstream o;
                    o << "(" << x << ", " << y << ") inside=" << InsideEvenOdd(p, x, y);
                    first = o.str();
                }
            }
        }
    return bad;
}

TEST(PolygonClipper, PartsOfTheEvenOddRule)
{
    struct Row {
        const char* name;
        std::vector<std::pair<Ring, bool>> contours; // ring, hole flag
        // Worked by hand: the overlapping squares give 100 + 100 - 2 * 25 = 150, the bow tie is
        // two triangles of 4 meeting at (2, 2), and the island gives 100 - 36 + 4 = 68.
        double area;
    };
    const Row rows[] = {
        {"ring with its hole flagged", {{Square(0, 0, 10, 10), false}, {Square(3, 3, 6, 6), true}}, 91},
        {"ring with no hole flag at all", {{Square(0, 0, 10, 10), false}, {Square(3, 3, 6, 6), false}}, 91},
        {"hole flags swapped", {{Square(0, 0, 10, 10), true}, {Square(3, 3, 6, 6), false}}, 91},
        {"overlapping outers leave their overlap", {{Square(0, 0, 10, 10), false}, {Square(5, 5, 15, 15), false}},
         150},
        {"a flat contour adds nothing", {{Square(0, 0, 4, 4), false}, {{{0, 7}, {5, 7}, {9, 7}}, false}}, 16},
        {"only a flat contour", {{{{0, 7}, {5, 7}, {9, 7}}, false}}, 0},
        {"a bow tie", {{{{0, 0}, {4, 4}, {4, 0}, {0, 4}}, false}}, 8},
        {"a hole touching its ring at a corner", {{Square(0, 0, 10, 10), false}, {Square(0, 0, 5, 5), true}}, 75},
        {"two rings apart, each with its hole",
         {{Square(0, 0, 4, 4), false}, {Square(1, 1, 2, 2), true}, {Square(10, 10, 14, 14), false},
          {Square(11, 11, 12, 12), true}},
         30},
        {"squares sharing an edge", {{Square(0, 0, 4, 4), false}, {Square(4, 0, 8, 4), false}}, 32},
        {"a ring whose box holds a separate square", {{{{0, 0}, {9, 0}, {9, 1}, {1, 1}, {1, 9}, {0, 9}}, false},
                                                      {Square(5, 5, 7, 7), false}}, 21},
        {"island inside a hole", {{Square(0, 0, 10, 10), false}, {Square(2, 2, 8, 8), true}, {Square(4, 4, 6, 6), false}},
         68},
    };
    for (const Row& r : rows) {
        TQClipPolygon p;
        for (const auto& [ring, hole] : r.contours)
            p.AddContour(ring, hole);
        TQTriangleStrips s;
        PolygonToTriangleStrips(p, s);
        EXPECT_NEAR(TriangleStripsArea(s), r.area, 1e-9) << r.name;
        std::string first;
        // The samples run from -1.25 to 18.75, past the largest corner at 15. They fall on
        // quarters, so none lies on a horizontal or vertical edge here; those on the bow tie's
        // diagonals are skipped.
        EXPECT_EQ(GridMismatches(p, s, -1.25, -1.25, 0.5, 40, first), 0) << r.name << " first at " << first;
        for (const TQClipVertexList& strip : s.Strip)
            EXPECT_GE(strip.Count(), 3) << r.name;
    }
}

TEST(PolygonClipper, EmptyInputsAndFreeing)
{
    TQClipPolygon empty;
    TQTriangleStrips s;
    // A leftover strip of area 1, so that a conversion leaving its output alone on an empty
    // polygon would show.
    s.Strip.push_back(TQClipVertexList{Square(0, 0, 1, 1)});
    PolygonToTriangleStrips(empty, s);
    EXPECT_EQ(s.StripCount(), 0) << "the old strips are replaced";

    FreePolygon(empty);
    FreeTriangleStrips(s);
    EXPECT_EQ(empty.ContourCount(), 0);
    EXPECT_EQ(s.StripCount(), 0);

    TQClipPolygon p;
    p.AddContour(Square(0, 0, 2, 2), false);
    PolygonToTriangleStrips(p, s);
    EXPECT_GT(s.StripCount(), 0);
    FreePolygon(p);
    FreeTriangleStrips(s);
    EXPECT_EQ(p.ContourCount(), 0);
    EXPECT_TRUE(p.Hole.empty());
    EXPECT_EQ(s.StripCount(), 0);

    // Two-point contours, and coordinates that are not numbers, contribute nothing.
    TQClipPolygon odd;
    odd.AddContour({{0, 0}, {5, 5}}, false);
    odd.AddContour({{0, 0}, {NAN, 1}, {1, 1}}, false);
    odd.AddContour({{0, 0}, {INFINITY, 1}, {1, 1}}, false);
    PolygonToTriangleStrips(odd, s);
    EXPECT_EQ(s.StripCount(), 0);
    // The useless contours stay in the polygon: the square must still give its full 3 * 3 = 9
    // beside them.
    odd.AddContour(Square(0, 0, 3, 3), false);
    PolygonToTriangleStrips(odd, s);
    EXPECT_NEAR(TriangleStripsArea(s), 9, 1e-9);
}

TEST(PolygonClipper, GeneralOperations)
{
    TQClipPolygon a, b, none;
    a.AddContour(Square(0, 0, 10, 10), false);
    b.AddContour(Square(5, 0, 15, 10), false);
    struct Row {
        TQClipOperation op;
        const TQClipPolygon* subject;
        const TQClipPolygon* clip;
        double area;
    };
    // a and b overlap for x from 5 to 10, an area of 50: the difference keeps 100 - 50, the
    // exclusive or 50 + 50, the union 100 + 100 - 50.
    const Row rows[] = {
        {coDifference, &a, &b, 50}, {coIntersection, &a, &b, 50}, {coXor, &a, &b, 100}, {coUnion, &a, &b, 150},
        {coIntersection, &a, &none, 0}, {coDifference, &none, &b, 0}, {coUnion, &none, &b, 100},
        {coXor, &none, &none, 0},
    };
    for (const Row& r : rows) {
        TQTriangleStrips s;
        ClipToTriangleStrips(r.op, *r.subject, *r.clip, s);
        EXPECT_NEAR(TriangleStripsArea(s), r.area, 1e-9) << "operation " << r.op;
    }
}

// A star-shaped ring around (cx, cy): radii between lo and hi, angles
// spread so that no chord comes nearer the centre than about lo * 0.83.
Ring StarRing(std::mt19937& rng, double cx, double cy, double lo, double hi, int n, bool clockwise)
{
    // A quarter step of jitter each way leaves neighbouring angles 0.5 to 1.5 steps apart, so
    // their order holds. With n = 8 the widest gap is 67.5 degrees, and a chord across it comes as
    // near as lo * cos(33.75 degrees), about 0.83 * lo.
    std::uniform_real_distribution<double> r(lo, hi), jitter(-0.25, 0.25);
    Ring ring;
    for (int k = 0; k < n; ++k) {
        const double a = (k + jitter(rng)) * 2 * M_PI / n;
        const double radius = r(rng);
        ring.push_back({std::round(cx + radius * std::cos(a)), std::round(cy + radius * std::sin(a))});
    }
    if (clockwise)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

// The first contour becomes the exterior ring and the rest holes, whatever their flags say, so the
// outer ring must be added first.
std::string Wkt(const TQClipPolygon& p)
{
    std::ostringstream o;
    o.precision(17);
    o << "POLYGON(";
    for (size_t c = 0; c < p.Contour.size(); ++c) {
        o << (c ? ",(" : "(");
        const auto& v = p.Contour[c].Vertices;
        // The index runs one past the end and wraps, because WKT wants the first point repeated as
        // the last.
        for (size_t i = 0; i <= v.size(); ++i)
            o << (i ? "," : "") << v[i % v.size()].X << " " << v[i % v.size()].Y;
        o << ")";
    }
    o << ")";
    return o.str();
}

TEST(PolygonClipper, ValidPolygonsWithHolesHaveGdalsArea)
{
    // The seed repeats the run on one toolchain; another may draw other numbers, so the checks
    // must hold for whatever polygons come out.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> holes(0, 6), verts(8, 30), flag(0, 1);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<TQClipPolygon> polys;
    for (int n = 0; n < 120; ++n) {
        // Small coordinates, and native NZTM decimetres far from the origin.
        const bool far = n % 3 == 0;
        const double cx = far ? 15000000 + 100000 * unit(rng) : 0, cy = far ? 55000000 + 100000 * unit(rng) : 0;
        const double R = far ? 5000 : 1000;
        TQClipPolygon p;
        // The outer ring's chords stay beyond about 0.83 * 0.6 R = 0.498 R, while a hole reaches
        // at most 0.4 R + 0.08 R = 0.48 R from the centre. That keeps the holes inside, so the
        // polygon is valid for GDAL.
        p.AddContour(StarRing(rng, cx, cy, 0.6 * R, R, verts(rng), flag(rng)), flag(rng));
        std::vector<std::pair<double, double>> centres;
        const int h = holes(rng);
        for (int tries = 0; tries < 200 && static_cast<int>(centres.size()) < h; ++tries) {
            const double a = unit(rng) * 2 * M_PI, d = unit(rng) * 0.4 * R;
            const double hx = cx + d * std::cos(a), hy = cy + d * std::sin(a);
            bool clear = true;
            // Two holes reach at most 0.08 R each, so centres more than 0.17 R apart keep them
            // from touching, with room for the rounding.
            for (auto [x, y] : centres)
                clear = clear && std::hypot(hx - x, hy - y) > 0.17 * R;
            if (!clear)
                continue;
            centres.emplace_back(hx, hy);
            p.AddContour(StarRing(rng, hx, hy, 0.04 * R, 0.08 * R, verts(rng) / 2, flag(rng)), flag(rng));
        }
        polys.push_back(std::move(p));
    }
    std::vector<std::string> wkts, exprs;
    for (const TQClipPolygon& p : polys) {
        wkts.push_back(Wkt(p));
        exprs.push_back("ST_Area(ST_GeomFromText('" + wkts.back() + "'))");
    }
    const std::vector<double> gdal = testsupport::GdalSqlNumbers(exprs);
    ASSERT_EQ(gdal.size(), polys.size());
    for (size_t i = 0; i < polys.size(); ++i) {
        TQTriangleStrips s;
        PolygonToTriangleStrips(polys[i], s);
        ASSERT_FALSE(std::isnan(gdal[i])) << "GDAL gave no area for " << wkts[i];
        EXPECT_NEAR(TriangleStripsArea(s), gdal[i], 1e-9 * gdal[i] + 1e-6) << wkts[i];
    }
}

// Random corners make rings that cross themselves and one another. These are not valid polygons to
// compare areas on, so the point grid decides alone.
TEST(PolygonClipper, OverlappingContoursCoverExactlyTheEvenOddInterior)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 100), contours(1, 5), verts(3, 9);
    for (int n = 0; n < 60; ++n) {
        TQClipPolygon p;
        const int k = contours(rng);
        for (int c = 0; c < k; ++c) {
            Ring ring;
            const int m = verts(rng);
            for (int i = 0; i < m; ++i)
                ring.push_back({double(coord(rng)), double(coord(rng))});
            p.AddContour(ring, c % 2 == 1);
        }
        TQTriangleStrips s;
        PolygonToTriangleStrips(p, s);
        std::string first;
        // Sample points off the integer lattice, on a grid of 41 x 41.
        EXPECT_EQ(GridMismatches(p, s, 0.3, 0.7, 2.47, 40, first), 0) << Wkt(p) << " first at " << first;
    }
}

} // namespace
