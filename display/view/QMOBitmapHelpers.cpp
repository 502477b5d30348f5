/*
 * Colour conversion, outlines, polygon fills and in-place pixel effects for 32-bit bitmaps. The
 * shape functions prepare coordinates and leave the drawing to the platform's line, polygon and
 * row blenders. ApplyBitmapEffect32 clips its rectangle, picks an effect and passes a small
 * function to ForEachPixel, which unpacks a pixel into bytes, calls it and writes the result back;
 * the clipping must come first because ForEachPixel checks no bounds. The two ClampByte overloads
 * keep channel sums and products from wrapping round. Nothing is kept between calls.
 */
#include "display/view/QMOBitmapHelpers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include <QImage>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Pixels32.h"

namespace {

using platform::TColor32;

// Rounds first, then limits: 126.5 gives 126, 127.5 gives 128, 270 gives 255. The negated test
// also sends NaN to 0, which a plain r <= 0 would let through to the cast.
uint8_t ClampByte(double v) {
    const double r = std::nearbyint(v); // halves to even
    if (!(r > 0)) return 0;
    if (r > 255) return 255;
    return static_cast<uint8_t>(r);
}

uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The weights add up to 1, so a grey keeps its value; pure green gives 0.59 * 255 = 150.45, hence
// 150.
uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) { return ClampByte(0.3 * r + 0.59 * g + 0.11 * b); }

constexpr TColor32 Pack(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | b;
}

// Calls F(a, r, g, b) -> new pixel for every pixel of the rectangle.
template <class F>
void ForEachPixel(platform::TBitmap32& bitmap, const TRect& r, F f) {
    // The rectangle must already lie inside the bitmap, and pixels must be 32 bits wide, since
    // rows are read and written through a raw pointer.
    QImage& image = bitmap.Image();
    for (int y = r.Top; y < r.Bottom; ++y) {
        auto* line = reinterpret_cast<TColor32*>(image.scanLine(y));
        for (int x = r.Left; x < r.Right; ++x) {
            const TColor32 p = line[x];
            line[x] = f(uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
        }
    }
}

// Posterizing keeps the top 8 - n bits of a channel and sets the middle of
// the dropped range. Shift counts outside 1..8 are defined here as what the
// arithmetic means: no bits dropped for n <= 0; for n >= 8 every bit is
// dropped and only the middle value 2^(n-1), taken as a byte, is left.
uint8_t Posterize(uint8_t c, int32_t n) {
    if (n <= 0) return c;
    if (n >= 8) return n == 8 ? 128 : 0;
    // With n = 3, 200 becomes 25 * 8 + 4 = 204 and 255 becomes 31 * 8 + 4 = 252. For n from 1 to 7
    // the sum stays below 256, so the cast loses nothing.
    return static_cast<uint8_t>(((c >> n) << n) + (1 << (n - 1)));
}

// The hue, saturation and lightness shifts packed in an effect value.
struct HslShift {
    int32_t Hue, Saturation, Lightness;
};

// Each shift is stored with an offset so that it fits an unsigned byte: bytes 180, 100, 100 mean
// no change. A saturation or lightness byte of 255 would give 155 and is held at 100.
HslShift UnpackHslShift(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    return {int32_t((v >> 16) & 0xFF) - 180, std::clamp(int32_t((v >> 8) & 0xFF) - 100, -100, 100),
            std::clamp(int32_t(v & 0xFF) - 100, -100, 100)};
}

} // namespace

// System colours are resolved before the top byte is replaced, because that byte does not hold the
// wanted alpha.
TColor32 Color32WithAlpha(TColor color, uint8_t alpha) {
    return (platform::Color32(platform::ColorToRGB(color)) & 0x00FFFFFFu) | (TColor32(alpha) << 24);
}

TColor Color32ToWinColor(TColor32 color) { return platform::ColorFrom32(color); }

// The lines run round the rectangle, each starting at the corner where the one before ends. Right
// and Bottom are exclusive, hence the - 1. A corner blended twice would stand out with a
// translucent colour.
void DrawRectOutline32(platform::TBitmap32& bitmap, const TRect& r, TColor32 color) {
    platform::LineBlend32(bitmap, r.Left, r.Top, r.Right - 1, r.Top, color, false);
    platform::LineBlend32(bitmap, r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1, color, false);
    platform::LineBlend32(bitmap, r.Right - 1, r.Bottom - 1, r.Left, r.Bottom - 1, color, false);
    platform::LineBlend32(bitmap, r.Left, r.Bottom - 1, r.Left, r.Top, color, false);
}

void RectToFixedPolygon(const TRect& r, platform::TFixedPoint (&points)[4]) {
    points[0] = platform::FixedPoint(r.Left, r.Top);
    points[1] = platform::FixedPoint(r.Right, r.Top);
    points[2] = platform::FixedPoint(r.Right, r.Bottom);
    points[3] = platform::FixedPoint(r.Left, r.Bottom);
}

void FillTriangle32(platform::TBitmap32& bitmap, TPoint p1, TPoint p2, TPoint p3, TColor32 color) {
    const platform::TFixedPoint pts[3] = {platform::FixedPoint(p1.X, p1.Y), platform::FixedPoint(p2.X, p2.Y),
                                          platform::FixedPoint(p3.X, p3.Y)};
    platform::PolygonFill32(bitmap, pts, 3, color, platform::pfAlternate);
}

void FillRectPolygon32(platform::TBitmap32& bitmap, const TRect& r, TColor32 color) {
    // The rectangle's polygon (its top one row up) filled as the polygon
    // filler fills it: the pixels whose centres lie inside, which for whole
    // corners are the columns [left, right) and the rows [top, bottom).
    // Worked out in integers, without the general edge walk: icon shadows
    // come by the hundred thousand.
    const int left = std::min(r.Left, r.Right), right = std::max(r.Left, r.Right);
    // Top 5 and Bottom 8 give rows 4 to 7, four in all. Taking min and max lets a rectangle with
    // swapped edges fill the same area as its ordered form.
    const int top = std::min(r.Top - 1, r.Bottom), bottom = std::max(r.Top - 1, r.Bottom);
    if (left == right || top == bottom) return;
    const int width = bitmap.Width(), height = bitmap.Height();
    const int x0 = std::max(left, 0), x1 = std::min(right, width);
    const int y0 = std::max(top, 0), y1 = std::min(bottom, height);
    if (x1 <= x0 || y1 <= y0) return;
    TColor32* const bits = bitmap.Bits();
    if (!bits) return;
    const ptrdiff_t stride = bitmap.Stride();
    // Stride counts pixels here, as it is added to a pixel pointer; its ptrdiff_t type keeps the
    // row offset from being computed in int.
    for (int y = y0; y < y1; ++y) platform::BlendRow32(bits + y * stride + x0, x1 - x0, color);
}

void FillPolygon32(platform::TBitmap32& bitmap, const TPoint* points, int32_t count, TColor32 color) {
    // Fewer than three points enclose no area, so nothing is drawn.
    if (!points || count < 3) return;
    std::vector<platform::TFixedPoint> pts(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) pts[i] = platform::FixedPoint(points[i].X, points[i].Y);
    platform::PolygonFill32(bitmap, pts, color, platform::pfAlternate);
}

bool ApplyBitmapEffect32(platform::TBitmap32& bitmap, const TRect& rect, int32_t effect, int32_t value) {
    // Pixels outside the bitmap are never touched, whatever the caller asks.
    TRect r = rect;
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, bitmap.Width());
    r.Bottom = std::min(r.Bottom, bitmap.Height());
    // Nothing left after clipping counts as success; a rectangle with swapped edges ends here too.
    if (r.Left >= r.Right || r.Top >= r.Bottom) return true;
    try {
        switch (effect) {
        case beColorOverlay: {
            const TColor32 c = static_cast<TColor32>(value);
            // An opaque colour hides what lies below, so the pixel is replaced without the cost of
            // blending.
            if ((c >> 24) == 0xFF) {
                ForEachPixel(bitmap, r, [c](uint8_t, uint8_t, uint8_t, uint8_t) { return c; });
            } else {
                ForEachPixel(bitmap, r, [c](uint8_t a, uint8_t R, uint8_t G, uint8_t B) {
                    return platform::BlendPixel(c, Pack(a, R, G, B));
                });
            }
            break;
        }
        case beGrey:
            ForEachPixel(bitmap, r, [](uint8_t a, uint8_t R, uint8_t G, uint8_t B) {
                const uint8_t l = Luminance(R, G, B);
                return Pack(a, l, l, l);
            });
            break;
        case beDarken:
        case beLighten: {
            // Both cases share one signed step. Darkening by 40 turns a channel of 30 into -10,
            // which ClampByte holds at 0.
            const int32_t d = effect == beDarken ? -value : value;
            ForEachPixel(bitmap, r, [d](uint8_t a, uint8_t R, uint8_t G, uint8_t B) {
                return Pack(a, ClampByte(R + d), ClampByte(G + d), ClampByte(B + d));
            });
            break;
        }
        case beContrast: {
            // The factor scales a channel's distance from mid-grey. Value 0 gives 1 and changes
            // nothing; 20 gives 1.44, so 200 becomes 72.5 * 1.44 + 127.5 = 231.9, stored as 232;
            // -100 gives 0 and flattens channels to 128.
            const double f = std::pow((value + 100) / 100.0, 2);
            auto c = [f](uint8_t v) { return ClampByte(((v / 255.0 - 0.5) * f + 0.5) * 255); };
            ForEachPixel(bitmap, r, [c](uint8_t a, uint8_t R, uint8_t G, uint8_t B) {
                return Pack(a, c(R), c(G), c(B));
            });
            break;
        }
        case bePosterize:
            ForEachPixel(bitmap, r, [value](uint8_t a, uint8_t R, uint8_t G, uint8_t B) {
                return Pack(a, Posterize(R, value), Posterize(G, value), Posterize(B, value));
            });
            break;
        case beSepia:
            ForEachPixel(bitmap, r, [](uint8_t a, uint8_t R, uint8_t G, uint8_t B) {
                const uint8_t l = Luminance(R, G, B);
                // Green keeps the luminance while red is raised and blue lowered, most strongly in
                // the middle tones from 63 to 191. Luminance 100 gives 115, 100, 85; these first
                // factors serve the light tones from 192 up.
                double fr = 1.08, fb = 0.93;
                if (l <= 62) fr = 1.1, fb = 0.9;
                else if (l < 192) fr = 1.15, fb = 0.85;
                return Pack(a, ClampByte(fr * l), l, ClampByte(fb * l));
            });
            break;
        case beHueSatLight: {
            // Unpacked once, outside the pixel loop. The sums below are ints, so a lightness of
            // 230 raised by 50 ends at 255 and does not wrap to 24.
            const HslShift shift = UnpackHslShift(value);
            ForEachPixel(bitmap, r, [shift](uint8_t a, uint8_t R, uint8_t G, uint8_t B) {
                uint8_t h, s, l;
                platform::ColorToHSLBytes(Pack(a, R, G, B), h, s, l);
                return platform::HSLBytesToColor(ClampByte(h + shift.Hue), ClampByte(s + shift.Saturation),
                                                 ClampByte(l + shift.Lightness));
            });
            break;
        }
        default:
            // An unknown effect number leaves the bitmap as it is and still returns true.
            break;
        }
    } catch (const std::exception&) {
        // The effects work in place, so pixels changed before the exception stay changed.
        return false;
    }
    return true;
}
