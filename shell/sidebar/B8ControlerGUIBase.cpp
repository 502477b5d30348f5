/*
 * Connects the main window with the sidebar singleton. AttachToForm remembers the form and watches
 * its resizes, and each resize ends in ClampWidth on the sidebar. The first ToggleSidebar builds
 * the pane and its splitter into the host's layout; later calls just collapse or expand the pane.
 * Queries reach the sidebar with request 0, which never creates one, while Sidebar() creates it
 * with the class the derived controller names. The destructor undoes this in order: event filter,
 * bus handlers, sidebar, splitter.
 */
#include "shell/sidebar/B8ControlerGUIBase.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "shell/sidebar/B8NavBar.h"


namespace {

std::unique_ptr<TB8ControlerGUIBase>& TheGUI()
{
    static std::unique_ptr<TB8ControlerGUIBase> instance;
    return instance;
}

// Holds an existing host layout still (a disabled layout ignores the
// activation that showing a child asks for) until released, then lays it out.
class HostLayoutHold {
public:
    // Takes hold only of a layout that exists and is enabled. A layout that was already disabled
    // is left alone, so Release does not enable what this object did not disable.
    explicit HostLayoutHold(QWidget* host)
    {
        QWidget* container = host;
        if (auto* window = qobject_cast<QMainWindow*>(host))
            container = window->centralWidget();
        layout_ = container ? container->layout() : nullptr;
        if (layout_ && layout_->isEnabled())
            layout_->setEnabled(false);
        else
            layout_ = nullptr;
    }
    ~HostLayoutHold() { Release(); }
    HostLayoutHold(const HostLayoutHold&) = delete;
    HostLayoutHold& operator=(const HostLayoutHold&) = delete;
    void Release()
    {
        if (!layout_)
            return;
        layout_->setEnabled(true);
        layout_->activate();
        // Cleared so that the destructor does nothing after an explicit Release. When an exception
        // skips that call, the destructor does the work instead.
        layout_ = nullptr;
    }

private:
    // A guarded pointer: if the layout is deleted during the hold, it turns null and Release
    // returns at once.
    QPointer<QLayout> layout_;
};

// The 4-pixel bar right of the sidebar: dragging it sets the pane's width.
class SidebarSplitter : public QWidget {
public:
    explicit SidebarSplitter(QWidget* parent) : QWidget(parent)
    {
        setFixedWidth(4);
        setCursor(Qt::SplitHCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { startX_ = event->globalPosition().toPoint().x(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
        if (!(event->buttons() & Qt::LeftButton) || !sidebar || !sidebar->NavBar() || sidebar->NavBar()->Collapsed())
            return;
        // Global coordinates are needed because the splitter itself moves as the pane grows. The
        // start moves along with every step, so each event adds just its own distance: pressed at
        // 500 with a pane of 270, a move to 510 asks for 280, and a move back to 505 then asks for
        // 275.
        int x = event->globalPosition().toPoint().x();
        sidebar->NavBar()->SetPaneWidth(sidebar->NavBar()->PaneWidth() + x - startX_);
        startX_ = x;
    }

private:
    int startX_ = 0;
};

} // namespace

// A separate QObject, because an event filter must be one and the controller is not. The
// controller owns it, so owner_ stays valid as long as the filter exists.
class TB8ControlerGUIBase::ResizeWatch : public QObject {
public:
    explicit ResizeWatch(TB8ControlerGUIBase* owner) : owner_(owner) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            owner_->FormResized();
        return false; // the form's own handling follows
    }

private:
    TB8ControlerGUIBase* owner_;
};

TB8ControlerGUIBase* TB8ControlerGUIBase::AccessInstance(int request, CreateFn create)
{
    auto& instance = TheGUI();
    switch (request) {
    case 0:
        return instance.get();
    case 1:
        if (!instance)
            instance = create ? create() : std::unique_ptr<TB8ControlerGUIBase>(new TB8ControlerGUIBase());
        return instance.get();
    case 2:
        // Gives up ownership without deleting, so the object lives on and whoever holds it has to
        // delete it.
        instance.release();
        return nullptr;
    default:
        throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ControlerGUIBase::ReleaseInstance() { TheGUI().reset(); }

TB8ControlerGUIBase::~TB8ControlerGUIBase()
{
    // hostForm_ is null when the form went first, and then there is no filter left to remove.
    if (hostForm_ && resizeWatch_)
        hostForm_->removeEventFilter(resizeWatch_.get());
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
    TB8ControlerSidebarBase::ReleaseInstance();
    delete splitter_;
    // Matters when the object is deleted directly: without it the static holder would delete it a
    // second time. Under ReleaseInstance the holder is already empty here, since reset clears it
    // before deleting.
    if (TheGUI().get() == this)
        TheGUI().release();
}

// The class from GetSidebarClass counts only for the call that creates the sidebar; later calls
// return the existing one.
TB8ControlerSidebarBase* TB8ControlerGUIBase::Sidebar()
{
    return TB8ControlerSidebarBase::AccessInstance(1, GetSidebarClass());
}

TQCItem* TB8ControlerGUIBase::GetSelection(int pageIndex)
{
    int sub = -1;
    return GetSelectionEx(pageIndex, sub);
}

TQCItem* TB8ControlerGUIBase::GetSelectionEx(int, int& subIndex)
{
    subIndex = -1;
    return nullptr;
}

void TB8ControlerGUIBase::AttachToForm(QWidget* form)
{
    // The old form loses its filter first, so attaching again, even to the same form, does not
    // leave two filters at work. A null form just detaches.
    if (hostForm_ && resizeWatch_)
        hostForm_->removeEventFilter(resizeWatch_.get());
    hostForm_ = form;
    if (!form)
        return;
    resizeWatch_ = std::make_unique<ResizeWatch>(this);
    form->installEventFilter(resizeWatch_.get());
}

void TB8ControlerGUIBase::FormResized()
{
    // The limit is 50 percent of the width of the pane's parent: with a parent 800 wide, a pane of
    // 450 shrinks to 400.
    if (TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0))
        sidebar->ClampWidth(50);
}

// Takes down the handlers and the pages but keeps the sidebar object, the host form and the resize
// filter.
void TB8ControlerGUIBase::Detach()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
    if (TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0))
        sidebar->Teardown();
}

bool TB8ControlerGUIBase::IsSidebarShown()
{
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    return sidebar && sidebar->IsShown();
}

void TB8ControlerGUIBase::SetSidebarShown(bool show) { Sidebar()->SetShown(show); }

void TB8ControlerGUIBase::ToggleSidebar()
{
    if (!HasHost())
        return;
    if (IsSidebarShown()) {
        // AfterSidebarToggle runs even when a step throws, so an override can undo there what
        // BeforeSidebarToggle set up. Its argument is the state asked for, not the state reached.
        try {
            BeforeSidebarToggle(true);
            SetSidebarShown(false);
        } catch (...) {
            AfterSidebarToggle(false);
            throw;
        }
        AfterSidebarToggle(false);
        return;
    }
    try {
        if (!sidebarBuilt_) {
            // The pane and its splitter join the host's layout together: it
            // is laid out (and the map beside them resized) once, not once
            // for each as each is shown.
            HostLayoutHold hold(hostForm_);
            TB8ControlerSidebarBase* sidebar = Sidebar();
            sidebar->LargeImages = GetNavBarLargeImages();
            sidebar->SmallImages = GetNavBarSmallImages();
            int width = GetSidebarWidth();
            sidebar->Build(hostForm_, width);
            // The splitter sits right of the pane.
            splitter_ = new SidebarSplitter(nullptr);
            if (QBoxLayout* layout = SidebarHostLayout(hostForm_)) {
                // With the pane at position 0 the splitter goes in at 1. Without a pane, or with
                // one outside this layout, where indexOf gives -1, it goes in at 0.
                int at = sidebar->NavBar() ? layout->indexOf(sidebar->NavBar()) + 1 : 0;
                layout->insertWidget(at, splitter_);
            } else {
                // The host has a layout that is not a box layout, so the splitter is placed by
                // hand: a width of 270 puts it at x 271.
                splitter_->setParent(hostForm_);
                splitter_->move(width + 1, 0);
            }
            splitter_->show();
            // Released before the hook, so AfterSidebarBuilt finds the pane and the splitter at
            // their laid-out sizes.
            hold.Release();
            AfterSidebarBuilt();
            // A failed build is not tried again.
            sidebarBuilt_ = true;
        }
        BeforeSidebarToggle(false);
        SetSidebarShown(true);
    } catch (...) {
        AfterSidebarToggle(true);
        throw;
    }
    AfterSidebarToggle(true);
}

void TB8ControlerGUIBase::ShowPage(int index)
{
    // The sidebar is opened before the index is checked, because before the first showing there
    // are no pages to count. An index out of range still opens it but switches nothing.
    if (!IsSidebarShown())
        ToggleSidebar();
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    if (sidebar && index >= 0 && index < sidebar->GetPageCount())
        sidebar->SetActivePage(index);
}

// A false result does not always mean the item was refused: an edit request made while the pane is
// still expanding is kept by the product sidebar and carried out later.
bool TB8ControlerGUIBase::ShowItemInSidebar(TQCItem* item, TB8ShowItemFlags flags, int childIndex)
{
    if (!IsSidebarShown()) {
        if (!(flags & siOpenSidebar))
            return false;
        ToggleSidebar();
    }
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    return sidebar && sidebar->ShowItemInPages(item, flags, childIndex);
}

bool TB8ControlerGUIBase::DeleteSelectedInPage(int pageIndex)
{
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    return sidebar && sidebar->DeleteSelectedInPage(pageIndex);
}
