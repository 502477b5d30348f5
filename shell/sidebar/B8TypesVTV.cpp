/*
 * Builds command lists for menus, action bars and tool bars, and keeps a registry of procs that
 * other code adds to those lists. A list is a flat run of entries in which submenus are begin and
 * end marks; the Fill methods turn it into widgets, and only the menu fill shows procs and
 * submenus. Registered procs live in a single registry made on first request, are picked by kind,
 * and are bound to an item when they are added to a list. The binding is kept in the registry
 * entry itself, so adding the same procs for another item rebinds them for earlier lists too.
 */
#include "shell/sidebar/B8TypesVTV.h"
#include "shell/actions/QActionControler.h"
#include "platform/gui/QtConvert.h"

#include <QAction>
#include <QMenu>

#include "foundation/base/QSError.h"
#include "foundation/objects/QCItem.h"
#include "platform/core/CodePage.h"
#include "shell/widgets/QSActionbar.h"
#include "shell/widgets/QSToolbarHelpers.h"

namespace {

using platform::ToQ;

// The set is a bit mask indexed by kind: kinds 5 (binary 101) holds kinds 0 and 2. A kind of 8 or
// more is in no set, and the test before the shift keeps the shift count small.
bool InKinds(TB8ProcKinds kinds, uint8_t kind) { return kind < 8 && (kinds >> kind) & 1; }

// Returns the slot by reference, so that creation, release and the registry's destructor all
// change the same pointer.
TB8ControlerRegisteredProcs*& TheRegistry()
{
    static TB8ControlerRegisteredProcs* instance = nullptr;
    return instance;
}

// Deletes the registry when the program's static objects are destroyed; if none was made, the
// delete of a null pointer does nothing.
struct RegistryReleaser {
    ~RegistryReleaser() { TB8ControlerRegisteredProcs::ReleaseInstance(); }
} releaser;

} // namespace

// ---------------------------------------------------------------- list

std::function<QAction*(const std::string&)>& TB8VTVActionList::ActionLookup()
{
    // Empty until someone assigns a function, so callers test it before the call.
    static std::function<QAction*(const std::string&)> lookup;
    return lookup;
}

std::function<void(QAction*)>& TB8VTVActionList::ActionUpdater()
{
    static std::function<void(QAction*)> updater;
    return updater;
}

TB8VTVAction* TB8VTVActionList::Add(TB8VTVActionKind kind)
{
    // Entries are held by pointer, so the returned address stays valid while later additions make
    // the vector grow.
    items_.push_back(std::make_unique<TB8VTVAction>());
    items_.back()->Kind = kind;
    return items_.back().get();
}

TB8VTVAction* TB8VTVActionList::AddAction(QAction* action)
{
    TB8VTVAction* a = Add(vakAction);
    a->Action = action;
    return a;
}

TB8VTVAction* TB8VTVActionList::AddSeparator() { return Add(vakSeparator); }

TB8VTVAction* TB8VTVActionList::AddProc(const std::string& caption, int32_t tag, TB8VTVProc proc)
{
    TB8VTVAction* a = Add(vakProc);
    a->Caption = caption;
    a->Tag = tag;
    a->Proc = std::move(proc);
    return a;
}

TB8VTVAction* TB8VTVActionList::BeginSubmenu(const std::string& caption)
{
    TB8VTVAction* a = Add(vakSubmenuBegin);
    a->Caption = caption;
    return a;
}

TB8VTVAction* TB8VTVActionList::EndSubmenu() { return Add(vakSubmenuEnd); }

void TB8VTVActionList::AddCopyPaste(bool withCopy, bool withPaste, bool separatorFirst)
{
    auto& lookup = ActionLookup();
    if (separatorFirst)
        AddSeparator();
    // With no lookup set, or when it returns null for the name, the entry is left out.
    if (withCopy)
        if (QAction* copy = lookup ? lookup("Copy") : nullptr)
            AddAction(copy);
    if (withPaste)
        if (QAction* paste = lookup ? lookup("Paste") : nullptr)
            AddAction(paste)->UpdateBefore = true;
}

int TB8VTVActionList::AddRegisteredProcs(TB8ProcKinds kinds, TQCItem* item, bool separatorFirst, bool asSubmenu,
                                         const std::string& caption)
{
    TB8ControlerRegisteredProcs* registry = TB8ControlerRegisteredProcs::Instance();
    // Leaves before the separator and submenu marks are added, so an empty match adds nothing to
    // the list.
    if (registry->CountProcs(kinds) == 0)
        return 0;
    std::vector<TB8RegisteredProc*> procs;
    registry->ListProcs(&procs, kinds);
    if (separatorFirst)
        AddSeparator();
    if (asSubmenu)
        BeginSubmenu(caption);
    for (TB8RegisteredProc* proc : procs) {
        proc->SetItem(item);
        AddProc(proc->Caption, -1, proc->Proc);
    }
    if (asSubmenu)
        EndSubmenu();
    // Counts procs, not entries: two procs with a separator and a submenu add five entries but
    // return 2.
    return static_cast<int>(procs.size());
}

void TB8VTVActionList::FillMenu(QMenu* menu) const
{
    if (!menu)
        return;
    menu->clear();
    // Clearing removes the actions, but the submenus are child widgets of the menu and would pile
    // up with every fill.
    for (QMenu* sub : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete sub; // submenus of the last fill
    // Stack of open menus, the innermost last; entries go to the last one.
    std::vector<QMenu*> parents{menu};
    for (const auto& entry : items_) {
        QMenu* parent = parents.back();
        switch (entry->Kind) {
        case vakAction:
            if (entry->Action)
                parent->addAction(entry->Action);
            break;
        case vakProc: {
            QAction* a = parent->addAction(ToQ(entry->Caption));
            a->setData(entry->Tag);
            // The action keeps its own copy of the proc, so a click does not depend on this list
            // still existing.
            TB8VTVProc proc = entry->Proc;
            QObject::connect(a, &QAction::triggered, a, [proc, a] {
                if (proc)
                    RunCommandHandler([&] { proc(a); });
            });
            break;
        }
        case vakSubmenuBegin: {
            // The top menu is the Qt parent even for nested submenus, so the direct-children
            // search above finds them all at the next fill.
            QMenu* sub = new QMenu(ToQ(entry->Caption), menu);
            parent->addMenu(sub);
            parents.push_back(sub);
            break;
        }
        case vakSubmenuEnd:
            // The top menu is never popped, so a surplus end mark is ignored.
            if (parents.size() > 1)
                parents.pop_back();
            break;
        case vakSeparator:
            parent->addSeparator();
            break;
        }
    }
    UpdateMarkedActions();
}

void TB8VTVActionList::FillActionBar(TQSActionbar* bar) const
{
    if (!bar)
        return;
    bar->Items().Clear();
    for (const auto& entry : items_) {
        // Procs and submenu marks are skipped, so procs inside a submenu do not appear here, while
        // its actions and separators come out flat.
        if (entry->Kind == vakAction && entry->Action)
            bar->Items().AddAction(entry->Action);
        else if (entry->Kind == vakSeparator)
            bar->Items().AddSeparator();
    }
}

void TB8VTVActionList::FillToolBar(QToolBar* bar) const
{
    if (!bar)
        return;
    if (!items_.empty())
        EnsureToolButtons(bar, Count());
    HideToolButtons(bar); // new buttons too, until an entry shows them
    // The button position equals the entry index, so entries of other kinds leave their button
    // hidden instead of shifting the later ones.
    for (int i = 0; i < Count(); ++i) {
        const TB8VTVAction& entry = *items_[i];
        if (entry.Kind == vakAction && entry.Action)
            SetupToolButton(bar, i, entry.Action, tbsButton, false, false);
        else if (entry.Kind == vakSeparator)
            SetupToolSeparator(bar, i);
    }
}

void TB8VTVActionList::UpdateMarkedActions() const
{
    auto& update = ActionUpdater();
    if (!update)
        return;
    for (const auto& entry : items_)
        if (entry->UpdateBefore && entry->Action)
            update(entry->Action);
}

// ---------------------------------------------------------------- registry

TB8RegisteredProc::TB8RegisteredProc(const void* owner, std::string caption, TB8VTVProc proc, uint8_t kind)
    : Owner(owner), Caption(std::move(caption)), Proc(std::move(proc)), Kind(kind)
{
}

// Drops the subscription, whose handler captures this object and must not outlive it.
TB8RegisteredProc::~TB8RegisteredProc() { SetItem(nullptr); }

void TB8RegisteredProc::SetItem(TQCItem* item)
{
    if (item == item_)
        return;
    TQObserverManager* observers = TQObserverManager::AccessInstance(0);
    // Ends the old subscription first, so the proc watches one item at most.
    if (item_ && observers)
        observers->UnsubscribeAll(this);
    item_ = item;
    if (!item)
        return;
    // A menu loop may let the item go before the command is clicked: the
    // command then sees no item rather than a freed one.
    TQObserverManager::Instance()->Subscribe(
        this, item,
        TQObserverHandler(
            [this](TQObservedItem*, TQObservedItem*, TQCChangeFlags) {
                item_ = nullptr;
                if (TQObserverManager* m = TQObserverManager::AccessInstance(0))
                    m->UnsubscribeAll(this);
            },
            "RegisteredProcItem"),
        cfDestroying, false);
}

// Request 0 only looks and may return null, 1 creates the registry when needed, and 2 empties the
// slot without deleting the object. Other values throw.
TB8ControlerRegisteredProcs* TB8ControlerRegisteredProcs::AccessInstance(int request)
{
    TB8ControlerRegisteredProcs*& instance = TheRegistry();
    switch (request) {
    case 0:
        return instance;
    case 1:
        if (!instance)
            instance = new TB8ControlerRegisteredProcs();
        return instance;
    case 2:
        instance = nullptr;
        return nullptr;
    default:
        throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

// The destructor empties the slot, so a later request 1 makes a new registry.
void TB8ControlerRegisteredProcs::ReleaseInstance() { delete TheRegistry(); }

TB8ControlerRegisteredProcs::~TB8ControlerRegisteredProcs()
{
    procs_.clear();
    if (TheRegistry() == this)
        TheRegistry() = nullptr;
}

// The registry owns the entry; the returned pointer holds until the entry is unregistered or the
// registry goes. Duplicates are not checked.
TB8RegisteredProc* TB8ControlerRegisteredProcs::RegisterProc(const void* owner, const std::string& caption,
                                                             TB8VTVProc proc, uint8_t kind)
{
    procs_.push_back(std::make_unique<TB8RegisteredProc>(owner, caption, std::move(proc), kind));
    return procs_.back().get();
}

void TB8ControlerRegisteredProcs::UnregisterProc(const void* owner, uint8_t kind)
{
    // Removes the first match only, so a pair registered twice needs two calls. Returning at once
    // also avoids using the iterator that erase made invalid.
    for (auto it = procs_.begin(); it != procs_.end(); ++it)
        if ((*it)->Owner == owner && (*it)->Kind == kind) {
            procs_.erase(it);
            return;
        }
}

int TB8ControlerRegisteredProcs::CountProcs(TB8ProcKinds kinds) const
{
    int n = 0;
    for (const auto& p : procs_)
        n += InKinds(kinds, p->Kind);
    return n;
}

// Replaces the list's contents with borrowed pointers in order of registration.
void TB8ControlerRegisteredProcs::ListProcs(std::vector<TB8RegisteredProc*>* list, TB8ProcKinds kinds) const
{
    if (!list)
        return;
    list->clear();
    for (const auto& p : procs_)
        if (InKinds(kinds, p->Kind))
            list->push_back(p.get());
}
