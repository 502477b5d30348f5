/*
 * Converts colours between RGB, with red in the lowest byte, and hue, lightness and saturation on
 * an integer scale of 0 to 240. Divisions add half the divisor first to round to nearest.
 */
#include "shell/properties/B8Hls240.h"

#include <algorithm>

namespace b8hls {
namespace {

constexpr int kRgbMax = 255;

// One channel from the two lightness bounds and a hue offset, in the
// 0..240 scale, rounded to the nearest step.
int HueToChannel(int n1, int n2, int hue)
{
    // One wrap is enough, as callers pass a hue of 0 to 239 shifted by at most 80.
    if (hue < 0)
        hue += kHlsMax;
    if (hue > kHlsMax)
        hue -= kHlsMax;
    // Rising edge: bounds 0 and 240 with hue 10 give (2400 + 20) / 40 = 60.
    if (hue < kHlsMax / 6)
        return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
    if (hue < kHlsMax / 2)
        return n2;
    if (hue < kHlsMax * 2 / 3)
        return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
    return n1;
}

int ToByte(int v)
{
    return std::clamp((v * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
}

} // namespace

uint32_t HlsToRgb(int hue, int lightness, int saturation)
{
    hue = std::clamp(hue, 0, kHlsMax);
    // 240 is the same angle as 0. Larger hues are clamped, not wrapped, so 300 also becomes 0.
    if (hue == kHlsMax)
        hue = 0;
    const int l = std::clamp(lightness, 0, kHlsMax);
    const int s = std::clamp(saturation, 0, kHlsMax);
    int r, g, b;
    if (s == 0) {
        r = g = b = ToByte(l);
    } else {
        const int n2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax
                                        : l + s - (l * s + kHlsMax / 2) / kHlsMax;
        // Lightness is the midpoint of both bounds: pure red (0, 120, 240) has 240 and 0.
        const int n1 = 2 * l - n2;
        r = ToByte(HueToChannel(n1, n2, hue + kHlsMax / 3));
        g = ToByte(HueToChannel(n1, n2, hue));
        b = ToByte(HueToChannel(n1, n2, hue - kHlsMax / 3));
    }
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

void RgbToHls(uint32_t color, int& hue, int& lightness, int& saturation)
{
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    lightness = ((mx + mn) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    // Greys leave early, as the divisions below would divide by zero.
    if (mx == mn) {
        saturation = 0;
        hue = 0;
        return;
    }
    const int d = mx - mn;
    if (lightness <= kHlsMax / 2)
        saturation = (d * kHlsMax + (mx + mn) / 2) / (mx + mn);
    else
        saturation = (d * kHlsMax + (2 * kRgbMax - mx - mn) / 2) / (2 * kRgbMax - mx - mn);
    const int rd = ((mx - r) * (kHlsMax / 6) + d / 2) / d;
    const int gd = ((mx - g) * (kHlsMax / 6) + d / 2) / d;
    const int bd = ((mx - b) * (kHlsMax / 6) + d / 2) / d;
    if (r == mx)
        hue = bd - gd;
    else if (g == mx)
        hue = kHlsMax / 3 + rd - bd;
    else
        hue = 2 * kHlsMax / 3 + gd - rd;
    // Only a red maximum gives a negative hue: red 255, green 0, blue 128 yields 20 - 40 = -20, so
    // 220.
    if (hue < 0)
        hue += kHlsMax;
    if (hue >= kHlsMax)
        hue -= kHlsMax;
}

} // namespace b8hls
