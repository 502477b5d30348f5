/*
 * Checks the pixel routines against values worked out by hand or against a slower reference.
 * BlendPixel is pinned first with literal results, and the row, rectangle and span tests then use
 * it as their reference, so a fault in it would show up in those tests too. Most tests run a table
 * of cases over a small bitmap cleared to a known colour, draw, and read pixels back both inside
 * and outside the drawn place. The rest cover bitmap storage and sharing, HSL bytes, lines and
 * polygon fills.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Furniture32.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Polygon32.h"

using namespace platform;

namespace {

// The colour's own alpha and the separate alpha argument multiply: 0x80 with 255 and 0xFF with 128
// both turn black into 0x80 grey.
TEST(Blend, ColourOverPixelByAlpha)
{
    struct Row {
        TColor32 over, under;
        uint8_t alpha;
        TColor32 expected;
    };
    // Black with alpha 15 leaves 240/255 of the blue: 127 * 240 / 255 = 119.5, rounded to 120 =
    // 0x78. The last row shows that the result is not divided by its alpha: half red over
    // transparent black gives red 0x80 with alpha 0x80, not red 0xFF.
    const Row rows[] = {
        {0xFF102030, 0xFF405060, 255, 0xFF102030},
        {0x00102030, 0xFF405060, 255, 0xFF405060},
        {0x80FFFFFF, 0xFF000000, 255, 0xFF808080},
        {0xFFFFFFFF, 0xFF000000, 128, 0xFF808080},
        {0x0F000000, 0xFF00007F, 255, 0xFF000078}, // black with alpha 15 over the empty view's blue
        {0x80FF0000, 0x00000000, 255, 0x80800000},
    };
    for (const Row& r : rows) EXPECT_EQ(BlendPixel(r.over, r.under, r.alpha), r.expected) << std::hex << r.over;
}

TEST(Blend, RowsBlendAsThePixelDoes)
{
    // Every alpha, and under it every byte in every channel: the row loop
    // works two channels at once and must give BlendPixel's bytes exactly.
    std::vector<TColor32> unders{0xFF000000, 0xFFFFFFFF, 0x00000000, 0x80123456, 0xFF7F8081, 0x01FEFDFC};
    // 37 and 101 are odd, so multiplying by them modulo 256 only reorders the bytes, and each
    // channel meets all 256 values while the channels stay out of step with one another.
    for (uint32_t i = 0; i < 256; ++i)
        unders.push_back((i << 24) | ((255 - i) << 16) | (((i * 37) & 255) << 8) | ((i * 101) & 255));
    const int n = static_cast<int>(unders.size());
    std::vector<TColor32> row;
    for (int a = 0; a < 256; ++a)
        for (TColor32 rgb : {0x00C86432u, 0x00FF00FFu, 0x0000FF01u})
            for (uint8_t master : {uint8_t(255), uint8_t(77)}) {
                const TColor32 colour = (uint32_t(a) << 24) | rgb;
                // BlendRow32 writes in place, so the row is refilled for each colour; otherwise
                // results would pile up and no longer match a single BlendPixel.
                row = unders;
                BlendRow32(row.data(), n, colour, master);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(row[size_t(i)], BlendPixel(colour, unders[size_t(i)], master))
                        << "alpha " << a << " under " << std::hex << unders[size_t(i)];
            }
}

// A rectangle blended over a bitmap (the scale bar's box): the pixels inside
// it, clipped to the bitmap, as BlendPixel gives them; the rest as they were.
TEST(Blend, RectangleBlendsInsideItsClippedPlaceOnly)
{
    // In order: wholly inside, over the top left corner, over the bottom right corner, the whole
    // bitmap, and an empty one whose Left equals its Right.
    const TRect rects[] = {{3, 2, 9, 5}, {-4, -3, 2, 1}, {7, 5, 30, 20}, {0, 0, 12, 8}, {5, 1, 5, 6}};
    // The largest values are 11 * 20 = 220 and 7 * 30 = 210, so no channel spills into the next,
    // and each pixel has its own colour, which exposes a blend that reads from the wrong place.
    auto under = [](int x, int y) { return 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | 0x40u; };
    for (const TRect& r : rects) {
        TBitmap32 bitmap(12, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                bitmap.SetPixel(x, y, under(x, y));
        FillRectBlend32(bitmap, r, 0x99FFFFFFu);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                // Right and Bottom are exclusive, so {3, 2, 9, 5} covers columns 3 to 8 and rows 2
                // to 4.
                const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                ASSERT_EQ(bitmap.Pixel(x, y), inside ? BlendPixel(0x99FFFFFFu, under(x, y)) : under(x, y))
                    << r.Left << "," << r.Top << " " << x << "," << y;
            }
    }
}

// Adding 0.5 and cutting off is not enough: the double just below 0.5 plus 0.5 rounds up to 1.0,
// which gives 1 where lround gives 0.
TEST(Blend, FractionsRoundToBytesAsLroundDoes)
{
    // The edges where adding a half could round: just under a half, halves,
    // just under each, ends and outside; then a dense sweep.
    std::vector<double> values{0.0, 1.0, -0.5, 1.5, 0.5 / 255, std::nextafter(0.5 / 255, 0.0), 1.0 / 255};
    for (int k = 0; k < 255; ++k) {
        const double half = (k + 0.5) / 255;
        // Both neighbours of each half are tried, since one step of a double decides which byte is
        // right.
        values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 1.0)});
    }
    for (int i = 0; i <= 100000; ++i) values.push_back(i / 100000.0);
    for (double f : values) {
        // Input outside 0 to 1 is clamped before scaling, so -0.5 must give 0 and 1.5 must give
        // 255.
        const double v = std::clamp(f, 0.0, 1.0) * 255.0;
        ASSERT_EQ(int(FractionToByte(f)), int(std::lround(v))) << std::hexfloat << f;
    }
}

TEST(Spans, ClippedToTheBitmapAndWrittenOnce)
{
    struct Row {
        int y, x1, x2;
        int first, last; // the pixels of row 1 expected set; first > last for none
    };
    // x2 is inclusive, unlike a rectangle's Right: 2 to 4 sets three pixels. An x1 beyond x2 draws
    // nothing, and rows -1 and 8 lie just outside the bitmap, so row 1 must stay black.
    const Row rows[] = {
        {1, 2, 4, 2, 4}, {1, -5, 1, 0, 1}, {1, 6, 99, 6, 7}, {1, -9, 99, 0, 7}, {1, 5, 4, 1, 0}, {-1, 0, 7, 1, 0}, {8, 0, 7, 1, 0},
    };
    for (const Row& r : rows) {
        TBitmap32 b(8, 8);
        b.Clear(0xFF000000);
        FillSpan32(b, r.y, r.x1, r.x2, 0xFF00FF00);
        // Blending over the fresh fill shows a pixel written twice: red goes from 0 to 128 after
        // one blend but to 192 after two.
        BlendSpan32(b, r.y, r.x1, r.x2, 0x80FFFFFF);
        for (int x = 0; x < 8; ++x) {
            const bool in = r.y == 1 && x >= r.first && x <= r.last;
            EXPECT_EQ(b.Pixel(x, 1), in ? BlendPixel(0x80FFFFFF, 0xFF00FF00) : 0xFF000000u) << r.x1 << ".." << r.x2 << " x " << x;
        }
    }
}

TEST(Spans, RowAccessLeavesASharedCopyAsItWas)
{
    TBitmap32 b(4, 4);
    b.Clear(0xFF000000);
    // QImage shares its data between copies, so the span below has to detach before it writes or
    // the copy would change as well.
    const QImage copy = b.Image(); // shares the pixels until one side writes
    FillSpan32(b, 0, 0, 3, 0xFFFFFFFF);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(copy.pixel(0, 0), 0xFF000000u) << "the write detached the bitmap first";
}

// Sizes on both sides of the point where a bitmap's pixels are advised for
// huge pages (4 MB): each starts zero (also when its memory comes back used),
// reads back what is written, keeps its format and row length, and a copy of
// its image outlives it.
TEST(Bitmap, LargeAndSmallBitmapsBehaveAlike)
{
    struct Row {
        int width, height;
    };
    // At 4 bytes a pixel, 1024 x 1023 is one row short of 4 MB and 1024 x 1024 is exactly 4 MB.
    // The third is about 23 MB with an odd width, the last tiny.
    const Row rows[] = {{1024, 1023}, {1024, 1024}, {2887, 2021}, {3, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
        // Declared outside the inner block so that it is still there to be read after the bitmap
        // is destroyed.
        QImage kept;
        {
            TBitmap32 b(r.width, r.height);
            ASSERT_EQ(b.Width(), r.width);
            ASSERT_EQ(b.Height(), r.height);
            EXPECT_EQ(b.Image().format(), QImage::Format_ARGB32);
            // The stride counts pixels, not bytes, which is why the loop below can add it to a
            // TColor32 pointer.
            EXPECT_EQ(b.Stride(), r.width);
            // Gathers the bits of all pixels, so one check at the end covers the whole bitmap
            // without millions of assertions.
            uint32_t any = 0;
            for (int y = 0; y < r.height; ++y)
                for (const TColor32* p = b.ConstBits() + y * b.Stride(); p != b.ConstBits() + y * b.Stride() + r.width; ++p)
                    any |= *p;
            EXPECT_EQ(any, 0u) << "a new bitmap starts cleared";
            b.SetPixel(r.width - 1, r.height - 1, 0xFF123456u);
            // Fills row 0 only. Each height in the table is at least 2, so the pixel set in the
            // last row must survive, and the half-transparent colour must be stored as it is, not
            // blended.
            FillSpan32(b, 0, 0, r.width - 1, 0x80FFFFFFu);
            EXPECT_EQ(b.Pixel(r.width - 1, r.height - 1), 0xFF123456u);
            EXPECT_EQ(b.Image().pixel(r.width - 1, 0), 0x80FFFFFFu);
            kept = b.Image();
            // Another size and back: cleared again.
            b.SetSize(2, 2);
            b.SetSize(r.width, r.height);
            EXPECT_EQ(b.Pixel(r.width - 1, r.height - 1), 0u);
            EXPECT_EQ(b.Pixel(0, 0), 0u);
        }
        // The image was taken before the resizes, so they too must have left its pixels alone and
        // not cleared them in place.
        EXPECT_EQ(kept.pixel(r.width - 1, r.height - 1), 0xFF123456u) << "the copy keeps the pixels alive";
        EXPECT_EQ(kept.pixel(0, 0), 0x80FFFFFFu);
    }
}

TEST(HSL, BytesOfKnownColours)
{
    struct Row {
        TColor32 colour;
        uint8_t h, s, l;
    };
    // Hue runs over 0 to 255 for the full circle: green is a third, 85, and yellow a sixth, 42.5,
    // rounded to 43. For 0xFF804040 the largest and smallest channels are 128 and 64, so lightness
    // is their mean, 96, and saturation is 64 / 192, a third, or 85. Greys have hue and saturation
    // 0.
    const Row rows[] = {
        {0xFFFF0000, 0, 255, 128},   {0xFF00FF00, 85, 255, 128}, {0xFF0000FF, 170, 255, 128},
        {0xFF808080, 0, 0, 128},     {0xFFFFFFFF, 0, 0, 255},    {0xFF000000, 0, 0, 0},
        {0xFFFFFF00, 43, 255, 128},  {0xFF804040, 0, 85, 96},
    };
    for (const Row& r : rows) {
        uint8_t h, s, l;
        ColorToHSLBytes(r.colour, h, s, l);
        EXPECT_EQ(int(h), r.h) << std::hex << r.colour;
        EXPECT_EQ(int(s), r.s) << std::hex << r.colour;
        EXPECT_EQ(int(l), r.l) << std::hex << r.colour;
    }
    EXPECT_EQ(HSLBytesToColor(0, 0, 200), 0xFFC8C8C8u);
    // Lightness 128 is slightly over half, so at full saturation the smallest channel is 2 * 128 -
    // 255 = 1 instead of 0.
    EXPECT_EQ(HSLBytesToColor(85, 255, 128), 0xFF01FF01u) << "8-bit lightness cannot hold 127.5";
}

TEST(HSL, RoundTripStaysWithinRounding)
{
    // Hue, saturation and lightness are each rounded to a byte on the way, so a channel may come
    // back up to 4 off; alpha is not compared.
    for (uint32_t c : {0xFF123456u, 0xFFABCDEFu, 0xFF7F7F00u, 0xFF00C0FFu, 0xFFFE0102u}) {
        uint8_t h, s, l;
        ColorToHSLBytes(c, h, s, l);
        const TColor32 back = HSLBytesToColor(h, s, l);
        for (int shift : {0, 8, 16}) {
            const int a = (c >> shift) & 0xFF, b = (back >> shift) & 0xFF;
            EXPECT_NEAR(a, b, 4) << std::hex << c;
        }
    }
}

TEST(Lines, PlainBlendedAndAntiAliased)
{
    TBitmap32 b(10, 10);
    b.Clear(0xFF000000);
    // The last argument says whether the end pixel is drawn: false here leaves out x = 5, true
    // below includes it.
    LinePlain32(b, 1, 1, 5, 1, 0x80FFFFFF, false);
    EXPECT_EQ(b.Pixel(1, 1), 0x80FFFFFFu) << "plain lines set the pixel, alpha and all";
    EXPECT_EQ(b.Pixel(4, 1), 0x80FFFFFFu);
    EXPECT_EQ(b.Pixel(5, 1), 0xFF000000u) << "last pixel left out";
    LineBlend32(b, 1, 3, 5, 3, 0x80FFFFFF, true);
    EXPECT_EQ(b.Pixel(5, 3), 0xFF808080u);
    LinePlain32(b, -5, 5, 20, 5, 0xFFFF0000, true); // clipped
    EXPECT_EQ(b.Pixel(0, 5), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(9, 5), 0xFFFF0000u);

    TBitmap32 aa(10, 10);
    aa.Clear(0xFF000000);
    LineAA32(aa, 4, 0, 4, 9, 0xFFFFFFFF);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(aa.Pixel(4, y), 0xFFFFFFFFu) << "a vertical line covers its column";
        EXPECT_EQ(aa.Pixel(3, y), 0xFF000000u);
        EXPECT_EQ(aa.Pixel(5, y), 0xFF000000u);
    }
    aa.Clear(0xFF000000);
    // At x = 1 the line is at y = 0.5, so rows 0 and 1 each get half the white; at the two ends it
    // falls exactly on a pixel, which gets all of it.
    LineAA32(aa, 0, 0, 8, 4, 0xFFFFFFFF); // half a pixel down per step: split coverage
    EXPECT_EQ(aa.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(aa.Pixel(1, 0), 0xFF808080u);
    EXPECT_EQ(aa.Pixel(1, 1), 0xFF808080u);
    EXPECT_EQ(aa.Pixel(8, 4), 0xFFFFFFFFu);
    LineAA32(aa, -100, 2, 100, 2, 0x0FFFFFFF); // far outside: clipped, nothing out of range
}

TEST(Polygon, EvenOddFillOfPixelCentres)
{
    TBitmap32 b(12, 12);
    b.Clear(0xFF000000);
    // Two nested squares: the inner one is a hole under the even-odd rule.
    const TFixedPoint ring[] = {FixedPoint(1, 1), FixedPoint(11, 1), FixedPoint(11, 11), FixedPoint(1, 11),
                                FixedPoint(1, 1),  FixedPoint(4, 4),  FixedPoint(8, 4),   FixedPoint(8, 8),
                                FixedPoint(4, 8),  FixedPoint(4, 4)};
    // Both squares are one ten-point outline. The edge from (1, 1) to (4, 4) is walked again
    // backwards when the outline closes, so it cancels and leaves no mark.
    PolygonFill32(b, ring, 10, 0xFFFFFFFF);
    EXPECT_EQ(b.Pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(11, 11), 0xFF000000u) << "right and bottom edges are outside";
    EXPECT_EQ(b.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(b.Pixel(5, 5), 0xFF000000u) << "the hole";
    EXPECT_EQ(b.Pixel(3, 5), 0xFFFFFFFFu);

    b.Clear(0xFF000000);
    // Both squares run the same way round, so the centre has a winding number of 2: not zero,
    // hence filled, though even.
    PolygonFill32(b, ring, 10, 0xFFFFFFFF, pfWinding);
    EXPECT_EQ(b.Pixel(5, 5), 0xFFFFFFFFu) << "same direction: no hole by winding";
}

TEST(Polygon, HalfPixelEdgesAndAntiAliasedCoverage)
{
    TBitmap32 b(6, 6);
    b.Clear(0xFF000000);
    // A rectangle from x = 0.5 to 4.5 and y = 0 to 2: columns 0 and 4 are half covered, columns 1
    // to 3 fully, and row 2 not at all.
    const TFixedPoint half[] = {{kFixedOne / 2, 0}, {ToFixed(4) + kFixedOne / 2, 0}, {ToFixed(4) + kFixedOne / 2, ToFixed(2)},
                                {kFixedOne / 2, ToFixed(2)}};
    PolygonFill32(b, half, 4, 0xFFFFFFFF, pfAlternate, true);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF808080u) << "half a pixel covered";
    EXPECT_EQ(b.Pixel(2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(4, 0), 0xFF808080u);
    EXPECT_EQ(b.Pixel(2, 2), 0xFF000000u);

    b.Clear(0xFF000000);
    PolygonFill32(b, half, 4, 0x80FFFFFF);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF808080u) << "blended by the colour's alpha";
    PolygonFill32(b, half, 2, 0xFFFFFFFF); // fewer than three points: nothing
    EXPECT_EQ(b.Pixel(2, 3), 0xFF000000u);
}

} // namespace
