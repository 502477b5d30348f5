#pragma once
// The action controller: every command of the program is a QAction in one
// list, with caption, hint, key, picture, an execute handler and an enabling
// rule. Each action is also added to the main window so that its key works
// without a menu (Qt binds keys only to actions on a visible widget). Qt has
// no update pass, so the list runs every enabling rule once per idle period
// and before a menu shows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/QAppServices.h"

class QAction;
class QKeySequence;
class QMenu;
class QObject;
class QWidget;

namespace platform {
class TImageList;
}

// Key words: a virtual-key code plus 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
constexpr uint16_t scShift = 0x2000;
constexpr uint16_t scCtrl = 0x4000;
constexpr uint16_t scAlt = 0x8000;
// The Qt key sequence of a key word; empty for 0 and for a key code the
// table does not know.
QKeySequence ShortCutToKeySequence(uint16_t shortCut);

// Runs a command's handler. What it throws is shown to the user as an error
// (through the program's dialog service, logged when there is none) and
// never reaches Qt's event loop, which would end the program.
void RunCommandHandler(const std::function<void()>& run);

// The main window's action list: it owns its actions (a caller may still
// delete one; the list then forgets it) and keeps them in creation order.
class TQActionList {
public:
    using THandler = std::function<void(QAction*)>;

    TQActionList();
    ~TQActionList();
    TQActionList(const TQActionList&) = delete;
    TQActionList& operator=(const TQActionList&) = delete;

    // Every action made from now on is also added to the window.
    void SetWindow(QWidget* window);
    QWidget* Window() const { return window_; }
    void SetImages(const platform::TImageList* images);

    // Adds an action owned by the list.
    QAction* Add(QAction* action, THandler onUpdate, THandler onExecute);
    int Count() const { return static_cast<int>(items_.size()); }
    QAction* Action(int index) const;
    // The action's image index (-1 for none); -1 for an action not in the list.
    int ImageIndex(const QAction* action) const;
    void SetImageIndex(QAction* action, int index);
    bool HasUpdate(const QAction* action) const;

    // Runs one action's enabling rule; false when it has none or is not here.
    // What a rule raises is shown as a command's error is (once while the
    // rule keeps failing), never passed on.
    bool Update(QAction* action);
    // Runs every enabling rule.
    void UpdateAll();
    // Runs the rules once each time the event loop is about to wait, and
    // before the menu shows.
    void UpdateWhenIdle();
    void UpdateBeforeShow(QMenu* menu);

private:
    struct TItem;
    void Forget(QObject* action);
    void ApplyImage(TItem& item);
    void RunRule(TItem& item);
    std::vector<std::unique_ptr<TItem>> items_;
    QWidget* window_ = nullptr;
    const platform::TImageList* images_ = nullptr;
    std::unique_ptr<QObject> owner_; // parent of the actions and of the connections
};

class TQActionControler;

// A named action of the controller.
class TQActionControlerAction {
public:
    TQActionControler* Owner = nullptr;
    QAction* Action = nullptr; // owned by the action list
    std::string Name;
};

class TQActionControler : public TQActionControlerIntf {
public:
    using THandler = TQActionList::THandler;

    TQActionControler();
    ~TQActionControler() override;

    TQActionList& Actions() { return actions_; }

    // Makes an action owned by List; the object name is set only when Name
    // is given, the key only when ShortCut is not 0.
    QAction* NewAction(TQActionList& list, uint16_t shortCut, const std::string& caption,
                       const std::string& name, const std::string& hint, int imageIndex,
                       THandler onUpdate, THandler onExecute);
    // An action on the controller's own list, found again by name.
    QAction* RegisterAction(uint16_t shortCut, const std::string& name, const std::string& hint,
                            int imageIndex, const std::string& caption, THandler onUpdate,
                            THandler onExecute);
    // The first record whose name equals Name regardless of case; none when absent.
    TQActionControlerAction* FindAction(const std::string& name) const;
    // Nothing registers pop-up menus, so this finds none.
    QMenu* FindPopupMenu(const std::string& name) const;

    void SetImages(TQImageListRef* images) override;
    TQImageListRef* Images() const { return images_; }

private:
    TQActionList actions_;
    std::vector<std::unique_ptr<TQActionControlerAction>> named_;
    TQImageListRef* images_ = nullptr;
};

// Has the application controllers make this action controller; called at
// start-up after the window layer's forms are installed.
void InstallQtActionControler();
