#include "display/layers/B8RenderElementCoordGrid.h"

#include "display/painters/B8UtilsPaintMapEmb.h"
#include "display/render/B8OverlaySettings.h"
#include "display/render/QRenderRecorder.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/CMapTypes.h"

#include <cmath>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

QC_DEFINE_CLASS(TB8RenderElementCoordGrid, {
    .Name = "TB8RenderElementCoordGrid",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21254,
    .Caption = "Coordinate Grid Layer",
    .ImageIndex = 75,
})

QC_DEFINE_CLASS(TB8RenderElementMapScale, {
    .Name = "TB8RenderElementMapScale",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21255,
    .Caption = "Map Scale Layer",
    .ImageIndex = 75,
})

namespace {

// The whole view's rectangles: the overlay pass may be positioned on one
// sub-view.
TRect WholePixelRect(const TQMOPaintStruc& ps) {
    return ps.SavedPixelRect == kEmptyRect ? ps.PixelRect : ps.SavedPixelRect;
}
TRect WholeWorldRect(const TQMOPaintStruc& ps) {
    return ps.SavedWorldRect == kEmptyRect ? ps.WorldRect : ps.SavedWorldRect;
}

} // namespace

TB8RenderElementCoordGrid::TB8RenderElementCoordGrid(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name) {}

bool TB8RenderElementCoordGrid::Render(TQMOPaintStruc& ps) {
    PrimitiveCount = 0;
    // In the Web map the graticule (latitude and longitude shown) is drawn;
    // a grid's numbers run straight in NZTM only.
    if ((ps.ViewProjection != mpNZTM && ps.ViewProjection != mpEPSG3857) || !ps.TargetBitmap) return false;
    auto onLabel = [this](TPoint topLeft, int32_t height, const std::string& text, const std::string& font,
                          bool bold) {
        const TRect r{topLeft.X, topLeft.Y, topLeft.X + 1, topLeft.Y + height};
        if (GetRecorder().AddText(rkTextBitmap, this, text, font, bold ? 2 : 0, 0, static_cast<int16_t>(height), r,
                                  0) >= 0)
            ++PrimitiveCount;
    };
    auto onLine = [this](const TPoint* points, int32_t count) {
        if (GetRecorder().AddPoints(rkPolyline, this, 1, count, points, 0) >= 0) ++PrimitiveCount;
    };
    TPoint scratch[2];
    TPoint* buffer = ps.PointBuffer && ps.PointBufferCapacity >= 2 ? ps.PointBuffer : scratch;
    PaintCoordGrid(*ps.TargetBitmap, WholePixelRect(ps), WholeWorldRect(ps), onLabel, onLine, buffer, 1000, 30, 10,
                   true, OverlaySettings().GridColor, ps.CoordSystem, ps.Scale, ps.ViewProjection);
    return PrimitiveCount > 0;
}

TB8RenderElementMapScale::TB8RenderElementMapScale(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name) {}

bool TB8RenderElementMapScale::Render(TQMOPaintStruc& ps) {
    if (!ps.TargetBitmap) return true;
    TRect bar;
    // The bar measures ground. Web Mercator stretches a ground metre to
    // 1 / cos(latitude) of its own: at the view's centre the bar is longer
    // by that much (NZTM's own stretch stays within 1.5 % and is left).
    double scale = ps.Scale;
    if (ps.ViewProjection == mpEPSG3857) {
        const TRect w = WholeWorldRect(ps);
        const double c = std::cos(MercatorYToLatitude((double(w.Top) + w.Bottom) / 20.0) * 3.14159265358979323846 / 180);
        if (c > 1e-6) scale /= c;
    }
    DrawScaleBar(*ps.TargetBitmap, ps.PixelRect, 8, bar, 1, scale);
    GetRecorder().AddRect(this, 0, bar);
    return true;
}
