#pragma once
// A window control with a 32-bit back buffer that is copied to the screen on
// paint. The buffer is repainted (DoPaintBuffer) only when it is not valid;
// Invalidate marks it so and schedules a paint. Mouse input arrives through
// the virtual notifications, in client pixels; wheel positions are in screen
// coordinates, as the old platform delivered them.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/Types.h"

class QWidget;

namespace platform {

class TBitmap32;

enum TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// The shift-state set as one byte.
using TShiftState = uint8_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;
inline constexpr TShiftState ssDouble = 64;

// A window control: what receives input and is named as the sender of its events.
class TControl {
public:
    virtual ~TControl() = default;
    // The Qt widget that stands for the control on screen.
    virtual QWidget* Widget() const = 0;
};

class TPaintBox32 : public TControl {
public:
    explicit TPaintBox32(QWidget* parent = nullptr);
    ~TPaintBox32() override;
    TPaintBox32(const TPaintBox32&) = delete;
    TPaintBox32& operator=(const TPaintBox32&) = delete;

    QWidget* Widget() const override;
    // The paint box a widget stands for; none for any other widget.
    static TPaintBox32* FromWidget(QWidget* widget);

    // The back buffer, always the size of the client area.
    TBitmap32& Buffer();
    bool BufferValid() const { return bufferValid_; }
    void SetBufferValid(bool value) { bufferValid_ = value; }
    // The buffer is repainted at the next paint.
    void Invalidate();
    // Paints now.
    void Repaint();
    TRect ClientRect() const;
    int Width() const;
    int Height() const;
    void SetSize(int width, int height);
    // Client pixels and screen coordinates of this control.
    TPoint ScreenToClient(TPoint p) const;
    TPoint ClientToScreen(TPoint p) const;
    // The screen-cursor number shown over the control (Cursors.h).
    int Cursor() const { return cursor_; }
    void SetCursor(int number);

    // Public events, fired by the base notifications.
    std::function<void(TControl* sender, TMouseButton button, TShiftState shift, int x, int y)> OnMouseDown;
    std::function<void(TControl* sender, TShiftState shift, int x, int y)> OnMouseMove;
    std::function<void(TControl* sender, TMouseButton button, TShiftState shift, int x, int y)> OnMouseUp;
    std::function<void(TControl* sender)> OnDblClick;
    std::function<void(TControl* sender)> OnMouseLeave;
    std::function<void(TControl* sender, TShiftState shift, TPoint mousePos, bool& handled)> OnMouseWheelUp;
    std::function<void(TControl* sender, TShiftState shift, TPoint mousePos, bool& handled)> OnMouseWheelDown;
    std::function<void(TControl* sender, uint16_t key, TShiftState shift)> OnKeyDown;
    std::function<void(TControl* sender, uint16_t key, TShiftState shift)> OnKeyUp;
    std::function<void(TControl* sender)> OnPaintBuffer;
    std::function<void(TControl* sender)> OnResize;

protected:
    // Repaints the buffer when it is not valid, copies it to the screen and
    // paints the overlay drawn straight on the control.
    virtual void Paint();
    // Fires OnPaintBuffer; the buffer is valid afterwards.
    virtual void DoPaintBuffer();
    virtual void DoPaintGDIOverlay() {}
    // The buffer takes the new client size; a buffer of a new size is invalid.
    virtual void Resize();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DblClick();
    virtual void MouseLeave();
    // One call per wheel notch; true when the event was handled, else it
    // goes on to the parent control.
    virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
    virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
    // Key codes are the old platform's virtual keys (16 Shift, 17 Ctrl,
    // 18 Alt, letters and digits as their capitals); the shift state is the
    // one after the key changed. The control takes the focus on a click.
    virtual void KeyDown(uint16_t key, TShiftState shift);
    virtual void KeyUp(uint16_t key, TShiftState shift);

    // Only during Paint: copies the rectangle of a bitmap to the same place
    // on the control (a copy, not a blend).
    void CopyToControl(const TBitmap32& source, const TRect& rect);
    // Only during Paint, after CopyToControl: a dotted one-pixel frame
    // (every other pixel from the top-left corner along each edge) whose
    // pixels take the inverse of the copied colour; the right and bottom
    // edges are Right - 1 and Bottom - 1.
    void InvertDottedFrame(const TRect& rect);

private:
    class View;
    friend class View;
    View* view_ = nullptr; // deleted with the paint box unless its parent went first
    std::unique_ptr<TBitmap32> buffer_;
    bool bufferValid_ = false;
    int wheelAccumulator_ = 0;
    int cursor_ = 0;
    void* painter_ = nullptr; // the QPainter of the paint under way
    const TBitmap32* lastCopied_ = nullptr; // what the paint under way copied to the control

    void ResizeBuffer();
    void HandleWheel(int delta, TShiftState shift, TPoint mousePos, bool& handled);
};

} // namespace platform
