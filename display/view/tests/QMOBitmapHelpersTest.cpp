#include "display/view/QMOBitmapHelpers.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"

using platform::TBitmap32;
using platform::TColor32;

namespace {

// One row of pixels chosen for the rounding of the luminance (124.5, 16.5
// and 5.5 round to even) and for the sepia bands' edges (62, 63, 191, 192).
const std::vector<TColor32> kSource = {0x80C86432, 0xFF000096, 0x10FFFFFF, 0xFF000032,
                                       0xFF3E3E3E, 0xFF3F3F3F, 0xFFBFBFBF, 0xFFC0C0C0};

std::string Hex(TColor32 c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", c);
    return buf;
}

struct EffectRow {
    const char* name;
    int32_t effect;
    int32_t value;
    std::vector<TColor32> expected;
};

} // namespace

TEST(BitmapEffect, ExactPixelsPerEffect) {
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
    };
    for (const EffectRow& row : rows) {
        SCOPED_TRACE(row.name);
        TBitmap32 bmp(10, 3);
        bmp.Clear(0xFF123456);
        for (int x = 0; x < 8; ++x) bmp.SetPixel(x + 1, 1, kSource[x]);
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

TEST(BitmapEffect, EmptyAndOutsideRectangles) {
    TBitmap32 bmp(4, 4);
    bmp.Clear(0xFF808080);
    EXPECT_TRUE(ApplyBitmapEffect32(bmp, {2, 2, 2, 4}, beDarken, 50)); // empty
    EXPECT_EQ(bmp.Pixel(2, 2), 0xFF808080u);
    // A rectangle reaching past the bitmap is clipped to it.
    EXPECT_TRUE(ApplyBitmapEffect32(bmp, {-5, 3, 100, 100}, beDarken, 0x10));
    EXPECT_EQ(bmp.Pixel(0, 3), 0xFF707070u);
    EXPECT_EQ(bmp.Pixel(3, 3), 0xFF707070u);
    EXPECT_EQ(bmp.Pixel(3, 2), 0xFF808080u);
    TBitmap32 none;
    EXPECT_TRUE(ApplyBitmapEffect32(none, {0, 0, 10, 10}, beGrey, 0));
}
