/*
 * Polyline rejects settings that draw nothing, then tries the back ends in a fixed order: canvas
 * pen, path pen, one-pixel lines. Each later branch relies on the earlier tests having failed, so
 * their order matters. The choice is recorded for LastPath, and the path pen's float points go
 * into a buffer kept between calls.
 */
#include "display/painters/QPaintLine32.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/QMath.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"

using namespace platform;

TQPaintLine32::TQPaintLine32() { SetColor(255); }

// Color keeps the value as given for GetColor, while drawing uses only the bytes resolved here.
void TQPaintLine32::SetColor(TColor color) {
    Color = color;
    const TColor rgb = ColorToRGB(color);
    R = ColorRed(rgb);
    G = ColorGreen(rgb);
    B = ColorBlue(rgb);
}

// Out-of-range opacities are clamped before scaling; 0.25 gives 63.75, rounded to 64.
uint8_t TQPaintLine32::Alpha() const {
    const double o = std::clamp(Opacity, 0.0, 1.0);
    return static_cast<uint8_t>(RoundNearest(o * 255.0));
}

bool TQPaintLine32::Polyline(const TPoint* points, int32_t count, bool closed, TBitmap32& bitmap) {
    lastPath_ = TQLinePath::None;
    if (Style == 5 || Width <= 0 || Opacity <= 0 || !points || count < 1 || bitmap.Empty()) return false;
    const TColor32 colour = (uint32_t(Alpha()) << 24) | (uint32_t(R) << 16) | (uint32_t(G) << 8) | B;
    if (!AntiAlias && Opacity >= 1 && (Width == 1 || Style == 0)) {
        if (count < 2) return false; // a pen draws nothing for a single point
        lastPath_ = TQLinePath::Canvas;
        TCanvas& canvas = bitmap.Canvas();
        canvas.Pen.Color = RGBColor(R, G, B);
        // The fraction is cut off, and a width such as 0.5 still gives a pen of 1 instead of 0.
        canvas.Pen.Width = std::max(1, static_cast<int>(Width));
        canvas.Pen.Style = static_cast<TPenStyle>(Style);
        canvas.Pen.Mode = pmCopy;
        canvas.Brush.Style = bsClear;
        canvas.MoveTo(points[0].X, points[0].Y);
        for (int32_t i = 1; i < count; ++i) canvas.LineTo(points[i].X, points[i].Y);
        if (closed && count > 1) canvas.LineTo(points[0].X, points[0].Y);
        return true;
    }
    if (Style != 0 || Width != 1) {
        if (count < 2) return false;
        lastPath_ = TQLinePath::PathPen;
        const size_t need = static_cast<size_t>(count) + (closed ? 1 : 0);
        // Grows with 10000 points to spare and never shrinks, so n, not the buffer's size, tells
        // how many points are valid.
        if (buffer_.size() < need) buffer_.resize(need + 10000);
        for (int32_t i = 0; i < count; ++i)
            buffer_[static_cast<size_t>(i)] = TPointF{float(points[i].X), float(points[i].Y)};
        int32_t n = count;
        // Three distinct corners become four points; a ring that already repeats its first point
        // is left alone, and a two-point line is not doubled back.
        if (closed && count > 2 && !(points[0] == points[count - 1])) buffer_[static_cast<size_t>(n++)] = buffer_[0];
        const auto dash = static_cast<TPathDashStyle>(Style <= 4 ? Style : 0);
        DrawPathPolyline32(bitmap, buffer_.data(), n, colour, static_cast<float>(Width), dash, AntiAlias);
        return true;
    }
    lastPath_ = TQLinePath::Pixel;
    if (count == 1) {
        // A lone point has a pixel to show only as a closed figure, and the answer is true only if
        // it lies inside the bitmap.
        if (!closed) return false;
        BlendPixelAt(bitmap, points[0].X, points[0].Y, colour);
        return points[0].X >= 0 && points[0].Y >= 0 && points[0].X < bitmap.Width() && points[0].Y < bitmap.Height();
    }
    // The bitmap's rows asked once for the whole line, not once a segment.
    const TPixelRows rows(bitmap);
    // The plain line can be reached with an opacity just under 1: 0.999 skips the canvas pen, yet
    // its alpha rounds to 255 and needs no blending.
    auto segment = [&](TPoint a, TPoint b) {
        if (AntiAlias)
            LineAA32(rows, a.X, a.Y, b.X, b.Y, colour);
        else if ((colour >> 24) == 255)
            LinePlain32(bitmap, a.X, a.Y, b.X, b.Y, colour, false);
        else
            LineBlend32(bitmap, a.X, a.Y, b.X, b.Y, colour, false);
    };
    for (int32_t i = 1; i < count; ++i) segment(points[i - 1], points[i]);
    if (closed) segment(points[count - 1], points[0]);
    return true;
}
