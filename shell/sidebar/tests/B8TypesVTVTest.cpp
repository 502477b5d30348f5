#include "shell/sidebar/B8TypesVTV.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "foundation/objects/QCContainer.h"
#include "shell/widgets/QSActionbar.h"
#include "shell/widgets/QSToolbarHelpers.h"

namespace {

struct RegistryFixture : ::testing::Test {
    void SetUp() override { TB8ControlerRegisteredProcs::ReleaseInstance(); }
    void TearDown() override
    {
        TB8ControlerRegisteredProcs::ReleaseInstance();
        TB8VTVActionList::ActionLookup() = nullptr;
        TB8VTVActionList::ActionUpdater() = nullptr;
    }
    int owner = 0;
};

// The menu as text: captions, "-" for separators, submenus in brackets.
std::string MenuText(QMenu* menu)
{
    std::string s;
    for (QAction* a : menu->actions()) {
        if (!s.empty())
            s += ",";
        if (a->isSeparator())
            s += "-";
        else if (a->menu())
            s += a->text().toStdString() + "[" + MenuText(a->menu()) + "]";
        else
            s += a->text().toStdString();
    }
    return s;
}

using TreeCommandsTest = RegistryFixture;

TEST_F(TreeCommandsTest, RegisteredProcsAreAddedOnlyWhenSomeMatch)
{
    TB8VTVActionList list;
    EXPECT_EQ(list.AddRegisteredProcs(0x02, nullptr, true, true, "More"), 0);
    EXPECT_EQ(list.Count(), 0);
    auto* registry = TB8ControlerRegisteredProcs::Instance();
    registry->RegisterProc(&owner, "Shape Functions...", nullptr, 1);
    registry->RegisterProc(&owner, "Shape Functions...", nullptr, 1);
    registry->RegisterProc(&owner, "Other kind", nullptr, 3);
    EXPECT_EQ(registry->CountProcs(0x02), 2);
    EXPECT_EQ(registry->CountProcs(0x0A), 3);
    EXPECT_EQ(list.AddRegisteredProcs(0x04, nullptr, true, false, ""), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.AddRegisteredProcs(0x02, nullptr, true, true, "Tools"), 2);
    QMenu menu;
    list.FillMenu(&menu);
    EXPECT_EQ(MenuText(&menu), "-,Tools[Shape Functions...,Shape Functions...]");
    registry->UnregisterProc(&owner, 1);
    EXPECT_EQ(registry->CountProcs(0x02), 1);
    registry->UnregisterProc(&owner, 5); // none of that kind: nothing
    EXPECT_EQ(registry->CountProcs(0xFF), 2);
    EXPECT_THROW(TB8ControlerRegisteredProcs::AccessInstance(3), EQSError);
}

TEST_F(TreeCommandsTest, CommandActsOnTheItemItWasLastOfferedForAndForgetsAFreedOne)
{
    TB8RegisteredProc* proc =
        TB8ControlerRegisteredProcs::Instance()->RegisterProc(&owner, "Run", [](QAction*) {}, 1);
    auto a = std::make_unique<TQC>(nullptr, 1, "A");
    auto b = std::make_unique<TQC>(nullptr, 2, "B");
    TB8VTVActionList list;
    list.AddRegisteredProcs(0x02, a.get(), false, false, "");
    EXPECT_EQ(proc->Item(), a.get());
    list.Clear();
    list.AddRegisteredProcs(0x02, b.get(), false, false, "");
    EXPECT_EQ(proc->Item(), b.get());
    b.reset(); // freed while a menu was open
    EXPECT_EQ(proc->Item(), nullptr);
}

TEST_F(TreeCommandsTest, FillMenuBuildsSubmenusAndBarsShowOnlyActions)
{
    QObject owner;
    auto* open = new QAction("Open", &owner);
    auto* close = new QAction("Close", &owner);
    TB8VTVActionList list;
    int clicked = -1;
    list.AddAction(open);
    list.BeginSubmenu("Sub");
    list.AddProc("P1", 7, [&](QAction* sender) { clicked = sender->data().toInt(); });
    list.BeginSubmenu("Deeper");
    list.AddAction(close);
    list.EndSubmenu();
    list.EndSubmenu();
    list.AddSeparator();
    list.AddProc("P2", -1, nullptr);
    QMenu menu;
    list.FillMenu(&menu);
    EXPECT_EQ(MenuText(&menu), "Open,Sub[P1,Deeper[Close]],-,P2");
    menu.actions()[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(clicked, 7);
    // Filling again replaces everything.
    list.FillMenu(&menu);
    EXPECT_EQ(MenuText(&menu), "Open,Sub[P1,Deeper[Close]],-,P2");

    TQSActionbar bar;
    list.FillActionBar(&bar);
    // Every action entry, also one inside a submenu, and the separator.
    ASSERT_EQ(bar.Items().Count(), 3);
    EXPECT_EQ(bar.Items().Items(0)->Action(), open);
    EXPECT_EQ(bar.Items().Items(1)->Action(), close);
    EXPECT_EQ(bar.Items().Items(2)->Kind, TQSActionbarItem::kSeparator);
    TB8VTVActionList procsOnly;
    procsOnly.AddProc("P", -1, nullptr);
    procsOnly.FillActionBar(&bar);
    EXPECT_EQ(bar.Items().Count(), 0);
}

TEST_F(TreeCommandsTest, FillToolBarShowsOneButtonPerActionOrSeparatorEntry)
{
    QObject owner;
    auto* open = new QAction("Open", &owner);
    open->setStatusTip("Open it");
    QToolBar bar;
    TB8VTVActionList list;
    list.AddAction(open);
    list.AddProc("P", -1, nullptr);
    list.AddSeparator();
    list.FillToolBar(&bar);
    ASSERT_EQ(ToolButtonCount(&bar), 3);
    EXPECT_TRUE(ToolButtonShown(&bar, 0));
    EXPECT_EQ(ToolButton(&bar, 0)->defaultAction(), open);
    EXPECT_EQ(ToolButton(&bar, 0)->toolTip().toStdString(), "Open it");
    EXPECT_FALSE(ToolButtonShown(&bar, 1)); // a command has no button
    EXPECT_TRUE(ToolButtonShown(&bar, 2));
    EXPECT_FALSE(ToolButton(&bar, 2)->isEnabled());
    EXPECT_EQ(ToolButton(&bar, 2)->width(), 10);
    // A shorter list hides the rest; an empty one hides all.
    TB8VTVActionList one;
    one.AddAction(open);
    one.FillToolBar(&bar);
    EXPECT_EQ(ToolButtonCount(&bar), 3);
    EXPECT_TRUE(ToolButtonShown(&bar, 0));
    EXPECT_FALSE(ToolButtonShown(&bar, 2));
    TB8VTVActionList().FillToolBar(&bar);
    EXPECT_FALSE(ToolButtonShown(&bar, 0));
    SetupToolButton(&bar, 7, open, tbsButton, false, false); // outside: nothing
    FreeToolButtons(&bar);
    EXPECT_EQ(ToolButtonCount(&bar), 0);
}

TEST_F(TreeCommandsTest, CopyPasteTakesTheActionTableActions)
{
    QObject owner;
    QAction copy("Copy", &owner), paste("Paste", &owner);
    TB8VTVActionList::ActionLookup() = [&](const std::string& name) {
        return name == "Copy" ? &copy : name == "Paste" ? &paste : nullptr;
    };
    std::vector<QAction*> updated;
    TB8VTVActionList::ActionUpdater() = [&](QAction* a) { updated.push_back(a); };
    struct Row {
        bool Copy, Paste, Sep;
        std::string Menu;
    } rows[] = {
        {true, false, false, "Copy"},
        {false, true, false, "Paste"},
        {true, true, true, "-,Copy,Paste"},
        {false, false, false, ""},
    };
    for (const Row& row : rows) {
        TB8VTVActionList list;
        list.AddCopyPaste(row.Copy, row.Paste, row.Sep);
        QMenu menu;
        updated.clear();
        list.FillMenu(&menu);
        EXPECT_EQ(MenuText(&menu), row.Menu);
        EXPECT_EQ(updated.size(), row.Paste ? 1u : 0u);
    }
}

} // namespace
