/*
 * Checks HlsToRgb and RgbToHls, which convert between a colour value with red in its low byte and
 * hue, lightness and saturation on a 0 to 240 scale, against fixed values, out-of-range input and
 * a round trip.
 */
#include "shell/properties/B8Hls240.h"

#include <gtest/gtest.h>

using b8hls::HlsToRgb;
using b8hls::RgbToHls;

TEST(Hls240, KnownColours)
{
    struct Case {
        int h, l, s;
        uint32_t bgr;
    };
    const Case cases[] = {
        {0, 120, 240, 0x0000FF},   // red
        {80, 120, 240, 0x00FF00},  // green
        {160, 120, 240, 0xFF0000}, // blue
        {40, 120, 240, 0x00FFFF},  // yellow
        {120, 120, 240, 0xFFFF00}, // cyan
        {200, 120, 240, 0xFF00FF}, // magenta
        {240, 120, 240, 0x0000FF}, // hue 240 wraps to red
        {0, 0, 0, 0x000000},
        {0, 240, 0, 0xFFFFFF},
        {77, 120, 0, 0x808080}, // a grey ignores the hue
        {0, 60, 240, 0x000080}, // dark red
        {0, 180, 240, 0x8080FF}, // light red
    };
    for (const Case& c : cases)
        EXPECT_EQ(HlsToRgb(c.h, c.l, c.s), c.bgr) << c.h << "," << c.l << "," << c.s;
}

TEST(Hls240, OutOfRangeIsClamped)
{
    // Lightness 500 counts as 240, which is white whatever the hue and saturation.
    EXPECT_EQ(HlsToRgb(-10, 500, 300), 0xFFFFFFu);
    EXPECT_EQ(HlsToRgb(0, -5, 240), 0x000000u);
}

TEST(Hls240, ReadsBackPrimariesAndGreys)
{
    int h, l, s;
    RgbToHls(0x00FF00, h, l, s);
    EXPECT_EQ(h, 80);
    EXPECT_EQ(l, 120);
    EXPECT_EQ(s, 240);
    RgbToHls(0xFF0000, h, l, s);
    EXPECT_EQ(h, 160);
    RgbToHls(0x808080, h, l, s);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 120);
}

TEST(Hls240, RoundTripStaysClose)
{
    // Whole steps on the 240 scale are coarser than 8-bit channels, so each channel may come back
    // up to 3 off.
    for (uint32_t c : {0x123456u, 0xA0B0C0u, 0x00FF80u, 0x7F0000u, 0xFEFEFEu, 0x010203u}) {
        int h, l, s;
        RgbToHls(c, h, l, s);
        const uint32_t back = HlsToRgb(h, l, s);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((back >> shift) & 0xFF), int((c >> shift) & 0xFF), 3) << std::hex << c;
    }
}
