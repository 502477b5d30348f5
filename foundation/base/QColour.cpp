/*
 * Converts colours between red-green-blue bytes and hue, lightness and saturation, and derives
 * lighter, darker, grey, blended and contrasting colours. The lightness functions share
 * WithLightness, which goes to hue, lightness and saturation, changes one number and comes back
 * through HLSToRGB. That round trip works in rounded integers, so callers that want no change
 * return the colour before entering it.
 */
#include "foundation/base/QColour.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/QMath.h"

namespace {

// Gives one channel for a hue angle, where 240 is the full circle and 40 a sixth of it: rising,
// held at n2, falling, then held at n1. One wrap each way is enough because HLSToRGB shifts the
// hue by only 80; the 20 rounds the division by 40.
int Hue(int n1, int n2, int h) {
    if (h < 0) h += 240;
    if (h > 240) h -= 240;
    if (h < 40) return n1 + ((n2 - n1) * h + 20) / 40;
    if (h < 120) return n2;
    if (h < 160) return n1 + ((n2 - n1) * (160 - h) + 20) / 40;
    return n1;
}

uint8_t ToByte(int v) { return static_cast<uint8_t>(ClampInt(v, 0, 255)); }

TColor WithLightness(TColor color, double (*change)(double, double), double by) {
    uint8_t r, g, b;
    ColorToRGBBytes(color, r, g, b);
    double h, l, s;
    RGBToHLS(r, g, b, h, l, s);
    // The clamp also matters without a large change: RGBToHLS adds a half for rounding, so white
    // arrives as 240.5.
    l = ClampDouble(change(l, by), 0.0, 240.0);
    HLSToRGB(RoundNearest(h), RoundNearest(l), RoundNearest(s), r, g, b);
    return RGBColor(r, g, b);
}

} // namespace

void ColorToRGBBytes(TColor color, uint8_t& red, uint8_t& green, uint8_t& blue) {
    red = ColorRed(color);
    green = ColorGreen(color);
    blue = ColorBlue(color);
}

void RGBToHLS(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& lightness, double& saturation) {
    const double r = red, g = green, b = blue;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    lightness = ((mx + mn) * 240.0 + 255.0) / 510.0;
    if (mx == mn) {
        saturation = 0.0;
        // Grey has no hue, and HLSToRGB does not look at it when saturation is 0. Returning here
        // also keeps d, a divisor below, from being zero.
        hue = 255.0;
        return;
    }
    const double d = mx - mn;
    if (lightness <= 120.0) saturation = (d * 240.0 + (mx + mn) / 2.0) / (mx + mn);
    else saturation = (d * 240.0 + (510.0 - mx - mn) / 2.0) / (510.0 - mx - mn);
    const double rd = ((mx - r) * 40.0 + d / 2.0) / d;
    const double gd = ((mx - g) * 40.0 + d / 2.0) / d;
    const double bd = ((mx - b) * 40.0 + d / 2.0) / d;
    // The strongest channel picks the third of the circle: red is centred on 0, green on 80 and
    // blue on 160. Red can come out negative and is wrapped below.
    if (r == mx) hue = bd - gd;
    else if (g == mx) hue = rd + 80.0 - bd;
    else hue = gd + 160.0 - rd;
    if (hue < 0.0) hue += 240.0;
    if (hue > 240.0) hue -= 240.0;
}

void HLSToRGB(int hue, int lightness, int saturation, uint8_t& red, uint8_t& green, uint8_t& blue) {
    if (saturation == 0) {
        red = green = blue = ToByte(lightness * 255 / 240);
        return;
    }
    // m2 is the strongest channel level and m1 the weakest. Hue 0, lightness 120 and saturation
    // 240 give m2 = 240 and m1 = 0, hence pure red.
    const int m2 = lightness <= 120 ? (lightness * (240 + saturation) + 120) / 240
                                    : lightness + saturation - (lightness * saturation + 120) / 240;
    const int m1 = 2 * lightness - m2;
    red = ToByte((Hue(m1, m2, hue + 80) * 255 + 120) / 240);
    green = ToByte((Hue(m1, m2, hue) * 255 + 120) / 240);
    blue = ToByte((Hue(m1, m2, hue - 80) * 255 + 120) / 240);
}

double ColorLightness(TColor color) {
    double h, l, s;
    RGBToHLS(ColorRed(color), ColorGreen(color), ColorBlue(color), h, l, s);
    return l;
}

TColor ColorToGray(TColor color, int method) {
    const int r = ColorRed(color), g = ColorGreen(color), b = ColorBlue(color);
    int grey;
    switch (method) {
    case 1: grey = (r + g + b) / 3; break;
    case 2: grey = static_cast<int>(0.212671 * r + 0.71516 * g + 0.072169 * b); break;
    case 3: grey = static_cast<int>(0.3 * r + 0.59 * g + 0.11 * b); break;
    default: grey = (77 * r + 151 * g + 28 * b) / 256; break;
    }
    const uint8_t v = ToByte(grey);
    return RGBColor(v, v, v);
}

TColor ColorAddLightness(TColor color, int amount) {
    if (amount == 0) return color;
    return WithLightness(color, [](double l, double by) { return l + by; }, amount);
}

TColor ColorScaleLightness(TColor color, double factor) {
    if (std::fabs(factor - 1.0) <= 1e-4) return color;
    return WithLightness(color, [](double l, double by) { return l * by; }, factor);
}

TColor ColorShiftContrast(TColor color, double fraction) {
    return ColorScaleLightness(color, ColorLightness(color) > 120.0 ? 1.0 - fraction : 1.0 + fraction);
}

TColor ContrastTextColor(TColor color, uint8_t threshold) {
    return threshold >= ColorLightness(color) ? clWhite : clBlack;
}

TColor BlendColors(TColor a, TColor b, double fraction) {
    const auto channel = [fraction](int x, int y) {
        // The step is cut toward the starting value: halfway from 10 to 13 gives 11, and from 13
        // to 10 gives 12. A fraction outside 0..1 overshoots and is held to a byte.
        return ToByte(x + static_cast<int>(std::trunc((y - x) * fraction)));
    };
    return RGBColor(channel(ColorRed(a), ColorRed(b)), channel(ColorGreen(a), ColorGreen(b)),
                    channel(ColorBlue(a), ColorBlue(b)));
}
