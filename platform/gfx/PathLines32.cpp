#include "platform/gfx/PathLines32.h"

#include <vector>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>

namespace platform {

void DrawPathPolyline32(TBitmap32& bitmap, const TPointF* points, int count, TColor32 colour, float width,
                        TPathDashStyle dash, bool antialias) {
    if (!points || count < 1 || bitmap.Empty() || width <= 0 || (colour >> 24) == 0) return;
    std::vector<QPointF> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) pts.emplace_back(points[i].X + 0.5, points[i].Y + 0.5);
    QPainter p(&bitmap.Image());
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
