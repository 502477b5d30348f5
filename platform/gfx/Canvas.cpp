#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>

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

void Plot(TBitmap32& bmp, int x, int y, TColor32 src, TPenMode mode) {
    if (x < 0 || y < 0 || x >= bmp.Width() || y >= bmp.Height()) return;
    const TColor32 dst = bmp.Pixel(x, y);
    switch (mode) {
    case pmNop: return;
    case pmBlack: bmp.SetPixel(x, y, 0xFF000000u); return;
    case pmWhite: bmp.SetPixel(x, y, 0xFFFFFFFFu); return;
    case pmNot: bmp.SetPixel(x, y, dst ^ 0x00FFFFFFu); return; // twice restores the picture
    case pmMerge: bmp.SetPixel(x, y, 0xFF000000u | ((dst | src) & 0x00FFFFFFu)); return;
    default: bmp.SetPixel(x, y, src); return;
    }
}

// False where a hatch leaves the pixel as it is.
bool BrushPixel(const TBrush& brush, int x, int y, TColor32& out) {
    if (brush.Bitmap && !brush.Bitmap->Empty()) {
        const int w = brush.Bitmap->Width(), h = brush.Bitmap->Height();
        out = brush.Bitmap->Pixel(((x % w) + w) % w, ((y % h) + h) % h) | 0xFF000000u;
        return true;
    }
    if (!BrushStyleCovers(brush.Style, x, y)) return false;
    out = Color32(brush.Color);
    return true;
}

// Paints a shape's coverage with QPainter (no smoothing), then applies the
// colour pixel by pixel in the raster mode.
template <class Paint, class ColourAt>
void PaintMasked(TBitmap32& bmp, QRect bounds, TPenMode mode, Paint paint, ColourAt colourAt) {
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
    for (int y = 0; y < mask.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            if ((row[x] >> 24) >= 128) {
                const int px = x + bounds.left(), py = y + bounds.top();
                TColor32 colour = 0;
                if (colourAt(px, py, colour)) Plot(bmp, px, py, colour, mode);
            }
    }
}

QRect Around(const QRect& r, int margin) { return r.adjusted(-margin, -margin, margin, margin); }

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
        const QRect box = Around(QRect(QPoint(std::min(from.X, x), std::min(from.Y, y)),
                                       QPoint(std::max(from.X, x), std::max(from.Y, y))), w);
        PaintMasked(target_, box, Pen.Mode,
                    [&](QPainter& p) {
                        p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                        p.drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(x + 0.5, y + 0.5));
                    },
                    [&](int, int, TColor32& out) { out = colour; return true; });
        return;
    }
    // Bresenham, leaving out the last pixel.
    const std::vector<int>& pattern = DashPattern(Pen.Style);
    int cx = from.X, cy = from.Y;
    const int dx = std::abs(x - cx), dy = -std::abs(y - cy);
    const int sx = cx < x ? 1 : -1, sy = cy < y ? 1 : -1;
    int err = dx + dy;
    while (cx != x || cy != y) {
        if (DashOn(pattern, dashPhase_)) Plot(target_, cx, cy, colour, Pen.Mode);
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
                    [&](int x, int y, TColor32& out) { return BrushPixel(Brush, x, y, out); });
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
        const int l = pen ? left + 1 : left, t = pen ? top + 1 : top;
        for (int y = t; y < bottom - 1; ++y)
            for (int x = l; x < right - 1; ++x) {
                TColor32 c = 0;
                if (BrushPixel(Brush, x, y, c)) Plot(target_, x, y, c, Pen.Mode);
            }
    }
    if (!pen) return;
    Polyline({{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}, {left, top}});
}

void TCanvas::FillRect(const TRect& r) {
    if (Brush.Style == bsClear && !Brush.Bitmap) return;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            TColor32 c = 0;
            if (BrushPixel(Brush, x, y, c)) Plot(target_, x, y, c, pmCopy);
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
                    [&](int x, int y, TColor32& out) { return BrushPixel(Brush, x, y, out); });
    if (Pen.Style == psClear) return;
    const TColor32 colour = Color32(Pen.Color);
    PaintMasked(target_, box, Pen.Mode,
                [&](QPainter& p) {
                    p.setPen(QPen(Qt::white, std::max(1, Pen.Width)));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
                },
                [&](int, int, TColor32& out) { out = colour; return true; });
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
                [&](int, int, TColor32& out) { out = colour; return true; });
}

TColor TCanvas::Pixel(int x, int y) const { return ColorFrom32(target_.Pixel(x, y)); }

void TCanvas::SetPixel(int x, int y, TColor color) { target_.SetPixel(x, y, Color32(color)); }

} // namespace platform
