/*
 * Collects the elements drawn during a pass and, when asked, paints a legend row for each after
 * the base has finished. The list is emptied at the start of a pass and holds plain pointers, so
 * it must not be read after an element is deleted.
 */
#include "display/render/B8RenderSurface.h"

#include "display/render/QRenderElements.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

void TQRenderSurface::BeforeRender(TQMOPaintStruc& ps) {
    legend_.clear();
    TQRenderSurfaceBase::BeforeRender(ps);
}

void TQRenderSurface::ElementDrawn(TQCBaseRenderElement* element) {
    TQRenderSurfaceBase::ElementDrawn(element);
    legend_.push_back(element);
}

void TQRenderSurface::AfterRender(TQMOPaintStruc& ps) {
    TQRenderSurfaceBase::AfterRender(ps);
    if (!ShowLegend || !ps.TargetBitmap || legend_.empty()) return;
    platform::TCanvas& canvas = ps.TargetBitmap->Canvas();
    const int left = ps.PixelRect.Left + 4;
    int top = ps.PixelRect.Top + 4;
    for (TQCBaseRenderElement* e : legend_) {
        // The first row's sample is 24 by 14 pixels, the caption starts 6 pixels to its right, and
        // each row sits 18 lower.
        const TRect sample{left, top + 2, left + 24, top + kLegendRowHeight - 2};
        const TRect text{left + 30, top, ps.PixelRect.Right, top + kLegendRowHeight};
        e->DrawLegendSample(canvas, sample, text);
        top += kLegendRowHeight;
    }
}
