#include "display/painters/QPaintShape32.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "foundation/base/QMath.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"

using namespace platform;

namespace {

// One crossing: the row in the high word, the 24.8 x (biased) in the low one,
// so that one sort orders by row, then by x.
constexpr int64_t kXBias = int64_t(1) << 31;

void DrawSpan(TBitmap32& bitmap, int x1, int x2, int y, const TPatternFiller32* filler, uint32_t color) {
    if (filler) {
        filler->FillSpan(bitmap, x1, x2, y);
        return;
    }
    if ((color >> 24) == 255) {
        for (int x = x1; x <= x2; ++x) bitmap.SetPixel(x, y, color);
    } else {
        for (int x = x1; x <= x2; ++x) BlendPixelAt(bitmap, x, y, color);
    }
}

} // namespace

void FillPolygonEvenOdd(TBitmap32& bitmap, const TPoint* points, int32_t count, const TPatternFiller32* spanFiller,
                        uint32_t color) {
    if (bitmap.Empty() || !points || count < 3) return;
    const int clipLeft = 0, clipTop = 0, clipRight = bitmap.Width(), clipBottom = bitmap.Height();
    int minY = points[0].Y, maxY = points[0].Y;
    for (int32_t i = 1; i < count; ++i) {
        minY = std::min(minY, points[i].Y);
        maxY = std::max(maxY, points[i].Y);
    }
    const int first = std::max(minY, clipTop);
    const int last = std::min(maxY, clipBottom);
    if (first >= last) return;

    static thread_local std::vector<int64_t> crossings;
    crossings.clear();
    const int64_t xMin = int64_t(clipLeft) * 256, xMax = int64_t(clipRight) * 256 - 1;
    for (int32_t i = 0; i < count; ++i) {
        TPoint a = points[i], b = points[(i + 1) % count];
        if (a.Y == b.Y) continue;
        if (a.Y > b.Y) std::swap(a, b);
        // Rows whose centre line y + 0.5 lies in [a.Y, b.Y): a.Y .. b.Y - 1.
        const int r0 = std::max(a.Y, first), r1 = std::min(b.Y, last);
        if (r0 >= r1) continue;
        const int64_t dx = int64_t(b.X) - a.X, dy2 = 2 * (int64_t(b.Y) - a.Y);
        // x at the row's centre in 1/256 pixel, floored: the error term of
        // the step is the remainder of one exact division per row.
        for (int y = r0; y < r1; ++y) {
            const int64_t num = (2 * int64_t(y) + 1 - 2 * int64_t(a.Y)) * dx * 256;
            int64_t q = num / dy2;
            if ((num % dy2 != 0) && ((num < 0) != (dy2 < 0))) --q;
            const int64_t x = std::clamp(int64_t(a.X) * 256 + q, xMin, xMax);
            crossings.push_back((int64_t(y) << 32) | (x + kXBias));
        }
    }
    std::sort(crossings.begin(), crossings.end());
    size_t i = 0;
    while (i < crossings.size()) {
        const int64_t row = crossings[i] >> 32;
        size_t j = i;
        while (j < crossings.size() && (crossings[j] >> 32) == row) ++j;
        // An odd count cannot arise from a closed ring; should it, the
        // unpaired last crossing is dropped rather than aborting the pass.
        const size_t end = i + ((j - i) & ~size_t(1));
        int prevRight = std::numeric_limits<int>::min();
        for (size_t k = i; k < end; k += 2) {
            // Pixel x is in the span when its centre lies strictly between
            // the crossings: left < 256 x + 128 < right.
            const int64_t left = (crossings[k] & 0xFFFFFFFFLL) - kXBias;
            const int64_t right = (crossings[k + 1] & 0xFFFFFFFFLL) - kXBias - 1;
            if (left >= right) continue;
            int l = static_cast<int>((left + 128) >> 8);
            int r = static_cast<int>((right - 128) >> 8);
            r = std::min(r, clipRight - 1);
            if (prevRight != std::numeric_limits<int>::min()) l = std::max(l, prevRight + 1);
            if (r >= l) {
                DrawSpan(bitmap, l, r, static_cast<int>(row), spanFiller, color);
                prevRight = r;
            }
        }
        i = j;
    }
}

void MakeSymbolPolygon(std::vector<TPoint>& poly, uint8_t shape, int32_t size, int32_t x, int32_t y) {
    const int32_t h = size / 2;
    poly.clear();
    switch (shape) {
    case 1: {
        const int n = std::min(2 * size, 48);
        for (int k = 0; k < n; ++k) {
            const double a = 2 * std::numbers::pi * k / n;
            poly.push_back({x + RoundNearest(h * std::cos(a)), y + RoundNearest(h * std::sin(a))});
        }
        break;
    }
    case 2: poly = {{x, y - h}, {x + h, y + h}, {x - h, y + h}}; break;
    case 3: poly = {{x, y - h}, {x + h, y}, {x, y + h}, {x - h, y}}; break;
    default: poly = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}}; break;
    }
}

TQPaintShape32::TQPaintShape32() {
    line_.EndsFlag = 1;
    line_.BlendMode = 4;
}

void TQPaintShape32::SetTexture(const TBitmap32* texture) {
    texture_ = texture;
    filler_.Pattern = texture;
}

void TQPaintShape32::SetOpacity(uint8_t value) {
    opacity_ = value;
    line_.Opacity = value / 255.0;
}

void TQPaintShape32::SetAntiAlias(bool value) {
    antiAlias_ = value;
    line_.AntiAlias = value;
}

int32_t TQPaintShape32::GetLineWidth() const { return RoundNearest(line_.Width); }

bool TQPaintShape32::Fill(const TPoint* points, int32_t count, TBitmap32& bitmap) {
    if (FillStyle == 1 || count < 3) return false;
    if (texture_ && !texture_->Empty()) {
        filler_.Blend = true;
        filler_.MasterAlpha = opacity_;
        FillPolygonEvenOdd(bitmap, points, count, &filler_, 0);
        return true;
    }
    if (opacity_ == 255 || (FillStyle >= 2 && FillStyle <= 7)) {
        TCanvas& canvas = bitmap.Canvas();
        canvas.Brush.Bitmap = nullptr;
        canvas.Brush.Color = ColorToRGB(FillColor);
        canvas.Brush.Style = static_cast<TBrushStyle>(FillStyle <= 7 ? FillStyle : 0);
        canvas.Pen.Style = psClear;
        canvas.Pen.Width = 1;
        canvas.Pen.Mode = pmCopy;
        canvas.Polygon(std::vector<TPoint>(points, points + count));
        return true;
    }
    FillPolygonEvenOdd(bitmap, points, count, nullptr, (uint32_t(opacity_) << 24) | (Color32(ColorToRGB(FillColor)) & 0xFFFFFFu));
    return true;
}

bool TQPaintShape32::DrawPolygon(const TPoint* points, int32_t count, TBitmap32& bitmap) {
    if (opacity_ == 0 || !points || count < 1) return false;
    const bool filled = Fill(points, count, bitmap);
    const bool outlined = line_.Polyline(points, count, true, bitmap);
    return filled || outlined;
}

bool TQPaintShape32::DrawSymbols(const TPoint* points, int32_t count, uint8_t shape, int32_t size,
                                 TBitmap32& bitmap) {
    if (opacity_ == 0 || !points || count < 1) return false;
    const int32_t h = size / 2;
    const double savedWidth = line_.Width;
    struct Restore {
        TQPaintLine32& line;
        double width;
        ~Restore() { line.Width = width; }
    } restore{line_, savedWidth};
    line_.Width = std::min<double>(line_.Width, h);
    bool drawn = false;
    std::vector<TPoint> poly;
    for (int32_t i = 0; i < count; ++i) {
        const int x = points[i].X, y = points[i].Y;
        if (size >= 2) {
            MakeSymbolPolygon(poly, shape, size, x, y);
            const bool f = Fill(poly.data(), static_cast<int32_t>(poly.size()), bitmap);
            const bool o = line_.Polyline(poly.data(), static_cast<int32_t>(poly.size()), true, bitmap);
            drawn = drawn || f || o;
        } else {
            TCanvas& canvas = bitmap.Canvas();
            canvas.Pen.Color = ColorToRGB(line_.GetColor());
            canvas.Pen.Style = psSolid;
            canvas.Pen.Width = 1;
            canvas.Pen.Mode = pmCopy;
            canvas.MoveTo(x, y);
            canvas.LineTo(x + 1, y);
            drawn = true;
        }
    }
    return drawn;
}

bool TQPaintShape32::DrawMarkers(const TPoint* points, int32_t count, uint8_t markerType, TBitmap32& bitmap) {
    const int c = RoundNearest(line_.Width);
    const int a = std::clamp(RoundNearest(line_.Opacity * 255.0), 0, 255);
    if (!points || count <= 0 || a == 0 || c <= 0) return false;
    const TColor lineColor = ColorToRGB(line_.GetColor());
    std::vector<TPoint> poly;
    for (int32_t i = 0; i < count; ++i) {
        const int x = points[i].X, y = points[i].Y;
        switch (markerType) {
        case 1: poly = {{x, y - c}, {x + c, y}, {x, y + c}, {x - c, y}}; break;
        case 2: poly = {{x, y - c}, {x + c + 1, y + c + 1}, {x - c, y + c + 1}}; break;
        default: poly = {{x - c, y - c}, {x + c + 1, y - c}, {x + c + 1, y + c + 1}, {x - c, y + c + 1}}; break;
        }
        if (a == 255) {
            TCanvas& canvas = bitmap.Canvas();
            canvas.Brush.Bitmap = nullptr;
            canvas.Brush.Color = lineColor;
            canvas.Brush.Style = static_cast<TBrushStyle>(FillStyle <= 7 ? FillStyle : 0);
            canvas.Pen.Style = psClear;
            canvas.Polygon(poly);
        } else {
            FillPolygonEvenOdd(bitmap, poly.data(), static_cast<int32_t>(poly.size()), nullptr,
                               (uint32_t(a) << 24) | (Color32(lineColor) & 0xFFFFFFu));
        }
    }
    return true;
}
