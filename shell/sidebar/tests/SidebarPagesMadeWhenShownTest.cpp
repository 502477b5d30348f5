// The pane makes only its first page's controls when it is built; every
// other page is made when it is first shown or reached, once, and then holds
// what it would have held if made at once.
#include "shell/sidebar/B8ControlerGUIBase.h"

#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "platform/gui/EventErrors.h"
#include "shell/sidebar/B8NavBar.h"
#include "shell/sidebar/tests/support/SidebarItems.h"

namespace {

struct MadeLaterRootManager : TB8VTVManagerBase {
    MadeLaterRootManager(TB8Treeview* tree, TQCItem* root) : TB8VTVManagerBase(tree), Root(root) {}
    TQCItem* Root;
    int GetRootNodeCount() override { return 1; }
    void InitRootNode(TB8TreeNode*, TB8VTVNodeData& data) override { data.Item = Root; }
};

// A page with a tree over its root; it counts how often its controls are made.
struct MadeLaterPage : TB8CustomControlerSidebarPage {
    MadeLaterPage(TB8ControlerSidebarBase* sidebar, int number, TQCItem* root, int* builds)
        : TB8CustomControlerSidebarPage(sidebar), Number(number), Root(root), Builds(builds)
    {
    }
    ~MadeLaterPage() override { Manager.reset(); }
    int Number;
    TQCItem* Root;
    int* Builds;
    bool Fails = false;
    TB8Treeview* Tree = nullptr;
    std::unique_ptr<MadeLaterRootManager> Manager;

    void BuildControls(QWidget* host) override
    {
        TB8CustomControlerSidebarPage::BuildControls(host);
        ++*Builds;
        if (Fails)
            throw EQSError("page " + std::to_string(Number) + " cannot be made");
        auto* layout = new QVBoxLayout(host);
        Tree = new TB8Treeview(host);
        layout->addWidget(Tree);
        Manager = std::make_unique<MadeLaterRootManager>(Tree, Root);
        Manager->AttachTree();
    }
    std::string GetCaption() override { return "&" + std::to_string(Number) + " Page"; }
    TB8VTVManagerBase* GetTreeManager() override { return Manager.get(); }
};

struct MadeLaterGUI : TB8ControlerGUIBase {
    static std::unique_ptr<TB8ControlerGUIBase> Make() { return std::unique_ptr<TB8ControlerGUIBase>(new MadeLaterGUI); }
    TB8ControlerSidebarBase::CreateFn GetSidebarClass() override { return &TB8ControlerSidebar::Create; }
    int GetSidebarWidth() override { return 240; }
};

constexpr int kMadeLaterPages = 4;

struct SidebarPagesMadeLater : ::testing::Test {
    void SetUp() override
    {
        for (int i = 0; i < kMadeLaterPages; ++i) {
            roots.push_back(NewItem<TSbRoot>(nullptr, -1, "Root" + std::to_string(i)));
            AddItem<TSbLeaf>(roots.back().get(), "leaf" + std::to_string(i));
            builds[i] = 0;
            SidebarPageClasses().push_back([this, i](TB8ControlerSidebarBase* s) {
                auto page = std::make_unique<MadeLaterPage>(s, i + 1, roots[i].get(), &builds[i]);
                page->Fails = i == failing;
                made[i] = page.get();
                return page;
            });
        }
        window.resize(900, 600);
        window.show();
        gui = TB8ControlerGUIBase::AccessInstance(1, &MadeLaterGUI::Make);
        gui->AttachToForm(&window);
    }
    void TearDown() override
    {
        TB8ControlerGUIBase::ReleaseInstance();
        SidebarPageClasses().clear();
    }
    TB8ControlerSidebar* Bar() { return dynamic_cast<TB8ControlerSidebar*>(TB8ControlerSidebarBase::AccessInstance(0)); }
    // The page without making it.
    MadeLaterPage* Unmade(int i) { return made[i]; }
    std::vector<int> Builds() const { return {std::begin(builds), std::end(builds)}; }

    std::vector<std::unique_ptr<TSbRoot>> roots;
    int builds[kMadeLaterPages] = {};
    MadeLaterPage* made[kMadeLaterPages] = {};
    int failing = -1;
    QWidget window;
    TB8ControlerGUIBase* gui = nullptr;
};

// Only the page shown when the pane is built is made; the others' group
// controls stay empty until then.
TEST_F(SidebarPagesMadeLater, OnlyTheShownPageIsMadeWithThePane)
{
    gui->ToggleSidebar();
    ASSERT_TRUE(Bar()->Built());
    EXPECT_EQ(Bar()->GetPageCount(), kMadeLaterPages);
    EXPECT_EQ(Bar()->GetActivePage(), 0);
    EXPECT_EQ(Builds(), (std::vector<int>{1, 0, 0, 0}));
    for (int i = 0; i < kMadeLaterPages; ++i) {
        EXPECT_EQ(Bar()->PageBuilt(i), i == 0) << i;
        EXPECT_EQ(Bar()->NavBar()->GroupControl(i)->findChildren<QWidget*>().isEmpty(), i != 0) << i;
    }
    QApplication::processEvents();
    EXPECT_EQ(Builds(), (std::vector<int>{1, 0, 0, 0}));
}

// Each way of showing a page makes it (once) before it is shown: the user's
// click on its button, a switch by index, a request to show an item on it.
TEST_F(SidebarPagesMadeLater, ShowingAPageMakesItOnceBeforeItShows)
{
    gui->ToggleSidebar();
    TB8NavBar* nav = Bar()->NavBar();
    // Made while its control is still hidden: it shows with its tree.
    bool hiddenWhenMade = false;
    auto previous = nav->OnActiveGroupShowing;
    nav->OnActiveGroupShowing = [&, previous](int index) {
        hiddenWhenMade = !nav->GroupControl(index)->isVisible();
        previous(index);
    };
    QToolButton* button = nullptr;
    for (QToolButton* each : nav->findChildren<QToolButton*>())
        if (each->text() == "&2 Page")
            button = each;
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(Bar()->GetActivePage(), 1);
    EXPECT_TRUE(hiddenWhenMade);
    ASSERT_EQ(Builds(), (std::vector<int>{1, 1, 0, 0}));
    ASSERT_NE(Unmade(1)->Tree, nullptr);
    EXPECT_TRUE(Unmade(1)->Tree->isVisible());
    ASSERT_EQ(Unmade(1)->Tree->RootNodeCount(), 1);
    EXPECT_EQ(Unmade(1)->Tree->RootNode(0)->Data.Item, roots[1].get());

    gui->ShowPage(2);
    EXPECT_EQ(Builds(), (std::vector<int>{1, 1, 1, 0}));
    TQCItem* leaf3 = roots[3]->GetChild(0);
    ASSERT_TRUE(gui->ShowItemInSidebar(leaf3, siSwitchPage, -1));
    EXPECT_EQ(Bar()->GetActivePage(), 3);
    ASSERT_NE(Unmade(3)->Tree->GetFirstSelected(), nullptr);
    EXPECT_EQ(Unmade(3)->Tree->GetFirstSelected()->Data.Item, leaf3);
    // Back and forth: nothing is made twice.
    for (int i : {0, 1, 2, 3, 1})
        gui->ShowPage(i);
    EXPECT_EQ(Builds(), (std::vector<int>{1, 1, 1, 1}));
}

// A caller that reaches into a page not shown yet gets it made: by index, by
// class, through its selection or tree manager.
TEST_F(SidebarPagesMadeLater, ReachingAPageMakesIt)
{
    gui->ToggleSidebar();
    TB8ControlerSidebar* bar = Bar();
    auto* page1 = dynamic_cast<MadeLaterPage*>(bar->Page(1));
    ASSERT_NE(page1, nullptr);
    EXPECT_TRUE(bar->PageBuilt(1));
    EXPECT_NE(page1->Tree, nullptr);
    EXPECT_EQ(page1->Host(), bar->NavBar()->GroupControl(1));
    EXPECT_NE(bar->GetPageTreeManager(2), nullptr);
    int sub = 0;
    EXPECT_EQ(bar->GetPageSelectionEx(3, sub), nullptr); // made, nothing selected
    EXPECT_EQ(Builds(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(bar->GetActivePage(), 0); // reaching shows nothing
}

// Finding a page by class and asking which page shows an item make the page.
TEST_F(SidebarPagesMadeLater, FindingAPageMakesIt)
{
    gui->ToggleSidebar();
    TB8ControlerSidebar* bar = Bar();
    EXPECT_EQ(bar->PageOfItem(roots[2].get()), 2);
    EXPECT_TRUE(bar->PageBuilt(2));
    EXPECT_EQ(bar->FindPage(typeid(MadeLaterPage)), bar->Page(0));
    EXPECT_FALSE(bar->PageBuilt(3));
}

// A font size handed to the pages before a page is made reaches its trees
// when it is made.
TEST_F(SidebarPagesMadeLater, TreeFontSizeReachesAPageMadeLater)
{
    gui->ToggleSidebar();
    Bar()->SetPagesTreeFontSize(16);
    EXPECT_EQ(Unmade(0)->Tree->FontSize(), 16);
    EXPECT_EQ(Builds(), (std::vector<int>{1, 0, 0, 0}));
    gui->ShowPage(3);
    ASSERT_NE(Unmade(3)->Tree, nullptr);
    EXPECT_EQ(Unmade(3)->Tree->FontSize(), 16);
    QFont f = Unmade(3)->Tree->font();
    f.setPointSize(16);
    EXPECT_EQ(Unmade(3)->Tree->DefaultNodeHeight(), QFontMetrics(f).size(Qt::TextSingleLine, "0").height() + 2);
    EXPECT_EQ(Bar()->Page(2)->GetTreeManager()->Tree()->FontSize(), 16);
}

// A page that fails to make its controls is reported when shown, the switch
// goes on, and it is not tried again.
TEST_F(SidebarPagesMadeLater, APageThatFailsToBeMadeIsReportedOnce)
{
    TB8ControlerGUIBase::ReleaseInstance();
    failing = 2;
    gui = TB8ControlerGUIBase::AccessInstance(1, &MadeLaterGUI::Make);
    gui->AttachToForm(&window);
    std::vector<std::string> reported;
    platform::SetEventErrorHandler([&](const std::string& text) { reported.push_back(text); });
    gui->ToggleSidebar();
    gui->ShowPage(2);
    gui->ShowPage(0);
    gui->ShowPage(2);
    platform::SetEventErrorHandler({});
    EXPECT_EQ(Bar()->GetActivePage(), 2);
    EXPECT_EQ(builds[2], 1);
    EXPECT_EQ(reported, (std::vector<std::string>{"page 3 cannot be made"}));
}

} // namespace
