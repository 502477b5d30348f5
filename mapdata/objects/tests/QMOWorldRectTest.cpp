/*
 * These tests pin down the arithmetic of the world-rectangle helpers by exact values: rounding,
 * halving, degenerate rectangles and the ends of the 32-bit range. Rectangles are written left,
 * top, right, bottom; in world rectangles y grows upwards, so the top is the larger number, while
 * in pixel rectangles it grows downwards. The cases go from small helpers through pixel conversion
 * and view fitting to splitting a view at the wrap line, clipping segments and locating a point on
 * a polyline.
 */
#include "mapdata/objects/QMOWorldRect.h"

#include <climits>

#include <gtest/gtest.h>

#include "mapdata/objects/CMapTypes.h"

namespace {
constexpr int32_t W = 200375083; // Web Mercator half-width in decimetres
}

TEST(WorldRect, SmallHelpers) {
    EXPECT_EQ(WorldRectCenter({-5, 10, 0, 0}), (TPoint{-3, 5}));
    EXPECT_TRUE(PointInWorldRect({0, 10, 10, 0}, {10, 10}, true));
    EXPECT_FALSE(PointInWorldRect({0, 10, 10, 0}, {10, 10}, false));
    EXPECT_FALSE(PointInWorldRect({0, 10, 10, 0}, {5, 11}, true));
    // The empty rectangle is neutral in a union: adding (7, 8) gives just that point, with no
    // stretch towards another corner.
    EXPECT_EQ(UnionWorldRectPoint(kEmptyRect, {7, 8}), (TRect{7, 8, 7, 8}));
    EXPECT_EQ(UnionWorldRectPoint({0, 10, 10, 0}, {-3, 12}), (TRect{-3, 12, 10, 0}));
    EXPECT_EQ(UnionWorldRects(kEmptyRect, {1, 5, 2, 3}), (TRect{1, 5, 2, 3}));
    EXPECT_EQ(UnionWorldRects({1, 5, 2, 3}, kEmptyRect), (TRect{1, 5, 2, 3}));
    EXPECT_EQ(UnionWorldRects({1, 5, 2, 3}, {0, 4, 9, -1}), (TRect{0, 5, 9, -1}));
    // With true, a zero width or height grows by one to the right and upwards, so 5..5 becomes
    // 5..6; the next case only swaps reversed edges.
    EXPECT_EQ(NormalizeWorldRect({5, 0, 5, 0}, true), (TRect{5, 1, 6, 0}));
    EXPECT_EQ(NormalizeWorldRect({9, 0, 1, 4}, false), (TRect{1, 4, 9, 0}));
    EXPECT_EQ(OffsetWorldRect(kEmptyRect, 5, 5), kEmptyRect);
    EXPECT_EQ(OffsetWorldRect({0, 10, 10, 0}, 5, -5), (TRect{5, 5, 15, -5}));
    // An odd size is halved by truncation and the remainder goes right and down: 5 splits into 2
    // and 3, which keeps both sides at exactly 5.
    EXPECT_EQ(WorldRectAround({0, 0}, 5, 5), (TRect{-2, 2, 3, -3}));
    EXPECT_EQ(InflateWorldRectXY({0, 10, 10, 0}, 1, 2), (TRect{-1, 12, 11, -2}));
    EXPECT_EQ(FlipRectVertical({0, 10, 10, 0}), (TRect{0, 0, 10, 10}));
    EXPECT_TRUE(PointOnWorldRectBorder({0, 10, 10, 0}, {0, 5}));
    EXPECT_FALSE(PointOnWorldRectBorder({0, 10, 10, 0}, {0, 11}));
    EXPECT_TRUE(WorldRectsIntersect({0, 10, 10, 0}, {10, 20, 20, 10})); // touching corners
    EXPECT_FALSE(WorldRectsIntersect({0, 10, 10, 0}, {11, 20, 20, 10}));
    EXPECT_TRUE(WorldRectContainsRect({0, 10, 10, 0}, {0, 10, 5, 5}));
    EXPECT_EQ(ConstrainWorldRect({-5, 20, 5, 5}, {0, 10, 10, 0}), (TRect{0, 10, 5, 5}));
    EXPECT_EQ(ClampPointToWorldRect({-5, 20}, {0, 10, 10, 0}), (TPoint{0, 10}));
    EXPECT_EQ(ScaleWorldRectAroundCenter({0, 100, 100, 0}, 0, 1.2, 1.2), (TRect{-10, 110, 110, -10}));
    // The 50 raises the width from 10 to 50 about centre x 5, giving -20 to 30, while the height
    // stays 10.
    EXPECT_EQ(ScaleWorldRectAroundCenter({0, 10, 10, 0}, 50, 1, 1), (TRect{-20, 10, 30, 0}));
    const TPoint pts[] = {{3, 4}, {-1, 9}, {5, -2}};
    EXPECT_EQ(PointsWorldBounds(pts, 3), (TRect{-1, 9, 5, -2}));
    EXPECT_EQ(PointsWorldBounds(pts, 0), kEmptyRect);
}

TEST(WorldRect, WorldPixelConversions) {
    // The scale is pixels per world unit: 2000 by 1000 units at 0.1 fill the 200 by 100 pixels
    // exactly, so corners map onto corners.
    const TRect p{0, 0, 200, 100}, m{1000, 2000, 3000, 1000};
    const double s = 0.1;
    EXPECT_EQ(WorldToPixel({1000, 1000}, p, m, s), (TPoint{0, 100}));
    EXPECT_EQ(WorldToPixel({3000, 2000}, p, m, s), (TPoint{200, 0}));
    EXPECT_EQ(WorldToPixelX(1025, 0, 1000, s), 2);  // 2.5 rounds to even
    EXPECT_EQ(WorldToPixelX(1035, 0, 1000, s), 4);  // 3.5 rounds to even
    EXPECT_EQ(WorldToPixelY(25, 100, 0, s), 98);    // 97.5 rounds to even
    EXPECT_EQ(WorldToPixelY(35, 100, 0, s), 96);    // 96.5 rounds to even
    EXPECT_EQ(PixelToWorldX(10, 0, 0, 4), 2);      // 2.5
    EXPECT_EQ(PixelToWorldX(30, 0, 0, 4), 8);      // 7.5
    EXPECT_EQ(PixelToWorldX(-10, 0, 0, 4), -2);    // -2.5
    EXPECT_EQ(PixelToWorldY(90, 100, 0, 4), 2);    // 2.5
    // A zero or negative scale cannot be divided by; the conversion then answers with the world
    // origin passed in, here 123 and below the left and bottom of m.
    EXPECT_EQ(PixelToWorldX(7, 0, 123, -1), 123);
    EXPECT_EQ(PixelToWorld({200, 0}, p, m, s), (TPoint{3000, 2000}));
    EXPECT_EQ(PixelToWorld({50, 50}, p, m, 0), (TPoint{1000, 1000}));
    EXPECT_EQ(WorldRectToPixelRect(m, p, m, s), p);
    EXPECT_EQ(PixelRectToWorldRect(p, p, m, s), m);
    const TPoint pts[] = {{1000, 1000}, {2000, 1500}};
    // The point index counts from 1, so 2 picks (2000, 1500): x is 1000 * 0.1 = 100 and y is 100 -
    // 500 * 0.1 = 50.
    EXPECT_EQ(WorldToPixelAt(pts, 2, p, m, s), (TPoint{100, 50}));
    EXPECT_EQ(WorldToPixelYAt(pts, 2, p.Bottom, m.Bottom, s), 50);
    EXPECT_EQ(WorldRectToPixelRectFrom(p, {m.Left, m.Top}, {1500, 1800, 1600, 1700}, s),
              (TRect{50, 20, 60, 30}));
    // A tiny icon is made square at the minimum size; a huge one is capped
    // around its centre.
    EXPECT_EQ(WorldRectToPixelRectSized(p, {m.Left, m.Top}, {1500, 1800, 1510, 1790}, 16, true, 0, 0, s),
              (TRect{50, 20, 66, 36}));
    EXPECT_EQ(WorldRectToPixelRectSized(p, {m.Left, m.Top}, {1000, 2000, 2000, 1000}, 0, false, 40, 40, s),
              (TRect{30, 30, 70, 70}));
}

TEST(WorldRect, FitViewRect) {
    TRect r;
    double s = 7;
    // An empty request must leave the scale alone, which the start value 7 shows.
    FitViewRect(kEmptyRect, {0, 0, 200, 100}, kEmptyRect, false, 1, 100000000, r, s);
    EXPECT_EQ(r, kEmptyRect);
    EXPECT_EQ(s, 7);

    // The client is twice as wide as high, so height 1000 needs width 2000, spread about centre x
    // 500; the scale is 200 / 2000.
    FitViewRect({0, 1000, 1000, 0}, {0, 0, 200, 100}, kEmptyRect, false, 1, 100000000, r, s);
    EXPECT_EQ(r, (TRect{-500, 1000, 1500, 0}));
    EXPECT_DOUBLE_EQ(s, 0.1);

    // A tall client widens the height unless the height is kept.
    FitViewRect({0, 1000, 1000, 0}, {0, 0, 100, 200}, kEmptyRect, false, 1, 100000000, r, s);
    EXPECT_EQ(r, (TRect{0, 1500, 1000, -500}));
    FitViewRect({0, 1000, 1000, 0}, {0, 0, 100, 200}, kEmptyRect, true, 1, 100000000, r, s);
    EXPECT_EQ(r, (TRect{250, 1000, 750, 0}));

    // Equal ratios change nothing unless the height is kept; odd sizes
    // centre with the half truncated toward zero.
    FitViewRect({0, 100, 200, 0}, {0, 0, 200, 100}, kEmptyRect, false, 1, 100000000, r, s);
    EXPECT_EQ(r, (TRect{0, 100, 200, 0}));
    EXPECT_DOUBLE_EQ(s, 1.0);
    FitViewRect({-5, 10, 0, 0}, {0, 0, 100, 100}, kEmptyRect, false, 1, 100000000, r, s);
    EXPECT_EQ(r, (TRect{-8, 10, 2, 0})); // centre x -5 + half(5) = -3
    // Kept height 5 on a client twice as high as wide: width 2.5 goes to 2.
    FitViewRect({0, 5, 4, 0}, {0, 0, 50, 100}, kEmptyRect, true, 1, 100000000, r, s);
    EXPECT_EQ(r, (TRect{1, 5, 3, 0}));
    FitViewRect({0, 5, 4, 0}, {0, 0, 50, 100}, kEmptyRect, false, 1, 100000000, r, s);
    EXPECT_EQ(r, (TRect{0, 6, 4, -2})); // height 8 about centre y 2

    // A view that fits the bounds is moved, not shrunk: the right edge goes back by 30 to 100 and
    // the width of 40 stays.
    FitViewRect({90, 50, 130, 10}, {0, 0, 40, 40}, {0, 100, 100, 0}, false, 1, 100000000, r, s);
    EXPECT_EQ(r, (TRect{60, 50, 100, 10}));
    // Larger than the bounds: aligned with their right and top edges.
    FitViewRect({0, 300, 300, 0}, {0, 0, 30, 30}, {0, 100, 100, 0}, false, 1, 100000000, r, s);
    EXPECT_EQ(r, (TRect{-200, 100, 100, -200}));
    // Width limits keep the aspect.
    FitViewRect({0, 10, 10, 0}, {0, 0, 0, 0}, kEmptyRect, false, 100, 1000, r, s);
    EXPECT_EQ(r, (TRect{-45, 55, 55, -45}));
    EXPECT_EQ(s, 1.0);
}

// A view brought to a width limit and then fitted to the client's shape by
// its height stays at the limit.
TEST(WorldRect, FitViewRectKeepsTheWidthLimitsAfterFittingTheHeight) {
    struct Row {
        TRect requested;
        int32_t minWidth, maxWidth;
        int32_t width, height;
    };
    // In the first row the limit alone gives 500 by 550, and fitting the width to that height
    // would bring back 550. In the second, 20 by 18 would shrink to a width of 18, below the
    // minimum of 20. In both the height has to follow the width instead.
    const Row rows[] = {
        {{0, 1100, 1000, 0}, 1, 500, 500, 500},   // taller than the client: the height would widen it
        {{0, 9, 10, 0}, 20, 1000, 20, 20},        // flatter than the client: it would narrow it
        {{0, 1000, 1000, 0}, 1, 500, 500, 500},   // the client's shape: at the limit as it is
        {{0, 400, 400, 0}, 1, 500, 400, 400},     // inside the limits: untouched
    };
    for (const Row& row : rows) {
        TRect r;
        double s = 0;
        FitViewRect(row.requested, {0, 0, 100, 100}, kEmptyRect, true, row.minWidth, row.maxWidth, r, s);
        EXPECT_EQ(WorldRectWidth(r), row.width) << row.requested.Top;
        EXPECT_EQ(WorldRectHeight(r), row.height) << row.requested.Top;
    }
}

TEST(WorldRect, FitViewRectStaysInsideTheIntegerRange) {
    struct Row {
        const char* name;
        TRect requested, client, bounds;
        bool keepHeight;
        TRect expected;
    };
    // Near the ends of the range a view that would stick out is moved back whole, with its size
    // kept. In the first row, 8000 about INT32_MAX - 1000 would reach 3000 past the end, so the
    // right edge stops at INT32_MAX.
    const Row rows[] = {
        {"widened at the top of the range", {INT32_MAX - 2000, INT32_MAX, INT32_MAX, INT32_MAX - 1000},
         {0, 0, 800, 100}, kEmptyRect, true, {INT32_MAX - 8000, INT32_MAX, INT32_MAX, INT32_MAX - 1000}},
        {"widened at the bottom of the range", {INT32_MIN, INT32_MIN + 1000, INT32_MIN + 2000, INT32_MIN},
         {0, 0, 800, 100}, kEmptyRect, true, {INT32_MIN, INT32_MIN + 1000, INT32_MIN + 8000, INT32_MIN}},
        {"heightened at the top of the range", {0, INT32_MAX, 1000, INT32_MAX - 1000}, {0, 0, 100, 300},
         kEmptyRect, false, {0, INT32_MAX, 1000, INT32_MAX - 3000}},
        {"the whole range brought to the width limit", {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
         {0, 0, 200, 100}, kEmptyRect, false, {-50000001, 24999999, 49999999, -25000001}}, // no wider for the client's shape
        {"moved into bounds from the far end of the range", {INT32_MIN, INT32_MIN + 100, INT32_MIN + 100, INT32_MIN},
         {0, 0, 100, 100}, {1000, 5000, 5000, 1000}, false, {1000, 1100, 1100, 1000}},
        {"a point at the top corner", {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {0, 0, 100, 100}, kEmptyRect,
         false, {INT32_MAX - 1, INT32_MAX, INT32_MAX, INT32_MAX - 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TRect r;
        double s = 0;
        FitViewRect(row.requested, row.client, row.bounds, row.keepHeight, 1, 100000000, r, s);
        EXPECT_EQ(r, row.expected);
    }
}

TEST(WorldRect, PrepareSubViews) {
    TQMOPaintStruc ps;
    ps.PixelRect = {0, 0, 200, 100};
    ps.WorldRect = {0, 1000, 2000, 0};
    ps.Scale = 0.1;
    // A half width of 0 turns wrapping off, so there is one view and its split position is the
    // right pixel edge.
    ps.WrapHalfWidth = 0;
    PrepareSubViews(ps);
    EXPECT_EQ(ps.SubViewCount, 1);
    EXPECT_EQ(ps.SubViews[0].WorldRect, ps.WorldRect);
    EXPECT_EQ(ps.SubViews[0].PixelRect, ps.PixelRect);
    EXPECT_EQ(ps.SubViews[0].SplitX, 200);

    ps.WrapHalfWidth = W;
    // A view wholly beyond the wrap line is replaced by its equivalent one world width, 2 * W,
    // further west: W + 17 becomes -W + 17.
    ps.WorldRect = {W + 17, 1000, W + 2017, 0};
    PrepareSubViews(ps);
    EXPECT_EQ(ps.SubViewCount, 1);
    EXPECT_EQ(ps.SubViews[0].WorldRect, (TRect{-W + 17, 1000, -W + 2017, 0}));
    EXPECT_EQ(ps.SavedWorldRect, ps.WorldRect);

    // The wrap line lies 1000 units, or 100 pixels, into the view. The first part keeps the whole
    // world rectangle and is limited only by its split position; the second starts again at -W.
    ps.WorldRect = {W - 1000, 1000, W + 1000, 0};
    PrepareSubViews(ps);
    ASSERT_EQ(ps.SubViewCount, 2);
    EXPECT_EQ(ps.SubViews[0].SplitX, 100);
    EXPECT_EQ(ps.SubViews[0].WorldRect, ps.WorldRect);
    EXPECT_EQ(ps.SubViews[1].PixelRect, (TRect{100, 0, 200, 100}));
    EXPECT_EQ(ps.SubViews[1].WorldRect, (TRect{-W, 1000, -W + 1000, 0}));
    EXPECT_EQ(ps.SubViews[1].SplitX, 200);

    ps.WorldRect = {W - 5, 1000, W + 1995, 0}; // wrap line within 2 pixels of the left edge
    PrepareSubViews(ps);
    EXPECT_EQ(ps.SubViewCount, 1);
    // At scale 0.1 the 5 units before the line are half a pixel, too narrow for a view of their
    // own, so the whole view moves to the far side.
    EXPECT_EQ(ps.SubViews[0].WorldRect.Left, W - 5 - 2 * W);
    ps.WorldRect = {W - 1995, 1000, W + 5, 0}; // ... and of the right edge
    PrepareSubViews(ps);
    EXPECT_EQ(ps.SubViewCount, 1);
    EXPECT_EQ(ps.SubViews[0].WorldRect, ps.WorldRect);
}

TEST(WorldRect, SegmentClipping) {
    const TRect r{0, 100, 100, 0};
    // The expected point is where the segment from a to b enters the rectangle, rounded to whole
    // units. In the last row y at x = 0 is 50 + 10 * 100 / 150 = 56.67, so 57.
    struct Row { TPoint a, b, expected; } crossings[] = {
        {{50, 50}, {10, 10}, {50, 50}},      // A inside
        {{50, -50}, {50, 50}, {50, 0}},      // vertical from below
        {{50, 150}, {50, 50}, {50, 100}},    // vertical from above
        {{-50, 50}, {50, 50}, {0, 50}},      // horizontal from the left
        {{150, 50}, {50, 50}, {100, 50}},    // horizontal from the right
        {{-50, -50}, {50, 50}, {0, 0}},      // diagonal through the corner
        {{200, -100}, {50, 50}, {100, 0}},   // below, cut at x = 100
        {{-100, -10}, {100, 10}, {0, 0}},    // below but cut with the left edge
        {{-100, 50}, {50, 60}, {0, 57}},     // level: left edge
    };
    for (const auto& c : crossings)
        EXPECT_EQ(WorldRectBorderCrossing(r, c.a, c.b), c.expected) << c.a.X << "," << c.a.Y;

    // The second end is passed before the first: e1 belongs to the first point given and e2 to the
    // second, so the direction survives the clipping.
    TPoint e1, e2;
    EXPECT_FALSE(ClipWorldSegment(r, {-10, -10}, {-20, 50}, e2, e1)); // both left
    ASSERT_TRUE(ClipWorldSegment(r, {50, 200}, {50, -100}, e2, e1));
    EXPECT_EQ(e1, (TPoint{50, 100}));
    EXPECT_EQ(e2, (TPoint{50, 0}));
    ASSERT_TRUE(ClipWorldSegment(r, {150, 50}, {-50, 50}, e2, e1));
    EXPECT_EQ(e1, (TPoint{100, 50}));
    ASSERT_TRUE(ClipWorldSegment(r, {-50, -50}, {150, 150}, e2, e1));
    EXPECT_EQ(e1, (TPoint{0, 0}));
    EXPECT_EQ(e2, (TPoint{100, 100}));
    EXPECT_FALSE(ClipWorldSegment(r, {-50, 200}, {-10, 120}, e2, e1));

    ASSERT_TRUE(ClipSegmentToWorldRect({50, 50}, {150, 50}, r, e2, e1));
    EXPECT_EQ(e1, (TPoint{50, 50}));
    EXPECT_EQ(e2, (TPoint{100, 50}));
    ASSERT_TRUE(ClipSegmentToWorldRect({50, -50}, {50, 50}, r, e2, e1));
    EXPECT_EQ(e1, (TPoint{50, 0}));
    EXPECT_EQ(e2, (TPoint{50, 50}));
}

TEST(WorldRect, LocatePointOnPolyline) {
    const TPoint line[] = {{0, 0}, {100, 0}, {100, 100}};
    double d = 99;
    // The index is the nearer vertex, from 1, and the distance runs along the line from it,
    // negative when the point lies before it: (60, 2) is 40 short of vertex 2. The midpoint (98,
    // 50) counts from the earlier vertex. (100, 3) gives 0, its position on the first segment, not
    // 3 on the second. A miss beyond the reach of 5 gives 0 for both.
    struct Row { TPoint q; int32_t index; double dist; } rows[] = {
        {{60, 2}, 2, -40}, {{30, -3}, 1, 30}, {{1, 1}, 1, 1}, {{-2, 1}, 1, 0}, {{100, 3}, 2, 0},
        {{98, 50}, 2, 50}, {{102, 80}, 3, -20}, {{50, 50}, 0, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(LocatePointOnPolyline(line, 3, r.q, 5, d), r.index) << r.q.X << "," << r.q.Y;
        EXPECT_DOUBLE_EQ(d, r.dist) << r.q.X << "," << r.q.Y;
    }
}
