#pragma once
// Actions and menus over Qt: a menu item tree (caption, action or click
// handler, tag, radio group) that keeps its Qt menu in step, popup and main
// menus with their root items, and the helpers that build menus at run time.
// Captions are Windows-1252 texts; '&' marks the keyboard accelerator.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Types.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace platform {

class TBitmap32;
class TCanvas;

// A command that menu items (and later buttons) are bound to.
class TAction {
public:
    std::string Caption;
    int32_t Tag = 0;
    std::function<void(TAction* sender)> OnExecute;
    // True when a handler ran.
    bool Execute();
};

class TMenuItem;

// What the menu helpers accept as a parent: an item, a popup menu or a main menu.
class TMenuComponent {
public:
    virtual ~TMenuComponent() = default;
    virtual TMenuItem* MenuRoot() = 0;
};

class TMenuItem : public TMenuComponent {
public:
    TMenuItem();
    ~TMenuItem() override;
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    TMenuItem* MenuRoot() override { return this; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TAction* Action() const { return action_; }
    // Binding takes the action's caption.
    void SetAction(TAction* action);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool value);
    int32_t Tag = 0;
    int32_t GroupIndex = 0;
    std::function<void(TMenuItem* sender)> OnClick;
    // A caption of "-" makes the item a separator.
    bool IsSeparator() const { return caption_ == "-"; }
    bool Enabled() const;
    void SetEnabled(bool value);
    bool Checked() const;
    void SetChecked(bool value);
    // An owner-drawn item: Draw paints the whole item rectangle (origin at
    // its top-left) on a canvas; Height is the item's height in pixels.
    using TDrawItem = std::function<void(TMenuItem* sender, TCanvas& canvas, const TRect& rect, bool selected)>;
    void SetOwnerDraw(TDrawItem draw, int height);
    bool IsOwnerDrawn() const { return static_cast<bool>(drawItem_); }
    // Paints the owner-drawn item into a bitmap of the given size, as the menu does.
    void DrawItemTo(TBitmap32& target, bool selected);

    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index).get(); }
    TMenuItem* Parent() const { return parent_; }
    // Index out of 0..Count appends.
    TMenuItem* Insert(int index, std::unique_ptr<TMenuItem> item);
    TMenuItem* Add(std::unique_ptr<TMenuItem> item) { return Insert(Count(), std::move(item)); }
    void Delete(int index);

    // Runs the bound action, or else the click handler.
    void Click();

    QAction* QtAction();
    // The item's submenu (made on first use); the popup of a popup menu's root.
    QMenu* QtMenu();

private:
    friend class TMainMenu;
    QWidget* Container();

    std::string caption_;
    TDrawItem drawItem_;
    TAction* action_ = nullptr;
    bool radioItem_ = false;
    TMenuItem* parent_ = nullptr;
    std::vector<std::unique_ptr<TMenuItem>> items_;
    struct Qt;
    std::unique_ptr<Qt> qt_;
};

class TPopupMenu : public TMenuComponent {
public:
    TPopupMenu();
    ~TPopupMenu() override;
    TMenuItem* MenuRoot() override { return &items_; }
    TMenuItem& Items() { return items_; }
    QMenu* QtMenu() { return items_.QtMenu(); }
    // Shows the menu at a screen point and returns at once.
    void Popup(int x, int y);

private:
    TMenuItem items_;
};

class TMainMenu : public TMenuComponent {
public:
    TMainMenu();
    ~TMainMenu() override;
    TMenuItem* MenuRoot() override { return items_.get(); }
    TMenuItem& Items() { return *items_; }
    QMenuBar* QtMenuBar() { return bar_.get(); }

private:
    std::unique_ptr<QMenuBar> bar_;
    std::unique_ptr<TMenuItem> items_;
};

// A line of a string list for AddMenuItemsFromStrings: its text, the number
// attached to it, and the lines of a string list attached to it (a submenu).
struct TMenuLine {
    TMenuLine(std::string text, int32_t number = 0, std::vector<TMenuLine> subLines = {})
        : Text(std::move(text)), Number(number), SubLines(std::move(subLines)) {}
    std::string Text;
    int32_t Number = 0;
    std::vector<TMenuLine> SubLines;
};

// 0 for a missing component.
int MenuItemCount(TMenuComponent* menu);
// Deletes every child after the first N, from the last one backwards.
void TrimMenuItems(TMenuComponent* menu, int n);
TMenuItem* AddMenuItem(TMenuComponent* parent, int index, TAction* action, const std::string& caption,
                       std::function<void(TMenuItem*)> onClick, int32_t tag, bool radioItem, int32_t groupIndex);
// Kind 1: tags from the lines' numbers; kind 2: lines "tag,caption"; other
// kinds: tags 0, 1, 2, ... Lines with sub-lines become submenus unless BindAll.
void AddMenuItemsFromStrings(TMenuComponent* parent, int index, TAction* action, bool bindAll, int kind,
                             std::function<void(TMenuItem*)> onClick, const std::vector<TMenuLine>& lines);
// Finds, or creates, every level of the path; captions match without '&' and
// without regard to case.
TMenuItem* FindMenuItemByPath(TMenuComponent* parent, const std::vector<std::string>& captions);
TMenuItem* FindMenuItem(TMenuComponent* parent, const std::string& path, char separator);

} // namespace platform
