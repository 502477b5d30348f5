#pragma once
// The one description from which a sidebar tree builds both its action bar
// and its context menu: actions, plain commands with their own click
// handlers, submenus and separators; and the registry through which
// feature controllers outside the trees add commands to the trees' menus.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class TQCItem;
class TQSActionbar;

// A command's click handler; it is handed the menu entry that was clicked.
using TB8VTVProc = std::function<void(QAction* sender)>;

enum TB8VTVActionKind : uint8_t {
    vakAction = 0,
    vakProc = 1,
    vakSubmenuBegin = 2,
    vakSubmenuEnd = 3,
    vakSeparator = 4,
};

struct TB8VTVAction {
    TB8VTVActionKind Kind = vakSeparator;
    QAction* Action = nullptr;
    std::string Caption;
    TB8VTVProc Proc;
    int32_t Tag = -1;
    bool UpdateBefore = false;
};

// A set of command kinds 0 to 7, one bit each.
using TB8ProcKinds = uint8_t;

class TB8RegisteredProc;

class TB8VTVActionList {
public:
    enum : uint8_t { puNone = 0, puActionBar = 1, puPopupMenu = 2 };
    uint8_t Purpose = puNone;

    int Count() const { return static_cast<int>(items_.size()); }
    const TB8VTVAction& Items(int index) const { return *items_.at(index); }
    void Clear() { items_.clear(); }

    TB8VTVAction* AddAction(QAction* action);
    TB8VTVAction* AddSeparator();
    TB8VTVAction* AddProc(const std::string& caption, int32_t tag, TB8VTVProc proc);
    TB8VTVAction* BeginSubmenu(const std::string& caption);
    TB8VTVAction* EndSubmenu();
    // A separator, the "Copy" action and the "Paste" action (updated before
    // showing), each only when asked for and when the action table has it.
    void AddCopyPaste(bool withCopy, bool withPaste, bool separatorFirst);
    // The registered commands of the kinds, told that they are offered for
    // Item; nothing at all (not even the separator) when there is none.
    int AddRegisteredProcs(TB8ProcKinds kinds, TQCItem* item, bool separatorFirst, bool asSubmenu,
                           const std::string& caption);

    void FillMenu(QMenu* menu) const;
    // Actions and separators only: commands and submenus never show on bars.
    void FillActionBar(TQSActionbar* bar) const;
    // Every button hidden; then button i shows action entry i or a
    // separator for separator entry i, and stays hidden otherwise.
    void FillToolBar(QToolBar* bar) const;
    // Every entry marked for it has its action updated.
    void UpdateMarkedActions() const;

    // Where the list finds the action table's actions by name ("Copy",
    // "Paste") and how it brings an action's enabled state up to date; the
    // action table installs both.
    static std::function<QAction*(const std::string& name)>& ActionLookup();
    static std::function<void(QAction*)>& ActionUpdater();

private:
    TB8VTVAction* Add(TB8VTVActionKind kind);
    std::vector<std::unique_ptr<TB8VTVAction>> items_;
};

// One registered command. Item is the item it was last offered for; it is
// forgotten when that item goes, so a click after that acts on nothing.
class TB8RegisteredProc {
public:
    TB8RegisteredProc(const void* owner, std::string caption, TB8VTVProc proc, uint8_t kind);
    ~TB8RegisteredProc();
    TB8RegisteredProc(const TB8RegisteredProc&) = delete;
    TB8RegisteredProc& operator=(const TB8RegisteredProc&) = delete;

    const void* const Owner;
    const std::string Caption;
    const TB8VTVProc Proc;
    const uint8_t Kind;
    TQCItem* Item() const { return item_; }
    void SetItem(TQCItem* item);

private:
    TQCItem* item_ = nullptr;
};

class TB8ControlerRegisteredProcs {
public:
    // 0 the instance or none, 1 the instance (made on first use), 2 forget;
    // any other request raises "Illegal request %d in AccessInstance".
    static TB8ControlerRegisteredProcs* AccessInstance(int request);
    static TB8ControlerRegisteredProcs* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    ~TB8ControlerRegisteredProcs();

    TB8RegisteredProc* RegisterProc(const void* owner, const std::string& caption, TB8VTVProc proc, uint8_t kind);
    void UnregisterProc(const void* owner, uint8_t kind);
    int CountProcs(TB8ProcKinds kinds) const;
    void ListProcs(std::vector<TB8RegisteredProc*>* list, TB8ProcKinds kinds) const;

private:
    TB8ControlerRegisteredProcs() = default;
    std::vector<std::unique_ptr<TB8RegisteredProc>> procs_;
};
