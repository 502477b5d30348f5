#include "platform/gfx/Pixels32.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace platform {
namespace {

// Bresenham from (x1, y1) towards (x2, y2), calling plot on each pixel.
template <class Plot>
void Walk(int x1, int y1, int x2, int y2, bool includeLast, Plot plot) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy, x = x1, y = y1;
    while (x != x2 || y != y2) {
        plot(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (includeLast) plot(x2, y2);
}

} // namespace

void BlendPixelAt(TBitmap32& bitmap, int x, int y, TColor32 colour, uint8_t alpha) {
    if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return;
    TColor32& pixel = bitmap.Bits()[static_cast<ptrdiff_t>(y) * bitmap.Stride() + x];
    pixel = BlendPixel(colour, pixel, alpha);
}

void FillRow32(TColor32* row, int count, TColor32 colour) {
    if (count > 0) std::fill_n(row, count, colour);
}

void BlendRow32(TColor32* row, int count, TColor32 colour, uint8_t alpha) {
    const uint32_t a = Div255((colour >> 24) * alpha);
    if (a == 0 || count <= 0) return;
    if (a == 255) {
        std::fill_n(row, count, colour | 0xFF000000u);
        return;
    }
    // BlendPixel's sums, two channels to a word (red with blue, alpha with
    // green; each sum is at most 255 * 255, so the halves never carry into
    // each other), divided by 255 with rounding as Div255 does:
    // (v + 128 + ((v + 128) >> 8)) >> 8 equals (v + 127) / 255 for every v
    // up to 255 * 255. The alpha sum is 255 a + ua (255 - a), whose quotient
    // is a + Div255(ua (255 - a)). No division in the loop, which the
    // compiler can then widen.
    const uint32_t na = 255 - a;
    const uint32_t rb = ((((colour >> 16) & 0xFF) * a) << 16) | ((colour & 0xFF) * a);
    const uint32_t ag = ((255 * a) << 16) | (((colour >> 8) & 0xFF) * a);
    for (int i = 0; i < count; ++i) {
        const uint32_t u = row[i];
        uint32_t x = (u & 0x00FF00FFu) * na + rb + 0x00800080u;
        x = ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        uint32_t y = ((u >> 8) & 0x00FF00FFu) * na + ag + 0x00800080u;
        y = (y + ((y >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
        row[i] = x | y;
    }
}

namespace {

// The row of a span clipped to the bitmap, or null; x1 and x2 clipped too.
TColor32* ClipSpan(TBitmap32& bitmap, int y, int& x1, int& x2) {
    if (bitmap.Empty() || y < 0 || y >= bitmap.Height()) return nullptr;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, bitmap.Width() - 1);
    if (x2 < x1) return nullptr;
    return bitmap.Bits() + static_cast<ptrdiff_t>(y) * bitmap.Stride();
}

} // namespace

void FillSpan32(TBitmap32& bitmap, int y, int x1, int x2, TColor32 colour) {
    if (TColor32* row = ClipSpan(bitmap, y, x1, x2)) FillRow32(row + x1, x2 - x1 + 1, colour);
}

void BlendSpan32(TBitmap32& bitmap, int y, int x1, int x2, TColor32 colour, uint8_t alpha) {
    if (TColor32* row = ClipSpan(bitmap, y, x1, x2)) BlendRow32(row + x1, x2 - x1 + 1, colour, alpha);
}

void ColorToHSLBytes(TColor32 colour, uint8_t& hue, uint8_t& saturation, uint8_t& lightness) {
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    lightness = static_cast<uint8_t>((mx + mn + 1) / 2);
    if (mx == mn) {
        hue = 0;
        saturation = 0;
        return;
    }
    const double d = mx - mn;
    const double s = lightness <= 127 ? d / (mx + mn) : d / (510 - mx - mn);
    saturation = static_cast<uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
    double h; // sixths of a turn
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = 2.0 + (b - r) / d;
    else
        h = 4.0 + (r - g) / d;
    if (h < 0) h += 6.0;
    // A full turn is 255, so that a third of a turn is exactly 85.
    hue = static_cast<uint8_t>(std::lround(h * 255.0 / 6.0) % 255);
}

TColor32 HSLBytesToColor(uint8_t hue, uint8_t saturation, uint8_t lightness) {
    const double l = lightness / 255.0, s = saturation / 255.0;
    if (saturation == 0) {
        const uint32_t v = lightness;
        return 0xFF000000u | v << 16 | v << 8 | v;
    }
    const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    const double h = hue / 255.0;
    auto channel = [&](double t) {
        t -= std::floor(t);
        double v;
        if (t < 1.0 / 6.0)
            v = p + (q - p) * 6.0 * t;
        else if (t < 0.5)
            v = q;
        else if (t < 2.0 / 3.0)
            v = p + (q - p) * (2.0 / 3.0 - t) * 6.0;
        else
            v = p;
        return static_cast<uint32_t>(std::clamp<long>(std::lround(v * 255.0), 0, 255));
    };
    return 0xFF000000u | channel(h + 1.0 / 3.0) << 16 | channel(h) << 8 | channel(h - 1.0 / 3.0);
}

namespace {

// Bresenham through the bitmap's rows: the pixel pointer steps by one and by
// the stride as x and y do; pixels outside are left out.
template <class Put>
void WalkRows(TBitmap32& bitmap, int x1, int y1, int x2, int y2, bool includeLast, Put put) {
    if (bitmap.Empty()) return;
    const int width = bitmap.Width(), height = bitmap.Height();
    // A segment wholly beside the bitmap touches none of its pixels.
    if (std::max(x1, x2) < 0 || std::max(y1, y2) < 0 || std::min(x1, x2) >= width || std::min(y1, y2) >= height)
        return;
    const ptrdiff_t stride = bitmap.Stride();
    TColor32* const bits = bitmap.Bits();
    Walk(x1, y1, x2, y2, includeLast, [&](int x, int y) {
        if (unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height)) put(bits[y * stride + x]);
    });
}

} // namespace

void LinePlain32(TBitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 colour, bool includeLast) {
    WalkRows(bitmap, x1, y1, x2, y2, includeLast, [&](TColor32& p) { p = colour; });
}

void LineBlend32(TBitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 colour, bool includeLast) {
    WalkRows(bitmap, x1, y1, x2, y2, includeLast, [&](TColor32& p) { p = BlendPixel(colour, p); });
}

namespace {

// BlendPixel(colour, under, alpha) for a colour whose part is worked out
// once per line: two channels to a word, as BlendRow32 does (the same sums
// and roundings, so the same bytes).
struct PackedColour {
    uint32_t Alpha, R, G, B;
    explicit PackedColour(TColor32 c) : Alpha(c >> 24), R((c >> 16) & 0xFF), G((c >> 8) & 0xFF), B(c & 0xFF) {}
    TColor32 Over(TColor32 under, uint32_t coverage) const {
        const uint32_t a = Div255(Alpha * coverage);
        if (a == 0) return under;
        const uint32_t na = 255 - a;
        uint32_t x = (under & 0x00FF00FFu) * na + (((R * a) << 16) | (B * a)) + 0x00800080u;
        x = ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        uint32_t y = ((under >> 8) & 0x00FF00FFu) * na + (((255 * a) << 16) | (G * a)) + 0x00800080u;
        y = (y + ((y >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
        return x | y;
    }
};

// The walk along the major axis (x when not steep, y when steep): at each
// step the line's exact minor coordinate b splits the step's coverage
// between the two pixels it falls between.
template <bool Steep>
void WalkAA(TColor32* bits, ptrdiff_t stride, int width, int height, int a1, int b1, int a2, int b2,
            TColor32 colour) {
    const PackedColour c(colour);
    const int majorLimit = (Steep ? height : width) - 1, minorCount = Steep ? width : height;
    const ptrdiff_t majorStep = Steep ? stride : 1, minorStep = Steep ? 1 : stride;
    auto plot = [&](int major, int minor, uint8_t coverage) {
        if (coverage == 0 || unsigned(minor) >= unsigned(minorCount)) return;
        TColor32* pixel = bits + major * majorStep + minor * minorStep;
        *pixel = c.Over(*pixel, coverage);
    };
    // Differences in double: ends anywhere in the integer range cannot
    // overflow them.
    const double slope = (double(b2) - double(b1)) / (double(a2) - double(a1));
    for (int a = std::max(a1, 0), end = std::min(a2, majorLimit); a <= end; ++a) {
        const double b = b1 + (double(a) - double(a1)) * slope;
        // Steps whose two pixels both lie outside are skipped before b is
        // made an integer; inside, the truncation floors once corrected for
        // negative values.
        if (!(b >= -1.0) || b >= minorCount) continue;
        int base = static_cast<int>(b);
        if (double(base) > b) --base;
        const double frac = b - double(base);
        plot(a, base, FractionToByte(1.0 - frac));
        if (frac > 0) plot(a, base + 1, FractionToByte(frac));
    }
}

} // namespace

TPixelRows::TPixelRows(TBitmap32& bitmap) {
    if (bitmap.Empty()) return;
    Bits = bitmap.Bits();
    Stride = bitmap.Stride();
    Width = bitmap.Width();
    Height = bitmap.Height();
}

void LineAA32(TBitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 colour) {
    LineAA32(TPixelRows(bitmap), x1, y1, x2, y2, colour);
}

void LineAA32(const TPixelRows& rows, int x1, int y1, int x2, int y2, TColor32 colour) {
    const bool steep = std::abs(int64_t(y2) - y1) > std::abs(int64_t(x2) - x1);
    if (!rows.Bits) return;
    // The rows are reached once per line, not through the pixel accessors
    // per pixel: coastlines, rivers and a town's streets are thousands of
    // such pixels a pass.
    TColor32* const bits = rows.Bits;
    const ptrdiff_t stride = rows.Stride;
    const int width = rows.Width, height = rows.Height;
    int a1 = steep ? y1 : x1, b1 = steep ? x1 : y1, a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    if (a1 == a2) {
        // One pixel, fully covered.
        if (x1 >= 0 && y1 >= 0 && x1 < width && y1 < height) {
            TColor32* pixel = bits + y1 * stride + x1;
            *pixel = BlendPixel(colour, *pixel, 255);
        }
        return;
    }
    // Only the part inside the bitmap along the major axis is walked.
    if (steep)
        WalkAA<true>(bits, stride, width, height, a1, b1, a2, b2, colour);
    else
        WalkAA<false>(bits, stride, width, height, a1, b1, a2, b2, colour);
}

} // namespace platform
