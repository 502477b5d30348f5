/*
 * Draws straight into the pixels of 32-bit bitmaps, without a canvas or its pen state, and
 * measures the outline of rotated text. The drawing functions cut their work to the bitmap before
 * touching memory, so coordinates may lie partly or wholly outside it. Colours carry their opacity
 * in the top byte, and right and bottom edges of rectangles are exclusive, though the two run
 * helpers take inclusive ends.
 */
#include "platform/gfx/Furniture32.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/CodePage.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Text.h"

namespace platform {

namespace {

uint8_t CapAlpha(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

TColor32 WithAlpha(TColor32 c, uint8_t a) { return (c & 0x00FFFFFFu) | (uint32_t(a) << 24); }

// A horizontal run from x1 to x2 inclusive, blended.
void HorzBlend(TBitmap32& b, int x1, int x2, int y, TColor32 c) {
    if (y < 0 || y >= b.Height()) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, b.Width() - 1);
    if (x1 > x2) return;
    auto* row = reinterpret_cast<TColor32*>(b.Image().scanLine(y));
    for (int x = x1; x <= x2; ++x) row[x] = BlendPixel(c, row[x], 255);
}

void VertBlend(TBitmap32& b, int x, int y1, int y2, TColor32 c) {
    if (x < 0 || x >= b.Width()) return;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, b.Height() - 1);
    // An inverted range draws nothing; RaiseRect32 relies on this for rectangles one or two rows
    // high.
    for (int y = y1; y <= y2; ++y) {
        auto* row = reinterpret_cast<TColor32*>(b.Image().scanLine(y));
        row[x] = BlendPixel(c, row[x], 255);
    }
}

} // namespace

void FillRectBlend32(TBitmap32& bitmap, const TRect& rect, TColor32 colour) {
    const int l = std::max(rect.Left, 0), r = std::min(rect.Right, bitmap.Width());
    const int t = std::max(rect.Top, 0), btm = std::min(rect.Bottom, bitmap.Height());
    if (l >= r || t >= btm || (colour >> 24) == 0) return;
    TColor32* bits = bitmap.Bits();
    const int stride = bitmap.Stride();
    // The stride counts pixels, since it is added to a TColor32 pointer, and the row is widened
    // first so the product can't overflow an int.
    for (int y = t; y < btm; ++y) BlendRow32(bits + static_cast<ptrdiff_t>(y) * stride + l, r - l, colour);
}

void RaiseRect32(TBitmap32& bitmap, int left, int top, int right, int bottom, int contrast) {
    TColor32 c1, c2;
    if (contrast > 0) {
        // White gains opacity about twice as fast as black: contrast 20 gives 102 and 51. White is
        // full from 50, black from 100, and the cap keeps larger values from wrapping round.
        c1 = WithAlpha(0xFFFFFFFFu, CapAlpha(contrast * 512 / 100));
        c2 = WithAlpha(0xFF000000u, CapAlpha(contrast * 255 / 100));
    } else if (contrast < 0) {
        contrast = -contrast;
        c1 = WithAlpha(0xFF000000u, CapAlpha(contrast * 255 / 100));
        c2 = WithAlpha(0xFFFFFFFFu, CapAlpha(contrast * 512 / 100));
    } else {
        return;
    }
    const int r = right - 1, b = bottom - 1;
    if (r < left || b < top) return;
    // The four runs share no pixel, because blending a corner twice would make it stand out. A 4 x
    // 3 rectangle takes 4 + 2 + 3 + 1 = 10 pixels, its exact border.
    HorzBlend(bitmap, left, r, top, c1);
    VertBlend(bitmap, left, top + 1, b, c1);
    if (b > top) HorzBlend(bitmap, left + 1, r, b, c2);
    if (r > left) VertBlend(bitmap, r, top + 1, b - 1, c2);
}

void LineDotted32(TBitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 colour) {
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int n = std::max(dx, dy);
    // Every second step along the longer axis, without the end point: (0, 0) to (6, 3) marks (0,
    // 0), (2, 1) and (4, 2). Equal end points give n = 0, so nothing is drawn or divided.
    for (int i = 0; i < n; i += 2) {
        const int x = x1 + static_cast<int>(std::lround(double(x2 - x1) * i / n));
        const int y = y1 + static_cast<int>(std::lround(double(y2 - y1) * i / n));
        if (x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height()) BlendPixelAt(bitmap, x, y, colour);
    }
}

TRect TextPathBounds(const TFont& font, const std::string& text, double angle, TPoint origin, int pixelsPerInch) {
    QFont f(QString::fromStdString(Cp1252ToUtf8(SubstituteFontFace(font.Name))));
    // A negative font height becomes a positive pixel size; Qt needs at least 1.
    f.setPixelSize(std::max(1, -LogFontOf(font, pixelsPerInch).Height));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    QPainterPath path;
    // Text is placed by its baseline, so moving down by the ascent makes the origin the top left
    // of the text.
    path.addText(0, QFontMetrics(f).ascent(), f, QString::fromStdString(Cp1252ToUtf8(text)));
    QTransform t;
    // Qt applies the later call first: the text turns about its own top left, then moves to the
    // origin. Negating the angle makes positive values counter-clockwise.
    t.translate(origin.X, origin.Y);
    t.rotate(-angle);
    const QRectF r = t.map(path).boundingRect();
    // Rounds outward so the outline fits inside. Empty text gives an all-zero rectangle, wherever
    // the origin is.
    return TRect{static_cast<int32_t>(std::floor(r.left())), static_cast<int32_t>(std::floor(r.top())),
                 static_cast<int32_t>(std::ceil(r.right())), static_cast<int32_t>(std::ceil(r.bottom()))};
}

} // namespace platform

namespace platform {

void DrawBitmap32(TBitmap32& target, int x, int y, const TBitmap32& source, bool blend) {
    const int x0 = std::max(x, 0), x1 = std::min(x + source.Width(), target.Width());
    const int y0 = std::max(y, 0), y1 = std::min(y + source.Height(), target.Height());
    if (x0 >= x1 || y0 >= y1) return;
    const QImage& src = source.Image();
    QImage& dst = target.Image();
    for (int row = y0; row < y1; ++row) {
        // Skips source columns cut off at the left: x = -3 with a source 10 wide starts at its
        // column 3 and copies at most 7.
        const auto* s = reinterpret_cast<const TColor32*>(src.constScanLine(row - y)) + (x0 - x);
        auto* d = reinterpret_cast<TColor32*>(dst.scanLine(row)) + x0;
        // Without blending, the source's opacity is ignored and the copy is made fully opaque.
        for (int i = 0; i < x1 - x0; ++i) d[i] = blend ? BlendPixel(s[i], d[i], 255) : (s[i] | 0xFF000000u);
    }
}

} // namespace platform
