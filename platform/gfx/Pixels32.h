#pragma once
// Per-pixel work on 32-bit bitmaps: blending a colour with alpha over a
// pixel, hue-saturation-lightness bytes, and lines drawn three ways: plain
// (pixels set), blended (the colour's alpha over what is there) and
// anti-aliased (coverage times alpha, blended). Colours are 0xAARRGGBB.
// Points outside the bitmap are left out; lines are clipped.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/Bitmap32.h"

namespace platform {

// (v + 127) / 255: a product of two bytes back to a byte, rounded.
constexpr uint32_t Div255(uint32_t v) { return (v + 127) / 255; }

// The colour over the pixel by the colour's alpha (and the extra alpha
// 0..255); the result's alpha is the union of both. Inline: it is the body
// of every blending loop.
inline TColor32 BlendPixel(TColor32 over, TColor32 under, uint8_t alpha = 255) {
    const uint32_t a = Div255((over >> 24) * alpha);
    if (a == 0) return under;
    if (a == 255) return over | 0xFF000000u;
    const uint32_t na = 255 - a;
    const uint32_t r = Div255(((over >> 16) & 0xFF) * a + ((under >> 16) & 0xFF) * na);
    const uint32_t g = Div255(((over >> 8) & 0xFF) * a + ((under >> 8) & 0xFF) * na);
    const uint32_t b = Div255((over & 0xFF) * a + (under & 0xFF) * na);
    return ((a + Div255((under >> 24) * na)) << 24) | (r << 16) | (g << 8) | b;
}
void BlendPixelAt(TBitmap32& bitmap, int x, int y, TColor32 colour, uint8_t alpha = 255);

// A fraction 0..1 (clamped) as a byte, rounded as std::lround rounds, without
// its library call: below half is 0, and from there on adding a half to
// 0..255 loses nothing that the truncation would keep.
inline uint8_t FractionToByte(double fraction) {
    const double v = (fraction < 0 ? 0.0 : fraction > 1 ? 1.0 : fraction) * 255.0;
    return v < 0.5 ? 0 : static_cast<uint8_t>(v + 0.5);
}

// Runs of one row, count pixels from row (already clipped): the colour set,
// or blended as BlendPixel blends it, with the colour's part worked out once.
void FillRow32(TColor32* row, int count, TColor32 colour);
void BlendRow32(TColor32* row, int count, TColor32 colour, uint8_t alpha = 255);
// Pixels x1 .. x2 of row y, both included, clipped to the bitmap.
void FillSpan32(TBitmap32& bitmap, int y, int x1, int x2, TColor32 colour);
void BlendSpan32(TBitmap32& bitmap, int y, int x1, int x2, TColor32 colour, uint8_t alpha = 255);

// Hue, saturation and lightness as bytes 0..255 (hue 0..255 for a full
// turn). Greys have hue and saturation 0. Back to an opaque colour.
void ColorToHSLBytes(TColor32 colour, uint8_t& hue, uint8_t& saturation, uint8_t& lightness);
TColor32 HSLBytesToColor(uint8_t hue, uint8_t saturation, uint8_t lightness);

// From (x1, y1) to (x2, y2); the last pixel only when includeLast.
void LinePlain32(TBitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 colour, bool includeLast);
void LineBlend32(TBitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 colour, bool includeLast);
// Through the pixel centres of both ends (both included), each pixel
// covered by the fraction of the line's width-1 run through it.
void LineAA32(TBitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 colour);

// A bitmap's rows and size, asked of it once for many lines: each of its
// accessors reaches into Qt, which costs more than a short line's pixels.
// Valid while the bitmap keeps its size and is not copied.
struct TPixelRows {
    TColor32* Bits = nullptr; // null for an empty bitmap
    ptrdiff_t Stride = 0;
    int Width = 0, Height = 0;
    explicit TPixelRows(TBitmap32& bitmap);
};
// LineAA32 on the bitmap the rows were taken from.
void LineAA32(const TPixelRows& rows, int x1, int y1, int x2, int y2, TColor32 colour);

} // namespace platform
