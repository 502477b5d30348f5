#pragma once
// The paint box that shows a list of option rows, stacked from the top, and
// passes the mouse to the row under it; the row that takes a press keeps the
// mouse until it lets go. It repaints whenever the list changes.
#include "platform/core/Types.h"
#include "platform/gui/PaintBox32.h"

class TQCSPDisplayItems;
class TQCSPDisplayItem;
class TQObservedItem;

class TB8GuiPrintSettingsView : public platform::TPaintBox32 {
public:
    explicit TB8GuiPrintSettingsView(QWidget* parent = nullptr);
    ~TB8GuiPrintSettingsView() override;

    // Not owned.
    void SetItems(TQCSPDisplayItems* list);
    TQCSPDisplayItems* Items() const { return items_; }
    TQCSPDisplayItem* CapturedItem() const { return captured_; }

    // The rows, the rest in the paint box's colour, a sunken frame round it all.
    void PaintItems(platform::TBitmap32& canvas);

    void DoPaintBuffer() override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;

private:
    void ListChanged(TQObservedItem* item, TQObservedItem* origin, uint32_t flags);

    TQCSPDisplayItems* items_ = nullptr;
    TQCSPDisplayItem* captured_ = nullptr;
    TRect capturedRect_{};
};
