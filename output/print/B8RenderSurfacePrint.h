#pragma once
// The render surface printing goes through: a copy of the render queue taken
// when printing starts, whose elements it draws into the print render context
// with the screen's scale gates, so that the printed map shows the layers the
// map on screen shows, whatever the print scale.
#include <functional>
#include <memory>

#include "mapdata/objects/CMapTypes.h"

class TQCRenderQueueBase;

class TB8RenderSurfacePrint : public TQMapPrintRenderer {
public:
    TB8RenderSurfacePrint();
    ~TB8RenderSurfacePrint() override;

    // The main map's scale when printing started, pixels per native unit.
    double ScaleRatio = 0;
    // The overlays' painter (the overlay controller by default).
    std::function<void(TQMOPaintStruc& ps)> PaintOverlays;

    // Frees the copy; with a queue, takes its background and copies it.
    void CloneRenderQueue(TQCRenderQueueBase* queue);
    TQCRenderQueueBase* QueueCopy() const { return copy_.get(); }

    int32_t GetBackgroundColor() const override { return background_; }
    void SetBackgroundColor(int32_t color) override { background_ = color; }
    // Called once per sub-view; the second argument: draw the overlays.
    void Render(TQMOPaintStruc& ps, bool drawOverlays) override;

private:
    void RenderElements(TQMOPaintStruc& ps, bool laterSubView);

    std::unique_ptr<TQCRenderQueueBase> copy_;
    int32_t background_ = 0x800000; // navy
};
