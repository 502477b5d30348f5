#pragma once
// Owner-painted panels for small custom views (shape previews, gradient
// control, tide views). A paint panel paints without flicker, optionally
// through a shared off-screen canvas, draws its own border, can show a wheel
// marker, and hands every mouse event to an interactor manager so that
// gesture handlers attach to it as to a map. The scrolling panel adds two
// scroll bars that it paints itself and scrolls with the mouse wheel.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/Types.h"
#include "platform/gui/PaintBox32.h"

class IQInteractionManager;
class TQHiddenCanvas;
class TQScrollbar;

enum TQIndentBorderStyle : uint8_t { ibsRaised, ibsSunken, ibsNone };
enum TQWheelMarkerScrollStyle : uint8_t { wmssHorizontal, wmssVertical, wmssBoth };

class TQPaintPanel : public platform::TPaintBox32 {
public:
    explicit TQPaintPanel(QWidget* parent = nullptr);
    ~TQPaintPanel() override;

    TQIndentBorderStyle IndentBorderStyle = ibsRaised;
    TQWheelMarkerScrollStyle WheelScrollMarkerStyle = wmssBoth;
    bool ShowWheelScrollMarker = false;
    // After every paint.
    std::function<void(TQPaintPanel* sender)> OnPaint;
    // During a paint through the off-screen canvas: the owner draws there.
    std::function<void(TQPaintPanel* sender, platform::TBitmap32& canvas)> OnHiddenPaint;
    std::function<void(TQPaintPanel* sender)> OnPanelMouseLeave;

    IQInteractionManager* InteractorManager() const { return interactors_.get(); }
    // Not owned; grown to cover the panel.
    void SetHiddenCanvas(TQHiddenCanvas* canvas);
    TQHiddenCanvas* HiddenCanvas() const { return hidden_; }
    // The application controller's shared off-screen canvas.
    virtual void UseSharedHiddenCanvas();
    virtual void ReleaseSharedHiddenCanvas() {}
    // Where a paint draws: the off-screen bitmap when one is set, else the
    // panel's own buffer.
    virtual platform::TBitmap32& GetPaintCanvas();

    TPoint MousePos{0, 0};
    TPoint MarkerPos{0, 0};
    bool ButtonDown = false;

protected:
    void Paint() override;
    void DoPaintBuffer() override;
    void Resize() override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void DblClick() override;
    void MouseLeave() override;
    bool DoMouseWheelUp(platform::TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelDown(platform::TShiftState shift, TPoint mousePos) override;
    virtual void DrawFrame(platform::TBitmap32& canvas, const TRect& rect);
    void DrawWheelMarker(platform::TBitmap32& canvas);

private:
    std::shared_ptr<IQInteractionManager> interactors_;
    TQHiddenCanvas* hidden_ = nullptr;
};

enum TQScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

class TScrollingQPaintPanel : public TQPaintPanel {
public:
    explicit TScrollingQPaintPanel(QWidget* parent = nullptr);
    ~TScrollingQPaintPanel() override;

    int32_t SmallChange = 15;
    int32_t LargeChange = 75;
    bool AllowFocus = false;
    int32_t HorzBarLeft = 0;

    TQScrollStyle ScrollStyle() const { return scrollStyle_; }
    void SetScrollStyle(TQScrollStyle style);
    int32_t ScrollBarThickness() const { return thickness_; }
    void SetScrollBarThickness(int32_t value);

    virtual int32_t HorzPageSize();
    virtual int32_t VertPageSize();
    virtual bool IsHorzBarShown() { return scrollStyle_ == ssHorizontal || scrollStyle_ == ssBoth; }
    virtual bool IsVertBarShown() { return scrollStyle_ == ssVertical || scrollStyle_ == ssBoth; }
    virtual void HorzScrollChanged() { Invalidate(); }
    virtual void VertScrollChanged() { Invalidate(); }
    // The panel less the shown bars.
    TRect PanelClientRect();

    TQScrollbar& HorzScrollBar() { return *horz_; }
    TQScrollbar& VertScrollBar() { return *vert_; }
    bool BarDragging = false;

protected:
    void Resize() override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    bool DoMouseWheelUp(platform::TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelDown(platform::TShiftState shift, TPoint mousePos) override;
    void DrawFrame(platform::TBitmap32& canvas, const TRect& rect) override;

private:
    void PlaceBars();
    bool Scroll(int direction, platform::TShiftState shift);

    std::unique_ptr<TQScrollbar> horz_, vert_;
    TQScrollStyle scrollStyle_ = ssNone;
    int32_t thickness_ = 13;
};
