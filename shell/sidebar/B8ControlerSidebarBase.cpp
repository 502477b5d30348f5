/*
 * Runs the sidebar's pages as groups of a navigation bar, where a page and its group go by the
 * same index. Build makes the bar, adds the pages and moves the bar onto the host; page 0 gets its
 * controls then, while the others wait in waitingHosts_ until MakePage reaches them. After that
 * the bar's callbacks drive PageChanging, MakePage and PageChanged, which call the pages and post
 * to the bus. A request to show an item finds its page, switches to it and ends at that page's
 * tree manager, or waits for NavPaneExpanded when it is an edit request and the pane is still
 * expanding.
 */
#include "shell/sidebar/B8ControlerSidebarBase.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>

#include <cmath>
#include <typeinfo>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QCItem.h"
#include "platform/gui/EventErrors.h"
#include "shell/mainwindow/QAppMainForm.h"
#include "shell/sidebar/B8NavBar.h"

namespace {

std::unique_ptr<TB8ControlerSidebarBase>& TheSidebar()
{
    static std::unique_ptr<TB8ControlerSidebarBase> instance;
    return instance;
}

void Collect(QWidget* parent, std::vector<TB8Treeview*>& trees)
{
    // Depth first, children before the controls of the same level.
    for (QObject* child : parent->children())
        if (auto* w = qobject_cast<QWidget*>(child)) {
            Collect(w, trees);
            if (auto* tree = dynamic_cast<TB8Treeview*>(w))
                trees.push_back(tree);
        }
}

} // namespace

// The layout of a host that the sidebar sits left in: a main window's
// central widget, or the host itself.
QBoxLayout* SidebarHostLayout(QWidget* host)
{
    QWidget* container = host;
    if (auto* window = qobject_cast<QMainWindow*>(host)) {
        if (!window->centralWidget())
            window->setCentralWidget(new QWidget(window));
        container = window->centralWidget();
    }
    // There are three outcomes: an existing box layout is returned, a host without a layout gets a
    // horizontal one with no margins or spacing, and a host with another kind of layout gives
    // null. On null the callers place their widgets as plain children of the host.
    auto* box = qobject_cast<QBoxLayout*>(container->layout());
    if (!box && !container->layout()) {
        box = new QHBoxLayout(container);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    return box;
}

// ---------------------------------------------------------------- pages

std::vector<TB8SidebarPageClass>& SidebarPageClasses()
{
    static std::vector<TB8SidebarPageClass> classes;
    return classes;
}

void TB8CustomControlerSidebarPage::SetTreeFontSize(int size)
{
    if (!host_)
        return;
    std::vector<TB8Treeview*> trees;
    Collect(host_, trees);
    for (TB8Treeview* tree : trees) {
        if (tree->FontSize() != size) {
            QFont f = tree->font();
            f.setPointSize(size);
            // The text height of "0" (ascent and descent of the font).
            int height = QFontMetrics(f).size(Qt::TextSingleLine, QStringLiteral("0")).height();
            if (tree->DefaultNodeHeight() != height + 2)
                tree->SetDefaultNodeHeight(height + 2);
            // Taking all root nodes out and putting the same number back makes the tree set them
            // up again under the new default height. A text height of 15 gives rows of 17.
            int roots = tree->RootNodeCount();
            tree->SetRootNodeCount(0);
            tree->SetRootNodeCount(roots);
        }
        tree->SetFontSize(size);
    }
}

// ---------------------------------------------------------------- sidebar base

TB8ControlerSidebarBase* TB8ControlerSidebarBase::AccessInstance(int request, CreateFn create)
{
    auto& instance = TheSidebar();
    switch (request) {
    case 0:
        return instance.get();
    case 1:
        // The create function counts only while there is no instance; without one the plain base
        // class is made.
        if (!instance)
            instance = create ? create() : std::unique_ptr<TB8ControlerSidebarBase>(new TB8ControlerSidebarBase());
        return instance.get();
    case 2:
        instance.release(); // forgotten; its owner frees it
        return nullptr;
    default:
        throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ControlerSidebarBase::ReleaseInstance() { TheSidebar().reset(); }

TB8ControlerSidebarBase::~TB8ControlerSidebarBase()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
        observers->UnsubscribeAll(this);
    // The callbacks capture this object. They are cleared first so that changes to the bar during
    // the steps below cannot call into a sidebar that is half gone.
    if (navBar_) {
        navBar_->OnActiveGroupChanging = nullptr;
        navBar_->OnActiveGroupChanged = nullptr;
        navBar_->OnPaneExpanded = nullptr;
    }
    // Pages detach, last one first, while the bar that holds their controls still exists. The
    // waiting list goes before the pages, as its keys are raw pointers to them.
    for (auto it = pages_.rbegin(); it != pages_.rend(); ++it)
        (*it)->Detach();
    waitingHosts_.clear();
    pages_.clear();
    delete notebook_.data();
    delete navBar_.data();
}

// Reaching a page makes its controls if they are still put off. Code that only wants to know
// whether they exist must ask PageBuilt, which makes nothing.
TB8CustomControlerSidebarPage* TB8ControlerSidebarBase::Page(int index) const
{
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        return nullptr;
    // Making a page's controls is part of reaching it, not a change callers see.
    const_cast<TB8ControlerSidebarBase*>(this)->MakePage(index);
    return pages_[index].get();
}

bool TB8ControlerSidebarBase::PageBuilt(int index) const
{
    // A page whose making failed also counts as built, since it has left the waiting list.
    return index >= 0 && index < static_cast<int>(pages_.size()) && !waitingHosts_.count(pages_[index].get());
}

void TB8ControlerSidebarBase::MakePage(int index)
{
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        return;
    TB8CustomControlerSidebarPage* page = pages_[index].get();
    auto it = waitingHosts_.find(page);
    if (it == waitingHosts_.end())
        return;
    // Copied before the erase, which ends the iterator. The guarded pointer turns null if the
    // group's widget is deleted meanwhile, and then nothing is attached.
    QPointer<QWidget> host = it->second;
    // Taken off first: a page whose making fails is not tried again.
    waitingHosts_.erase(it);
    if (!host)
        return;
    TQAppMainForm::Trace("sidebar page " + std::to_string(index) + " made");
    page->AttachTo(host);
    // Catches up with a size that SetPagesTreeFontSize stored while this page was still waiting.
    // Zero means that no size has been set.
    if (treeFontSize_ > 0)
        page->SetTreeFontSize(treeFontSize_);
}

void TB8ControlerSidebarBase::SetPagesTreeFontSize(int size)
{
    // Stored even when no page can take it yet; waiting pages are skipped below and get it in
    // MakePage.
    treeFontSize_ = size;
    for (const auto& page : pages_)
        if (!waitingHosts_.count(page.get()))
            page->SetTreeFontSize(size);
}

void TB8ControlerSidebarBase::NavPaneExpanded()
{
    if (navBar_)
        navBar_->update();
    expandPending_ = false;
}

TQCItem* TB8ControlerSidebarBase::GetPageSelection(int pageIndex)
{
    int sub = -1;
    return GetPageSelectionEx(pageIndex, sub);
}

TQCItem* TB8ControlerSidebarBase::GetPageSelectionEx(int, int& subIndex)
{
    subIndex = -1;
    return nullptr;
}

void TB8ControlerSidebarBase::Build(QWidget* hostForm, int width)
{
    if (built_ || !hostForm)
        return;
    // Registered ahead of the steps that can fail. The handler is harmless without a bar, because
    // ExpandIfCollapsed checks for one.
    TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgExpandSidebar}, [this](void*) { ExpandIfCollapsed(); });
    bool ok = true;
    QPointer<QWidget> lastAdded;
    try {
        // A notebook shows "Initializing..." while the pages are made.
        notebook_ = new QStackedWidget(hostForm);
        notebook_->setFixedWidth(width);
        auto* init = new QLabel(QStringLiteral("Initializing..."), notebook_);
        init->setAlignment(Qt::AlignCenter);
        init->setFrameShape(QFrame::Panel);
        init->setFrameShadow(QFrame::Raised);
        notebook_->addWidget(init);
        auto* page = new QWidget(notebook_);
        notebook_->addWidget(page);
        notebook_->setCurrentIndex(0);
        if (BeforeNavBarMade)
            BeforeNavBarMade();
        navBar_ = new TB8NavBar(page);
        navBar_->LargeImages = LargeImages;
        navBar_->SmallImages = SmallImages;
        navBar_->SetPaneWidth(width);
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok) {
        try {
            // Only the page shown first is made now; the others cost the
            // first frame nothing and are made when first shown or reached.
            putOffPages_ = true;
            // Resets the flag on an exception too, so that a page added after the build is
            // attached at once.
            struct EndPutOff {
                bool& flag;
                ~EndPutOff() { flag = false; }
            } endPutOff{putOffPages_};
            BuildPages();
            // The first page is made active below, once the pane is shown;
            // the page added last is put away now rather than shown, laid out
            // and hidden again (switching shows the page switched to).
            lastAdded = navBar_->ActiveGroup() > 0 ? navBar_->GroupControl(navBar_->ActiveGroup()) : nullptr;
            if (lastAdded)
                lastAdded->hide();
            // Mount: the pane moves onto the host, left of what it holds.
            navBar_->setParent(nullptr);
            QBoxLayout* layout = SidebarHostLayout(hostForm);
            if (layout)
                layout->insertWidget(0, navBar_);
            else
                navBar_->setParent(hostForm);
            navBar_->show();
            // These callbacks are set after BuildPages on purpose. AddPage makes every new group
            // active, so with them in place earlier the build could make the controls of all pages
            // and announce each switch.
            navBar_->OnActiveGroupShowing = [this](int index) {
                // A page that fails to make its controls is reported; the
                // switch goes on to the empty page.
                platform::RunReportingErrors([&] { MakePage(index); });
            };
            navBar_->OnActiveGroupChanging = [this](int old) { PageChanging(old); };
            navBar_->OnActiveGroupChanged = [this](int now) { PageChanged(now); };
            navBar_->OnPaneExpanded = [this] { NavPaneExpanded(); };
            // The bar was created inside the notebook. It was given another parent above, so
            // deleting the notebook does not delete it as well.
            delete notebook_.data();
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // Set before the switch to page 0, because PageChanged does not activate a page until built_
    // is true.
    built_ = ok;
    if (built_ && GetPageCount() > 0)
        navBar_->SetActiveGroup(0);
    // Still the active page (the build failed): it is shown as it was.
    if (lastAdded && navBar_ && navBar_->GroupCount() > 0 && navBar_->GroupControl(navBar_->ActiveGroup()) == lastAdded)
        lastAdded->show();
}

void TB8ControlerSidebarBase::Teardown()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
    // The groups stay on the bar without their pages, so GetPageCount can still be above zero
    // after this.
    RemoveAllPages(false);
}

int TB8ControlerSidebarBase::AddPageClass(const TB8SidebarPageClass& pageClass)
{
    return pageClass ? AddPage(pageClass(this)) : -1;
}

int TB8ControlerSidebarBase::AddPage(std::unique_ptr<TB8CustomControlerSidebarPage> page)
{
    // Without a bar there is nowhere to put the page: it is destroyed on return and the caller
    // gets -1.
    if (!page || !navBar_)
        return -1;
    pages_.push_back(std::move(page));
    int index = static_cast<int>(pages_.size()) - 1;
    TB8CustomControlerSidebarPage* p = pages_.back().get();
    int group = navBar_->AddGroup(p->GetCaption(), p->GetImageIndex(), false, 0);
    // During Build the pages after the first only note their group's widget. With three pages,
    // page 0 is attached here and pages 1 and 2 wait.
    if (putOffPages_ && index > 0)
        waitingHosts_[p] = navBar_->GroupControl(group);
    else
        p->AttachTo(navBar_->GroupControl(group));
    navBar_->SetActiveGroup(group);
    return index;
}

void TB8ControlerSidebarBase::RemovePage(TB8CustomControlerSidebarPage* page, bool deleteGroup)
{
    auto it = std::find_if(pages_.begin(), pages_.end(), [page](const auto& p) { return p.get() == page; });
    if (it == pages_.end())
        return;
    // The index is worked out before the erase, because the group with the same number has to go
    // as well.
    int index = static_cast<int>(it - pages_.begin());
    page->Detach();
    // The waiting list is keyed by the raw pointer, so the entry must go before the page is freed.
    waitingHosts_.erase(page);
    if (deleteGroup && navBar_)
        navBar_->RemoveGroup(index);
    pages_.erase(it);
    if (navBar_)
        navBar_->SetActiveGroup(0);
}

void TB8ControlerSidebarBase::RemoveAllPages(bool deleteGroups)
{
    // Runs from the back so that removing a group does not shift the numbers of those still to
    // come.
    for (int i = static_cast<int>(pages_.size()) - 1; i >= 0; --i) {
        pages_[i]->Detach();
        if (deleteGroups && navBar_)
            navBar_->RemoveGroup(i);
    }
    waitingHosts_.clear();
    pages_.clear();
    if (deleteGroups && navBar_)
        navBar_->ClearGroups();
}

int TB8ControlerSidebarBase::GetPageCount() const { return navBar_ ? navBar_->GroupCount() : 0; }

int TB8ControlerSidebarBase::GetActivePage() const { return navBar_ ? navBar_->ActiveGroup() : -1; }

void TB8ControlerSidebarBase::SetActivePage(int index)
{
    // Choosing the page that is already active does nothing, so it is not activated a second time.
    if (navBar_ && index != GetActivePage() && index >= 0 && index < GetPageCount())
        navBar_->SetActiveGroup(index);
}

void TB8ControlerSidebarBase::PageChanging(int oldIndex)
{
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->PostInt(this, oldIndex, {msgSidebarPageLeaving});
    // The range check keeps the list from being indexed when the bar reports a group without a
    // page, as can happen after Teardown, which keeps the groups.
    if (built_ && oldIndex >= 0 && oldIndex < PageCountInList()) {
        pages_[oldIndex]->Deactivate();
        bus->PostInt(this, oldIndex, {msgSidebarPageChanged});
    }
}

void TB8ControlerSidebarBase::PageChanged(int newIndex)
{
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    if (built_ && newIndex >= 0 && newIndex < PageCountInList()) {
        // Does nothing when the showing callback has already made the page. It has to come before
        // Activate, which may need the controls.
        MakePage(newIndex);
        pages_[newIndex]->Activate();
        bus->PostInt(this, newIndex, {msgSidebarPageChanged});
    }
    bus->PostInt(this, newIndex, {msgSidebarPageChanged});
}

void TB8ControlerSidebarBase::ExpandIfCollapsed()
{
    if (navBar_ && navBar_->Collapsed()) {
        // Raised before the bar is told to expand, since NavPaneExpanded lowers it. Raised
        // afterwards, it would stay set if the bar reported the expansion within the call.
        expandPending_ = true;
        navBar_->SetCollapsed(false);
        navBar_->update();
    }
}

bool TB8ControlerSidebarBase::ShowItemInPages(TQCItem* item, TB8ShowItemFlags flags, int childIndex)
{
    int page = PageOfItem(item);
    int active = GetActivePage();
    // An item on another page needs siSwitchPage. An item on no page gives -1 and is refused while
    // some page is active.
    if (page != active) {
        if (page == -1 || !(flags & siSwitchPage))
            return false;
        SetActivePage(page);
        if (navBar_)
            navBar_->update();
    }
    return ShowItemInPage(item, flags, childIndex);
}

TB8CustomControlerSidebarPage* TB8ControlerSidebarBase::FindPage(const std::type_info& pageClass) const
{
    for (size_t i = 0; i < pages_.size(); ++i) {
        const TB8CustomControlerSidebarPage& page = *pages_[i];
        // Compares the exact class, so a page of a derived class does not match. Looking at pages_
        // directly keeps the search from making pages; only the match goes through Page and gets
        // its controls.
        if (typeid(page) == pageClass)
            return Page(static_cast<int>(i));
    }
    return nullptr;
}

bool TB8ControlerSidebarBase::IsShown() const { return navBar_ && navBar_->isVisible() && !navBar_->Collapsed(); }

void TB8ControlerSidebarBase::SetShown(bool show)
{
    if (!navBar_)
        return;
    // Worked out before SetCollapsed changes the state: showing a pane that is already open leaves
    // nothing to wait for, and hiding cancels the wait.
    if (navBar_->parentWidget())
        expandPending_ = show && navBar_->Collapsed();
    navBar_->SetCollapsed(!show);
}

void TB8ControlerSidebarBase::ClampWidth(int percent)
{
    if (!navBar_ || !navBar_->parentWidget() || navBar_->Collapsed())
        return;
    // Rounds to the nearest pixel, with halves going to the even number in the default rounding
    // mode: at 50 percent a parent of 901 gives 450 and one of 903 gives 452. The pane is only
    // ever narrowed here, not widened again.
    int limit = static_cast<int>(std::nearbyint(navBar_->parentWidget()->width() * percent / 100.0));
    if (navBar_->PaneWidth() > limit)
        navBar_->SetPaneWidth(limit);
}

// ---------------------------------------------------------------- product sidebar

std::unique_ptr<TB8ControlerSidebarBase> TB8ControlerSidebar::Create()
{
    return std::unique_ptr<TB8ControlerSidebarBase>(new TB8ControlerSidebar());
}

namespace {
// The pending item is forgotten when it goes before the pane has expanded.
void WatchPending(TB8ControlerSidebar* sidebar, TQCItem* item)
{
    TQObserverManager* observers = TQObserverManager::Instance();
    // Drops the earlier watch first, so at most one pending item is observed. A null item just
    // ends the watch.
    observers->UnsubscribeAll(sidebar);
    if (item)
        observers->Subscribe(sidebar, item,
                             TQObserverHandler([sidebar](TQObservedItem*, TQObservedItem*, TQCChangeFlags) {
                                 sidebar->PendingItem = nullptr;
                             }, "PendingItem"),
                             cfDestroying, false);
}
} // namespace

void TB8ControlerSidebar::NavPaneExpanded()
{
    // The base lowers expandPending_ first, so an edit request made from here on is carried out
    // directly and not put off again.
    TB8ControlerSidebarBase::NavPaneExpanded();
    TQCItem* item = PendingItem;
    TB8ShowItemFlags flags = PendingFlags;
    int child = PendingChildIndex;
    // The request is copied and cleared before ShowItem runs, so a new request made during that
    // call is not wiped out afterwards.
    PendingItem = nullptr;
    PendingFlags = 0;
    PendingChildIndex = -1;
    WatchPending(this, nullptr);
    if (item)
        if (TB8VTVManagerBase* manager = GetPageTreeManager(GetActivePage()))
            manager->ShowItem(item, flags, child);
}

bool TB8ControlerSidebar::BuildPages()
{
    for (const TB8SidebarPageClass& pageClass : SidebarPageClasses())
        AddPageClass(pageClass);
    return true;
}

bool TB8ControlerSidebar::ShowItemInPage(TQCItem* item, TB8ShowItemFlags flags, int childIndex)
{
    TB8VTVManagerBase* manager = GetPageTreeManager(GetActivePage());
    if (!manager)
        return false;
    // Editing waits until the pane has its full width. The item is kept and watched, a newer
    // request replaces it, and false is returned although the item may still be shown later.
    // Requests without siEdit go through at once, even during the expansion.
    if ((flags & siEdit) && expandPending_) {
        PendingItem = item;
        PendingFlags = flags;
        PendingChildIndex = childIndex;
        WatchPending(this, item);
        return false;
    }
    PendingItem = nullptr;
    PendingFlags = 0;
    PendingChildIndex = -1;
    WatchPending(this, nullptr);
    return manager->ShowItem(item, flags, childIndex);
}

TQCItem* TB8ControlerSidebar::GetPageSelectionEx(int pageIndex, int& subIndex)
{
    subIndex = -1;
    // A negative index means the active page here. DeleteSelectedInPage has no such rule: there -1
    // finds no page and gives false.
    TB8VTVManagerBase* manager = GetPageTreeManager(pageIndex < 0 ? GetActivePage() : pageIndex);
    return manager ? manager->GetSelectedItem(subIndex) : nullptr;
}

void TB8ControlerSidebar::Teardown()
{
    // Ends the watch and forgets the item, so an expansion reported after the pages are gone has
    // nothing to show.
    WatchPending(this, nullptr);
    PendingItem = nullptr;
    TB8ControlerSidebarBase::Teardown();
}

int TB8ControlerSidebar::PageOfItem(TQCItem* item)
{
    // Asks the pages in order and stops at the first whose tree shows the item. Going through Page
    // makes the controls of each page asked, so a search for an item that is nowhere makes them
    // all.
    for (int i = 0; i < PageCountInList(); ++i)
        if (TB8VTVManagerBase* manager = Page(i)->GetTreeManager())
            if (manager->GetShownRoot(item))
                return i;
    return -1;
}

bool TB8ControlerSidebar::DeleteSelectedInPage(int pageIndex)
{
    TB8VTVManagerBase* manager = GetPageTreeManager(pageIndex);
    return manager && manager->DeleteSelected();
}

TB8VTVManagerBase* TB8ControlerSidebar::GetPageTreeManager(int pageIndex) const
{
    // Makes the page if it is still waiting. Null stands for an index out of range as well as for
    // a page without a tree, and the callers treat both alike.
    TB8CustomControlerSidebarPage* page = Page(pageIndex);
    return page ? page->GetTreeManager() : nullptr;
}
