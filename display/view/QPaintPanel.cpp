/*
 * Paints a small custom panel into a bitmap and hands its mouse events to an interactor manager,
 * with a variant that adds two self-drawn scroll bars. A paint puts the frame, the owner's content
 * and the wheel marker on the bitmap that GetPaintCanvas picks; an off-screen one is then copied
 * to the panel's own buffer before OnPaint runs. Mouse events reach the interactor manager before
 * the base control. In the scrolling panel PlaceBars must run after a change of size, thickness or
 * scroll style, because the bar bounds and page sizes are derived from these.
 */
#include "display/view/QPaintPanel.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QWidget>

#include <algorithm>

#include "display/view/QInteractorManager.h"
#include "foundation/app/QAppControl.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/QHiddenCanvas.h"
#include "platform/gfx/QScrollbar.h"

using namespace platform;

// --- TQPaintPanel ---------------------------------------------------------------------

TQPaintPanel::TQPaintPanel(QWidget* parent)
    : TPaintBox32(parent), interactors_(std::make_shared<TQInteractorManager>()) {
    // Nothing below shows through: the panel paints every pixel.
    Widget()->setAttribute(Qt::WA_OpaquePaintEvent);
}

TQPaintPanel::~TQPaintPanel() = default;

void TQPaintPanel::SetHiddenCanvas(TQHiddenCanvas* canvas) {
    hidden_ = canvas;
    if (hidden_) hidden_->EnsureSize(Width(), Height(), false);
}

void TQPaintPanel::UseSharedHiddenCanvas() {
    TQAppControl* app = TQAppControl::AccessInstance(0);
    // Without an application controller the canvas is set to null, and painting falls back to the
    // panel's own buffer.
    SetHiddenCanvas(app ? app->HiddenCanvas() : nullptr);
}

TBitmap32& TQPaintPanel::GetPaintCanvas() { return hidden_ ? hidden_->GetBitmap() : Buffer(); }

void TQPaintPanel::Paint() {
    // Every paint draws the whole panel.
    SetBufferValid(false);
    TPaintBox32::Paint();
}

// The order decides what covers what: the owner's off-screen drawing goes over the frame, and the
// wheel marker over both.
void TQPaintPanel::DoPaintBuffer() {
    TBitmap32& canvas = GetPaintCanvas();
    DrawFrame(canvas, TRect{0, 0, Width(), Height()});
    // Comparing addresses instead of testing hidden_ also covers a subclass whose GetPaintCanvas
    // returns some other bitmap. When the panel paints straight into its buffer, OnHiddenPaint is
    // not called.
    if (&canvas != &Buffer() && OnHiddenPaint) OnHiddenPaint(this, canvas);
    if (ShowWheelScrollMarker) DrawWheelMarker(canvas);
    if (&canvas != &Buffer()) {
        // The block ends this painter before OnPaint runs, since Qt allows only one active painter
        // on an image at a time.
        QPainter p(&Buffer().Image());
        // Source mode replaces the buffer's pixels, alpha included, so nothing from the previous
        // paint blends in.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Only the top left part of the panel's size is copied, as a shared canvas can be larger
        // than this panel.
        p.drawImage(QPoint(0, 0), canvas.Image(), QRect(0, 0, Width(), Height()));
    }
    if (OnPaint) OnPaint(this);
    SetBufferValid(true);
}

void TQPaintPanel::DrawFrame(TBitmap32& canvas, const TRect& rect) {
    if (IndentBorderStyle == ibsNone) return;
    DrawBevelFrame(canvas.Canvas(), rect, IndentBorderStyle == ibsRaised, false);
}

void TQPaintPanel::DrawWheelMarker(TBitmap32& canvas) {
    // White through the difference mode inverts what is beneath.
    QPainter p(&canvas.Image());
    // A channel value of 200 becomes 55. Painting a spot twice would restore it, so the shapes
    // must not overlap: the dot reaches 4 pixels from the centre and the arrows start at 10.
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const int x = MarkerPos.X, y = MarkerPos.Y;
    p.drawEllipse(QPoint(x, y), 4, 4);
    auto triangle = [&](std::initializer_list<QPoint> points) { p.drawPolygon(QPolygon(QList<QPoint>(points))); };
    // wmssBoth passes this test and the one below, so it gets all four arrows.
    if (WheelScrollMarkerStyle != wmssVertical) {
        triangle({{x - 10, y - 4}, {x - 10, y + 4}, {x - 18, y}});
        triangle({{x + 10, y - 4}, {x + 10, y + 4}, {x + 18, y}});
    }
    if (WheelScrollMarkerStyle != wmssHorizontal) {
        triangle({{x - 4, y - 10}, {x + 4, y - 10}, {x, y - 18}});
        triangle({{x - 4, y + 10}, {x + 4, y + 10}, {x, y + 18}});
    }
}

void TQPaintPanel::Resize() {
    TPaintBox32::Resize();
    if (hidden_) hidden_->EnsureSize(Width(), Height(), false);
}

void TQPaintPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The marker position and button state are stored before the interactors run, so their
    // handlers already see the new press.
    MarkerPos = {x, y};
    ButtonDown = true;
    interactors_->MouseDown(this, button, shift, x, y);
    TPaintBox32::MouseDown(button, shift, x, y);
}

void TQPaintPanel::MouseMove(TShiftState shift, int x, int y) {
    MousePos = {x, y};
    interactors_->MouseMove(this, shift, x, y);
    TPaintBox32::MouseMove(shift, x, y);
}

void TQPaintPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    ButtonDown = false;
    interactors_->MouseUp(this, button, shift, x, y);
    TPaintBox32::MouseUp(button, shift, x, y);
}

void TQPaintPanel::DblClick() {
    interactors_->DblClick(this);
    TPaintBox32::DblClick();
}

void TQPaintPanel::MouseLeave() {
    if (OnPanelMouseLeave) OnPanelMouseLeave(this);
    interactors_->MouseLeave(this);
    TPaintBox32::MouseLeave();
}

bool TQPaintPanel::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    interactors_->MouseWheelUp(this, shift, mousePos, handled);
    // An event handled by an interactor does not reach the base control.
    return handled || TPaintBox32::DoMouseWheelUp(shift, mousePos);
}

bool TQPaintPanel::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    interactors_->MouseWheelDown(this, shift, mousePos, handled);
    return handled || TPaintBox32::DoMouseWheelDown(shift, mousePos);
}

// --- TScrollingQPaintPanel ----------------------------------------------------------------

TScrollingQPaintPanel::TScrollingQPaintPanel(QWidget* parent)
    : TQPaintPanel(parent), horz_(std::make_unique<TQScrollbar>()), vert_(std::make_unique<TQScrollbar>()) {
    IndentBorderStyle = ibsSunken;
    horz_->SetHorizontal(true);
    vert_->SetHorizontal(false);
    vert_->SetMax(Height());
    horz_->SetMax(2 * Width());
    // The change handlers are attached after the ranges are set, so SetMax above cannot call them.
    // They capture this, which is sound because the panel owns both bars.
    horz_->OnChange = [this](TQScrollbar*) { HorzScrollChanged(); };
    vert_->OnChange = [this](TQScrollbar*) { VertScrollChanged(); };
    // Virtual calls made from here still resolve to this class, so a subclass's page sizes or bar
    // visibility count only from the next PlaceBars.
    PlaceBars();
}

TScrollingQPaintPanel::~TScrollingQPaintPanel() = default;

void TScrollingQPaintPanel::SetScrollStyle(TQScrollStyle style) {
    if (style == scrollStyle_) return;
    scrollStyle_ = style;
    PlaceBars();
    Invalidate();
}

void TScrollingQPaintPanel::SetScrollBarThickness(int32_t value) {
    if (value == thickness_) return;
    thickness_ = value;
    PlaceBars();
    Invalidate();
}

int32_t TScrollingQPaintPanel::HorzPageSize() {
    return Width() - HorzBarLeft - (IsVertBarShown() ? thickness_ : 0);
}

int32_t TScrollingQPaintPanel::VertPageSize() { return Height() - (IsHorzBarShown() ? thickness_ : 0); }

TRect TScrollingQPaintPanel::PanelClientRect() {
    TRect r = ClientRect();
    if (IsVertBarShown()) r.Right -= vert_->TrackWidth() + 1;
    if (IsHorzBarShown()) r.Bottom -= horz_->TrackHeight() + 1;
    return r;
}

// With a 200 x 100 panel, thickness 13 and both bars shown, the vertical bar gets {186, 1, 199,
// 99} and the horizontal one {1, 86, 186, 99}: the vertical bar keeps the corner. The one-pixel
// inset leaves room for the bevel that DrawFrame puts around the bars.
void TScrollingQPaintPanel::PlaceBars() {
    const int w = Width(), h = Height(), t = thickness_;
    horz_->SetBounds(TRect{HorzBarLeft + 1, h - t - 1, IsVertBarShown() ? w - t - 1 : w - 1, h - 1});
    vert_->SetBounds(TRect{w - t - 1, 1, w - 1, h - 1});
    for (auto [bar, page] : {std::pair{horz_.get(), HorzPageSize()}, std::pair{vert_.get(), VertPageSize()}}) {
        bar->SetPageSize(page);
        // Pulls the position back when the page would run past the end: with Max 400, page 187 and
        // position 300 it becomes 213. A page larger than Max gives 0.
        if (bar->Position() + page >= bar->Max()) bar->SetPositionEx(true, std::max(0, bar->Max() - page));
    }
}

void TScrollingQPaintPanel::Resize() {
    TQPaintPanel::Resize();
    PlaceBars();
}

void TScrollingQPaintPanel::DrawFrame(TBitmap32& canvas, const TRect& rect) {
    for (auto [shown, bar] : {std::pair{IsVertBarShown(), vert_.get()}, std::pair{IsHorzBarShown(), horz_.get()}}) {
        if (!shown) continue;
        bar->Paint(canvas.Canvas());
        TRect b = bar->Bounds();
        DrawBevelFrame(canvas.Canvas(), TRect{b.Left - 1, b.Top - 1, b.Right + 1, b.Bottom + 1}, false, false);
    }
    // The panel border comes last so that it lies over the bars and their bevels.
    TQPaintPanel::DrawFrame(canvas, rect);
}

void TScrollingQPaintPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TQPaintPanel::MouseDown(button, shift, x, y);
    if (AllowFocus && !Widget()->hasFocus()) Widget()->setFocus();
    // The vertical bar is asked first and the horizontal one only if it declines, so one press
    // cannot start a drag on both.
    bool taken = IsVertBarShown() && vert_->MouseDown(x, y);
    if (!taken && IsHorzBarShown()) taken = horz_->MouseDown(x, y);
    BarDragging = taken;
}

void TScrollingQPaintPanel::MouseMove(TShiftState shift, int x, int y) {
    TQPaintPanel::MouseMove(shift, x, y);
    if (!BarDragging) return;
    if (IsVertBarShown()) vert_->MouseMove(x, y);
    if (IsHorzBarShown()) horz_->MouseMove(x, y);
}

void TScrollingQPaintPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TQPaintPanel::MouseUp(button, shift, x, y);
    BarDragging = false;
    // Both bars are released whether shown or not, so a bar hidden in the middle of a drag is let
    // go too.
    vert_->MouseUp();
    horz_->MouseUp();
}

// Moves the vertical bar by 15, or by 75 with Ctrl, at the default settings. Returning false
// without a shown vertical bar reports the wheel event as unused.
bool TScrollingQPaintPanel::Scroll(int direction, TShiftState shift) {
    if (!IsVertBarShown()) return false;
    const int32_t step = (shift & ssCtrl) ? LargeChange : SmallChange;
    vert_->SetPosition(vert_->Position() + direction * step);
    return true;
}

bool TScrollingQPaintPanel::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    // The bar scrolls only if neither an interactor nor the base control took the wheel.
    return TQPaintPanel::DoMouseWheelUp(shift, mousePos) || Scroll(-1, shift);
}

bool TScrollingQPaintPanel::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    return TQPaintPanel::DoMouseWheelDown(shift, mousePos) || Scroll(1, shift);
}
