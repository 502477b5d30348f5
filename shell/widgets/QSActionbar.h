#pragma once
// A painted strip of action buttons (the command bars of the sidebar trees):
// buttons laid out from a list of actions, drawn with vertical gradients in
// three states (normal, hot, pressed), a hint after the mouse rests 250 ms
// on a button, the action run on a click, and the buttons that do not fit
// moved into a drop-down menu behind a "more" button.
//
// Actions are QActions. An action's image index is its "ImageIndex"
// property (-1 without one) and its hint is its status tip.
#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/gui/PaintBox32.h"

class QAction;
class QMenu;
class QLabel;
class QWidget;
namespace platform {
class TImageList;
class TTimer;
}

class TQSActionbarItemList;

class TQSActionbarItem {
public:
    enum { kAction = 0, kSeparator = 4 };
    TQSActionbarItem(TQSActionbarItemList* owner, int kind) : Owner(owner), Kind(kind) {}
    ~TQSActionbarItem();
    TQSActionbarItem(const TQSActionbarItem&) = delete;
    TQSActionbarItem& operator=(const TQSActionbarItem&) = delete;

    TQSActionbarItemList* Owner;
    const int Kind;
    QAction* Action() const { return action_; }
    // Binds the item to the action and copies its state now and whenever
    // the action changes; null unbinds.
    void SetAction(QAction* action);

    std::string Caption;
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
    int ImageIndex = -1;
    std::string Hint;
    bool ShowCaption = false;
    int32_t ImageOffsetX = 0;
    int32_t ImageOffsetY = 0;

private:
    void CopyFromAction();
    QAction* action_ = nullptr;
    QMetaObject::Connection changed_, destroyed_;
};

class TQSActionbarItemList {
public:
    ~TQSActionbarItemList();
    int Count() const { return static_cast<int>(items_.size()); }
    // Null outside 0..Count-1.
    TQSActionbarItem* Items(int index) const;
    TQSActionbarItem* AddAction(QAction* action);
    TQSActionbarItem* AddSeparator();
    void Clear();

    std::function<void()> OnListChanged;
    std::function<void(TQSActionbarItem*)> OnItemChanged;

private:
    friend class TQSActionbarItem;
    void ItemChanged(TQSActionbarItem* item);
    std::vector<std::unique_ptr<TQSActionbarItem>> items_;
};

// One laid-out button.
struct TQSActionbarButton {
    enum { kAction = 0, kMore = 1, kSeparator = 4 };
    TRect Rect;
    int Kind = kAction;
    QAction* Action = nullptr;
    int State = 0; // 0 normal, 1 hot, 2 pressed
    bool HasMenu = false;
    bool Enabled = false;
    std::string Caption;
    bool ShowCaption = false;
    int32_t OffsetX = 0, OffsetY = 0;
};

class TQSActionbar : public platform::TPaintBox32 {
public:
    explicit TQSActionbar(QWidget* parent = nullptr);
    ~TQSActionbar() override;

    static constexpr int kMargin = 2, kSpacing = 0, kSeparatorWidth = 9, kMoreWidth = 12, kGap = 2;
    static constexpr uint32_t kOptBottomLine = 8;

    TColor Color() const { return color_; }
    // Also sets the gradient colour: Color with its lightness lowered by
    // round(1.5 x height).
    void SetColor(TColor color);
    TColor GradientColor() const { return gradientColor_; }
    void SetGradientColor(TColor color);
    TColor HotColor() const { return hotColor_; }
    void SetHotColor(TColor color);
    uint32_t Options = 0;
    platform::TImageList* Images = nullptr;
    platform::TImageList* ExtraImages = nullptr;
    int ExtraImageOffset = 0;
    int ButtonWidth = -1; // -1: the item height

    TQSActionbarItemList& Items() { return items_; }

    // ---- the layout of the last paint (or of LayoutNow)
    void LayoutNow();
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    int VisibleCount() const { return visibleCount_; }
    const TQSActionbarButton& Button(int index) const { return buttons_.at(index); }
    int HotIndex() const { return hot_; }
    QMenu* DropDownMenu() const { return menu_.get(); }
    bool HintVisible() const;
    std::string HintText() const;
    platform::TTimer* HoverTimer() const { return timer_.get(); }

    // The mouse entering the bar (the view calls it; tests may too).
    void MouseEnter();

protected:
    void DoPaintBuffer() override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseLeave() override;

private:
    struct Palette;
    Palette ComputePalette() const;
    int ItemHeight() const { return Height() - 2 * kMargin; }
    int FindButton(int x, int y) const;
    bool ButtonEnabled(int index) const;
    void DrawButton(int index, int state);
    void DrawButtonTo(const Palette& palette, int index, int state);
    void Redraw(int index, int state);
    void HideHint();
    void ShowHint(int index);
    void TimerTick();
    platform::TImageList* ImageListFor(QAction* action, int& index) const;

    TColor color_, gradientColor_, hotColor_;
    TQSActionbarItemList items_;
    std::vector<TQSActionbarButton> buttons_;
    int visibleCount_ = 0;
    int hot_ = -1;
    bool pressed_ = false;
    int pressedIndex_ = -1;
    TPoint lastPoint_{-1, -1}, restPoint_{-1, -1};
    double restTime_ = -1;
    bool inside_ = false;
    std::unique_ptr<QLabel> hint_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<platform::TTimer> timer_;
};

// The action bar of the sidebar pages: 26 pixels high, the sidebar's colours.
TQSActionbar* CreateActionBar(QWidget* parent, platform::TImageList* images);
