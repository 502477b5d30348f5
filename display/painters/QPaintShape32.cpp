#include "display/painters/QPaintShape32.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <vector>

#include "foundation/base/QMath.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"

using namespace platform;

namespace {

// Where a span between two crossings ends: the scanline filler's own rule
// rounds both ends half-up (the right end one 1/256 pixel in), so that a
// pixel whose centre lies up to half a pixel right of the right crossing is
// filled; the canvas brush fills only the pixels whose centres lie between
// the crossings (one on the right crossing included), and opaque fills that
// stand in for it keep its pixels.
enum class SpanEnds { HalfUp, PixelCentres };

void FillSpans(TBitmap32& bitmap, const TPoint* points, int32_t count, const TPatternFiller32* spanFiller,
               uint32_t color, SpanEnds ends) {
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

    // The crossings go straight into their rows' buckets (counted first),
    // so that only the few crossings of one row are ever sorted.
    const int rows = last - first;
    static thread_local std::vector<int32_t> rowStart, fill, crossings;
    rowStart.assign(static_cast<size_t>(rows) + 1, 0);
    auto edgeRows = [&](int32_t i, TPoint& a, TPoint& b, int& r0, int& r1) {
        a = points[i];
        b = points[(i + 1) % count];
        if (a.Y == b.Y) return false;
        if (a.Y > b.Y) std::swap(a, b);
        // Rows whose centre line y + 0.5 lies in [a.Y, b.Y): a.Y .. b.Y - 1.
        r0 = std::max(a.Y, first);
        r1 = std::min(b.Y, last);
        return r0 < r1;
    };
    for (int32_t i = 0; i < count; ++i) {
        TPoint a, b;
        int r0, r1;
        if (!edgeRows(i, a, b, r0, r1)) continue;
        ++rowStart[static_cast<size_t>(r0 - first)];
        --rowStart[static_cast<size_t>(r1 - first)];
    }
    // Edges per row, then where each row's bucket starts.
    int32_t covering = 0, total = 0;
    for (int r = 0; r < rows; ++r) {
        covering += rowStart[static_cast<size_t>(r)];
        rowStart[static_cast<size_t>(r)] = total;
        total += covering;
    }
    rowStart[static_cast<size_t>(rows)] = total;
    crossings.resize(static_cast<size_t>(total));
    fill.assign(rowStart.begin(), rowStart.end() - 1);

    const int64_t xMin = int64_t(clipLeft) * 256, xMax = int64_t(clipRight) * 256 - 1;
    for (int32_t i = 0; i < count; ++i) {
        TPoint a, b;
        int r0, r1;
        if (!edgeRows(i, a, b, r0, r1)) continue;
        const int64_t dx = int64_t(b.X) - a.X, dy2 = 2 * (int64_t(b.Y) - a.Y);
        // x at the row's centre in 1/256 pixel, floored: the quotient and
        // remainder of one exact division, stepped on by whole rows.
        const int64_t num = (2 * int64_t(r0) + 1 - 2 * int64_t(a.Y)) * dx * 256;
        int64_t q = num / dy2, rem = num % dy2;
        if (rem < 0) {
            --q;
            rem += dy2;
        }
        const int64_t step = 512 * dx;
        int64_t stepQ = step / dy2, stepR = step % dy2;
        if (stepR < 0) {
            --stepQ;
            stepR += dy2;
        }
        const int64_t x0 = int64_t(a.X) * 256;
        for (int y = r0; y < r1; ++y) {
            crossings[static_cast<size_t>(fill[static_cast<size_t>(y - first)]++)] =
                static_cast<int32_t>(std::clamp(x0 + q, xMin, xMax));
            q += stepQ;
            rem += stepR;
            if (rem >= dy2) {
                ++q;
                rem -= dy2;
            }
        }
    }
    // Spans are clipped to the bitmap above: the solid and blended ones go
    // straight into the row.
    TColor32* const bits = spanFiller ? nullptr : bitmap.Bits();
    const ptrdiff_t stride = bitmap.Stride();
    const bool opaque = (color >> 24) == 255;
    for (int r = 0; r < rows; ++r) {
        int32_t* const xs = crossings.data() + rowStart[static_cast<size_t>(r)];
        const int32_t n = rowStart[static_cast<size_t>(r) + 1] - rowStart[static_cast<size_t>(r)];
        if (n < 2) continue;
        if (n == 2) {
            if (xs[1] < xs[0]) std::swap(xs[0], xs[1]);
        } else {
            std::sort(xs, xs + n);
        }
        const int row = first + r;
        // An odd count cannot arise from a closed ring; should it, the
        // unpaired last crossing is dropped rather than aborting the pass.
        const int32_t end = n & ~int32_t(1);
        int prevRight = std::numeric_limits<int>::min();
        for (int32_t k = 0; k < end; k += 2) {
            const int64_t left = xs[k];
            const int64_t right = int64_t(xs[k + 1]) - 1;
            if (left >= right) continue;
            // Half-up: both ends rounded to the nearest pixel, a half
            // upwards. By centres, as the canvas brush fills: a centre on the
            // left crossing is out, one on the right crossing in
            // (left < 256 x + 128 <= right + 1).
            int l = static_cast<int>((left + 128) >> 8);
            int r2 = static_cast<int>((ends == SpanEnds::HalfUp ? right + 128 : right - 127) >> 8);
            r2 = std::min(r2, clipRight - 1);
            if (prevRight != std::numeric_limits<int>::min()) l = std::max(l, prevRight + 1);
            if (r2 >= l) {
                if (spanFiller)
                    spanFiller->FillSpan(bitmap, l, r2, row);
                else if (opaque)
                    FillRow32(bits + row * stride + l, r2 - l + 1, color);
                else
                    BlendRow32(bits + row * stride + l, r2 - l + 1, color);
                prevRight = r2;
            }
        }
    }
}

} // namespace

void FillPolygonEvenOdd(TBitmap32& bitmap, const TPoint* points, int32_t count, const TPatternFiller32* spanFiller,
                        uint32_t color) {
    FillSpans(bitmap, points, count, spanFiller, color, SpanEnds::HalfUp);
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
    if (opacity_ == 255 && FillStyle == 0) {
        // Opaque solid: the scanline filler set to the canvas brush's
        // pixels (centres between the crossings), without a mask per polygon.
        FillSpans(bitmap, points, count, nullptr, Color32(ColorToRGB(FillColor)), SpanEnds::PixelCentres);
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

bool TQPaintShape32::DrawClippedPolygon(const TPoint* points, int32_t count, const TRect& clip, TBitmap32& bitmap) {
    if (opacity_ == 0 || !points || count < 1) return false;
    const bool filled = Fill(points, count, bitmap);
    const auto cut = [&clip](TPoint a, TPoint b) {
        return (a.X == b.X && (a.X == clip.Left || a.X == clip.Right)) ||
               (a.Y == b.Y && (a.Y == clip.Top || a.Y == clip.Bottom));
    };
    // The ring closed, then outlined a run of sides at a time between cuts.
    std::vector<TPoint> ring(points, points + count);
    if (count > 1 && !(ring.front() == ring.back())) ring.push_back(ring.front());
    const int32_t n = static_cast<int32_t>(ring.size());
    bool any = false;
    for (int32_t i = 1; i < n; ++i) any = any || cut(ring[size_t(i - 1)], ring[size_t(i)]);
    if (!any) return line_.Polyline(points, count, true, bitmap) || filled;
    // Start after a cut so that no run is split at the ring's seam.
    int32_t start = 1;
    while (start < n && !cut(ring[size_t(start - 1)], ring[size_t(start)])) ++start;
    bool outlined = false;
    std::vector<TPoint> run;
    for (int32_t k = 0; k < n - 1; ++k) {
        const int32_t i = (start + k - 1) % (n - 1) + 1; // side from ring[i - 1] to ring[i]
        const TPoint a = ring[size_t(i - 1)], b = ring[size_t(i)];
        if (cut(a, b)) {
            if (run.size() >= 2) outlined = line_.Polyline(run.data(), int32_t(run.size()), false, bitmap) || outlined;
            run.clear();
            continue;
        }
        if (run.empty()) run.push_back(a);
        run.push_back(b);
    }
    if (run.size() >= 2) outlined = line_.Polyline(run.data(), int32_t(run.size()), false, bitmap) || outlined;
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
