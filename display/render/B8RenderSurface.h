#pragma once
// The map views' render surface: the base's pass, with an optional legend
// drawn after the last element, one row per element that drew something
// (its legend sample and caption), at the top-left of the target bitmap.
#include "display/render/QRenderSurface.h"

class TQRenderSurface : public TQRenderSurfaceBase {
public:
    bool ShowLegend = false;
    static constexpr int kLegendRowHeight = 18;

    void BeforeRender(TQMOPaintStruc& ps) override;
    void AfterRender(TQMOPaintStruc& ps) override;
    void ElementDrawn(TQCBaseRenderElement* element) override;

    const std::vector<TQCBaseRenderElement*>& LegendElements() const { return legend_; }

private:
    std::vector<TQCBaseRenderElement*> legend_;
};
