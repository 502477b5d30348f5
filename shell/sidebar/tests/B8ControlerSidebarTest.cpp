/*
 * Tests the sidebar through its controller: building on first show, page switching, showing and
 * renaming items, layout in the host window, and a build that fails. The fixture registers three
 * page factories and attaches a TestGUI to a real window; the first ToggleSidebar then builds the
 * pane and its pages, so each test toggles before it asks for a page. Pages borrow their root item
 * and the activation log from the fixture, which therefore has to outlive them. Controller,
 * sidebar and bus are shared singletons, so teardown must leave nothing behind for the next test.
 */
#include "shell/sidebar/B8ControlerGUIBase.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>

#include <set>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "shell/sidebar/B8NavBar.h"
#include "shell/sidebar/tests/support/SidebarItems.h"

namespace {

// A manager over one root item.
struct OneRootManager : TB8VTVManagerBase {
    OneRootManager(TB8Treeview* tree, TQCItem* root) : TB8VTVManagerBase(tree), Root(root) {}
    TQCItem* Root;
    // A null Root gives an empty tree, so InitRootNode has no node to fill with a null item.
    int GetRootNodeCount() override { return Root ? 1 : 0; }
    void InitRootNode(TB8TreeNode*, TB8VTVNodeData& data) override { data.Item = Root; }
    // Every node is editable, which lets the rename test see the tree enter editing.
    bool CanEditNode(TB8TreeNode*, TB8VTVNodeData&) override { return true; }
};

// A page with a tree over a root item (or none); it logs its activations.
struct TestPage : TB8CustomControlerSidebarPage {
    TestPage(TB8ControlerSidebarBase* sidebar, int number, std::string title, TQCItem* root, std::string* log)
        : TB8CustomControlerSidebarPage(sidebar), Number(number), Title(std::move(title)), Root(root), Log(log)
    {
    }
    // The manager was built on Tree, so it goes before the base class destructor runs.
    ~TestPage() override { Manager.reset(); }
    int Number;
    std::string Title;
    TQCItem* Root;
    std::string* Log;
    TB8Treeview* Tree = nullptr;
    TB8Treeview* Tree2 = nullptr;
    std::unique_ptr<OneRootManager> Manager;

    // Manager and both trees are null until this has run. The widgets belong to host through Qt's
    // parent links, so the page does not delete them.
    void BuildControls(QWidget* host) override
    {
        TB8CustomControlerSidebarPage::BuildControls(host);
        auto* layout = new QVBoxLayout(host);
        Tree = new TB8Treeview(host);
        layout->addWidget(Tree);
        auto* inner = new QWidget(host);
        layout->addWidget(inner);
        Tree2 = new TB8Treeview(inner); // a tree one level further down
        Manager = std::make_unique<OneRootManager>(Tree, Root);
        Manager->AttachTree();
    }
    // Number counts from 1 for the caption, the log from 0 like the page index. The page numbered
    // 3 logs "A2 ", which lines up with the "C2 " that PostLog writes.
    void Activate() override { *Log += "A" + std::to_string(Number - 1) + " "; }
    void Deactivate() override { *Log += "D" + std::to_string(Number - 1) + " "; }
    std::string GetCaption() override { return "&" + std::to_string(Number) + " " + Title; }
    int GetImageIndex() override { return Number - 1; }
    // A page without a root reports no manager, even though BuildControls has made one.
    TB8VTVManagerBase* GetTreeManager() override { return Root ? Manager.get() : nullptr; }
};

struct TestGUI : TB8ControlerGUIBase {
    static std::unique_ptr<TB8ControlerGUIBase> Make() { return std::unique_ptr<TB8ControlerGUIBase>(new TestGUI); }
    TB8ControlerSidebarBase::CreateFn GetSidebarClass() override { return &TB8ControlerSidebar::Create; }
    // The layout tests count on this width: 1000 - 265 - 4 leaves 731 for the map.
    int GetSidebarWidth() override { return 265; }
    int Built = 0;
    // Counts the calls, so the failed-build test can tell that the hook runs once and not again.
    void AfterSidebarBuilt() override { ++Built; }
};

struct SidebarFixture : ::testing::Test {
    void SetUp() override
    {
        // The roots come first because each page factory looks up roots[i] when it runs.
        for (int i = 0; i < 3; ++i) {
            roots.push_back(NewItem<TSbRoot>(nullptr, -1, "Root" + std::to_string(i)));
            AddItem<TSbLeaf>(roots.back().get(), "leaf" + std::to_string(i));
        }
        const char* titles[] = {"Search / Map Styles / Options", "My Data / Linked Data", "Online Map"};
        for (int i = 0; i < 3; ++i)
            SidebarPageClasses().push_back([this, i, title = std::string(titles[i])](TB8ControlerSidebarBase* s) {
                // Runs later, when the pane is built. It reaches roots and log through the
                // fixture, while the title is its own copy.
                return std::make_unique<TestPage>(s, i + 1, title, roots[i].get(), &log);
            });
        window.resize(1000, 700);
        window.show();
        gui = TB8ControlerGUIBase::AccessInstance(1, &TestGUI::Make);
        gui->AttachToForm(&window);
    }
    void TearDown() override
    {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        // The controller is released while the roots and the log still exist, as the pages hold
        // raw pointers to both.
        TB8ControlerGUIBase::ReleaseInstance();
        // The list of page classes outlives the fixture. Left in place, its factories would point
        // at a destroyed fixture and the next test would start with six entries instead of three.
        SidebarPageClasses().clear();
    }
    // Gives null when there is no sidebar or it is of another class.
    TB8ControlerSidebar* Sidebar() { return dynamic_cast<TB8ControlerSidebar*>(TB8ControlerSidebarBase::AccessInstance(0)); }
    // The unchecked cast holds because the fixture registers TestPage factories only; i must be a
    // valid page index, 0 to 2.
    TestPage* PageAt(int i) { return static_cast<TestPage*>(Sidebar()->Page(i)); }

    std::vector<std::unique_ptr<TSbRoot>> roots;
    std::string log;
    QWidget window;
    TB8ControlerGUIBase* gui = nullptr;
};

// Records every post in order with L/C for leaving and changed.
struct PostLog {
    // Writes each post as a letter, the page index and a space, so a whole sequence can be
    // compared as one string.
    PostLog()
    {
        TB8ControlerMsg::Instance()->AddIntHandler(this, {msgSidebarPageLeaving},
                                                   [this](void*, int32_t v) { text += "L" + std::to_string(v) + " "; });
        TB8ControlerMsg::Instance()->AddIntHandler(this, {msgSidebarPageChanged},
                                                   [this](void*, int32_t v) { text += "C" + std::to_string(v) + " "; });
    }
    ~PostLog() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
    std::string text;
};

using SidebarTest = SidebarFixture;

TEST_F(SidebarTest, PageChangesArePostedInOrder)
{
    PostLog posts;
    gui->ToggleSidebar();
    ASSERT_TRUE(Sidebar()->Built());
    EXPECT_EQ(Sidebar()->GetPageCount(), 3);
    EXPECT_EQ(Sidebar()->GetActivePage(), 0);
    EXPECT_TRUE(gui->IsSidebarShown());
    // First show: leaving and changed for the last page added, then changed twice for page 0.
    EXPECT_EQ(posts.text, "L2 C2 C0 C0 ");
    EXPECT_EQ(log, "D2 A0 ");
    posts.text.clear();
    log.clear();
    Sidebar()->SetActivePage(1);
    Sidebar()->SetActivePage(2);
    // Each switch posts leaving and changed for the old page, then changed twice for the new one:
    // 0 to 1 gives "L0 C0 C1 C1", 1 to 2 gives "L1 C1 C2 C2". The pages themselves are called once
    // each, as the log below shows.
    EXPECT_EQ(posts.text, "L0 C0 C1 C1 L1 C1 C2 C2 ");
    EXPECT_EQ(log, "D0 A1 D1 A2 ");
    posts.text.clear();
    Sidebar()->SetActivePage(2); // the active page: nothing
    Sidebar()->SetActivePage(7); // out of range: nothing
    EXPECT_EQ(posts.text, "");
}

// Counts the events of one type that a widget receives.
struct EventCount : QObject {
    EventCount(QWidget* widget, QEvent::Type type) : Type(type) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == Type)
            ++Count;
        // False lets the event go on to the widget; true would swallow the resize being counted.
        return false;
    }
    QEvent::Type Type;
    int Count = 0;
};

// The page added last is made inactive at once when the pane is built: it is
// never shown (and laid out) on the way.
TEST_F(SidebarTest, OnlyTheFirstPageIsShownWhenThePaneIsBuilt)
{
    struct ShowLog : QObject {
        std::set<QObject*> Shown;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                Shown.insert(object);
            return false;
        }
    } shows;
    // The filter sits on the application because the page controls do not exist until the toggle
    // below builds them.
    qApp->installEventFilter(&shows);
    gui->ToggleSidebar();
    qApp->removeEventFilter(&shows);
    ASSERT_EQ(Sidebar()->GetPageCount(), 3);
    TB8NavBar* bar = Sidebar()->NavBar();
    EXPECT_EQ(shows.Shown.count(bar->GroupControl(0)), 1u);
    EXPECT_EQ(shows.Shown.count(bar->GroupControl(1)), 0u);
    EXPECT_EQ(shows.Shown.count(bar->GroupControl(2)), 0u);
    EXPECT_TRUE(bar->GroupControl(0)->isVisible());
    EXPECT_FALSE(bar->GroupControl(2)->isVisible());
    Sidebar()->SetActivePage(2);
    EXPECT_TRUE(bar->GroupControl(2)->isVisible());
    EXPECT_FALSE(bar->GroupControl(0)->isVisible());
}

TEST_F(SidebarTest, PaneAndSplitterJoinTheWindowInOneLayoutPass)
{
    // With no margins or spacing the widths add up exactly to the window's.
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* map = new QWidget(&window);
    layout->addWidget(map);
    // Lets the map settle at full width first, so the count below starts after the initial
    // resizes.
    QApplication::processEvents();
    ASSERT_EQ(map->width(), 1000);
    EventCount resizes(map, QEvent::Resize);
    gui->ToggleSidebar();
    // Adding the pane and then the splitter in separate passes would resize the map twice.
    EXPECT_EQ(resizes.Count, 1);
    EXPECT_EQ(map->width(), 1000 - 265 - 4);
    EXPECT_TRUE(layout->isEnabled());
    // The map was the layout's only widget; the pane and the splitter go in ahead of it.
    EXPECT_EQ(layout->indexOf(Sidebar()->NavBar()), 0);
    EXPECT_EQ(layout->indexOf(gui->Splitter()), 1);
    // The width must already be right before events run, and a late layout pass must not change
    // it.
    QApplication::processEvents();
    EXPECT_EQ(map->width(), 1000 - 265 - 4);
}

TEST_F(SidebarTest, HeaderDropsTheAcceleratorPrefix)
{
    gui->ToggleSidebar();
    gui->ShowPage(2);
    EXPECT_EQ(Sidebar()->NavBar()->GroupCaption(2), "&3 Online Map");
    EXPECT_EQ(Sidebar()->NavBar()->HeaderText(), "Online Map");
    struct Row {
        const char* Caption;
        // The prefix is the ampersand, the digit and the space after it. "&8" has nothing beyond
        // that and gives an empty header, while "Plain" has no prefix and comes back unchanged.
        const char* Header;
    } rows[] = {{"&1 Search / Map Styles / Options", "Search / Map Styles / Options"},
                {"Plain", "Plain"},
                {"&8", ""},
                {"", ""}};
    for (const Row& row : rows)
        EXPECT_EQ(NavBarHeaderText(row.Caption), row.Header) << row.Caption;
}

TEST_F(SidebarTest, ShowRequestsStayOnTheirPageUnlessAskedToSwitch)
{
    gui->ToggleSidebar();
    TQCItem* leaf0 = roots[0]->GetChild(0);
    TQCItem* leaf2 = roots[2]->GetChild(0);
    // Without flags only the active page is searched. The refused request for leaf2 further down
    // must leave both the active page and its selection alone.
    EXPECT_TRUE(gui->ShowItemInSidebar(leaf0, 0, -1));
    EXPECT_EQ(PageAt(0)->Tree->GetFirstSelected()->Data.Item, leaf0);
    EXPECT_FALSE(gui->ShowItemInSidebar(leaf2, 0, -1));
    EXPECT_EQ(Sidebar()->GetActivePage(), 0);
    EXPECT_EQ(PageAt(0)->Tree->GetFirstSelected()->Data.Item, leaf0);
    EXPECT_TRUE(gui->ShowItemInSidebar(leaf2, siSwitchPage, -1));
    EXPECT_EQ(Sidebar()->GetActivePage(), 2);
    int sub = 0;
    EXPECT_EQ(gui->GetSelectionEx(-1, sub), nullptr); // the base asks nobody
    // With -1 the answer comes from the active page, now page 2; page 0 keeps its own selection
    // meanwhile.
    EXPECT_EQ(Sidebar()->GetPageSelectionEx(-1, sub), leaf2);
    EXPECT_EQ(Sidebar()->GetPageSelection(0), leaf0);
    EXPECT_EQ(Sidebar()->GetPageSelection(9), nullptr);
    // An item no page shows is not shown; a hidden sidebar opens only when asked.
    auto stray = NewItem<TSbLeaf>(nullptr, -1, "stray");
    EXPECT_FALSE(gui->ShowItemInSidebar(stray.get(), siSwitchPage, -1));
    gui->ToggleSidebar();
    EXPECT_FALSE(gui->IsSidebarShown());
    EXPECT_FALSE(gui->ShowItemInSidebar(leaf0, siSwitchPage, -1));
    EXPECT_TRUE(gui->ShowItemInSidebar(leaf0, siSwitchPage | siOpenSidebar, -1));
    EXPECT_TRUE(gui->IsSidebarShown());
}

TEST_F(SidebarTest, RenameArrivingWhileThePaneExpandsRunsWhenItHasExpanded)
{
    gui->ToggleSidebar();
    gui->ToggleSidebar(); // collapsed to the strip
    EXPECT_TRUE(Sidebar()->NavBar()->Collapsed());
    EXPECT_EQ(Sidebar()->NavBar()->width(), TB8NavBar::kStripWidth);
    // The expansion finishes only when events are processed, which leaves a gap for the rename
    // request to arrive in.
    TB8ControlerMsg::Instance()->Post(nullptr, {msgExpandSidebar});
    EXPECT_TRUE(Sidebar()->ExpandPending());
    TQCItem* leaf0 = roots[0]->GetChild(0);
    // False means not shown yet: the request is kept in PendingItem, and the tree's selection
    // stays empty until the pane has expanded.
    EXPECT_FALSE(Sidebar()->ShowItemInPages(leaf0, siEdit, -1));
    EXPECT_EQ(Sidebar()->PendingItem, leaf0);
    EXPECT_EQ(PageAt(0)->Tree->GetFirstSelected(), nullptr);
    QApplication::processEvents(); // the pane reports that it has expanded
    EXPECT_FALSE(Sidebar()->ExpandPending());
    EXPECT_EQ(Sidebar()->PendingItem, nullptr);
    ASSERT_NE(PageAt(0)->Tree->GetFirstSelected(), nullptr);
    EXPECT_EQ(PageAt(0)->Tree->GetFirstSelected()->Data.Item, leaf0);
    EXPECT_TRUE(PageAt(0)->Tree->IsEditing());
}

TEST_F(SidebarTest, PendingRenameOfAnItemThatGoesIsForgotten)
{
    gui->ToggleSidebar();
    gui->ToggleSidebar();
    TB8ControlerMsg::Instance()->Post(nullptr, {msgExpandSidebar});
    TQCItem* leaf0 = roots[0]->GetChild(0);
    Sidebar()->ShowItemInPages(leaf0, siEdit, -1);
    delete leaf0;
    // Checked before events run: the finished expansion would otherwise act on a deleted item.
    EXPECT_EQ(Sidebar()->PendingItem, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(Sidebar()->ExpandPending());
}

TEST_F(SidebarTest, NarrowingTheWindowHalvesTheSidebarAndWideningKeepsIt)
{
    gui->ToggleSidebar();
    QApplication::processEvents();
    EXPECT_EQ(Sidebar()->NavBar()->PaneWidth(), 265);
    EXPECT_EQ(Sidebar()->NavBar()->width(), 265);
    ASSERT_NE(gui->Splitter(), nullptr);
    EXPECT_EQ(gui->Splitter()->width(), 4);
    // Half of 520 is 260, just under the pane's 265, so the pane shrinks to 260. At 1200 half
    // would be 600, yet the pane keeps 260 and does not return to 265.
    window.resize(520, 700); // 2 x 260
    QApplication::processEvents();
    EXPECT_EQ(Sidebar()->NavBar()->PaneWidth(), 260);
    window.resize(1200, 700);
    QApplication::processEvents();
    EXPECT_EQ(Sidebar()->NavBar()->PaneWidth(), 260);
}

TEST_F(SidebarTest, TreeFontSizeResizesEveryTreeAndItsRows)
{
    gui->ToggleSidebar();
    // Page 1 is not the active page, so the new size has to reach trees that are not on display.
    TestPage* page = PageAt(1);
    int previous = 0;
    for (int size = 10; size <= 18; ++size) {
        page->SetTreeFontSize(size);
        // Tree2 sits inside a nested widget, so resizing only the host's direct children would
        // miss it.
        for (TB8Treeview* tree : {page->Tree, page->Tree2}) {
            EXPECT_EQ(tree->FontSize(), size);
            QFont f = tree->font();
            EXPECT_EQ(tree->DefaultNodeHeight(), QFontMetrics(f).size(Qt::TextSingleLine, "0").height() + 2);
        }
        // Neighbouring font sizes may round to the same row height, hence not a strict increase.
        EXPECT_GE(page->Tree->DefaultNodeHeight(), previous);
        previous = page->Tree->DefaultNodeHeight();
        // The nodes were made anew and still show the root.
        ASSERT_EQ(page->Tree->RootNodeCount(), 1);
        EXPECT_EQ(page->Tree->RootNode(0)->Data.Item, roots[1].get());
    }
    // Keeps the comparison above from passing on heights that are all zero.
    EXPECT_GT(previous, 0);
}

TEST_F(SidebarTest, DeleteSelectedGoesToThePageManager)
{
    gui->ToggleSidebar();
    EXPECT_FALSE(gui->DeleteSelectedInPage(0)); // nothing selected
    EXPECT_FALSE(gui->DeleteSelectedInPage(5)); // no such page
}

TEST_F(SidebarTest, FailedBuildIsNotTriedAgain)
{
    TB8ControlerSidebarBase* sidebar = gui->Sidebar();
    int attempts = 0;
    // The hook refers to the local attempts, so it must not be called once the test body has
    // ended.
    sidebar->BeforeNavBarMade = [&] {
        ++attempts;
        throw EQSError("no pane");
    };
    // The exception must not escape from here. The sidebar stays unbuilt with no pages, while the
    // controller counts the build as done, and that is what stops a second attempt.
    gui->ToggleSidebar();
    EXPECT_FALSE(sidebar->Built());
    EXPECT_TRUE(gui->SidebarBuilt());
    EXPECT_EQ(sidebar->GetPageCount(), 0);
    gui->ToggleSidebar();
    gui->ShowPage(1);
    EXPECT_EQ(attempts, 1);
    // AfterSidebarBuilt runs even though the build failed, and the later toggle and ShowPage do
    // not call it again.
    EXPECT_EQ(static_cast<TestGUI*>(gui)->Built, 1);
}

} // namespace
