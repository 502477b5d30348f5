/*
 * Checks bitmap effects, colour conversions and polygon fills pixel by pixel. The effect tests are
 * table-driven: a row names an effect, its value and the expected pixels, and a loop paints the
 * source pixels into a new bitmap, applies the effect to a rectangle and compares the results as
 * hexadecimal text. The fill tests draw on a plain background and compare with a picture, a
 * formula or a second bitmap filled by the general polygon filler. Pixels are written as alpha,
 * red, green and blue from the top byte down.
 */
#include "display/view/QMOBitmapHelpers.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Polygon32.h"

using platform::TBitmap32;
using platform::TColor32;

namespace {

// One row of pixels chosen for the rounding of the luminance (124.5, 16.5
// and 5.5 round to even) and for the sepia bands' edges (62, 63, 191, 192).
const std::vector<TColor32> kSource = {0x80C86432, 0xFF000096, 0x10FFFFFF, 0xFF000032,
                                       0xFF3E3E3E, 0xFF3F3F3F, 0xFFBFBFBF, 0xFFC0C0C0};

// Eight digits and the terminator take 9 of the 16 bytes, and the return copies them into a string
// before the buffer goes. Comparing text makes a failed pixel show its channels instead of a
// decimal number.
std::string Hex(TColor32 c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", c);
    return buf;
}

// The meaning of value depends on the effect: an amount for darkening, packed bytes for the hue
// shift, the bits of a colour for the overlay. The expected pixels run parallel to the source
// pixels, so both lists must keep the same length and order.
struct EffectRow {
    const char* name;
    int32_t effect;
    int32_t value;
    std::vector<TColor32> expected;
};

} // namespace

// Alpha passes through these effects unchanged except in the overlay, where a translucent colour
// adds to it: 128 over 128 gives 128 + 128 * 127 / 255, about 192 (0xC0).
TEST(BitmapEffect, ExactPixelsPerEffect) {
    // Worked from the first pixel, red 200, green 100, blue 50: darken 30 gives 170, 70, 20.
    // Contrast -50 scales the distance from 127.5 by 0.25, so 200 becomes 145.6 and is stored as
    // 146 (0x92). Posterize 2 clears the two low bits and adds half a step, so 0xC8 becomes 0xCA.
    // Sepia changes its factors between bands: grey 62 gives red 68 but 63 gives 72, and 191 gives
    // 220 but 192 gives 207.
    const std::vector<EffectRow> rows = {
        {"grey", beGrey, 0,
         {0x807C7C7C, 0xFF101010, 0x10FFFFFF, 0xFF060606, 0xFF3E3E3E, 0xFF3F3F3F, 0xFFBFBFBF, 0xFFC0C0C0}},
        {"darken 30", beDarken, 30,
         {0x80AA4614, 0xFF000078, 0x10E1E1E1, 0xFF000014, 0xFF202020, 0xFF212121, 0xFFA1A1A1, 0xFFA2A2A2}},
        {"lighten 100", beLighten, 100,
         {0x80FFC896, 0xFF6464FA, 0x10FFFFFF, 0xFF646496, 0xFFA2A2A2, 0xFFA3A3A3, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"darken by a negative value lightens", beDarken, -10,
         {0x80D26E3C, 0xFF0A0AA0, 0x10FFFFFF, 0xFF0A0A3C, 0xFF484848, 0xFF494949, 0xFFC9C9C9, 0xFFCACACA}},
        // f = 4: 100 gives 17.49999..., 150 gives 217.50000... in doubles.
        {"contrast +100", beContrast, 100,
         {0x80FF1100, 0xFF0000DA, 0x10FFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"contrast -50", beContrast, -50,
         {0x8092796C, 0xFF606085, 0x109F9F9F, 0xFF60606C, 0xFF6F6F6F, 0xFF6F6F6F, 0xFF8F8F8F, 0xFF909090}},
        {"contrast 0 keeps the picture", beContrast, 0, kSource},
        {"posterize 2", bePosterize, 2,
         {0x80CA6632, 0xFF020296, 0x10FEFEFE, 0xFF020232, 0xFF3E3E3E, 0xFF3E3E3E, 0xFFBEBEBE, 0xFFC2C2C2}},
        {"posterize 7", bePosterize, 7,
         {0x80C04040, 0xFF4040C0, 0x10C0C0C0, 0xFF404040, 0xFF404040, 0xFF404040, 0xFFC0C0C0, 0xFFC0C0C0}},
        {"posterize 0 drops no bits", bePosterize, 0, kSource},
        {"posterize below 0 drops no bits", bePosterize, -3, kSource},
        {"posterize 8 leaves the middle", bePosterize, 8,
         {0x80808080, 0xFF808080, 0x10808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080}},
        {"posterize 9", bePosterize, 9,
         {0x80000000, 0xFF000000, 0x10000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
        {"posterize above 30", bePosterize, 40,
         {0x80000000, 0xFF000000, 0x10000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
        {"sepia", beSepia, 0,
         {0x808F7C69, 0xFF12100E, 0x10FFFFED, 0xFF070605, 0xFF443E38, 0xFF483F36, 0xFFDCBFA2, 0xFFCFC0B3}},
        {"an unknown effect changes nothing", 99, 0, kSource},
        {"an opaque colour fills", beColorOverlay, int32_t(0xFF102030),
         {0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030}},
        {"a colour with alpha 128 is blended over", beColorOverlay, int32_t(0x80FF0000),
         {0xC0E43219, 0xFF80004B, 0x88FF7F7F, 0xFF800019, 0xFF9F1F1F, 0xFF9F1F1F, 0xFFDF5F5F, 0xFFE06060}},
        {"white with alpha 64", beColorOverlay, int32_t(0x40FFFFFF),
         {0xA0D68B65, 0xFF4040B0, 0x4CFFFFFF, 0xFF404065, 0xFF6E6E6E, 0xFF6F6F6F, 0xFFCFCFCF, 0xFFD0D0D0}},
        {"a clear colour changes nothing", beColorOverlay, 0x00FF00FF, kSource},
    };
    for (const EffectRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A one-pixel frame of the background colour surrounds the eight source pixels, so a write
        // past any side of the rectangle shows up.
        TBitmap32 bmp(10, 3);
        bmp.Clear(0xFF123456);
        for (int x = 0; x < 8; ++x) bmp.SetPixel(x + 1, 1, kSource[x]);
        // Right and bottom are exclusive: the rectangle covers columns 1 to 8 of row 1. The call
        // answers true even for the unknown effect 99.
        EXPECT_TRUE(ApplyBitmapEffect32(bmp, {1, 1, 9, 2}, row.effect, row.value));
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Hex(bmp.Pixel(x + 1, 1)), Hex(row.expected[x])) << "pixel " << x;
        // Outside the rectangle nothing changes.
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 10; ++x) {
                if (y == 1 && x >= 1 && x <= 8) continue;
                EXPECT_EQ(bmp.Pixel(x, y), 0xFF123456u) << x << "," << y;
            }
        }
    }
}

TEST(BitmapEffect, HueSaturationLightnessIsOpaque) {
    // Red, blue, half-clear grey and a blue-grey, through the HSL bytes and back.
    const std::vector<TColor32> source = {0xFFFF0000, 0xFF0000FF, 0x40808080, 0xFF3366CC};
    // The offsets make the shifts non-negative so that they fit into bytes: value(0, 0, 0) is
    // 0xB46464. A hue shift of 75 gives 255, the largest the hue byte can hold.
    auto value = [](int hue, int sat, int light) { return int32_t((hue + 180) << 16 | (sat + 100) << 8 | (light + 100)); };
    // Lightness shifts add directly to a byte: grey 128 becomes 228 (0xE4) or 28 (0x1C). Hue stops
    // at the low end instead of wrapping, so turning back by 170 sends blue to red while red stays
    // put. The half-clear grey comes out with alpha 0xFF in these rows.
    const std::vector<EffectRow> rows = {
        {"no shift (the conversion rounds)", beHueSatLight, value(0, 0, 0),
         {0xFFFF0101, 0xFF0101FF, 0xFF808080, 0xFF3466CC}},
        {"lighter by 100", beHueSatLight, value(0, 0, 100), {0xFFFFC9C9, 0xFFC9C9FF, 0xFFE4E4E4, 0xFFD4DEF4}},
        {"darker by 100", beHueSatLight, value(0, 0, -100), {0xFF380000, 0xFF000038, 0xFF1C1C1C, 0xFF0B162D}},
        {"less saturated by 100", beHueSatLight, value(0, -100, 0), {0xFFCD3333, 0xFF3333CD, 0xFF808080, 0xFF66779A}},
        {"hue turned by 75", beHueSatLight, value(75, 0, 0), {0xFF3DFF01, 0xFFFF013D, 0xFF808080, 0xFFCC348A}},
        {"hue turned back by 170 stops at 0", beHueSatLight, value(-170, 0, 0),
         {0xFFFF0101, 0xFFFF0101, 0xFF808080, 0xFFCC3434}},
        {"saturation shift above 100 counts as 100", beHueSatLight, value(0, 155, 0),
         {0xFFFF0101, 0xFF0101FF, 0xFFB24E4E, 0xFF0255FE}},
        {"bits above the hue byte are ignored", beHueSatLight, int32_t(0x7F000000) | value(50, 0, 0),
         {0xFFD2FF01, 0xFFFF01D2, 0xFF808080, 0xFFB534CC}},
    };
    for (const EffectRow& row : rows) {
        SCOPED_TRACE(row.name);
        TBitmap32 bmp(4, 1);
        for (int x = 0; x < 4; ++x) bmp.SetPixel(x, 0, source[x]);
        EXPECT_TRUE(ApplyBitmapEffect32(bmp, {0, 0, 4, 1}, row.effect, row.value));
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Hex(bmp.Pixel(x, 0)), Hex(row.expected[x])) << "pixel " << x;
    }
}

TEST(BitmapHelpers, ColoursWithAlpha) {
    EXPECT_EQ(Color32WithAlpha(RGBColor(1, 2, 3), 0x80), 0x80010203u);
    EXPECT_EQ(Color32WithAlpha(clBlack, 15), 0x0F000000u);
    // A system colour is resolved: the button face.
    EXPECT_EQ(Color32WithAlpha(TColor(0x8000000F), 255), platform::Color32(platform::clBtnFace));
    // The alpha of 0x80 is dropped here, so converting to a window colour and back needs the alpha
    // supplied again.
    EXPECT_EQ(Color32ToWinColor(0x80010203), RGBColor(1, 2, 3));
}

TEST(BitmapHelpers, OutlinesAndFills) {
    // The outline colour is translucent so that a pixel blended twice differs from one blended
    // once; an opaque colour would hide a repeated corner.
    const TColor32 bg = 0xFF000000, half = 0x80FFFFFF;
    const TColor32 once = platform::BlendPixel(half, bg);
    TBitmap32 bmp(8, 8);
    bmp.Clear(bg);
    DrawRectOutline32(bmp, {1, 1, 6, 5}, half);
    const std::vector<std::string> outline = {
        "........",
        ".#####..",
        ".#...#..",
        ".#...#..",
        ".#####..",
        "........",
        "........",
        "........",
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bmp.Pixel(x, y), outline[y][x] == '#' ? once : bg) << x << "," << y; // corners blended once

    bmp.Clear(bg);
    // This fill starts one row above the rectangle's top: with top 2 and bottom 5 it paints rows 1
    // to 4, while the columns are 1 to 3.
    FillRectPolygon32(bmp, {1, 2, 4, 5}, 0xFFFF0000);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bmp.Pixel(x, y), (x >= 1 && x < 4 && y >= 1 && y < 5) ? 0xFFFF0000u : bg) << x << "," << y;

    platform::TFixedPoint pts[4];
    // Coordinates come out in 16.16 fixed point, so 1 is 0x10000. The corners run round the
    // rectangle: point 0 is left and top, point 2 lies on the right edge and point 3 on the
    // bottom.
    RectToFixedPolygon({1, 2, 3, 4}, pts);
    EXPECT_EQ(pts[0].X, 0x10000);
    EXPECT_EQ(pts[0].Y, 0x20000);
    EXPECT_EQ(pts[2].X, 0x30000);
    EXPECT_EQ(pts[3].Y, 0x40000);

    bmp.Clear(bg);
    // Pixels with x + y = 7 have their centres exactly on the slanted edge and stay unpainted, so
    // row 0 ends at column 6.
    FillTriangle32(bmp, {0, 0}, {8, 0}, {0, 8}, 0xFF00FF00);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bmp.Pixel(x, y), x + y < 7 ? 0xFF00FF00u : bg) << x << "," << y;

    // Even-odd: a square traced round a square inside it leaves a hole.
    TBitmap32 big(12, 12);
    big.Clear(bg);
    // Repeating (0,0) and (3,3) closes both squares. The link between them is walked once in each
    // direction, so it cancels out under the even-odd rule and leaves no seam; pixel (1,1) lies on
    // it.
    const TPoint ring[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}};
    FillPolygon32(big, ring, 10, 0xFF0000FF);
    EXPECT_EQ(big.Pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(big.Pixel(5, 5), bg);
    EXPECT_EQ(big.Pixel(8, 8), 0xFF0000FFu);
    EXPECT_EQ(big.Pixel(10, 10), bg);
}

TEST(BitmapEffect, EmptyAndOutsideRectangles) {
    TBitmap32 bmp(4, 4);
    bmp.Clear(0xFF808080);
    EXPECT_TRUE(ApplyBitmapEffect32(bmp, {2, 2, 2, 4}, beDarken, 50)); // empty
    EXPECT_EQ(bmp.Pixel(2, 2), 0xFF808080u);
    // A rectangle reaching past the bitmap is clipped to it.
    EXPECT_TRUE(ApplyBitmapEffect32(bmp, {-5, 3, 100, 100}, beDarken, 0x10));
    // Row 3 is the one row inside both rectangle and bitmap: 0x80 less 0x10 is 0x70, and row 2
    // keeps its grey.
    EXPECT_EQ(bmp.Pixel(0, 3), 0xFF707070u);
    EXPECT_EQ(bmp.Pixel(3, 3), 0xFF707070u);
    EXPECT_EQ(bmp.Pixel(3, 2), 0xFF808080u);
    // This bitmap was never given a size, and the call still answers true.
    TBitmap32 none;
    EXPECT_TRUE(ApplyBitmapEffect32(none, {0, 0, 10, 10}, beGrey, 0));
}

TEST(BitmapHelpers, RectPolygonFillMatchesThePolygonFiller) {
    // Rectangles inside, across and outside the edges, turned round and of
    // no size, opaque and translucent: the same pixels as the rectangle's
    // polygon through the general filler.
    std::mt19937 rng(314);
    // The range reaches past the 20 by 16 bitmap on each side. Opposite edges are drawn
    // independently, so left can equal or exceed right.
    std::uniform_int_distribution<int> coord(-8, 28);
    TBitmap32 got(20, 16), want(20, 16);
    for (int i = 0; i < 400; ++i) {
        // Calls inside braces run from left to right, so the four draws reach the fields in a
        // fixed order.
        const TRect r{coord(rng), coord(rng), coord(rng), coord(rng)};
        // Translucent black on odd turns exposes pixels that are blended twice, which the opaque
        // colour on even turns cannot show.
        const TColor32 colour = i % 2 ? 0x33000000u : 0xFF2080C0u;
        got.Clear(0xFFF0E0D0u);
        want.Clear(0xFFF0E0D0u);
        FillRectPolygon32(got, r, colour);
        platform::TFixedPoint pts[4];
        // The top is moved up by one because FillRectPolygon32 starts a row above the rectangle;
        // without this the two bitmaps would differ in that row.
        RectToFixedPolygon({r.Left, r.Top - 1, r.Right, r.Bottom}, pts);
        platform::PolygonFill32(want, pts, 4, colour, platform::pfAlternate);
        // The assertion inside ends the test at the first differing pixel, so one bad rectangle
        // does not print hundreds of messages.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(got.Pixel(x, y), want.Pixel(x, y))
                    << "rect " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << " at " << x << "," << y;
    }
}
