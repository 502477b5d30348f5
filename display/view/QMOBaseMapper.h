#pragma once
// The base of every map view control: a paint box whose back buffer the
// attached renderer draws the map into, with an optional overlay painted on
// a copy of that buffer (so overlays and panning never wait on the
// renderer), the view's world rectangle and scale, and the routing of all
// mouse input to an interactor manager.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mapdata/objects/CMapTypes.h"
#include "platform/gui/PaintBox32.h"

class IQInteractionManager;
class TQCBaseRenderElement;

// The world rectangle moved by (DX, DY), computed in 64 bits: a move that
// would carry an edge past the 32-bit range stops at the range's edge, the
// size kept.
TRect MoveWorldRectBy(const TRect& r, int64_t dx, int64_t dy);

class TQMOBaseMapper : public platform::TPaintBox32 {
public:
    static constexpr int32_t kPointBufferCount = 32767;

    explicit TQMOBaseMapper(QWidget* parent = nullptr);
    ~TQMOBaseMapper() override;

    TQMOPaintStruc* GetPaintStruc() { return &RenderContext; }
    TRect GetViewRect() const { return RenderContext.WorldRect; }
    // The invalid rectangle is ignored. The rectangle is fitted to the
    // control (aspect, width limits, LimitRect) before it is taken.
    void SetViewRect(const TRect& rect, bool invalidate, bool notifyAfter);
    double GetScale() const { return RenderContext.Scale; }
    bool GetQuickDraw() const { return RenderContext.FullPass == 0; }
    void SetQuickDraw(bool value);
    // Moves the view so that Point is its centre; the invalid point is
    // skipped when asked. The move never leaves the 32-bit range.
    void CenterOn(TPoint point, bool skipInvalid);
    void PixelToWorldPoint(TPoint point, TPoint& worldPoint) const;
    void WorldToPixelPoint(TPoint worldPoint, TPoint& point) const;
    // Repaints only the overlay over the kept buffer.
    void InvalidateOverlay();

    TQMOAbsMapRenderer* GetRenderer() const { return Renderer; }
    TQMOAbsMapSelectManager* GetSelectManager() const { return SelectManager; }
    // Made by CreateInteractorManager on first need (a constructor cannot
    // reach a subclass's override).
    IQInteractionManager* GetInteractorManager();
    bool IsTextCacheBuilt() const { return TextCacheBuilt; }
    bool IsPainting() const { return Painting; }
    bool IsOverlayValid() const { return OverlayValid; }
    uint32_t GetPaintOptions() const { return MapTransform.PaintOptions; }
    // The coordinate-transform record (printing draws its grid through it).
    TQMOMapTransform& GetMapTransform() { return MapTransform; }

    bool UseClientRect = true;
    int32_t MinWorldWidth = 1;
    int32_t MaxWorldWidth = 100000000;
    TRect LimitRect = kEmptyRect; // no limit
    std::function<void(TQMOBaseMapper* sender)> OnViewChanged;

    // Overridable behaviour.
    virtual void BeforeRender(TQMOBaseMapper* sender, bool fullPass) {}
    virtual void AfterRender(TQMOBaseMapper* sender, bool fullPass) {}
    virtual bool HasOverlay(const TRect& viewRect) { return false; }
    virtual void ResetOverlay() {}
    virtual void PaintOverlay(TQCBaseRenderElement* const* drawnElements, int32_t drawnCount) { OverlayValid = true; }
    virtual void BeforePaint(TQMOBaseMapper* sender, bool fullPass) {}
    virtual void AfterPaint(TQMOBaseMapper* sender, bool fullPass) {}
    virtual void SetPaintOption(uint32_t value) { MapTransform.PaintOptions = value; }
    virtual void QuickDrawChanged() {}
    virtual void BeforeViewChange() {}
    virtual void AfterViewChange(bool invalidate) {}
    virtual void ViewChanged();
    virtual std::shared_ptr<IQInteractionManager> CreateInteractorManager();
    // The same buffer on every call, allocated on the first.
    virtual void GetPointBuffer(TPoint*& buffer, uint16_t& count);
    virtual void FitViewRect(const TRect& rect, bool keepHeight, TRect& fitted);
    virtual void AttachRenderer(TQMOAbsMapRenderer* renderer, TQMOAbsMapSelectManager* selectManager);
    virtual void DetachRenderer();
    // Button 0 left, 1 right, 2 middle; X, Y client pixels; Action as the
    // select manager reads it. The base selects nothing.
    virtual bool SelectAt(uint8_t button, uint8_t shift, int32_t x, int32_t y, uint8_t action) { return false; }

    // Marks of other windows (a profile's position, an animation frame)
    // drawn over the picture shown, never into the kept map buffer: a render
    // that lands while a mark is up cannot leave half of it behind. One mark
    // per owner, drawn in the order set; the control repaints soon after.
    using TCanvasMark = std::function<void(platform::TBitmap32& shown)>;
    void SetCanvasMark(const void* owner, TCanvasMark draw);
    void ClearCanvasMark(const void* owner);
    bool HasCanvasMark(const void* owner) const;

protected:
    void Paint() override;
    void DoPaintBuffer() override;
    void DoPaintGDIOverlay() override;
    void Resize() override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void DblClick() override;
    void MouseLeave() override;
    bool DoMouseWheelUp(platform::TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelDown(platform::TShiftState shift, TPoint mousePos) override;

    // Before every render and overlay paint: the text cache on first use,
    // the target bitmap and the per-pass values.
    void PrepareRenderContext(platform::TBitmap32& target);

    TQMOPaintStruc RenderContext;
    TQMOMapTransform MapTransform;
    bool OverlayValid = false;

private:
    void SetRenderer(TQMOAbsMapRenderer* renderer);
    void ReleaseTextCache();

    bool TextCacheBuilt = false;
    std::unique_ptr<TPoint[]> PointBuffer;
    std::unique_ptr<TQTextCache> TextCache;
    TQMOAbsMapRenderer* Renderer = nullptr;
    TQMOAbsMapSelectManager* SelectManager = nullptr;
    std::shared_ptr<IQInteractionManager> InteractorManager;
    std::unique_ptr<platform::TBitmap32> OverlayBitmap;
    std::vector<std::pair<const void*, TCanvasMark>> CanvasMarks;
    std::unique_ptr<platform::TBitmap32> MarkedBitmap; // the shown picture with the marks
    std::vector<std::string> ViewStrings;
    bool Painting = false;
};
