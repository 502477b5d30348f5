#include "platform/gfx/PathLines32.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>

namespace platform {
namespace {

// Whether every pixel the stroke can reach is opaque. Each row is looked
// at once, between the leftmost and the rightmost x at which any segment
// comes within the reach of that row. Pixels outside the bitmap do not count.
bool OpaqueUnder(TBitmap32& bitmap, const std::vector<QPointF>& pts, double reach) {
    const int width = bitmap.Width(), height = bitmap.Height();
    double top = 1e300, bottom = -1e300;
    for (const QPointF& p : pts) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    if (bottom + reach < 0 || top - reach >= height) return true;
    const int y0 = std::max(0, static_cast<int>(std::floor(top - reach)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(bottom + reach)));
    static thread_local std::vector<double> lo, hi;
    lo.assign(static_cast<size_t>(y1 - y0 + 1), 1e300);
    hi.assign(static_cast<size_t>(y1 - y0 + 1), -1e300);
    for (size_t i = 0; i < pts.size(); ++i) {
        const QPointF a = pts[i], b = pts[i + 1 < pts.size() ? i + 1 : i];
        const double ya = std::min(a.y(), b.y()), yb = std::max(a.y(), b.y());
        const int r0 = std::max(y0, static_cast<int>(std::floor(ya - reach)));
        const int r1 = std::min(y1, static_cast<int>(std::ceil(yb + reach)));
        const double dy = b.y() - a.y();
        for (int y = r0; y <= r1; ++y) {
            double xa, xb;
            if (std::abs(dy) < 1e-9) {
                xa = std::min(a.x(), b.x());
                xb = std::max(a.x(), b.x());
            } else {
                // Where the segment lies within reach of the row, along x.
                const double l = std::clamp(y - reach, ya, yb), h = std::clamp(y + 1 + reach, ya, yb);
                const double xl = a.x() + (l - a.y()) * (b.x() - a.x()) / dy;
                const double xh = a.x() + (h - a.y()) * (b.x() - a.x()) / dy;
                xa = std::min(xl, xh);
                xb = std::max(xl, xh);
            }
            double& rl = lo[static_cast<size_t>(y - y0)];
            double& rh = hi[static_cast<size_t>(y - y0)];
            rl = std::min(rl, xa - reach);
            rh = std::max(rh, xb + reach);
        }
    }
    const TColor32* const bits = bitmap.ConstBits();
    const ptrdiff_t stride = bitmap.Stride();
    for (int y = y0; y <= y1; ++y) {
        const double xa = lo[static_cast<size_t>(y - y0)], xb = hi[static_cast<size_t>(y - y0)];
        if (!(xb >= 0) || !(xa < width)) continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(xa)));
        const int x1 = std::min(width - 1, static_cast<int>(std::ceil(xb)));
        const TColor32* row = bits + y * stride;
        uint32_t all = 0xFFFFFFFFu;
        for (int x = x0; x <= x1; ++x) all &= row[x];
        if ((all >> 24) != 0xFF) return false;
    }
    return true;
}

} // namespace

void DrawPathPolyline32(TBitmap32& bitmap, const TPointF* points, int count, TColor32 colour, float width,
                        TPathDashStyle dash, bool antialias) {
    if (!points || count < 1 || bitmap.Empty() || width <= 0 || (colour >> 24) == 0) return;
    std::vector<QPointF> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) pts.emplace_back(points[i].X + 0.5, points[i].Y + 0.5);
    QImage& image = bitmap.Image();
    // Over opaque pixels the premultiplied form reads and writes the same
    // values, and Qt blends into it directly; into the plain form it
    // converts every span there and back, and hands large strokes' spans to
    // its worker threads, whose wake-ups cost more than the stroke. So the
    // same memory is drawn as premultiplied wherever the stroke meets only
    // opaque pixels (every map view: its buffer starts filled with the
    // background), and through the plain form elsewhere.
    // A pixel the stroke touches lies within half the width of its line;
    // one more pixel covers the curves that stand for its round ends.
    const double reach = width / 2.0 + 1.0;
    std::unique_ptr<QImage> same;
    if (OpaqueUnder(bitmap, pts, reach))
        same = std::make_unique<QImage>(image.bits(), image.width(), image.height(), image.bytesPerLine(),
                                        QImage::Format_ARGB32_Premultiplied);
    QPainter p(same ? same.get() : &image);
    p.setRenderHint(QPainter::Antialiasing, antialias);
    QPen pen(QColor::fromRgba(colour), width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    if (dash != pdsSolid) {
        QList<qreal> pattern;
        switch (dash) {
        case pdsDash: pattern = {3, 1}; break;
        case pdsDot: pattern = {1, 1}; break;
        case pdsDashDot: pattern = {3, 1, 1, 1}; break;
        default: pattern = {3, 1, 1, 1, 1, 1}; break;
        }
        pen.setDashPattern(pattern);
        pen.setCapStyle(Qt::FlatCap); // dashes end flat, as the old pen's dash caps did
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (count == 1)
        p.drawPoint(pts[0]);
    else
        p.drawPolyline(pts.data(), count);
}

} // namespace platform
