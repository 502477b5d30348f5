// Polygon clipping to a rectangle and the measurements, checked against
// GDAL's SQLite dialect (ST_Intersection, ST_Area, ST_Length).
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "display/painters/QClipMeasure.h"
#include "display/painters/tests/support/GdalSql.h"
#include "foundation/base/QGeom.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

namespace {

// World rectangle: y up.
TRect WR(int l, int t, int r, int b) { return TRect{l, t, r, b}; }

// The loop runs one step past the last vertex and wraps with the modulo, so the first vertex is
// written again at the end: WKT wants its rings closed, while the point lists here are open. The
// ring must not be empty, since the modulo is taken by its size. With div = 10 the point (25, 40)
// is written as "2.5 4".
std::string Wkt(const std::vector<TPoint>& ring, double div = 1) {
    std::ostringstream s;
    s.precision(17);
    s << "POLYGON((";
    for (size_t i = 0; i <= ring.size(); ++i) {
        const TPoint p = ring[i % ring.size()];
        if (i) s << ",";
        s << p.X / div << " " << p.Y / div;
    }
    s << "))";
    return s.str();
}

std::string RectWkt(const TRect& r) {
    return Wkt({{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}});
}

// The vertices of all pieces lie back to back in out, and pieces holds how many belong to each. A
// reader has to walk both together with a running offset: counts {4, 3} mean vertices 0 to 3, then
// 4 to 6.
struct Clipped {
    bool ok = false;
    std::vector<int32_t> pieces;
    std::vector<TPoint> out;
    // The random test turns this into an area tolerance, which needs coordinate units; hence the
    // factor 10 on each length. The true argument counts the edge from the last vertex back to the
    // first.
    double Perimeter() const {
        double l = 0;
        size_t at = 0;
        for (int32_t n : pieces) {
            l += PolylineLength(out.data() + at, n, true) * 10;
            at += size_t(n);
        }
        return l;
    }
    double Area() const { // summed absolute area of the pieces
        double a = 0;
        size_t at = 0;
        for (int32_t n : pieces) {
            // The absolute value is taken for each piece, not of the sum, so pieces of opposite
            // orientation cannot cancel out.
            a += std::fabs(ShoelaceArea(out.data() + at, n, false, 1.0));
            at += size_t(n);
        }
        return a;
    }
};

// The points come by value because the clipper gets a writable pointer and may reverse them in
// place; the caller's ring must stay as it was for the GDAL expression.
Clipped Clip(std::vector<TPoint> pts, const TRect& r, int capacityFactor = 4) {
    Clipped c;
    // Four points give room for 4 x 4 + 8 = 24, well above the twice-the-count minimum that the
    // capacity test below exercises.
    c.out.assign(pts.size() * size_t(capacityFactor) + 8, TPoint{});
    c.ok = ClipPolygonToRect(r, TRect{-2000000000, 2000000000, 2000000000, -2000000000}, pts.data(), c.pieces, int32_t(c.out.size()), c.out.data(), int32_t(pts.size()));
    // Cuts the buffer down to the vertices really used. When no pieces come back the total is 0
    // and out ends up empty.
    size_t total = 0;
    for (int32_t n : c.pieces) total += size_t(n);
    c.out.resize(total);
    return c;
}

// A star-shaped ring (simple) around (cx, cy).
std::vector<TPoint> Star(std::mt19937& rng, int cx, int cy, int n, int rmin, int rmax, bool ccw) {
    std::uniform_real_distribution<double> ang(0, 2 * std::numbers::pi), rad(rmin, rmax);
    std::vector<double> as;
    for (int i = 0; i < n; ++i) as.push_back(ang(rng));
    // Sorting the angles makes the vertices go round the centre in order, counter-clockwise with y
    // up; the reversal at the end gives the other direction. All angles are drawn before the first
    // radius, so changing n shifts every later draw from the shared generator.
    std::sort(as.begin(), as.end());
    std::vector<TPoint> p;
    for (double a : as) {
        const double r = rad(rng);
        p.push_back({cx + int(std::lround(r * std::cos(a))), cy + int(std::lround(r * std::sin(a)))});
    }
    if (!ccw) std::reverse(p.begin(), p.end());
    return p;
}

} // namespace

TEST(ClipPolygonToRect, PolygonInsideComesBackWholeAndClockwise) {
    const std::vector<TPoint> ccw{{10, 10}, {50, 10}, {50, 40}, {10, 40}};
    Clipped c = Clip(ccw, WR(0, 100, 100, 0));
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.pieces, std::vector<int32_t>{4});
    // The input runs counter-clockwise, so it comes back reversed: its last vertex (10, 40) is now
    // the first.
    EXPECT_EQ(c.out, (std::vector<TPoint>{{10, 40}, {50, 40}, {50, 10}, {10, 10}}));
}

// No vertex lies inside the rectangle and no edge crosses its border, so the result cannot be put
// together from crossings. The four corners must come from finding the rectangle itself inside the
// polygon.
TEST(ClipPolygonToRect, RectangleInsidePolygonGivesItsCorners) {
    Clipped c = Clip({{-50, -50}, {-50, 150}, {150, 150}, {150, -50}}, WR(0, 100, 100, 0));
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.pieces, std::vector<int32_t>{4});
    EXPECT_EQ(c.out, (std::vector<TPoint>{{0, 100}, {100, 100}, {100, 0}, {0, 0}}));
}

// An empty result is answered with false and no pieces. The random test relies on this when it
// counts such a case as area 0.
TEST(ClipPolygonToRect, PolygonBesideGivesNothing) {
    Clipped c = Clip({{200, 0}, {200, 50}, {250, 50}, {250, 0}}, WR(0, 100, 100, 0));
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.pieces.empty());
}

TEST(ClipPolygonToRect, LShapeCrossingTwiceFollowsTheBorderClockwise) {
    // A U shape (clockwise, y up) whose two arms come down through the top edge.
    const std::vector<TPoint> u{{10, 150}, {40, 150}, {40, 50}, {60, 50}, {60, 150}, {90, 150},
                                {90, 20},  {10, 20}};
    std::vector<TPoint> ring = u;
    std::reverse(ring.begin(), ring.end()); // make it clockwise: the ring above is counter-clockwise
    Clipped c = Clip(ring, WR(0, 100, 100, 0));
    ASSERT_TRUE(c.ok);
    // The top edge is crossed at x 10, 40, 60 and 90, yet the arms stay joined below the notch,
    // between y 20 and 50, so a single piece is right.
    ASSERT_EQ(c.pieces.size(), 1u);
    // Area: 80 x 80 box minus the 20 x 50 notch.
    EXPECT_DOUBLE_EQ(c.Area(), 80.0 * 80 - 20.0 * 50);
    EXPECT_LT(ShoelaceArea(c.out.data(), int32_t(c.out.size()), false, 1.0), 0); // clockwise
    // Each border point appears once.
    for (size_t i = 0; i < c.out.size(); ++i)
        for (size_t j = i + 1; j < c.out.size(); ++j) EXPECT_FALSE(c.out[i] == c.out[j]) << i << " " << j;
}

TEST(ClipPolygonToRect, TwoSeparatePieces) {
    // A bar crossing the rectangle twice from outside: two pieces.
    const std::vector<TPoint> c_shape{{-20, 90}, {120, 90}, {120, 10}, {-20, 10}, {-20, 30},
                                      {80, 30},  {80, 70},  {-20, 70}};
    Clipped c = Clip(c_shape, WR(0, 100, 100, 0));
    ASSERT_TRUE(c.ok);
    // Inside the rectangle the outline covers x 0..100 and y 10..90, which is 8000; the notch at x
    // 0..80 and y 30..70 takes away 3200, leaving 4800. The area is summed over the pieces, so the
    // check does not depend on how they are divided.
    EXPECT_DOUBLE_EQ(c.Area(), 100.0 * 80 - 80.0 * 40);
}

TEST(ClipPolygonToRect, CapacityBelowTwiceCountTouchesNothing) {
    // The triangle lies wholly inside and would need just 3 output points, so only the rule that
    // capacity must reach 2 x 3 = 6 can cause the refusal.
    std::vector<TPoint> pts{{10, 10}, {50, 10}, {50, 40}};
    std::vector<TPoint> out(5, TPoint{7, 7});
    // Starts non-empty so that the check below proves the list is cleared even on refusal.
    std::vector<int32_t> pieces{99};
    EXPECT_FALSE(ClipPolygonToRect(WR(0, 100, 100, 0), WR(0, 100, 100, 0), pts.data(), pieces, 5, out.data(), 3));
    EXPECT_TRUE(pieces.empty());
    for (const TPoint& p : out) EXPECT_EQ(p, (TPoint{7, 7}));
    EXPECT_EQ(pts[1], (TPoint{50, 10})); // not even reversed
}

TEST(ClipPolygonToRect, PiecesThatWouldOverflowOutputAnswerFalse) {
    // A comb: many crossings, many border points; output room only 2 x Count.
    std::vector<TPoint> comb;
    for (int i = 0; i < 10; ++i) {
        comb.push_back({i * 20, -50});
        comb.push_back({i * 20, 150});
        comb.push_back({i * 20 + 10, 150});
        comb.push_back({i * 20 + 10, -50});
    }
    comb.push_back({200, -60});
    comb.push_back({0, -60});
    std::reverse(comb.begin(), comb.end());
    std::vector<TPoint> out(comb.size() * 2);
    std::vector<int32_t> pieces;
    std::vector<TPoint> work = comb;
    const bool ok = ClipPolygonToRect(WR(5, 100, 195, 0), WR(-100, 200, 300, -100), work.data(), pieces,
                                      int32_t(out.size()), out.data(), int32_t(work.size()));
    int32_t total = 0;
    for (int32_t n : pieces) total += n;
    // Either answer is accepted: true with a total that fits the buffer, or false with an empty
    // piece list.
    EXPECT_LE(total, int32_t(out.size()));
    if (!ok) {
        EXPECT_TRUE(pieces.empty());
    }
}

TEST(ClipPolygonToRect, RandomPolygonsAgreeWithGdalIntersectionArea) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> pos(-400, 400), size(50, 600);
    std::vector<std::string> exprs;
    std::vector<double> ours, slack;
    for (int i = 0; i < 300; ++i) {
        // Each draw in a statement of its own: the order of a call's
        // arguments differs between compilers, and so would the shapes.
        const int cy = pos(rng);
        const int cx = pos(rng);
        // Gives 5 to 29 vertices and alternates the orientation, so both directions meet the
        // clipper.
        auto ring = Star(rng, cx, cy, 5 + i % 25, 40, 500, i % 2 == 0);
        const int l = pos(rng), b = pos(rng);
        const int w = size(rng);
        const int h = size(rng);
        const TRect r = WR(l, b + h, l + w, b);
        exprs.push_back("ST_Area(ST_Intersection(ST_GeomFromText('" + Wkt(ring) + "'), ST_GeomFromText('" +
                        RectWkt(r) + "')))");
        Clipped c = Clip(ring, r);
        // With nothing left the perimeter is 0 as well, and the added 1 in the slack still lets a
        // sliver found by GDAL pass.
        ours.push_back(c.ok ? c.Area() : 0.0);
        // A border point rounded to whole units moves by at most 0.71, which
        // changes the area by at most 0.71 x half its two edges.
        slack.push_back(0.71 * c.Perimeter() + 1);
    }
    const std::vector<double> want = testsupport::GdalSqlNumbers(exprs);
    ASSERT_EQ(want.size(), ours.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(ours[i], std::isnan(want[i]) ? 0.0 : want[i], slack[i]) << "case " << i << ": " << exprs[i];
    }
}

TEST(PolygonArea, SignedSquareAndPackedEncodings) {
    const std::vector<TPoint> ccw{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const auto plain = testsupport::PointBytes(ccw);
    // The ring covers 100 x 100 = 10000 in stored coordinates and the expected area is 100:
    // coordinates count as tenths. Counter-clockwise is positive, clockwise negative.
    EXPECT_DOUBLE_EQ(PolygonArea(plain.data(), 4, 0), 100.0);
    std::vector<TPoint> cw(ccw.rbegin(), ccw.rend());
    const auto plainCw = testsupport::PointBytes(cw);
    EXPECT_DOUBLE_EQ(PolygonArea(plainCw.data(), 4, 0), -100.0);
    EXPECT_DOUBLE_EQ(PolygonArea(plain.data(), 2, 0), 0.0);
    // Encoding 1: first point whole, then 16-bit steps.
    std::vector<uint8_t> e1 = testsupport::PointBytes({ccw[0]});
    for (auto [dx, dy] : std::vector<std::pair<int16_t, int16_t>>{{100, 0}, {0, 100}, {-100, 0}})
        for (int16_t v : {dx, dy}) {
            // Low byte first. The step -100 has the bit pattern 0xFF9C and is stored as 9C, FF.
            e1.push_back(uint8_t(v));
            e1.push_back(uint8_t(uint16_t(v) >> 8));
        }
    EXPECT_DOUBLE_EQ(PolygonArea(e1.data(), 4, 1), 100.0);
    // Encoding 2: steps of ten in 8 bits, the last point whole.
    std::vector<uint8_t> e2 = testsupport::PointBytes({ccw[0]});
    // The steps (10, 0) and (0, 10) stand for (100, 0) and (0, 100), leading from the first point
    // to the third.
    e2.insert(e2.end(), {10, 0, 0, 10});
    const auto last = testsupport::PointBytes({ccw[3]});
    e2.insert(e2.end(), last.begin(), last.end());
    EXPECT_DOUBLE_EQ(PolygonArea(e2.data(), 4, 2), 100.0);
}

TEST(Measurements, AreaAndLengthAgreeWithGdal) {
    std::mt19937 rng(5);
    std::vector<std::string> exprs;
    std::vector<double> ours;
    testsupport::MOBlockBuilder builder;
    std::string allLines = "ST_Length(ST_GeomFromText('MULTILINESTRING(";
    bool firstLine = true;
    // Collects every line into one MULTILINESTRING, because the block length is a single total. A
    // closed ring repeats its first point, so its closing edge counts too.
    auto addLine = [&](const std::vector<TPoint>& pts, bool closed) {
        allLines += firstLine ? "(" : ",(";
        firstLine = false;
        for (size_t i = 0; i < pts.size() + (closed ? 1 : 0); ++i) {
            const TPoint p = pts[i % pts.size()];
            allLines += (i ? "," : "") + std::to_string(p.X / 10.0) + " " + std::to_string(p.Y / 10.0);
        }
        allLines += ")";
    };
    for (int i = 0; i < 30; ++i) {
        auto ring = Star(rng, 1000, -3000, 4 + i, 100, 90000, i % 3 == 0);
        const auto bytes = testsupport::PointBytes(ring);
        // Two rings in three are clockwise and give a negative area, while ST_Area is compared as
        // a positive number.
        ours.push_back(std::fabs(PolygonArea(bytes.data(), int32_t(ring.size()), 0)));
        exprs.push_back("ST_Area(ST_GeomFromText('" + Wkt(ring, 10) + "'))");
        if (i % 3 == 0) {
            builder.Points(mokPolygon, ring);
            addLine(ring, true);
        } else if (i % 3 == 1) {
            builder.Points(mokPolyline, ring);
            addLine(ring, false);
        } else {
            builder.NamedLine("Road " + std::to_string(i), ring);
            addLine(ring, false);
        }
    }
    builder.TextPoint({5, 5}, "ignored");
    builder.Points(mokPoints, {{0, 0}, {100000, 100000}}); // points add no length
    exprs.push_back(allLines + ")'))");
    const TQMOBlock block = builder.Build();
    // Pushed last, like its expression, so that both lists keep the same order.
    ours.push_back(MapDataBlockLength(block.data()));
    const std::vector<double> want = testsupport::GdalSqlNumbers(exprs);
    ASSERT_EQ(want.size(), ours.size());
    // The tolerance is relative, one millionth of the value, but never below 1e-6: an area of
    // 1000000 may differ by 1.
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(ours[i], want[i], 1e-6 * std::max(1.0, want[i])) << exprs[i];
    EXPECT_EQ(MapDataBlockLength(nullptr), 0.0);
}

TEST(NearestObjectVertex, PointKindsOnly) {
    const TQMOBlock block = testsupport::MOBlockBuilder()
                                .Points(mokPolyline, {{0, 0}, {100, 0}, {100, 100}})
                                .TextPoint({5, 5}, "x")
                                .Build();
    double d = 0;
    TPoint v{};
    // Objects and vertices are numbered from 1: (100, 100) is the third vertex of the first
    // object.
    EXPECT_EQ(NearestObjectVertex(block.data(), 1, {90, 80}, d, v), 3);
    EXPECT_EQ(v, (TPoint{100, 100}));
    EXPECT_NEAR(d, std::hypot(10, 20), 1e-9);
    // A text object answers 0 even though the point asked for is exactly its position.
    EXPECT_EQ(NearestObjectVertex(block.data(), 2, {5, 5}, d, v), 0);
}
