#pragma once
// The product's map controls. TB8Mapper is the main map of the main window:
// all its mouse input goes to the main map's interaction manager (through
// the main-map interactor holder), it follows the bus messages that move,
// redraw or re-cursor the map, posts the view, scale, cursor, render and
// paint messages the rest of the program follows, and hands overlay
// painting to the overlay painter the overlay controller installs.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "display/view/QInteractorManager.h"
#include "display/view/QMOMap.h"
#include "platform/gui/Timer.h"

// Every product map control derives from this.
class TB8MapperBase : public TQMOMap {
public:
    using TQMOMap::TQMOMap;
};

// What paints the main map's overlays (installed by the overlay controller).
class IB8MapOverlayPainter {
public:
    virtual ~IB8MapOverlayPainter() = default;
    // Whether anything is to be painted over the view.
    virtual bool HasOverlay(const TRect& viewRect) = 0;
    // Paints every overlay into the render context, lists the elements it
    // drew in Drawn (from index 0) and answers their count.
    virtual int32_t PaintOverlays(TQMOPaintStruc& ps, std::vector<TQCBaseRenderElement*>& drawn,
                                  bool labelPanel) = 0;
};

// The main map's interactor: every event goes to the holder's manager.
class TB8MapInteractor : public TQMOMapInteractor {
public:
    void HandleMouseEvent(platform::TControl* sender, uint8_t kind, uint8_t button, uint8_t shift, int32_t x,
                          int32_t y, bool& handled) override;
};

// Offers down, move and up on the bus (msgMapMouseQuery) before the
// interactors hear them; a subscriber that handles one keeps it from them.
class TB8ManagerInteractor : public TQInteractorManager {
public:
    void MouseDown(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x, int32_t y) override;
    void MouseMove(platform::TControl* sender, uint8_t shift, int32_t x, int32_t y) override;
    void MouseUp(platform::TControl* sender, uint8_t button, uint8_t shift, int32_t x, int32_t y) override;
};

class TB8Mapper : public TB8MapperBase {
public:
    // The shared point buffer of the application (65535 points), when one is installed.
    using TPointBufferHook = std::function<void(TPoint*& buffer, uint16_t& count)>;
    static constexpr uint16_t kMainPointBufferCount = 65535;
    static void SetPointBufferHook(TPointBufferHook hook);
    static void SetOverlayPainter(IB8MapOverlayPainter* painter);
    static IB8MapOverlayPainter* GetOverlayPainter();

    explicit TB8Mapper(QWidget* parent = nullptr);
    ~TB8Mapper() override;

    // Intervals up to 250 ms leave the hover timer off.
    void SetHoverInterval(int32_t milliseconds);
    void ArmHoverTimer();
    void StopHoverTimer() { HoverTimer.SetEnabled(false); }
    void RestartHoverTimer();
    void HoverTimerFired();
    const platform::TTimer& GetHoverTimer() const { return HoverTimer; }
    TPoint GetLastMousePos() const { return LastMousePos; }

    void AttachRenderer(TQMOAbsMapRenderer* renderer, TQMOAbsMapSelectManager* selectManager) override;
    void DetachRenderer() override;
    // The view projection, the coordinate system the grid is drawn in and the
    // print grid's transform, from the projection controller.
    void TakeCoordinateSystem();
    void BeforeRender(TQMOBaseMapper* sender, bool fullPass) override;
    void AfterRender(TQMOBaseMapper* sender, bool fullPass) override;
    bool HasOverlay(const TRect& viewRect) override;
    void ResetOverlay() override { OverlayDrawnCount = 0; }
    void PaintOverlay(TQCBaseRenderElement* const* drawnElements, int32_t drawnCount) override;
    void AfterPaint(TQMOBaseMapper* sender, bool fullPass) override;
    void QuickDrawChanged() override;
    void ViewChanged() override;
    void GetPointBuffer(TPoint*& buffer, uint16_t& count) override;
    void InteractionModeChanged(void* sender, const TPoint& point, int32_t value) override;

protected:
    std::shared_ptr<TQInteractorManager> NewInteractorManager() override;
    std::shared_ptr<TQInterfacedObject> NewMapInteractor() override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseLeave() override;

private:
    void PostCursor(uint8_t message, TPoint pixel);

    platform::TTimer HoverTimer;
    TPoint LastMousePos{-2147483647, -2147483647};
    std::unique_ptr<TPoint[]> OwnPointBuffer;
    bool Attached = false;
};
