// The line and shape painters and the even-odd filler.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "display/painters/QPaintLine32.h"
#include "display/painters/QPaintShape32.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"

using namespace platform;

namespace {
constexpr TColor32 kBlack = 0xFF000000u;

int CountNot(const TBitmap32& b, TColor32 bg) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) != bg;
    return n;
}
} // namespace

TEST(PaintLine32, ChoosesTheCheapestPathThatRendersTheSettings) {
    struct Row {
        uint8_t style;
        double width, opacity;
        bool aa;
        TQLinePath path;
        bool drawn;
    };
    const Row rows[] = {
        {5, 1, 1, false, TQLinePath::None, false},      // clear pen
        {0, 0, 1, false, TQLinePath::None, false},      // no width
        {0, 1, 0, false, TQLinePath::None, false},      // invisible
        {0, 1, 1, false, TQLinePath::Canvas, true},     // plain
        {1, 1, 1, false, TQLinePath::Canvas, true},     // dashed at width 1
        {0, 4, 1, false, TQLinePath::Canvas, true},     // wide solid
        {1, 1, 0.5, false, TQLinePath::PathPen, true},  // dashed translucent
        {1, 3, 1, false, TQLinePath::PathPen, true},    // dashed wide
        {0, 2.5, 1, false, TQLinePath::Canvas, true},   // solid: the canvas pen, width truncated
        {0, 3, 1, true, TQLinePath::PathPen, true},     // anti-aliased wide
        {0, 1, 1, true, TQLinePath::Pixel, true},       // anti-aliased hairline: never the path pen
        {0, 1, 0.5, false, TQLinePath::Pixel, true},    // translucent hairline
    };
    const TPoint pts[] = {{2, 2}, {17, 2}, {17, 12}};
    for (const Row& r : rows) {
        TBitmap32 b(20, 15);
        b.Clear(kBlack);
        TQPaintLine32 line;
        line.SetColor(clWhite);
        line.Style = r.style;
        line.Width = r.width;
        line.Opacity = r.opacity;
        line.AntiAlias = r.aa;
        EXPECT_EQ(line.Polyline(pts, 3, false, b), r.drawn) << int(r.style) << " " << r.width << " " << r.opacity;
        EXPECT_EQ(line.LastPath(), r.path) << int(r.style) << " " << r.width << " " << r.opacity;
        EXPECT_EQ(CountNot(b, kBlack) > 0, r.drawn);
    }
}

TEST(PaintLine32, TranslucentPathPenTakesAlphaRoundedToEven) {
    TBitmap32 b(30, 10);
    b.Clear(0x00000000u); // transparent black: the drawn alpha shows directly
    TQPaintLine32 line;
    line.SetColor(clWhite);
    line.Style = 0;
    line.Width = 3;
    line.Opacity = 0.5; // 127.5 -> 128
    const TPoint pts[] = {{2, 5}, {27, 5}};
    ASSERT_TRUE(line.Polyline(pts, 2, false, b));
    EXPECT_EQ(line.LastPath(), TQLinePath::PathPen);
    EXPECT_EQ(b.Pixel(15, 5) >> 24, 128u);
}

TEST(PaintLine32, ClosedFiguresAreClosedOnEveryPath) {
    // A right angle: closing adds the hypotenuse through (10, 10).
    const TPoint pts[] = {{2, 2}, {18, 2}, {18, 18}};
    for (double width : {1.0, 3.0}) {
        for (bool aa : {false, true}) {
            TBitmap32 b(21, 21);
            b.Clear(kBlack);
            TQPaintLine32 line;
            line.SetColor(clWhite);
            line.Width = width;
            line.Style = width > 1 ? 1 : 0; // dashed when wide: the path pen
            line.AntiAlias = aa;
            ASSERT_TRUE(line.Polyline(pts, 3, true, b));
            EXPECT_NE(b.Pixel(10, 10), kBlack) << width << " " << aa;
            b.Clear(kBlack);
            line.Polyline(pts, 3, false, b);
            EXPECT_EQ(b.Pixel(10, 10), kBlack) << width << " " << aa;
        }
    }
}

TEST(PaintLine32, SinglePointOnlyWhenClosed) {
    const TPoint pt[] = {{3, 3}};
    TBitmap32 b(6, 6);
    b.Clear(kBlack);
    TQPaintLine32 line;
    line.SetColor(clWhite);
    line.Width = 1;
    line.Opacity = 0.999; // the one-pixel path
    EXPECT_FALSE(line.Polyline(pt, 1, false, b));
    EXPECT_EQ(CountNot(b, kBlack), 0);
    EXPECT_TRUE(line.Polyline(pt, 1, true, b));
    EXPECT_NE(b.Pixel(3, 3), kBlack);
    EXPECT_EQ(CountNot(b, kBlack), 1);
}

// ---- the even-odd filler against the row crossings, in exact rationals

namespace {

// Whether pixel (x, y) is filled by the filler's rule: on the row's centre
// line (y + 0.5) the inside of the ring (even-odd, crossings held to the
// bitmap's width W) is the intervals [c0, c1], [c2, c3], ...; the pixel is
// filled when one of them has left < x + 0.5 and x - 0.5 < right (both ends
// rounded half-up). `near` is set where a crossing lies within 2/256 pixel of
// x + 0.5 or x - 0.5 or an interval is too narrow to matter, where the 1/256
// fixed point may decide either way.
bool FilledByTheRule(const std::vector<TPoint>& poly, int W, int x, int y, bool& near) {
    const double cy = y + 0.5, eps = 2.0 / 256;
    std::vector<double> xs;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        TPoint a = poly[i], b = poly[(i + 1) % n];
        if (a.Y == b.Y) continue;
        if (a.Y > b.Y) std::swap(a, b);
        if (cy < a.Y || cy >= b.Y) continue;
        const double ex = a.X + (cy - a.Y) * (double(b.X) - a.X) / (double(b.Y) - a.Y);
        xs.push_back(std::clamp(ex, 0.0, W - 1.0 / 256));
    }
    std::sort(xs.begin(), xs.end());
    near = false;
    bool filled = false;
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        const double l = xs[k], r = xs[k + 1];
        for (double c : {l, r})
            if (std::fabs(c - (x + 0.5)) <= eps || std::fabs(c - (x - 0.5)) <= eps) near = true;
        if (r - l <= 3.0 / 256) {
            if (l <= x + 0.5 + eps && r >= x - 0.5 - eps) near = true;
            continue;
        }
        if (l < x + 0.5 && x - 0.5 < r) filled = true;
    }
    return filled;
}

std::vector<TPoint> RandomPolygon(std::mt19937& rng, int w, int h, int n) {
    std::uniform_int_distribution<int> dx(-w / 4, w + w / 4), dy(-h / 4, h + h / 4);
    std::vector<TPoint> p;
    for (int i = 0; i < n; ++i) p.push_back({dx(rng), dy(rng)});
    return p;
}

} // namespace

TEST(FillPolygonEvenOdd, FollowsTheRoundingRuleAndSpansNeverOverlap) {
    std::mt19937 rng(1234);
    const int W = 64, H = 48;
    int checked = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const auto poly = RandomPolygon(rng, W, H, 3 + trial % 12); // self-crossing rings too
        TBitmap32 b(W, H);
        b.Clear(kBlack);
        // Half-transparent white: a pixel written twice would read brighter.
        FillPolygonEvenOdd(b, poly.data(), static_cast<int32_t>(poly.size()), nullptr, 0x80FFFFFFu);
        TBitmap32 once(1, 1);
        once.Clear(kBlack);
        FillPolygonEvenOdd(once, std::vector<TPoint>{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}.data(), 4, nullptr,
                           0x80FFFFFFu);
        const TColor32 single = once.Pixel(0, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool near = false;
                const bool want = FilledByTheRule(poly, W, x, y, near);
                const TColor32 got = b.Pixel(x, y);
                ASSERT_TRUE(got == kBlack || got == single) << "pixel blended twice at " << x << "," << y;
                if (near) continue;
                ASSERT_EQ(got == single, want) << "trial " << trial << " at " << x << "," << y;
                ++checked;
            }
    }
    EXPECT_GT(checked, 300 * 64 * 48 * 9 / 10);
}

// Ties: a crossing exactly on a pixel centre. The right end rounds half-up,
// so texture and translucent fills take that pixel and, at a vertical edge,
// the pixel left of it; the opaque solid fill keeps the canvas brush's pixels.
TEST(PaintShape32, SpanEndsRoundHalfUpForTextureAndTranslucentFills) {
    struct Row {
        std::vector<TPoint> ring;
        int y, first, last; // the row checked and its filled extent
    };
    const std::vector<Row> rows = {
        {{{1, 0}, {5, 0}, {5, 3}, {1, 3}}, 1, 1, 5},       // vertical edges at x 1 and 5
        {{{0, 0}, {4, 0}, {6, 2}, {0, 2}}, 0, 0, 4},       // right crossing 4.5: a tie
        {{{0, 0}, {4, 0}, {6, 2}, {0, 2}}, 1, 0, 5},       // right crossing 5.5: a tie
        {{{2, 0}, {10, 0}, {10, 2}, {0, 2}}, 0, 2, 10},    // left crossing 1.5: a tie, pixel 1 left out
        {{{2, 0}, {10, 0}, {10, 2}, {0, 2}}, 1, 1, 10},    // left crossing 0.5
        {{{3, 0}, {20, 0}, {20, 4}, {3, 4}}, 2, 3, 11},    // the bitmap's right edge
    };
    TBitmap32 tex(1, 1);
    tex.Clear(0xFF00FF00u);
    for (const Row& r : rows) {
        for (bool texture : {false, true}) {
            TBitmap32 b(12, 5);
            b.Clear(kBlack);
            TQPaintShape32 s;
            s.FillColor = clWhite;
            s.SetLineStyle(5);
            if (texture) s.SetTexture(&tex);
            else s.SetOpacity(128);
            ASSERT_TRUE(s.DrawPolygon(r.ring.data(), static_cast<int32_t>(r.ring.size()), b));
            int first = -1, last = -1;
            for (int x = 0; x < b.Width(); ++x)
                if (b.Pixel(x, r.y) != kBlack) {
                    if (first < 0) first = x;
                    last = x;
                }
            EXPECT_EQ(first, r.first) << "row " << r.y << " texture " << texture << " ring at " << r.ring[1].X;
            EXPECT_EQ(last, r.last) << "row " << r.y << " texture " << texture << " ring at " << r.ring[1].X;
        }
        // Opaque solid: the very pixels of the canvas brush.
        TBitmap32 painted(12, 5), canvas(12, 5);
        painted.Clear(kBlack);
        canvas.Clear(kBlack);
        TQPaintShape32 s;
        s.FillColor = clWhite;
        s.SetLineStyle(5);
        ASSERT_TRUE(s.DrawPolygon(r.ring.data(), static_cast<int32_t>(r.ring.size()), painted));
        canvas.Canvas().Brush.Color = clWhite;
        canvas.Canvas().Brush.Style = bsSolid;
        canvas.Canvas().Pen.Style = psClear;
        canvas.Canvas().Polygon(r.ring);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 12; ++x)
                EXPECT_EQ(painted.Pixel(x, y), canvas.Pixel(x, y)) << "opaque at " << x << "," << y;
    }
}

TEST(FillPolygonEvenOdd, NothingOutsideTheClipAndTooFewPoints) {
    TBitmap32 b(10, 10);
    b.Clear(kBlack);
    const TPoint above[] = {{0, -20}, {10, -20}, {10, -5}};
    const TPoint below[] = {{0, 12}, {10, 12}, {5, 30}};
    const TPoint two[] = {{0, 0}, {9, 9}};
    FillPolygonEvenOdd(b, above, 3, nullptr, 0xFFFFFFFFu);
    FillPolygonEvenOdd(b, below, 3, nullptr, 0xFFFFFFFFu);
    FillPolygonEvenOdd(b, two, 2, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(CountNot(b, kBlack), 0);
    // Partly outside on every side: clipped, no crash.
    const TPoint big[] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    FillPolygonEvenOdd(b, big, 4, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(CountNot(b, kBlack), 100);
}

TEST(FillPolygonEvenOdd, SpanFillerTilesTheTexture) {
    TBitmap32 tex(2, 1);
    tex.SetPixel(0, 0, 0xFFFF0000u);
    tex.SetPixel(1, 0, 0xFF0000FFu);
    TPatternFiller32 f;
    f.Pattern = &tex;
    TBitmap32 b(6, 3);
    b.Clear(kBlack);
    const TPoint sq[] = {{1, 0}, {5, 0}, {5, 3}, {1, 3}};
    FillPolygonEvenOdd(b, sq, 4, &f, 0);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF0000FFu); // odd x: pattern column 1, anchored at 0
    EXPECT_EQ(b.Pixel(2, 1), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(5, 1), 0xFF0000FFu); // the right end rounds half-up: x 5 - 1/256 is pixel 5
    EXPECT_EQ(b.Pixel(0, 1), kBlack);
}

// ---- the shape painter

TEST(PaintShape32, FillRuleAndResults) {
    const TPoint sq[] = {{2, 2}, {18, 2}, {18, 18}, {2, 18}};
    struct Row {
        uint8_t opacity, fillStyle, lineStyle;
        bool drawn;
        TColor32 centre; // pixel (9, 9), which a hatch leaves out or covers
    };
    const Row rows[] = {
        {0, 0, 0, false, kBlack},           // invisible
        {255, 1, 5, false, kBlack},         // no fill and no line
        {255, 1, 0, true, kBlack},          // outline only
        {255, 0, 5, true, 0xFFFFFFFFu},     // opaque solid
        {100, 4, 5, true, 0xFFFFFFFFu},     // a hatch at opacity 100 is opaque (9 - 9 = 0: on the hatch)
        {100, 0, 5, true, 0xFF646464u},     // solid at opacity 100 is blended
    };
    for (const Row& r : rows) {
        TBitmap32 b(21, 21);
        b.Clear(kBlack);
        TQPaintShape32 s;
        s.FillColor = clWhite;
        s.FillStyle = r.fillStyle;
        s.SetLineColor(RGBColor(255, 0, 0));
        s.SetLineStyle(r.lineStyle);
        s.SetLineWidth(1);
        s.SetOpacity(r.opacity);
        EXPECT_EQ(s.DrawPolygon(sq, 4, b), r.drawn) << int(r.opacity) << " " << int(r.fillStyle);
        EXPECT_EQ(b.Pixel(9, 9), r.centre) << int(r.opacity) << " " << int(r.fillStyle);
    }
}

TEST(PaintShape32, TextureTilesFromOriginAtTheOpacity) {
    TBitmap32 tex(4, 4);
    tex.Clear(0xFF00FF00u);
    TBitmap32 b(10, 10);
    b.Clear(kBlack);
    TQPaintShape32 s;
    s.SetTexture(&tex);
    s.SetLineStyle(5);
    s.SetOpacity(255);
    const TPoint sq[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(s.DrawPolygon(sq, 4, b));
    EXPECT_EQ(b.Pixel(5, 5), 0xFF00FF00u);
}

TEST(PaintShape32, SymbolShapes) {
    std::vector<TPoint> p;
    MakeSymbolPolygon(p, 1, 30, 0, 0);
    EXPECT_EQ(p.size(), 48u);
    MakeSymbolPolygon(p, 1, 10, 0, 0);
    EXPECT_EQ(p.size(), 20u);
    EXPECT_EQ(p[0], (TPoint{5, 0}));
    MakeSymbolPolygon(p, 2, 8, 10, 10);
    EXPECT_EQ(p, (std::vector<TPoint>{{10, 6}, {14, 14}, {6, 14}}));
    MakeSymbolPolygon(p, 3, 8, 10, 10);
    EXPECT_EQ(p, (std::vector<TPoint>{{10, 6}, {14, 10}, {10, 14}, {6, 10}}));
    MakeSymbolPolygon(p, 4, 7, 10, 10);
    EXPECT_EQ(p, (std::vector<TPoint>{{7, 7}, {13, 7}, {13, 13}, {7, 13}}));
}

TEST(PaintShape32, SymbolOutlineWidthLimitedAndRestored) {
    TBitmap32 b(40, 40);
    b.Clear(kBlack);
    TQPaintShape32 s;
    s.FillStyle = 1;
    s.SetLineColor(clWhite);
    s.SetLineWidth(6);
    const TPoint at[] = {{20, 20}};
    EXPECT_TRUE(s.DrawSymbols(at, 1, 0, 8, b));
    EXPECT_EQ(s.GetLineWidth(), 6);
    // The square's top edge at y 16 drawn 4 wide, not 6.
    int rows = 0;
    for (int y = 10; y < 20; ++y) rows += b.Pixel(20, y) != kBlack;
    EXPECT_EQ(rows, 4);
}

TEST(PaintShape32, SizeOneSymbolIsOnePixelInTheLineColour) {
    TBitmap32 b(10, 10);
    b.Clear(kBlack);
    TQPaintShape32 s;
    s.SetLineColor(RGBColor(0, 0, 255));
    s.FillColor = clWhite;
    const TPoint at[] = {{4, 4}};
    EXPECT_TRUE(s.DrawSymbols(at, 1, 1, 1, b));
    EXPECT_EQ(CountNot(b, kBlack), 1);
    EXPECT_EQ(b.Pixel(4, 4), 0xFF0000FFu);
}

TEST(PaintShape32, MarkersNeedALineWidth) {
    TBitmap32 b(20, 20);
    b.Clear(kBlack);
    TQPaintShape32 s;
    s.SetLineColor(clWhite);
    s.FillStyle = 0;
    const TPoint at[] = {{10, 10}};
    s.SetLineWidth(0);
    EXPECT_FALSE(s.DrawMarkers(at, 1, 0, b));
    EXPECT_EQ(CountNot(b, kBlack), 0);
    s.SetLineWidth(2);
    EXPECT_TRUE(s.DrawMarkers(at, 1, 0, b));
    EXPECT_EQ(b.Pixel(8, 8), 0xFFFFFFFFu);  // square (x - 2 .. x + 2)
    EXPECT_EQ(b.Pixel(12, 12), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(13, 13), kBlack);
}

// An anti-aliased hairline is its segments drawn one by one, pixel for
// pixel: through the bitmap, off its edges, with a repeated point, open and
// closed.
TEST(PaintLine32, AntiAliasedHairlineIsItsSegmentsPixelForPixel) {
    const TPoint pts[] = {{-5, 3}, {12, 9}, {30, -4}, {41, 22}, {7, 30}, {7, 30}, {50, 50}, {20, 15}};
    const int n = int(std::size(pts));
    for (bool closed : {false, true}) {
        TBitmap32 drawn(40, 32), want(40, 32);
        drawn.Clear(kBlack);
        want.Clear(kBlack);
        TQPaintLine32 line;
        line.SetColor(clWhite);
        line.Width = 1;
        line.AntiAlias = true;
        ASSERT_TRUE(line.Polyline(pts, n, closed, drawn));
        ASSERT_EQ(line.LastPath(), TQLinePath::Pixel);
        for (int i = 1; i < n; ++i) LineAA32(want, pts[i - 1].X, pts[i - 1].Y, pts[i].X, pts[i].Y, 0xFFFFFFFFu);
        if (closed) LineAA32(want, pts[n - 1].X, pts[n - 1].Y, pts[0].X, pts[0].Y, 0xFFFFFFFFu);
        ASSERT_GT(CountNot(want, kBlack), 100);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(drawn.Pixel(x, y), want.Pixel(x, y)) << x << ", " << y << " " << closed;
    }
}
