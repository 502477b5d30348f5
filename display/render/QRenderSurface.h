#pragma once
// The render surface: turns a render queue into pixels. A map view control
// registers itself with AddView and, for every repaint, calls Render once
// per sub-view of its render context (Clear set for the first only):
//
//     surface.Queue = queue;                 // the owner binds the queue
//     surface.AddView(view);                 // the view, once
//     ps.TargetBitmap = &buffer; ps.TargetCanvas = &buffer.Canvas();
//     ps.PixelRect = ...; ps.WorldRect = ...; ps.Scale = ...; ps.FullPass = 1;
//     surface.Render(ps, /*clear=*/true);
//     // hit testing: GetDrawnElements()[GetDrawnCount() - 1 .. 0]
//
// A pass locks the target bitmap, raises the queue's busy count, fills the
// bitmap with the background colour when asked (the queue's, resolved to an
// opaque 32-bit colour; 0x800000 navy without a queue), then walks the queue
// depth first: a folder that is hidden or out of its scale range is skipped
// with its subtree; an element that is shown, in range and (in a quick pass)
// marked QuickDraw is prepared once and drawn, and when it answers that it
// drew something it is appended to the drawn list. A suspended queue draws
// nothing. Whatever an element raises, AfterRender runs, the bitmap is
// unlocked and the busy count released before the error goes on.
//
// The surface owns neither its queue nor its views. It asks a view to
// repaint through the view invalidator that the map view control installs
// (SetViewInvalidator); without one, InvalidateViews does nothing.
#include <cstdint>
#include <vector>

#include "foundation/objects/QCTraveler.h"
#include "mapdata/objects/CMapTypes.h"

class TQCBaseRenderElement;
class TQCRenderQueueBase;

using TQViewInvalidator = void (*)(TQMOBaseMapper* view);

class TQRenderSurfaceBase : public TQMOAbsMapRenderer {
public:
    TQRenderSurfaceBase();
    ~TQRenderSurfaceBase() override;
    TQRenderSurfaceBase(const TQRenderSurfaceBase&) = delete;
    TQRenderSurfaceBase& operator=(const TQRenderSurfaceBase&) = delete;

    // How a registered view is asked to repaint; installed once by the map
    // view control. Null uninstalls it.
    static void SetViewInvalidator(TQViewInvalidator invalidator);

    // ---- the renderer interface
    // The queue's background colour (TColor, 0x00BBGGRR); 0x800000 without a queue.
    int32_t GetBackgroundColor() const override;
    // The queue's; without a queue the views are only invalidated.
    void SetBackgroundColor(int32_t color) override;
    // Every registered view, in registration order.
    void InvalidateViews() override;
    // Positions 0 .. GetDrawnCount() - 1 hold the elements drawn in the last
    // pass, in drawing order; later positions may hold older entries.
    TQCBaseRenderElement* const* GetDrawnElements() const override { return DrawnElements.data(); }
    int32_t GetDrawnCount() const override { return DrawnCount; }
    // Null and views already registered are ignored.
    void AddView(TQMOBaseMapper* view) override;
    void RemoveView(TQMOBaseMapper* view) override;
    // One pass into ps.TargetBitmap (see above).
    void Render(TQMOPaintStruc& ps, bool clear) override;
    void PaintOnCanvas(TQMOPaintStruc& ps) override {}

    // ---- hooks of concrete surfaces
    // The queue's BeforeRender / AfterRender when a queue is bound.
    virtual void BeforeRender(TQMOPaintStruc& ps);
    virtual void AfterRender(TQMOPaintStruc& ps);
    // Appends the element to the drawn list.
    virtual void ElementDrawn(TQCBaseRenderElement* element);

    // The walk of one pass; Render calls it.
    void RenderElements(TQMOPaintStruc& ps);

    const std::vector<TQMOBaseMapper*>& GetViews() const { return Views; }
    const std::vector<TQCBaseRenderElement*>& GetDrawnList() const { return DrawnElements; }

    // The bound queue; the owner assigns it.
    TQCRenderQueueBase* Queue = nullptr;

protected:
    std::vector<TQMOBaseMapper*> Views;
    std::vector<TQCBaseRenderElement*> DrawnElements;
    int32_t DrawnCount = 0;
    TQCFastTraveler Walker{nullptr};
};
