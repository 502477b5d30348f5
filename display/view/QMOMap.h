#pragma once
// The general map control over the map view base: it builds its own map
// interactor and registers it with its interactor manager, hands clicks to
// the selection manager with what the last passes drew, keeps the rubber
// band of a rectangle zoom, and offers the small entry points (show a
// rectangle, centre on a point, quick drawing on and off, repaint) that the
// message-bus subscriptions call.
#include <cstdint>
#include <memory>
#include <vector>

#include "display/view/QInteractorInterfaces.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/base/QInterfaced.h"

class TQInteractorManager;
class TQMOMap;

// The map control's own interactor: hears every event and does nothing.
class TQMOMapInteractor : public TQInterfacedObject, public IQMouseInteractor {
public:
    TQMOMap* Map = nullptr;
    void HandleMouseEvent(platform::TControl* sender, uint8_t kind, uint8_t button, uint8_t shift, int32_t x,
                          int32_t y, bool& handled) override {}
};

class TQMOMap : public TQMOBaseMapper {
public:
    explicit TQMOMap(QWidget* parent = nullptr);
    ~TQMOMap() override;

    // False without renderer or selection manager; else the selection
    // manager's answer.
    bool SelectAt(uint8_t button, uint8_t shift, int32_t x, int32_t y, uint8_t action) override;
    // The manager of the class's choice, with the map interactor appended.
    std::shared_ptr<IQInteractionManager> CreateInteractorManager() override;
    TQInterfacedObject* GetInteractor();

    // Bus entry points.
    virtual void InteractionModeChanged(void* sender, const TPoint& point, int32_t value) {}
    virtual void ZoomToRect(void* sender, const TRect& rect, int32_t value) { SetViewRect(rect, true, true); }
    virtual void ZoomToRectQuiet(void* sender, const TRect& rect, int32_t value) { SetViewRect(rect, true, false); }
    // Repaints over the kept map buffer with a fresh overlay; no layer is rendered.
    void RefreshOverlay() { InvalidateOverlay(); }
    // The next paint renders every layer, unless a paint is under way.
    void RequestRender();
    void BeginMove() { SetQuickDraw(true); }
    void EndMove() { SetQuickDraw(false); }
    // Centres on the point (no shortcut for the no-point marker).
    void CenterOn(void* sender, const TPoint& point, int32_t value) { TQMOBaseMapper::CenterOn(point, false); }
    using TQMOBaseMapper::CenterOn;
    void InvalidateMap() { Invalidate(); }
    void RepaintMap() { Repaint(); }

    // The rubber band of a rectangle zoom, in client pixels: shown over the
    // map as a dotted frame of inverted pixels; the empty rectangle hides it.
    const TRect& GetRubberBand() const { return RubberBand; }
    void SetRubberBand(const TRect& rect);

    int32_t GetOverlayDrawnCount() const { return OverlayDrawnCount; }

protected:
    virtual std::shared_ptr<TQInteractorManager> NewInteractorManager();
    virtual std::shared_ptr<TQInterfacedObject> NewMapInteractor();
    void DoPaintGDIOverlay() override;

    std::vector<TQCBaseRenderElement*> OverlayDrawn;
    int32_t OverlayDrawnCount = 0;

private:
    std::shared_ptr<TQInterfacedObject> Interactor;
    TRect RubberBand{-1, -1, -1, -1};
};
