// The faster line routines against the straightforward ones they replace:
// every pixel the same, over opaque, translucent and empty backgrounds,
// for a table of widths, dashes, slopes, ends and lines that leave the bitmap.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/PathLines32.h"
#include "platform/gfx/Pixels32.h"

using namespace platform;

namespace {

// The path pen drawn straight into the bitmap's own (not premultiplied) image.
void PathPolylineReference(TBitmap32& bitmap, const std::vector<TPointF>& points, TColor32 colour, float width,
                           TPathDashStyle dash, bool antialias) {
    QPainter p(&bitmap.Image());
    p.setRenderHint(QPainter::Antialiasing, antialias);
    QPen pen(QColor::fromRgba(colour), width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    if (dash != pdsSolid) {
        QList<qreal> pattern;
        switch (dash) {
        case pdsDash: pattern = {3, 1}; break;
        case pdsDot: pattern = {1, 1}; break;
        case pdsDashDot: pattern = {3, 1, 1, 1}; break;
        default: pattern = {3, 1, 1, 1, 1, 1}; break;
        }
        pen.setDashPattern(pattern);
        pen.setCapStyle(Qt::FlatCap);
    }
    p.setPen(pen);
    std::vector<QPointF> pts;
    for (const TPointF& q : points) pts.emplace_back(q.X + 0.5, q.Y + 0.5);
    if (pts.size() == 1)
        p.drawPoint(pts[0]);
    else
        p.drawPolyline(pts.data(), int(pts.size()));
}

enum Ground { OpaqueNoise, TranslucentColumn, Empty, TranslucentNoise };

void Paint(TBitmap32& b, Ground g) {
    uint32_t seed = 12345;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            TColor32 c = 0xFF000000u | (seed >> 8);
            if (g == Empty) c = 0;
            if (g == TranslucentNoise) c = (seed >> 8) | (uint32_t(seed & 0x7F) << 24);
            if (g == TranslucentColumn && x == 30) c = 0x40204060u;
            b.SetPixel(x, y, c);
        }
}

std::string FirstDifferingPixel(const TBitmap32& a, const TBitmap32& b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) {
                char s[80];
                std::snprintf(s, sizeof s, "(%d, %d): %08X, before %08X", x, y, unsigned(a.Pixel(x, y)),
                              unsigned(b.Pixel(x, y)));
                return s;
            }
    return {};
}

} // namespace

TEST(SameLinePixels, PathPenOverEveryBackground) {
    struct Line {
        std::vector<TPointF> points;
        float width;
        TPathDashStyle dash;
    };
    const Line lines[] = {
        {{{3, 10}, {27.5f, 10}}, 5.0f, pdsSolid},           // its round cap reaches into the translucent column
        {{{3, 20}, {26.5f, 24}}, 2.0f, pdsSolid},            // shallow, thin
        {{{5, 2}, {40, 37}, {60, 5}}, 3.0f, pdsSolid},       // diagonal with a join
        {{{-20, -15}, {30, 25}, {90, 20}}, 4.5f, pdsSolid},  // from outside, out on the right
        {{{10, 5}, {12, 38}}, 7.0f, pdsDash},                 // steep
        {{{0, 30}, {63, 31}}, 2.0f, pdsDot},
        {{{2, 2}, {60, 38}}, 3.0f, pdsDashDot},
        {{{60, 2}, {2, 38}, {60, 38}}, 2.0f, pdsDashDotDot},
        {{{31, 20}}, 6.0f, pdsSolid},                         // one point
        {{{-50, -50}, {-10, -60}}, 4.0f, pdsSolid},           // wholly outside
        {{{20, 20}, {20, 20}, {45, 21}}, 15.0f, pdsSolid},    // repeated point, wide
        {{{1e6f, 20}, {-1e6f, 21}}, 3.0f, pdsSolid},          // far beyond both sides
    };
    const TColor32 colours[] = {0xFF3366CCu, 0x80FF8000u, 0xFFFFFFFFu};
    for (Ground g : {OpaqueNoise, TranslucentColumn, Empty, TranslucentNoise})
        for (size_t i = 0; i < std::size(lines); ++i)
            for (TColor32 colour : colours)
                for (bool aa : {true, false}) {
                    const Line& l = lines[i];
                    TBitmap32 now(64, 40), before(64, 40);
                    Paint(now, g);
                    Paint(before, g);
                    DrawPathPolyline32(now, l.points.data(), int(l.points.size()), colour, l.width, l.dash, aa);
                    PathPolylineReference(before, l.points, colour, l.width, l.dash, aa);
                    EXPECT_EQ(FirstDifferingPixel(now, before), "")
                        << "background " << g << ", line " << i << ", colour " << std::hex << colour << ", aa " << aa;
                }
}

namespace {

// The anti-aliased line as first written: a pixel at a time through
// BlendPixel, the coverage of each step from its exact minor coordinate.
void LineAAReference(TBitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 colour) {
    const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    auto plot = [&](int major, int minor, double coverage) {
        const uint8_t a = FractionToByte(coverage);
        if (a == 0) return;
        const int x = steep ? minor : major, y = steep ? major : minor;
        if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return;
        bitmap.SetPixel(x, y, BlendPixel(colour, bitmap.Pixel(x, y), a));
    };
    int a1 = steep ? y1 : x1, b1 = steep ? x1 : y1, a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    if (a1 == a2) {
        plot(a1, b1, 1.0);
        return;
    }
    const int limit = (steep ? bitmap.Height() : bitmap.Width()) - 1;
    const double slope = double(b2 - b1) / double(a2 - a1);
    for (int a = std::max(a1, 0), end = std::min(a2, limit); a <= end; ++a) {
        const double b = b1 + (a - a1) * slope;
        const double base = std::floor(b);
        const double frac = b - base;
        plot(a, static_cast<int>(base), 1.0 - frac);
        if (frac > 0) plot(a, static_cast<int>(base) + 1, frac);
    }
}

} // namespace

TEST(SameLinePixels, AntiAliasedLineForEverySlopeAndEdge) {
    struct Segment {
        int x1, y1, x2, y2;
    };
    std::vector<Segment> segments = {
        {5, 5, 5, 5},       {-1, 3, -1, 3},     {64, 3, 64, 3},        // single pixels, in and just out
        {0, 0, 63, 0},      {0, 39, 63, 39},    {7, 0, 7, 39},         // along the edges
        {-100, 2, 100, 2},  {3, -50, 3, 90},                           // through and beyond
        {-30, -20, 90, 60}, {90, -20, -30, 60}, {-5, 45, 70, -8},      // crossing corners
        {0, -1, 63, -1},    {0, 40, 63, 41},    {-2, 0, -1, 39},       // just outside
        {-1, 0, 0, 39},     {63, 10, 64, 30},                          // half a pixel inside
        {600000000, 5, -600000000, 7}, {5, -600000000, 9, 600000000}, // far ends
    };
    // Every octant at several slopes, from the middle.
    for (int k = 0; k < 32; ++k) {
        const int dx = (k % 8) * 7 - 24, dy = (k / 8) * 11 - 17;
        segments.push_back({32, 20, 32 + dx, 20 + dy});
        segments.push_back({32 + dx, 20 + dy, 32, 20});
    }
    const TColor32 colours[] = {0xFFFFFFFFu, 0xFF3366CCu, 0x80FF8000u, 0x0F00FF00u};
    for (Ground g : {OpaqueNoise, TranslucentNoise})
        for (size_t i = 0; i < segments.size(); ++i)
            for (TColor32 colour : colours) {
                const Segment& s = segments[i];
                TBitmap32 now(64, 40), before(64, 40), byRows(64, 40);
                Paint(now, g);
                Paint(before, g);
                Paint(byRows, g);
                LineAA32(now, s.x1, s.y1, s.x2, s.y2, colour);
                LineAAReference(before, s.x1, s.y1, s.x2, s.y2, colour);
                // The same through the rows taken once, as a polyline's segments draw.
                const TPixelRows rows(byRows);
                LineAA32(rows, s.x1, s.y1, s.x2, s.y2, colour);
                EXPECT_EQ(FirstDifferingPixel(now, before), "")
                    << "background " << g << ", segment " << i << " (" << s.x1 << ", " << s.y1 << ") - (" << s.x2
                    << ", " << s.y2 << "), colour " << std::hex << colour;
                EXPECT_EQ(FirstDifferingPixel(byRows, before), "") << "by rows, segment " << i;
            }
    // An empty bitmap has no rows to draw into.
    TBitmap32 empty;
    const TPixelRows none(empty);
    EXPECT_EQ(none.Bits, nullptr);
    LineAA32(none, 0, 0, 5, 5, 0xFFFFFFFFu);
    EXPECT_TRUE(empty.Empty());
}
