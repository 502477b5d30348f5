/*
 * Checks the conversion between RGB and hue, lightness and saturation, and the colour changes
 * built on lightness, blending and grey. Full scale is 240 for lightness and saturation, and a
 * full turn of hue is 240 too. RGBToHLS answers in fractions while HLSToRGB takes whole numbers,
 * so a round trip needs rounding and may be slightly off.
 */
#include "foundation/base/QColour.h"

#include <gtest/gtest.h>

TEST(QColour, RGBToHLSKeepsFractions) {
    double h, l, s;
    RGBToHLS(255, 0, 0, h, l, s);
    EXPECT_DOUBLE_EQ(h, 0);
    EXPECT_DOUBLE_EQ(l, 120.5);
    EXPECT_DOUBLE_EQ(s, 240.5);
    RGBToHLS(128, 128, 128, h, l, s);
    // A grey has no hue; 255 lies outside the 0 to 240 turn and marks that.
    EXPECT_DOUBLE_EQ(h, 255);
    EXPECT_DOUBLE_EQ(s, 0);
    EXPECT_DOUBLE_EQ(l, (256.0 * 240 + 255) / 510);
    RGBToHLS(0, 255, 0, h, l, s);
    EXPECT_DOUBLE_EQ(h, 80);
    RGBToHLS(0, 0, 255, h, l, s);
    EXPECT_DOUBLE_EQ(h, 160);
    RGBToHLS(255, 0, 128, h, l, s); // magenta side: a negative hue wraps
    EXPECT_GT(h, 200);
    EXPECT_LT(h, 240);
}

TEST(QColour, HLSToRGBAndRoundTrips) {
    uint8_t r, g, b;
    HLSToRGB(0, 120, 240, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    for (int hue : {0, 77, 255}) {
        HLSToRGB(hue, 240, 0, r, g, b);
        // Three bytes reach 765 only when each is 255, so the one sum proves white for any of
        // these hues.
        EXPECT_EQ(r + g + b, 3 * 255);
    }
    HLSToRGB(160, 60, 240, r, g, b); // dark blue
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 128);
    // Rounded HLS goes back to nearly the same colour.
    for (TColor c : {RGBColor(10, 200, 30), RGBColor(250, 128, 7), RGBColor(90, 90, 91)}) {
        double h, l, s;
        RGBToHLS(ColorRed(c), ColorGreen(c), ColorBlue(c), h, l, s);
        HLSToRGB(int(h + 0.5), int(l + 0.5), int(s + 0.5), r, g, b);
        EXPECT_NEAR(r, ColorRed(c), 2);
        EXPECT_NEAR(g, ColorGreen(c), 2);
        EXPECT_NEAR(b, ColorBlue(c), 2);
    }
}

TEST(QColour, LightnessChanges) {
    const TColor grey = RGBColor(128, 128, 128);
    const TColor odd = RGBColor(12, 34, 56);
    // A factor this close to 1 must return the colour untouched, without rounding from a trip
    // through HLS.
    EXPECT_EQ(ColorScaleLightness(odd, 1.00005), odd);
    EXPECT_EQ(ColorScaleLightness(grey, 3), clWhite);
    EXPECT_EQ(ColorScaleLightness(grey, 0), clBlack);
    EXPECT_EQ(ColorAddLightness(odd, 0), odd);
    EXPECT_EQ(ColorAddLightness(grey, 500), clWhite);
    EXPECT_EQ(ColorAddLightness(RGBColor(255, 0, 0), -60), RGBColor(128, 0, 0));
    // Grey 128 has lightness of about 121; less 20 that is 101, and 101 * 255 / 240 gives 107.
    EXPECT_EQ(ColorAddLightness(grey, -20), RGBColor(107, 107, 107));
    // Light colours get darker, dark ones lighter.
    EXPECT_LT(ColorRed(ColorShiftContrast(RGBColor(200, 200, 200), 0.2)), 200);
    EXPECT_GT(ColorRed(ColorShiftContrast(RGBColor(50, 50, 50), 0.2)), 50);
}

TEST(QColour, ContrastBlendAndGrey) {
    EXPECT_EQ(ContrastTextColor(clBlack, 120), clWhite);
    EXPECT_EQ(ContrastTextColor(clWhite, 120), clBlack);
    EXPECT_EQ(ContrastTextColor(RGBColor(255, 0, 0), 120), clBlack); // lightness 120.5
    EXPECT_EQ(ContrastTextColor(RGBColor(255, 0, 0), 121), clWhite);
    EXPECT_EQ(BlendColors(clBlack, clWhite, 0.5), RGBColor(127, 127, 127));
    // The step is cut towards zero and added to the first colour: 0 + 127 above, but 255 - 127 =
    // 128 here. Swapping the colours is therefore not symmetrical.
    EXPECT_EQ(BlendColors(clWhite, clBlack, 0.5), RGBColor(128, 128, 128));
    EXPECT_EQ(BlendColors(RGBColor(10, 20, 30), RGBColor(20, 0, 30), 1.0), RGBColor(20, 0, 30));
    EXPECT_EQ(BlendColors(static_cast<TColor>(0xFF0000FF), clBlack, 0), RGBColor(255, 0, 0)); // low 24 bits
    EXPECT_EQ(BlendColors(clBlack, clWhite, 2.0), clWhite); // kept to the byte
    EXPECT_EQ(ColorToGray(RGBColor(255, 0, 0), 4), RGBColor(76, 76, 76));
    // Mode 1 is the plain average, 255 / 3 = 85; the other modes weigh the channels, so green
    // alone gives 182 in mode 2.
    EXPECT_EQ(ColorToGray(RGBColor(255, 0, 0), 1), RGBColor(85, 85, 85));
    EXPECT_EQ(ColorToGray(RGBColor(0, 255, 0), 2), RGBColor(182, 182, 182));
    EXPECT_EQ(ColorToGray(RGBColor(0, 0, 255), 3), RGBColor(28, 28, 28));
}
