/*
 * Pins the exact results of the geometry helpers: polygon hit tests, distances, intersections,
 * lengths, areas, rectangle arithmetic and clipping. Inputs are small tables or inline points
 * whose answers can be worked by hand, and results come back as return values or through reference
 * arguments. Out variables are reused within a test, so an expectation on one belongs to the call
 * just above it. Much of the detail lies in ties: which edges count as inside, where halves round,
 * and what empty input returns.
 */
#include "foundation/base/QGeom.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Left and Top carry the first end and Right and Bottom the second, so direction is kept and the
// members need not be ordered as in a rectangle.
TRect Seg(int x1, int y1, int x2, int y2) { return TRect{x1, y1, x2, y2}; }

// The first corner is not repeated at the end; functions that treat the points as a polygon add
// the closing edge from (0, 10) to (0, 0) themselves.
const std::vector<TPoint> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

} // namespace

// Points on the left and top edges count as inside, those on the right and bottom edges do not.
// Two squares side by side therefore do not both claim a point on their common edge.
TEST(QGeomPolygon, PointInPolygonBoundaryRule) {
    struct Case { TPoint p; bool inside; };
    for (const Case& c : {Case{{0, 5}, true}, {{5, 0}, true}, {{5, 5}, true}, {{0, 0}, true},
                          {{10, 5}, false}, {{5, 10}, false}, {{-1, 5}, false}, {{10, 10}, false}})
        EXPECT_EQ(PointInPolygon(kSquare.data(), 4, c.p), c.inside) << c.p.X << "," << c.p.Y;
    // Repeated points (zero-length edges) are skipped.
    const std::vector<TPoint> dup{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(PointInPolygon(dup.data(), 5, {5, 5}));
}

TEST(QGeomDistance, PointToSegmentFootOrNearerEnd) {
    TPoint n;
    // The foot of the perpendicular is (5, 0), inside the segment, so it is also the nearest point
    // handed back in n.
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(Seg(0, 0, 10, 0), {5, 3}, n), 3);
    EXPECT_EQ(n, (TPoint{5, 0}));
    // The projection falls at x = 13, past the end, so the distance is taken from (10, 0): offsets
    // 3 and 4 give 5.
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(Seg(0, 0, 10, 0), {13, 4}, n), 5);
    EXPECT_EQ(n, (TPoint{10, 0}));
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(Seg(0, 0, 10, 0), {-3, -4}, n), 5);
    EXPECT_EQ(n, (TPoint{0, 0}));
    // Coinciding ends: the distance to that point.
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(Seg(2, 2, 2, 2), {5, 6}, n), 5);
    EXPECT_EQ(n, (TPoint{2, 2}));
    // A diagonal segment: exact foot distance, rounded nearest point.
    EXPECT_NEAR(PointToSegmentDistance(Seg(0, 0, 10, 10), {0, 5}, n), 5 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(n, (TPoint{2, 2})); // foot (2.5, 2.5), halves to even
    // At the ends of the range (points read from files): the same answers,
    // no overflow.
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    // The segment is 4294967295 long, which does not fit in an int32_t, so differences of
    // coordinates have to be formed in a wider type.
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(Seg(lo, 0, hi, 0), {0, 7}, n), 7);
    EXPECT_EQ(n, (TPoint{0, 0}));
    EXPECT_DOUBLE_EQ(PointToSegmentDistance(Seg(0, lo, 0, hi), {-9, 100}, n), 9);
    EXPECT_EQ(n, (TPoint{0, 100}));
    // The nearest point is the end (0, 10). Its vertical offset of 10 adds far less than 1 to the
    // horizontal 2147483648, hence the tolerance.
    EXPECT_NEAR(PointToSegmentDistance(Seg(0, 0, 0, 10), {lo, 20}, n), 2147483648.0, 1);
}

// The result tells what was hit: 1 for the first end, 2 for the second, 3 for the stretch between
// them and 0 for a miss. A distance equal to the tolerance still hits.
TEST(QGeomDistance, HitTestSegmentToleranceIsInclusive) {
    TPoint n;
    EXPECT_EQ(HitTestSegment({0, 0}, {10, 0}, {5, 3}, 3, n), 3);
    EXPECT_EQ(HitTestSegment({0, 0}, {10, 0}, {5, 3}, 2.99, n), 0);
    EXPECT_EQ(HitTestSegment({0, 0}, {10, 0}, {-3, 0}, 3, n), 1);
    EXPECT_EQ(HitTestSegment({0, 0}, {10, 0}, {12, 0}, 2, n), 2);
}

TEST(QGeomDistance, PolylineAndPolygonWalks) {
    const std::vector<TPoint> pts{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_DOUBLE_EQ(PointToPolylineDistance(pts.data(), 3, {0, 5}, 0), 5);
    // The closing segment from (10, 10) to (0, 0) passes closer to (0, 5) than the two open ones
    // do, which brings 5 down to about 3.54.
    EXPECT_NEAR(PointToPolygonDistance(pts.data(), 3, {0, 5}, 0), 5 / std::sqrt(2.0), 1e-12);
    // The closing segment is only taken while the distance is above Limit.
    EXPECT_DOUBLE_EQ(PointToPolygonDistance(pts.data(), 3, {0, 5}, 6), 5);
    // With no points there is no distance, and -1 says so, since a real distance cannot be
    // negative.
    EXPECT_DOUBLE_EQ(PointToPolylineDistance(pts.data(), 0, {0, 5}, 0), -1);
    EXPECT_DOUBLE_EQ(PointToPolygonDistance(pts.data(), -1, {0, 5}, 0), -1);
}

TEST(QGeomDistance, NearestItems) {
    const std::vector<TPoint> pts{{0, 0}, {10, 0}, {0, 0}};
    double d = -7;
    // Indices count from 1. Points 1 and 3 coincide here, but (10, 0) is 9 away, so the first of
    // the two equal ones wins.
    EXPECT_EQ(NearestPointIndex({1, 0}, pts.data(), 3, d), 1);
    EXPECT_DOUBLE_EQ(d, 1);
    d = -7;
    // Index 0 means nothing was found, and d then keeps the value it had before the call.
    EXPECT_EQ(NearestPointIndex({1, 0}, pts.data(), 0, d), 0);
    EXPECT_DOUBLE_EQ(d, -7);

    EXPECT_EQ(NearestPolylineSegment(kSquare.data(), 4, {5, 1}, false), 1);
    EXPECT_EQ(NearestPolylineSegment(kSquare.data(), 4, {1, 5}, false), 1); // tie: first
    // Closing the line adds segment 4 along x = 0, only 1 away, which beats the tie at 5 between
    // segments 1 and 3.
    EXPECT_EQ(NearestPolylineSegment(kSquare.data(), 4, {1, 5}, true), 4);
    // With two points a closing segment would only retrace the first, so the answer stays 1.
    EXPECT_EQ(NearestPolylineSegment(kSquare.data(), 2, {1, 5}, true), 1);

    const std::vector<TPoint> far{{100, 100}, {13, 14}};
    // The closest pair is (10, 10) and (13, 14), exactly 5 apart, and the limit is inclusive. The
    // remote first point must not end the search.
    EXPECT_TRUE(PointSetsWithinDistance(kSquare.data(), 4, far.data(), 2, 5));
    EXPECT_FALSE(PointSetsWithinDistance(kSquare.data(), 4, far.data(), 2, 4.99));
}

TEST(QGeomDistance, FindLongSegment) {
    const std::vector<TPoint> pts{{0, 0}, {3, 0}, {3, 10}, {3, 22}}; // lengths 3, 10, 12
    double len = -1;
    // A limit of 0 asks for the longest segment. A positive limit takes the first segment that
    // exceeds it, so 5 yields segment 2 although segment 3 is longer; if none does, as with 50,
    // the longest is returned.
    EXPECT_EQ(FindLongSegment(pts.data(), 4, len, 0), 3);
    EXPECT_DOUBLE_EQ(len, 12);
    EXPECT_EQ(FindLongSegment(pts.data(), 4, len, 5), 2);
    EXPECT_DOUBLE_EQ(len, 10);
    EXPECT_EQ(FindLongSegment(pts.data(), 4, len, 2), 1);
    EXPECT_DOUBLE_EQ(len, 3);
    EXPECT_EQ(FindLongSegment(pts.data(), 4, len, 50), 3);
    // Without segments the index is still 1, so a caller can tell this case only by the length of
    // 0.
    EXPECT_EQ(FindLongSegment(pts.data(), -2, len, 0), 1);
    EXPECT_DOUBLE_EQ(len, 0);
}

TEST(QGeomIntersect, LinesAndSegments) {
    TQDoublePoint p;
    EXPECT_TRUE(LineIntersection(Seg(5, 0, 5, 10), Seg(0, 0, 10, 10), p));
    EXPECT_EQ(p, (TQDoublePoint{5, 5}));
    // The segments stand for endless lines here: the second one stops at y = 3, yet the meeting
    // point is (7, 7).
    EXPECT_TRUE(LineIntersection(Seg(0, 0, 10, 10), Seg(7, 0, 7, 3), p));
    EXPECT_EQ(p, (TQDoublePoint{7, 7}));
    EXPECT_FALSE(LineIntersection(Seg(5, 0, 5, 10), Seg(6, 0, 6, 10), p));

    struct Case { TRect a, b; int tol; bool hit; };
    // Overlapping collinear segments and a shared end are no hit at tolerance 0. In the last two
    // rows the lines meet at (11, 11), one unit past the first segment's end, so only tolerance 1
    // accepts them.
    for (const Case& c : {
             Case{Seg(0, 0, 10, 10), Seg(0, 10, 10, 0), 0, true},
             Case{Seg(0, 0, 10, 10), Seg(10, 10, 20, 0), 0, false},  // shared end
             Case{Seg(0, 0, 10, 0), Seg(0, 5, 10, 5), 0, false},     // parallel
             Case{Seg(0, 0, 10, 0), Seg(5, 0, 15, 0), 0, false},     // collinear
             Case{Seg(0, 0, 10, 10), Seg(20, 0, 30, -10), 0, false}, // lines meet beyond B
             Case{Seg(0, 0, 10, 10), Seg(11, 0, 11, 20), 0, false},
             Case{Seg(0, 0, 10, 10), Seg(11, 0, 11, 20), 1, true},   // within tolerance
         })
        EXPECT_EQ(SegmentsIntersect(c.a, c.b, p, c.tol), c.hit)
            << c.a.Left << "," << c.a.Top << " " << c.b.Left << "," << c.b.Top << " tol " << c.tol;
    // The loop leaves p as its last row set it, so the crossing is computed again before the point
    // is compared.
    EXPECT_TRUE(SegmentsIntersect(Seg(0, 0, 10, 10), Seg(0, 10, 10, 0), p, 0));
    EXPECT_EQ(p, (TQDoublePoint{5, 5}));
}

TEST(QGeomIntersect, PolarAndPolygonCrossings) {
    double dist = 0, angle = 0;
    // The distance and angle are measured from the point (5, 0) to the crossing at (5, 5). Y grows
    // downwards, so straight below reads as three quarters of a turn.
    ASSERT_TRUE(LineIntersectionPolar(Seg(0, 0, 10, 10), Seg(0, 10, 10, 0), 5, 0, dist, angle));
    EXPECT_DOUBLE_EQ(dist, 5);
    EXPECT_DOUBLE_EQ(angle, 3 * std::numbers::pi / 2); // below on screen
    EXPECT_FALSE(LineIntersectionPolar(Seg(0, 0, 10, 0), Seg(0, 1, 10, 1), 5, 0, dist, angle));

    std::vector<TQDoublePoint> hits;
    // The last argument caps the number of hits: 10 leaves room for both, 0 allows none, and -1
    // yields a single one. The horizontal edges are parallel to the segment and add nothing.
    EXPECT_EQ(SegmentPolygonIntersections(kSquare.data(), 4, Seg(-5, 5, 15, 5), hits, 10), 2);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (TQDoublePoint{0, 5})); // the closing edge comes first
    EXPECT_EQ(hits[1], (TQDoublePoint{10, 5}));
    EXPECT_EQ(SegmentPolygonIntersections(kSquare.data(), 4, Seg(-5, 5, 15, 5), hits, -1), 1);
    EXPECT_EQ(hits[0], (TQDoublePoint{0, 5}));
    EXPECT_EQ(SegmentPolygonIntersections(kSquare.data(), 4, Seg(-5, 5, 15, 5), hits, 0), 0);
}

TEST(QGeomPolyline, LengthAreaAndMidpoints) {
    const std::vector<TPoint> line{{0, 0}, {30, 40}};
    // The points are 50 apart and the result is 5: lengths come back as a tenth of the coordinate
    // distance. The closed triangle below gives 30 + 40 + 50 = 120, hence 12.
    EXPECT_DOUBLE_EQ(PolylineLength(line.data(), 2, false), 5);
    const std::vector<TPoint> tri{{0, 0}, {30, 0}, {30, 40}};
    EXPECT_DOUBLE_EQ(PolylineLength(tri.data(), 3, true), 12);
    EXPECT_DOUBLE_EQ(PolylineLength(tri.data(), 1, true), 0);

    EXPECT_DOUBLE_EQ(ShoelaceArea(kSquare.data(), 4, false, 1), 100);
    // The scale applies to both axes, so 0.1 turns 100 into 100 * 0.1 * 0.1 = 1.
    EXPECT_DOUBLE_EQ(ShoelaceArea(kSquare.data(), 4, false, 0.1), 1);
    std::vector<TPoint> rev = kSquare;
    EXPECT_TRUE(ReversePoints(rev.data(), 4));
    EXPECT_EQ(rev[0], (TPoint{0, 10}));
    // Reversing the point order flips the sign of the area; passing true asks for the magnitude
    // instead.
    EXPECT_DOUBLE_EQ(ShoelaceArea(rev.data(), 4, false, 1), -100);
    EXPECT_DOUBLE_EQ(ShoelaceArea(rev.data(), 4, true, 1), 100);
    EXPECT_DOUBLE_EQ(ShoelaceArea(rev.data(), 2, true, 1), 0);
    // Fewer than two points or a null pointer leave nothing to reverse, which is reported as
    // false.
    EXPECT_FALSE(ReversePoints(rev.data(), 1));
    EXPECT_FALSE(ReversePoints(nullptr, 4));

    const std::vector<TPoint> box{{0, 0}, {20, 0}, {20, 4}, {0, 4}};
    TPoint m;
    LongestEdgesMidpoint(box.data(), 4, m);
    // The two longest edges are the horizontal ones, with midpoints (10, 0) and (10, 4); the
    // answer lies halfway between those.
    EXPECT_EQ(m, (TPoint{10, 2}));
    LongestEdgesMidpoint(box.data(), 0, m);
    // No points give the marker (-1, -1), and a single point is its own midpoint.
    EXPECT_EQ(m, (TPoint{-1, -1}));
    LongestEdgesMidpoint(box.data(), 1, m);
    EXPECT_EQ(m, (TPoint{0, 0}));
    const std::vector<TPoint> two{{0, 0}, {5, 5}};
    LongestEdgesMidpoint(two.data(), 2, m);
    EXPECT_EQ(m, (TPoint{2, 2}));
    // -2.5 becomes -2, so a halving that rounds towards minus infinity would fail here.
    EXPECT_EQ(MidPoint({0, 0}, {-5, -5}), (TPoint{-2, -2}));

    EXPECT_EQ(PointsBoundsRect(kSquare.data(), 0), kEmptyRect);
    EXPECT_EQ(PointsBoundsRect(tri.data(), 3), (TRect{0, 0, 30, 40}));
}

TEST(QGeomRect, SizingAndCentring) {
    // The scaled size is 90 by 45 and is kept exactly: the top 2.5 becomes 3 and the bottom lands
    // at 48.
    EXPECT_EQ(ScaleRectAroundCenter({0, 0, 100, 50}, 0.9, 0.9), (TRect{5, 3, 95, 48}));
    // Half of the odd width 5 is taken as 2, so the spare unit goes to the right: 8 to 13.
    EXPECT_EQ(RectAroundPoint({10, 10}, 5, 4), (TRect{8, 8, 13, 12}));
    // The 3 missing units are split as 1 before and 2 after. An axis that is already large enough
    // stays as it is, as the next case shows.
    EXPECT_EQ(EnsureMinRectSize({0, 0, 2, 2}, 5), (TRect{-1, -1, 4, 4}));
    EXPECT_EQ(EnsureMinRectSize({0, 0, 10, 2}, 5), (TRect{0, -1, 10, 4}));
    // Both long sides move in by 3, the truncated half of the excess 7, which leaves 3 to 7.
    EXPECT_EQ(CenteredSquare({0, 0, 10, 3}), (TRect{3, 0, 7, 3}));
    EXPECT_EQ(CenteredSquare({0, 0, 3, 10}), (TRect{0, 3, 3, 7}));
    EXPECT_EQ(CenteredSquare({0, 0, 4, 4}), (TRect{0, 0, 4, 4}));
    EXPECT_EQ(RectCenterX({0, 0, 5, 5}), 2); // 2.5 to even
    EXPECT_EQ(RectCenterX({0, 0, 7, 7}), 4); // 3.5 to even
    EXPECT_EQ(RectCenter({0, 0, 5, 5}), (TPoint{2, 2}));
    EXPECT_EQ(RectCenter({0, 0, -5, -5}), (TPoint{-2, -2}));
    EXPECT_DOUBLE_EQ(RectArea({10, 10, 0, 5}), 50);
    EXPECT_EQ(OrderedRect({10, 10, 0, 5}), (TRect{0, 5, 10, 10}));
    EXPECT_EQ(InflateRectXY({0, 0, 10, 10}, 1, 2), (TRect{-1, -2, 11, 12}));
    EXPECT_EQ(ConstrainRect({-5, -5, 50, 5}, {0, 0, 10, 10}), (TRect{0, 0, 10, 5}));
}

TEST(QGeomRect, FitRectAspect) {
    const TRect src{0, 0, 200, 100}, dst{0, 0, 100, 100};
    // The source is twice as wide as high, so fitting by width gives 100 by 50, centred at 25 to
    // 75. With the last flag alone it fits by height instead and overhangs 50 on either side.
    EXPECT_EQ(FitRectAspect(src, dst, 0, false, false), (TRect{0, 25, 100, 75}));
    EXPECT_EQ(FitRectAspect(src, dst, 0, false, true), (TRect{-50, 0, 150, 100}));
    EXPECT_EQ(FitRectAspect(src, dst, 0, true, true), (TRect{0, 25, 100, 75})); // by width wins
    // The margin comes off each side first: 80 remain for the width, and the ratio makes the
    // height 40.
    EXPECT_EQ(FitRectAspect(src, dst, 10, false, false), (TRect{10, 30, 90, 70}));
    // Equal ratios fit by height: only the margin shows which way was taken.
    EXPECT_EQ(FitRectAspect(src, {0, 0, 100, 50}, 10, false, false), (TRect{20, 10, 80, 40}));
    // A side of zero length has no usable ratio, so either rectangle being flat yields kEmptyRect.
    EXPECT_EQ(FitRectAspect({0, 0, 0, 100}, dst, 0, false, false), kEmptyRect);
    EXPECT_EQ(FitRectAspect(src, {5, 5, 5, 9}, 0, false, false), kEmptyRect);
}

TEST(QGeomRect, BoundsAndContainment) {
    const TRect r{1, 2, 3, 4};
    // kEmptyRect does not widen the result, so a caller can start accumulating bounds from it.
    EXPECT_EQ(AddRectToBounds(kEmptyRect, r), r);
    EXPECT_EQ(AddRectToBounds({0, 3, 2, 9}, r), (TRect{0, 2, 3, 9}));
    EXPECT_EQ(IncludePointInRect(r, {-1, 10}), (TRect{-1, 2, 3, 10}));
    EXPECT_TRUE(PointInRect(r, {1, 4}));
    // Passing true excludes the border: (1, 3) sits on the left edge and no longer counts.
    EXPECT_FALSE(PointInRect(r, {1, 3}, true));
    EXPECT_TRUE(PointInRect(r, {2, 3}, true));
    EXPECT_TRUE(FloatPointInRect(r, {2.5, 3.9}));
    EXPECT_TRUE(IsRectCorner(r, {3, 2}));
    EXPECT_FALSE(IsRectCorner(r, {2, 2}));
    EXPECT_TRUE(PointOnRectBorder(r, {2, 2}));
    EXPECT_FALSE(PointOnRectBorder(r, {2, 3}));
    // (5, 2) is level with the top edge but beyond its right end, so matching one coordinate is
    // not enough.
    EXPECT_FALSE(PointOnRectBorder(r, {5, 2}));
    EXPECT_TRUE(RectInRect({1, 2, 3, 3}, r));
    EXPECT_FALSE(RectInRect({0, 2, 3, 3}, r));
    // Column and row count from 1. The column edges 33.3 and 66.7 are rounded separately, to 33
    // and 67, so neighbouring cells meet without a gap; column 0 falls back to the whole
    // rectangle.
    EXPECT_EQ(GridCellRect({0, 0, 100, 50}, 3, 2, 2, 2), (TRect{33, 25, 67, 50}));
    EXPECT_EQ(GridCellRect({0, 0, 100, 50}, 3, 2, 0, 2), (TRect{0, 0, 100, 50}));
    EXPECT_EQ(GridCellRect({0, 0, 100, 50}, 1, 1, 1, 1), (TRect{0, 0, 100, 50}));
}

TEST(QGeomRect, OverlapRules) {
    struct Case { TRect a, b; bool strict, overlap, spanY, spanX; };
    // The strict flag decides whether mere touching counts. In the cross neither rectangle holds a
    // corner of the other, so a test of corners alone would miss it. The span variants also accept
    // rectangles that are apart but share a range on the named axis.
    for (const Case& c : {
             Case{{0, 0, 10, 10}, {10, 10, 20, 20}, false, true, true, true},   // corners touch
             Case{{0, 0, 10, 10}, {10, 10, 20, 20}, true, false, false, false},
             Case{{0, 4, 10, 6}, {4, 0, 6, 10}, false, true, true, true},       // a cross
             Case{{0, 0, 5, 10}, {20, 2, 25, 8}, false, false, true, false},    // side by side
             Case{{0, 0, 10, 5}, {2, 20, 8, 25}, false, false, false, true},    // one above the other
             Case{{0, 0, 5, 5}, {20, 20, 25, 25}, false, false, false, false},
         }) {
        EXPECT_EQ(RectsOverlap(c.a, c.b, c.strict), c.overlap);
        EXPECT_EQ(RectsOverlapOrSpanY(c.a, c.b, c.strict), c.spanY);
        EXPECT_EQ(RectsOverlapOrSpanX(c.a, c.b, c.strict), c.spanX);
    }
}

TEST(QGeomClip, ClipSegmentToRect) {
    const TRect r{0, 0, 10, 10};
    struct Case { TPoint p1, p2; bool ok; TPoint nearPt, farPt; };
    // The near point belongs to the p1 side, so swapping the ends swaps the results. In the last
    // row Y rises 6 over 30 units of X, giving 4 at the left edge and 6 at the right.
    for (const Case& c : {
             Case{{-5, 5}, {15, 5}, true, {0, 5}, {10, 5}},
             Case{{15, 5}, {-5, 5}, true, {10, 5}, {0, 5}},
             Case{{5, -5}, {5, 15}, true, {5, 0}, {5, 10}},
             Case{{5, 15}, {5, -5}, true, {5, 10}, {5, 0}},
             Case{{-5, 0}, {-1, 20}, false, {}, {}},     // both left of the rectangle
             Case{{12, -5}, {12, 15}, false, {}, {}},    // vertical, outside
             Case{{-5, -5}, {15, 15}, true, {0, 0}, {10, 10}},
             Case{{-10, 5}, {5, -10}, false, {}, {}},    // passes the corner
             Case{{-10, 2}, {20, 8}, true, {0, 4}, {10, 6}},
         }) {
        TPoint n{-99, -99}, f{-99, -99};
        EXPECT_EQ(ClipSegmentToRect(r, c.p1, c.p2, n, f), c.ok) << c.p1.X << "," << c.p1.Y;
        if (c.ok) {
            EXPECT_EQ(n, c.nearPt) << c.p1.X << "," << c.p1.Y;
            EXPECT_EQ(f, c.farPt) << c.p1.X << "," << c.p1.Y;
        }
    }
}

TEST(QGeomClip, RectBorderCrossing) {
    const TRect r{0, 0, 10, 10};
    struct Case { TPoint a, b, want; };
    // B is inside or on the border in each row. For A (-20, -1) the top edge would be cut near x =
    // -15.8, outside the rectangle, so the left edge is used: y = 3.8, rounded to 4.
    for (const Case& c : {
             Case{{3, 3}, {5, 5}, {3, 3}},     // A inside
             Case{{5, -5}, {5, 5}, {5, 0}},
             Case{{5, 20}, {5, 5}, {5, 10}},
             Case{{-5, 5}, {5, 5}, {0, 5}},
             Case{{20, 5}, {5, 5}, {10, 5}},
             Case{{-5, -15}, {5, 5}, {2, 0}},  // x 2.5 goes to even
             Case{{0, -5}, {5, 0}, {5, 0}},    // B on the crossed edge
             Case{{-20, -1}, {5, 5}, {0, 4}},  // top cut falls left: the left edge instead
             Case{{20, 7}, {5, 5}, {10, 6}},   // level: the right edge
         })
        EXPECT_EQ(RectBorderCrossing(r, c.a, c.b), c.want) << c.a.X << "," << c.a.Y;
}

TEST(QGeomClip, ClipLineToRect) {
    const TRect r{0, 0, 10, 10};
    TPoint a, b;
    // Ends inside the rectangle are kept and outer ones move to the border, while a stays on the
    // side of the first point, so the direction of the line survives.
    ASSERT_TRUE(ClipLineToRect({5, 5}, {5, 20}, r, a, b));
    EXPECT_EQ(a, (TPoint{5, 5}));
    EXPECT_EQ(b, (TPoint{5, 10}));
    ASSERT_TRUE(ClipLineToRect({5, 20}, {5, 5}, r, a, b));
    EXPECT_EQ(a, (TPoint{5, 10}));
    EXPECT_EQ(b, (TPoint{5, 5}));
    ASSERT_TRUE(ClipLineToRect({2, 2}, {8, 9}, r, a, b));
    EXPECT_EQ(b, (TPoint{8, 9}));
    ASSERT_TRUE(ClipLineToRect({-5, 5}, {15, 5}, r, a, b));
    EXPECT_EQ(a, (TPoint{0, 5}));
    EXPECT_FALSE(ClipLineToRect({-5, -5}, {-1, 20}, r, a, b));
}
