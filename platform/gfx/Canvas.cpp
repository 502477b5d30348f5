#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <numbers>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QTransform>

#include "platform/gfx/Bitmap32.h"

namespace platform {
namespace {

// Dash runs (on, off, ...) of one-pixel styled pens.
const std::vector<int>& DashPattern(TPenStyle style) {
    static const std::vector<int> none;
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    default: return none;
    }
}

bool DashOn(const std::vector<int>& pattern, int phase) {
    if (pattern.empty()) return true;
    int total = 0;
    for (int run : pattern) total += run;
    int at = phase % total;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (at < pattern[i]) return i % 2 == 0;
        at -= pattern[i];
    }
    return true;
}

// The bitmap's rows, taken once per drawing operation.
struct Rows {
    TColor32* Bits;
    ptrdiff_t Stride;
    int Width, Height;
    explicit Rows(TBitmap32& bmp)
        : Bits(bmp.Bits()), Stride(bmp.Stride()), Width(bmp.Width()), Height(bmp.Height()) {}
    bool Inside(int x, int y) const { return unsigned(x) < unsigned(Width) && unsigned(y) < unsigned(Height); }
    TColor32& At(int x, int y) const { return Bits[y * Stride + x]; }
};

TColor32 Apply(TColor32 dst, TColor32 src, TPenMode mode) {
    switch (mode) {
    case pmNop: return dst;
    case pmBlack: return 0xFF000000u;
    case pmWhite: return 0xFFFFFFFFu;
    case pmNot: return dst ^ 0x00FFFFFFu; // twice restores the picture
    case pmMerge: return 0xFF000000u | ((dst | src) & 0x00FFFFFFu);
    default: return src;
    }
}

void Plot(const Rows& rows, int x, int y, TColor32 src, TPenMode mode) {
    if (!rows.Inside(x, y)) return;
    TColor32& dst = rows.At(x, y);
    dst = Apply(dst, src, mode);
}

// The brush's colours over a row: a pattern bitmap's row (tiled), a hatch or
// a solid colour; pixels a hatch leaves out are not passed to put.
template <class Put>
void BrushRow(const TBrush& brush, int y, int x1, int x2, Put put) {
    if (brush.Bitmap && !brush.Bitmap->Empty()) {
        const int w = brush.Bitmap->Width(), h = brush.Bitmap->Height();
        const TColor32* src = brush.Bitmap->ConstBits() + static_cast<ptrdiff_t>(((y % h) + h) % h) * brush.Bitmap->Stride();
        int px = ((x1 % w) + w) % w;
        for (int x = x1; x < x2; ++x) {
            put(x, src[px] | 0xFF000000u);
            if (++px == w) px = 0;
        }
        return;
    }
    const TColor32 colour = Color32(brush.Color);
    if (brush.Style == bsSolid) {
        for (int x = x1; x < x2; ++x) put(x, colour);
        return;
    }
    for (int x = x1; x < x2; ++x)
        if (BrushStyleCovers(brush.Style, x, y)) put(x, colour);
}

// Paints a shape's coverage with QPainter (no smoothing), then applies the
// brush (or, without one, the pen's colour) over each covered run of a row
// in the raster mode.
template <class Paint>
void PaintMasked(TBitmap32& bmp, QRect bounds, TPenMode mode, Paint paint, const TBrush* brush, TColor32 colour) {
    bounds = bounds.intersected(QRect(0, 0, bmp.Width(), bmp.Height()));
    if (bounds.isEmpty()) return;
    QImage mask(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(0u);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-bounds.left(), -bounds.top());
        paint(p);
    }
    const Rows rows(bmp);
    const int w = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        const int py = y + bounds.top();
        TColor32* const out = &rows.At(0, py);
        for (int x = 0; x < w;) {
            if ((row[x] >> 24) < 128) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < w && (row[end] >> 24) >= 128) ++end;
            const int x1 = x + bounds.left(), x2 = end + bounds.left();
            if (brush)
                BrushRow(*brush, py, x1, x2, [&](int px, TColor32 c) { out[px] = Apply(out[px], c, mode); });
            else
                for (int px = x1; px < x2; ++px) out[px] = Apply(out[px], colour, mode);
            x = end;
        }
    }
}

QRect Around(const QRect& r, int margin) { return r.adjusted(-margin, -margin, margin, margin); }

// Wide segments are stroked by QPainter, whose geometry is worked out in
// floating point from the segment's own coordinates: moving a segment by
// whole pixels moves its pixels by as much as long as its coordinates keep
// their binary exponents (the same rounding then applies). So a segment's
// pixels are kept by pen width, extent and the exponents of its box, painted
// once into a mask exactly as a lone segment is, and drawn again as row runs
// relative to the start point: long roads and tracks are then row writes.
struct WideRun {
    int8_t Y, X1, X2; // the row and the pixels [X1, X2) from the start point
};

class WideShapes {
public:
    static constexpr int kReach = 64;    // extents cached: |dx|, |dy| up to this
    static constexpr int kMaxWidth = 32; // and pens up to this wide (runs fit a byte)
    static constexpr std::size_t kMaxRuns = std::size_t(1) << 22; // about 12 MB, then start again

    struct Shape {
        uint32_t First, Count;
    };

    // The key of a segment whose shape may be shared, or 0.
    static uint64_t Key(TPoint from, TPoint to, int w) {
        if (!Fits(from, to, w)) return 0;
        const int64_t dx = int64_t(to.X) - from.X, dy = int64_t(to.Y) - from.Y;
        const int ex = Exponent(int64_t(std::min(from.X, to.X)) - w - 2, int64_t(std::max(from.X, to.X)) + w + 3);
        const int ey = Exponent(int64_t(std::min(from.Y, to.Y)) - w - 2, int64_t(std::max(from.Y, to.Y)) + w + 3);
        if (ex < 0 || ey < 0) return 0;
        return (uint64_t(w) << 32) | (uint64_t(dx + kReach) << 24) | (uint64_t(dy + kReach) << 16) |
               (uint64_t(ex) << 8) | uint64_t(ey) | (uint64_t(1) << 40);
    }

    std::pair<const WideRun*, uint32_t> Get(uint64_t key, TPoint from, TPoint to, int w) {
        // Open addressing (keys are never 0): a look-up per segment must be cheap.
        if (slots_.empty()) slots_.resize(kSlots);
        std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
        while (slots_[i].Key != 0 && slots_[i].Key != key) i = (i + 1) & (kSlots - 1);
        if (slots_[i].Key == 0) {
            if (used_ >= kSlots / 2 || runs_.size() >= kMaxRuns) {
                // Full: start again rather than grow without bound.
                std::fill(slots_.begin(), slots_.end(), Slot{});
                runs_.clear();
                used_ = 0;
                i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
            }
            const Shape shape = Make(from, to, w);
            slots_[i] = Slot{key, shape.First, shape.Count};
            ++used_;
        }
        return {runs_.data() + slots_[i].First, slots_[i].Count};
    }

private:
    // Room for the shapes of a dense town's roads at two pen widths (some
    // 100,000 of them): fewer, and each pass of such a map started the
    // cache again and painted every segment through the mask.
    static constexpr int kSlotBits = 18;
    static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;
    struct Slot {
        uint64_t Key = 0;
        uint32_t First = 0, Count = 0;
    };
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::vector<WideRun> runs_;
    QImage mask_;
    std::unique_ptr<QPainter> painter_; // declared after the mask: ends before it goes
    int penWidth_ = 0;

    // The common bit length of lo and hi (both positive), or -1.
    static int Exponent(int64_t lo, int64_t hi) {
        if (lo < 1) return -1;
        const int e = static_cast<int>(std::bit_width(uint64_t(lo)));
        return e == static_cast<int>(std::bit_width(uint64_t(hi))) ? e : -1;
    }

    // The mask a lone segment paints where it lies (its box is inside the
    // bitmap's left and top, as Key asks), kept relative to its start.
    Shape Make(TPoint from, TPoint to, int w) {
        const QRect bounds = SegmentBox(from, to, w);
        const Shape shape{uint32_t(runs_.size()), 0};
        const int ox = bounds.left() - from.X, oy = bounds.top() - from.Y;
        PaintSegment(from, to, w, bounds, [&](int y, int x1, int x2) {
            runs_.push_back({int8_t(y + oy), int8_t(x1 + ox), int8_t(x2 + ox)});
        });
        return {shape.First, uint32_t(runs_.size() - shape.First)};
    }

public:
    static QRect SegmentBox(TPoint from, TPoint to, int w) {
        return Around(QRect(QPoint(std::min(from.X, to.X), std::min(from.Y, to.Y)),
                            QPoint(std::max(from.X, to.X), std::max(from.Y, to.Y))), w);
    }

    // Whether PaintSegment takes the segment: its whole box fits the mask.
    static bool Fits(TPoint from, TPoint to, int w) {
        return std::abs(int64_t(to.X) - from.X) <= kReach && std::abs(int64_t(to.Y) - from.Y) <= kReach &&
               w <= kMaxWidth;
    }

    // Paints the lone segment as the masked path does, translated so that
    // the top left of bounds (its box, or that box clipped to the bitmap) is
    // the mask's origin, and calls run(y, x1, x2) for the covered runs inside
    // bounds, in mask coordinates. The one mask serves every segment: it is
    // larger than any box Fits takes and cleared after use, and a segment's
    // pixels do not depend on how far the device reaches beyond its box.
    template <class Run>
    void PaintSegment(TPoint from, TPoint to, int w, const QRect& bounds, Run run) {
        constexpr int kSide = 2 * (kReach + kMaxWidth) + 2;
        if (!painter_) {
            mask_ = QImage(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
            mask_.fill(0u);
            painter_ = std::make_unique<QPainter>(&mask_);
            painter_->setRenderHint(QPainter::Antialiasing, false);
        }
        // The painter stays open on the mask: beginning one per segment
        // cost as much as the stroke.
        painter_->setTransform(QTransform::fromTranslate(-bounds.left(), -bounds.top()));
        if (w != penWidth_) {
            painter_->setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            penWidth_ = w;
        }
        painter_->drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(to.X + 0.5, to.Y + 0.5));
        const QRect whole = SegmentBox(from, to, w);
        const int mw = bounds.width(), mh = bounds.height();
        const int clearW = std::min(kSide, whole.right() - bounds.left() + 1);
        const int clearH = std::min(kSide, whole.bottom() - bounds.top() + 1);
        for (int y = 0; y < clearH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(mask_.scanLine(y));
            if (y < mh) {
                for (int x = 0; x < mw;) {
                    if ((row[x] >> 24) < 128) {
                        ++x;
                        continue;
                    }
                    int end = x + 1;
                    while (end < mw && (row[end] >> 24) >= 128) ++end;
                    run(y, x, end);
                    x = end;
                }
            }
            std::fill_n(row, clearW, 0u);
        }
    }
};

WideShapes& TheWideShapes() {
    thread_local WideShapes shapes;
    return shapes;
}

} // namespace

bool BrushStyleCovers(TBrushStyle style, int x, int y) {
    const int mx = x & 7, my = y & 7;
    switch (style) {
    case bsSolid: return true;
    case bsHorizontal: return my == 7;
    case bsVertical: return mx == 7;
    case bsFDiagonal: return ((mx - my) & 7) == 0;
    case bsBDiagonal: return ((mx + my) & 7) == 7;
    case bsCross: return mx == 7 || my == 7;
    case bsDiagCross: return ((mx - my) & 7) == 0 || ((mx + my) & 7) == 7;
    default: return false;
    }
}

TCanvas::TCanvas(TBitmap32& target) : target_(target) {}

void TCanvas::MoveTo(int x, int y) {
    pos_ = TPoint{x, y};
    dashPhase_ = 0;
}

void TCanvas::LineTo(int x, int y) {
    const TPoint from = pos_;
    pos_ = TPoint{x, y};
    if (Pen.Style == psClear) return;
    const TColor32 colour = Color32(Pen.Color);
    if (Pen.Width > 1) {
        // Wide pens are solid with round ends; the end point is part of them.
        const int w = Pen.Width;
        if (const uint64_t key = WideShapes::Key(from, pos_, w)) {
            const Rows rows(target_);
            if (rows.Width <= 0 || rows.Height <= 0) return;
            const TPenMode mode = Pen.Mode;
            const auto [runs, count] = TheWideShapes().Get(key, from, pos_, w);
            for (uint32_t i = 0; i < count; ++i) {
                const WideRun& run = runs[i];
                const int py = from.Y + run.Y;
                if (unsigned(py) >= unsigned(rows.Height)) continue;
                const int x1 = std::max(from.X + run.X1, 0), x2 = std::min(from.X + run.X2, rows.Width);
                if (x1 >= x2) continue;
                TColor32* const out = &rows.At(0, py);
                if (mode == pmCopy)
                    std::fill(out + x1, out + x2, colour);
                else
                    for (int px = x1; px < x2; ++px) out[px] = Apply(out[px], colour, mode);
            }
            return;
        }
        if (WideShapes::Fits(from, pos_, w)) {
            // Not shared (its box crosses an exponent or the bitmap's left or
            // top), but still painted without a mask of its own.
            const QRect bounds =
                WideShapes::SegmentBox(from, pos_, w).intersected(QRect(0, 0, target_.Width(), target_.Height()));
            if (bounds.isEmpty()) return;
            const Rows rows(target_);
            const TPenMode mode = Pen.Mode;
            TheWideShapes().PaintSegment(from, pos_, w, bounds, [&](int my, int mx1, int mx2) {
                TColor32* const out = &rows.At(bounds.left(), my + bounds.top());
                if (mode == pmCopy)
                    std::fill(out + mx1, out + mx2, colour);
                else
                    for (int px = mx1; px < mx2; ++px) out[px] = Apply(out[px], colour, mode);
            });
            return;
        }
        const QRect box = Around(QRect(QPoint(std::min(from.X, x), std::min(from.Y, y)),
                                       QPoint(std::max(from.X, x), std::max(from.Y, y))), w);
        PaintMasked(target_, box, Pen.Mode,
                    [&](QPainter& p) {
                        p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                        p.drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(x + 0.5, y + 0.5));
                    },
                    nullptr, colour);
        return;
    }
    // Bresenham, leaving out the last pixel.
    const std::vector<int>& pattern = DashPattern(Pen.Style);
    int cx = from.X, cy = from.Y;
    const int dx = std::abs(x - cx), dy = -std::abs(y - cy);
    const int sx = cx < x ? 1 : -1, sy = cy < y ? 1 : -1;
    const Rows rows(target_);
    if (std::max(cx, x) < 0 || std::max(cy, y) < 0 || std::min(cx, x) >= rows.Width || std::min(cy, y) >= rows.Height) {
        // Wholly beside the bitmap: one step a pixel, none of them drawn.
        dashPhase_ += std::max(dx, -dy);
        return;
    }
    if (pattern.empty() && (dx == 0 || dy == 0)) {
        // A solid line along a row or a column (the bevels and frames of
        // icons): the same pixels as the walk below, clipped once.
        const int steps = std::max(dx, -dy);
        dashPhase_ += steps;
        const TPenMode mode = Pen.Mode;
        if (dy == 0) {
            if (unsigned(cy) >= unsigned(rows.Height)) return;
            const int lo = std::max(sx > 0 ? cx : x + 1, 0), hi = std::min(sx > 0 ? x - 1 : cx, rows.Width - 1);
            TColor32* const out = &rows.At(0, cy);
            for (int px = lo; px <= hi; ++px) out[px] = Apply(out[px], colour, mode);
        } else {
            if (unsigned(cx) >= unsigned(rows.Width)) return;
            const int lo = std::max(sy > 0 ? cy : y + 1, 0), hi = std::min(sy > 0 ? y - 1 : cy, rows.Height - 1);
            for (int py = lo; py <= hi; ++py) {
                TColor32& out = rows.At(cx, py);
                out = Apply(out, colour, mode);
            }
        }
        return;
    }
    int err = dx + dy;
    while (cx != x || cy != y) {
        if (DashOn(pattern, dashPhase_)) Plot(rows, cx, cy, colour, Pen.Mode);
        ++dashPhase_;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            cx += sx;
        }
        if (e2 <= dx) {
            err += dx;
            cy += sy;
        }
    }
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    if (points.empty()) return;
    const TPoint saved = pos_;
    MoveTo(points[0].X, points[0].Y);
    for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
    pos_ = saved;
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
    if (points.size() < 2) return;
    const bool solid = Brush.Style == bsSolid && (!Brush.Bitmap || Brush.Bitmap->Empty());
    if (solid && Pen.Mode == pmCopy && !target_.Empty()) {
        // A plain fill: the same pixels as the mask below (QPainter without
        // smoothing, even-odd), painted straight into the bitmap, which is
        // what fills the sea and the land of a whole map view.
        QPolygon poly;
        for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
        // Opaque pixels read the same premultiplied or not, and the source
        // mode writes the colour without reading the pixel under it: the
        // premultiplied form over the same memory takes Qt's plain fills.
        QImage& image = target_.Image();
        QImage same(image.bits(), image.width(), image.height(), image.bytesPerLine(),
                    QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&same);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(Color32(Brush.Color)));
        painter.drawPolygon(poly, Qt::OddEvenFill);
    } else if (Brush.Style != bsClear || Brush.Bitmap) {
        QPolygon poly;
        for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
        PaintMasked(target_, Around(poly.boundingRect(), 1), Pen.Mode,
                    [&](QPainter& p) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(Qt::white);
                        p.drawPolygon(poly, Qt::OddEvenFill);
                    },
                    &Brush, 0);
    }
    std::vector<TPoint> closed = points;
    closed.push_back(points[0]);
    Polyline(closed);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right <= left || bottom <= top) return;
    const bool pen = Pen.Style != psClear;
    if (Brush.Style != bsClear || Brush.Bitmap) {
        // Inside the outline; without a pen the fill stops one short of the
        // right and bottom edges, as on the old platform.
        const Rows rows(target_);
        const int l = std::max(pen ? left + 1 : left, 0), t = std::max(pen ? top + 1 : top, 0);
        const int r = std::min(right - 1, rows.Width), b = std::min(bottom - 1, rows.Height);
        for (int y = t; y < b; ++y) {
            TColor32* const out = &rows.At(0, y);
            BrushRow(Brush, y, l, r, [&](int x, TColor32 c) { out[x] = Apply(out[x], c, Pen.Mode); });
        }
    }
    if (!pen) return;
    Polyline({{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}});
}

void TCanvas::FillRect(const TRect& r) {
    if (Brush.Style == bsClear && !Brush.Bitmap) return;
    const Rows rows(target_);
    const int l = std::max(r.Left, 0), t = std::max(r.Top, 0);
    const int right = std::min(r.Right, rows.Width), bottom = std::min(r.Bottom, rows.Height);
    if (l >= right) return;
    if (Brush.Style == bsSolid && (!Brush.Bitmap || Brush.Bitmap->Empty())) {
        const TColor32 colour = Color32(Brush.Color);
        for (int y = t; y < bottom; ++y) std::fill_n(&rows.At(l, y), right - l, colour);
        return;
    }
    for (int y = t; y < bottom; ++y) {
        TColor32* const out = &rows.At(0, y);
        BrushRow(Brush, y, l, right, [&](int x, TColor32 c) { out[x] = c; });
    }
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right <= left || bottom <= top) return;
    const QRect box = Around(QRect(left, top, right - left, bottom - top), Pen.Width + 1);
    if (Brush.Style != bsClear || Brush.Bitmap)
        PaintMasked(target_, box, Pen.Mode,
                    [&](QPainter& p) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(Qt::white);
                        p.drawEllipse(QRectF(left, top, right - left, bottom - top));
                    },
                    &Brush, 0);
    if (Pen.Style == psClear) return;
    const TColor32 colour = Color32(Pen.Color);
    PaintMasked(target_, box, Pen.Mode,
                [&](QPainter& p) {
                    p.setPen(QPen(Qt::white, std::max(1, Pen.Width)));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
                },
                nullptr, colour);
}

void TCanvas::Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
    if (Pen.Style == psClear || right <= left || bottom <= top) return;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const auto angle = [&](int x, int y) { return std::atan2(cy - y, x - cx) * 180.0 / std::numbers::pi; };
    const double start = angle(x3, y3);
    double span = angle(x4, y4) - start;
    while (span <= 0) span += 360.0;
    const TColor32 colour = Color32(Pen.Color);
    PaintMasked(target_, Around(QRect(left, top, right - left, bottom - top), Pen.Width + 1), Pen.Mode,
                [&](QPainter& p) {
                    p.setPen(QPen(Qt::white, std::max(1, Pen.Width)));
                    p.drawArc(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1),
                              static_cast<int>(std::lround(start * 16)), static_cast<int>(std::lround(span * 16)));
                },
                nullptr, colour);
}

TColor TCanvas::Pixel(int x, int y) const { return ColorFrom32(target_.Pixel(x, y)); }

void TCanvas::SetPixel(int x, int y, TColor color) { target_.SetPixel(x, y, Color32(color)); }

} // namespace platform
