/*
 * Stacks the option rows from the top of the paint box and routes the mouse to them. Painting and
 * hit testing both go through StackChildren, so a press lands on the row drawn at that height. An
 * item returned from a row's MouseDown holds the capture, with its rectangle, until its MouseMove
 * returns false, the button comes up, another press arrives or the list changes. The list is
 * borrowed, so its destroying notice has to clear the pointer.
 */
#include "output/print/B8GuiPrintSettingsView.h"

#include "foundation/objects/QObserver.h"
#include "output/print/QCSettingsDisplayItems.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"

namespace {
// Caption, value, child removed, child added, destroying, order, loaded.
constexpr TQCChangeFlags kListMask = 1199;
} // namespace

TB8GuiPrintSettingsView::TB8GuiPrintSettingsView(QWidget* parent) : platform::TPaintBox32(parent) {}

TB8GuiPrintSettingsView::~TB8GuiPrintSettingsView() { SetItems(nullptr); }

void TB8GuiPrintSettingsView::SetItems(TQCSPDisplayItems* list)
{
    if (list == items_)
        return;
    TQObserverManager* observers = TQObserverManager::Instance();
    if (items_)
        observers->UnsubscribeAll(this);
    items_ = list;
    captured_ = nullptr;
    if (items_)
        observers->Subscribe(this, items_, TQObserverHandler::Method(this, &TB8GuiPrintSettingsView::ListChanged), kListMask,
                             true);
    Invalidate();
}

void TB8GuiPrintSettingsView::ListChanged(TQObservedItem* item, TQObservedItem*, uint32_t flags)
{
    captured_ = nullptr;
    // A row's own destroying notice ends the capture and repaints; the list pointer is dropped
    // only when the list itself is the sender.
    if ((flags & cfDestroying) && item == items_) {
        TQObserverManager::Instance()->UnsubscribeAll(this);
        items_ = nullptr;
    }
    Invalidate();
}

void TB8GuiPrintSettingsView::PaintItems(platform::TBitmap32& canvas)
{
    const TRect client{0, 0, canvas.Width(), canvas.Height()};
    // Follows the lower edge of the last row painted; with no list or no rows it stays at the top,
    // and the fill below covers the whole client area.
    int bottom = client.Top;
    if (items_)
        TQCSPDisplayItems::StackChildren(*items_, client, [&](TQCSPDisplayItem* item, const TRect& band) {
            item->Paint(canvas, band, band);
            bottom = band.Bottom;
            return true;
        });
    if (bottom < client.Bottom)
        platform::FillRectColor(canvas.Canvas(), {client.Left, bottom, client.Right, client.Bottom},
                                platform::clBtnFace);
    platform::DrawBevelFrame(canvas.Canvas(), client, false, false);
}

void TB8GuiPrintSettingsView::DoPaintBuffer()
{
    PaintItems(Buffer());
    platform::TPaintBox32::DoPaintBuffer();
}

void TB8GuiPrintSettingsView::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    platform::TPaintBox32::MouseDown(button, shift, x, y);
    // A capture left over from an earlier press is released first, so its row still gets a MouseUp
    // before another takes over.
    if (captured_) {
        TQCSPDisplayItem* held = captured_;
        captured_ = nullptr;
        held->MouseUp(x, y, capturedRect_, &Buffer());
    }
    if (!items_)
        return;
    TQCSPDisplayItem* hit = nullptr;
    TRect hitRect{};
    TQCSPDisplayItems::StackChildren(*items_, ClientRect(), [&](TQCSPDisplayItem* item, const TRect& band) {
        // Half-open test: a press on the line where two rows meet belongs to the lower one.
        if (y < band.Top || y >= band.Bottom)
            return true;
        TRect r = band;
        hit = item->ItemAt(r, x, y);
        hitRect = r;
        return false;
    });
    if (!hit || !hit->HandlesMouse())
        return;
    // The row may change the list (and so drop the capture) while it handles the press.
    TQCSPDisplayItem* keeps = hit->MouseDown(x, y, hitRect, &Buffer());
    captured_ = keeps;
    capturedRect_ = hitRect;
    Invalidate();
}

void TB8GuiPrintSettingsView::MouseMove(platform::TShiftState shift, int x, int y)
{
    platform::TPaintBox32::MouseMove(shift, x, y);
    if (captured_ && !captured_->MouseMove(x, y, capturedRect_, &Buffer()))
        captured_ = nullptr;
    Invalidate();
}

void TB8GuiPrintSettingsView::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    platform::TPaintBox32::MouseUp(button, shift, x, y);
    if (!captured_)
        return;
    TQCSPDisplayItem* held = captured_;
    // Cleared before the call, so code run by the row's MouseUp already finds no capture.
    captured_ = nullptr;
    held->MouseUp(x, y, capturedRect_, &Buffer());
    Invalidate();
}
