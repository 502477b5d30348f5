// Wide pens draw each segment from a shape kept by width and extent; these
// tests hold them to the pixels of painting every segment on its own into a
// QPainter mask where it lies, which is how wide segments were first drawn.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

using namespace platform;

namespace {

TColor32 ApplyMode(TColor32 dst, TColor32 src, TPenMode mode) {
    switch (mode) {
    case pmNot: return dst ^ 0x00FFFFFFu;
    case pmMerge: return 0xFF000000u | ((dst | src) & 0x00FFFFFFu);
    default: return src;
    }
}

// One segment painted into a mask clipped to the bitmap, then applied by mode.
void ReferenceSegment(TBitmap32& bmp, TPoint from, TPoint to, int w, TColor32 colour, TPenMode mode) {
    QRect bounds = QRect(QPoint(std::min(from.X, to.X), std::min(from.Y, to.Y)),
                         QPoint(std::max(from.X, to.X), std::max(from.Y, to.Y)))
                       .adjusted(-w, -w, w, w)
                       .intersected(QRect(0, 0, bmp.Width(), bmp.Height()));
    if (bounds.isEmpty()) return;
    QImage mask(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(0u);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-bounds.left(), -bounds.top());
        p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(to.X + 0.5, to.Y + 0.5));
    }
    for (int y = 0; y < mask.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            if ((row[x] >> 24) < 128) continue;
            const int px = x + bounds.left(), py = y + bounds.top();
            bmp.SetPixel(px, py, ApplyMode(bmp.Pixel(px, py), colour, mode));
        }
    }
}

int FirstDifference(const TBitmap32& a, const TBitmap32& b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return y * a.Width() + x;
    return -1;
}

struct ModeCase {
    TPenMode Mode;
    TPenStyle Style; // wide pens draw solid whatever the style
};

} // namespace

TEST(WideLine, RandomPolylinesMatchSegmentMasks) {
    // Big enough for segments that share a shape (boxes within one binary
    // exponent) and for ones that cannot (across 64, 128, 256, 512 or the
    // edges); steps along the axes and diagonals land on pixel centres.
    const int kW = 600, kH = 400;
    std::mt19937 rng(2718);
    std::uniform_int_distribution<int> start(-40, kW + 40), startY(-40, kH + 40), shortStep(-20, 20),
        longStep(-150, 150), pick(0, 9), points(2, 8), unit(1, 6), sign(0, 1), axis(0, 2);
    const ModeCase cases[] = {{pmCopy, psSolid}, {pmCopy, psDash}, {pmNot, psSolid}, {pmMerge, psDashDot}};
    for (const ModeCase& mc : cases) {
        for (int w = 2; w <= 12; ++w) {
            TBitmap32 got(kW, kH), want(kW, kH);
            got.Clear(0xFF102030u);
            want.Clear(0xFF102030u);
            TCanvas& c = got.Canvas();
            c.Pen.Width = w;
            c.Pen.Mode = mc.Mode;
            c.Pen.Style = mc.Style;
            c.Pen.Color = RGBColor(200, 60, 10);
            const TColor32 colour = Color32(c.Pen.Color);
            for (int line = 0; line < 80; ++line) {
                TPoint p{start(rng), startY(rng)};
                c.MoveTo(p.X, p.Y);
                const int n = points(rng);
                for (int i = 1; i < n; ++i) {
                    const int k = pick(rng);
                    TPoint q = p;
                    if (k <= 1) {
                        q = {p.X + longStep(rng), p.Y + longStep(rng)};
                    } else if (k <= 5) {
                        const int d = unit(rng) * (sign(rng) ? 1 : -1), e = unit(rng) * (sign(rng) ? 1 : -1);
                        const int a = axis(rng);
                        q = {p.X + (a == 1 ? 0 : d), p.Y + (a == 0 ? 0 : a == 2 ? d : e)};
                    } else if (k <= 8) {
                        q = {p.X + shortStep(rng), p.Y + shortStep(rng)};
                    } // else no length
                    c.LineTo(q.X, q.Y);
                    ReferenceSegment(want, p, q, w, colour, mc.Mode);
                    p = q;
                }
            }
            const int at = FirstDifference(got, want);
            EXPECT_EQ(at, -1) << "mode " << mc.Mode << " width " << w << " first difference at (" << at % kW << ", "
                              << at / kW << ")";
        }
    }
}

TEST(WideLine, SharedShapesMatchEverywhereTheyAreUsed) {
    // One extent drawn at many places: every one of them against its own mask.
    const int kW = 700, kH = 300;
    for (int w : {2, 3, 5, 8, 14}) {
        for (const TPoint d : {TPoint{-12, 0}, TPoint{0, 7}, TPoint{9, 9}, TPoint{-5, 11}, TPoint{0, 0}, TPoint{40, -33}}) {
            TBitmap32 got(kW, kH), want(kW, kH);
            got.Clear(0xFF000000u);
            want.Clear(0xFF000000u);
            TCanvas& c = got.Canvas();
            c.Pen.Width = w;
            c.Pen.Mode = pmNot; // overlaps undo each other, so each segment shows whole
            c.Pen.Color = clWhite;
            for (int y = 20; y < kH; y += 53)
                for (int x = 17; x < kW; x += 61) {
                    c.MoveTo(x, y);
                    c.LineTo(x + d.X, y + d.Y);
                    ReferenceSegment(want, {x, y}, {x + d.X, y + d.Y}, w, 0xFFFFFFFFu, pmNot);
                }
            const int at = FirstDifference(got, want);
            EXPECT_EQ(at, -1) << "width " << w << " extent (" << d.X << ", " << d.Y << ") first difference at ("
                              << at % kW << ", " << at / kW << ")";
        }
    }
}

TEST(WideLine, EveryShortExtentMatchesItsMaskAnywhere) {
    // Each extent up to 12 pixels each way at a few widths, drawn at
    // positions that clip it on every side.
    const int kW = 40, kH = 30;
    const TPoint origins[] = {{20, 15}, {1, 2}, {38, 28}, {-3, 10}, {20, -4}};
    for (int w : {2, 3, 4, 7, 12}) {
        TBitmap32 got(kW, kH), want(kW, kH);
        for (const TPoint o : origins) {
            for (int dy = -12; dy <= 12; ++dy) {
                for (int dx = -12; dx <= 12; ++dx) {
                    got.Clear(0xFF000000u);
                    want.Clear(0xFF000000u);
                    TCanvas& c = got.Canvas();
                    c.Pen.Width = w;
                    c.Pen.Mode = pmCopy;
                    c.Pen.Style = psSolid;
                    c.Pen.Color = clWhite;
                    c.MoveTo(o.X, o.Y);
                    c.LineTo(o.X + dx, o.Y + dy);
                    ReferenceSegment(want, o, {o.X + dx, o.Y + dy}, w, 0xFFFFFFFFu, pmCopy);
                    ASSERT_EQ(FirstDifference(got, want), -1)
                        << "width " << w << " from (" << o.X << ", " << o.Y << ") by (" << dx << ", " << dy << ")";
                }
            }
        }
    }
}

TEST(ThinLine, RowsAndColumnsMatchThePixelWalk) {
    // Solid one-pixel lines along rows and columns, in and across the edges,
    // both ways, against the walk that leaves out the last pixel.
    const int kW = 30, kH = 20;
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> coord(-10, 40), len(-25, 25), axis(0, 1);
    for (TPenMode mode : {pmCopy, pmNot, pmMerge}) {
        TBitmap32 got(kW, kH), want(kW, kH);
        got.Clear(0xFF304050u);
        want.Clear(0xFF304050u);
        TCanvas& c = got.Canvas();
        c.Pen.Width = 1;
        c.Pen.Style = psSolid;
        c.Pen.Mode = mode;
        c.Pen.Color = RGBColor(9, 200, 77);
        const TColor32 colour = Color32(c.Pen.Color);
        for (int i = 0; i < 300; ++i) {
            const TPoint a{coord(rng), coord(rng)};
            const int d = len(rng);
            const TPoint b = axis(rng) ? TPoint{a.X + d, a.Y} : TPoint{a.X, a.Y + d};
            c.MoveTo(a.X, a.Y);
            c.LineTo(b.X, b.Y);
            const int sx = b.X > a.X ? 1 : b.X < a.X ? -1 : 0, sy = b.Y > a.Y ? 1 : b.Y < a.Y ? -1 : 0;
            for (TPoint p = a; !(p == b); p = {p.X + sx, p.Y + sy})
                if (p.X >= 0 && p.Y >= 0 && p.X < kW && p.Y < kH) want.SetPixel(p.X, p.Y, ApplyMode(want.Pixel(p.X, p.Y), colour, mode));
        }
        EXPECT_EQ(FirstDifference(got, want), -1) << "mode " << mode;
    }
}
