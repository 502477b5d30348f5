#include "shell/sidebar/B8VTVManagerBase.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/objects/B8QCSettingsTree.h"
#include "platform/core/CodePage.h"
#include "shell/sidebar/tests/support/SidebarItems.h"
#include "shell/sidebar/tests/support/SidebarTrees.h"

using testsupport::FakeDialogs;

namespace {

// A manager over given roots that allows everything the base asks about.
struct TestManager : TB8VTVManagerBase {
    TestManager(TB8Treeview* tree, std::vector<TQCItem*> roots) : TB8VTVManagerBase(tree), Roots(std::move(roots)) {}
    std::vector<TQCItem*> Roots;
    int ExtraChildren = 0; // counted beyond the items of every root
    int Extra = 0, Unbound = 0, DblClicks = 0;
    // Roots carry a marker bit so that only they count extra children.
    static constexpr uint32_t kRootMark = 0x100;
    void InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data) override
    {
        data.Item = Roots[node->Index];
        data.Flags |= kRootMark;
    }
    int GetRootNodeCount() override { return static_cast<int>(Roots.size()); }
    int GetNodeChildCount(TB8VTVNodeData& data) override
    {
        int n = TB8VTVManagerBase::GetNodeChildCount(data);
        return (data.Flags & kRootMark) ? n + ExtraChildren : n;
    }
    void InitExtraNode(TB8TreeNode*, TB8VTVNodeData&, TB8VTVNodeData&) override { ++Extra; }
    void InitUnboundNode(TB8TreeNode*, TB8VTVNodeData&, TB8VTVNodeData&) override { ++Unbound; }
    void NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data) override
    {
        ++DblClicks;
        TB8VTVManagerBase::NodeDblClicked(node, data);
    }
    bool CanEditNode(TB8TreeNode*, TB8VTVNodeData&) override { return true; }
    bool CanDeleteNode(TB8VTVNodeData&) override { return true; }
    bool CanDragNode(TB8VTVNodeData&) override { return true; }
    bool BuildActions(TB8VTVActionList& list, TB8TreeNode*, TB8VTVNodeData*) override
    {
        list.AddProc("Do", -1, nullptr);
        return true;
    }
};

// root: "F1" [ "a", "b", "c" ], "F2" [ "x" ], "E" (empty folder), "L" (leaf)
struct Fixture : ::testing::Test {
    void SetUp() override { Build(); }
    void Build()
    {
        root = NewItem<TSbRoot>(nullptr, -1, "Root");
        f1 = AddItem<TSbFolder>(root.get(), "F1");
        a = AddItem<TSbLeaf>(f1, "a");
        b = AddItem<TSbLeaf>(f1, "b");
        c = AddItem<TSbLeaf>(f1, "c");
        f2 = AddItem<TSbFolder>(root.get(), "F2");
        x = AddItem<TSbLeaf>(f2, "x");
        e = AddItem<TSbFolder>(root.get(), "E");
        l = AddItem<TSbLeaf>(root.get(), "L");
        manager = std::make_unique<TestManager>(&tree, std::vector<TQCItem*>{root.get()});
        manager->Dialogs = &dialogs;
        TB8ControlerMsg::Instance()->AddItemHandler(this, {msgShowInSidebar}, [this](void*, void* item, int32_t v) {
            shown.push_back(static_cast<TQCItem*>(item));
            shownValue = v;
        });
    }
    void TearDown() override
    {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        manager.reset();
        root.reset();
    }
    TB8TreeNode* NodeOf(TQCItem* item)
    {
        manager->ShowItem(item, 0, -1);
        return manager->FindNodeOfItem(item);
    }
    std::string Names(TQC* folder)
    {
        std::string s;
        for (int i = 0; i < folder->GetChildCount(); ++i)
            s += folder->GetChild(i)->GetDisplayName();
        return s;
    }

    TB8Treeview tree;
    FakeDialogs dialogs;
    std::unique_ptr<TSbRoot> root;
    TSbFolder *f1, *f2, *e;
    TSbLeaf *a, *b, *c, *x, *l;
    std::unique_ptr<TestManager> manager;
    std::vector<TQCItem*> shown;
    int shownValue = 0;
};

using ManagerBaseTest = Fixture;

TEST(ManagerBaseCreateTest, RequiresATreeAndAnEmptyTreeSubscribesNothing)
{
    try {
        TB8VTVManagerBase none(nullptr);
        FAIL();
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "TB8VTVManagerBase requires TB8Treeview target.");
    }
    TB8Treeview tree;
    TB8VTVManagerBase manager(&tree);
    EXPECT_EQ(manager.InfoTextColor(), RGBColor(174, 145, 44));
    EXPECT_TRUE(manager.NotEditing());
    manager.AttachTree();
    EXPECT_EQ(tree.RootNodeCount(), 0);
    EXPECT_TRUE(manager.RootNodes().empty());
}

TEST(ManagerBaseCreateTest, ATreeFreedFirstIsLeftAlone)
{
    auto tree = std::make_unique<TB8Treeview>();
    auto manager = std::make_unique<TB8VTVManagerBase>(tree.get());
    manager->AttachTree();
    tree.reset();
    manager.reset(); // must not touch the freed tree
}

TEST_F(ManagerBaseTest, NodesAreInitialisedFromTheItemTree)
{
    manager->ExtraChildren = 1;
    manager->AttachTree();
    TB8TreeNode* top = tree.RootNode(0);
    EXPECT_EQ(top->Data.Item, root.get());
    EXPECT_EQ(top->Data.Flags & ~TestManager::kRootMark, nfItem);
    EXPECT_NE(TQObserverManager::Instance()->FindObserverItem(root.get()), nullptr);
    ASSERT_EQ(tree.ChildCount(top), 5); // four items and one extra
    struct Row {
        int Index;
        TQCItem* Item;
        bool HasChildren;
    } rows[] = {{0, f1, true}, {1, f2, true}, {2, e, false}, {3, l, false}, {4, nullptr, false}};
    for (const Row& row : rows) {
        TB8TreeNode* node = tree.Child(top, row.Index);
        EXPECT_EQ(node->Data.Item, row.Item) << row.Index;
        EXPECT_EQ(node->HasChildren, row.HasChildren) << row.Index;
    }
    EXPECT_EQ(manager->Extra, 1);
    EXPECT_EQ(tree.Child(top, 4)->Data.Flags, 0u);
    std::string caption;
    manager->GetNodeCaption(tree.Child(top, 4), tree.Child(top, 4)->Data, caption);
    EXPECT_EQ(caption, "");
    EXPECT_EQ(manager->GetNodeImageIndex(tree.Child(top, 4), tree.Child(top, 4)->Data), -1);
}

TEST_F(ManagerBaseTest, ChildrenOfANodeWithoutItemAreUnbound)
{
    manager->Roots = {nullptr};
    manager->ExtraChildren = 2;
    manager->AttachTree();
    EXPECT_EQ(tree.ChildCount(tree.RootNode(0)), 2);
    tree.Child(tree.RootNode(0), 0);
    tree.Child(tree.RootNode(0), 1);
    EXPECT_EQ(manager->Unbound, 2);
}

TEST_F(ManagerBaseTest, HintsSplitAtDoubleHashAndInfoTextsComeFromTheItem)
{
    a->Hint = "first##second";
    a->Info = "(3)";
    manager->AttachTree();
    EXPECT_TRUE(manager->GetShownRoot(a));
    EXPECT_TRUE(manager->ShowItem(a, 0, -1));
    TB8TreeNode* node = NodeOf(a);
    ASSERT_NE(node, nullptr);
    std::string hint, info;
    manager->GetNodeHint(node, node->Data, true, hint);
    manager->GetNodeInfoText(node, node->Data, info);
    EXPECT_EQ(hint, "first\r\nsecond");
    EXPECT_EQ(info, "(3)");
}

TEST_F(ManagerBaseTest, DeleteAsksAndShowsTheNeighbourAfterwards)
{
    struct Row {
        const char* Name;
        const char* Question;
        TQMsgKind Kind;
        const char* ShownAfter; // "" none
    } rows[] = {
        {"a", "Are you sure you want to delete \"a\"?", TQMsgKind::Confirmation, "b"},   // first: next
        {"c", "Are you sure you want to delete \"c\"?", TQMsgKind::Confirmation, "b"},   // previous
        {"x", "Are you sure you want to delete \"x\"?", TQMsgKind::Confirmation, "F2"},  // only child: parent
        {"F1", "Are you sure you want to delete \"F1\" and all its contents?", TQMsgKind::Warning, "F2"},
        {"E", "Are you sure you want to delete \"E\"?", TQMsgKind::Confirmation, "F2"},
    };
    manager->AttachTree();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TearDown(); // a fresh tree of items each time
        Build();
        manager->AttachTree();
        TQCItem* item = root->FindChildByName(row.Name, true, 0, true, false);
        ASSERT_NE(item, nullptr);
        tree.SelectNode(NodeOf(item));
        shown.clear();
        dialogs.Asked.clear();
        dialogs.Answer = TQMsgResult::No;
        EXPECT_FALSE(manager->DeleteSelected());
        EXPECT_EQ(root->FindChildByName(row.Name, true, 0, true, false), item);
        dialogs.Answer = TQMsgResult::Yes;
        EXPECT_TRUE(manager->DeleteSelected());
        ASSERT_EQ(dialogs.Asked.size(), 2u);
        EXPECT_EQ(dialogs.Asked[1].first, row.Question);
        EXPECT_EQ(dialogs.Asked[1].second, row.Kind);
        EXPECT_EQ(root->FindChildByName(row.Name, true, 0, true, false), nullptr);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->GetDisplayName(), row.ShownAfter);
        EXPECT_EQ(shownValue, 7);
        // The tree follows the items, and the posted item can be shown.
        EXPECT_TRUE(manager->ShowItem(shown[0], siReinitPath, -1));
    }
}

TEST_F(ManagerBaseTest, DeletingARootShowsNothingAfterwardsAndNothingSelectedDeletesNothing)
{
    manager->AttachTree();
    EXPECT_FALSE(manager->DeleteSelected());
    EXPECT_TRUE(dialogs.Asked.empty());
    auto lone = NewItem<TSbFolder>(nullptr, -1, "Lone");
    TSbFolder* raw = lone.release();
    manager->Roots = {raw};
    manager->AttachTree();
    tree.SelectNode(tree.RootNode(0));
    manager->Roots = {root.get()}; // the tree shows the root once it is gone
    EXPECT_TRUE(manager->DeleteSelected());
    EXPECT_TRUE(shown.empty());
}

TEST_F(ManagerBaseTest, DropsAreTestedAgainstTheContainers)
{
    auto stranger = AddItem<TSbStranger>(f2, "s");
    manager->AttachTree();
    struct Row {
        TQCItem* Source;
        TQCItem* Target;
        TB8DropMode Mode;
        bool Accepted;
    } rows[] = {
        {f1, f1, dmOnNode, false},      // on itself
        {f1, a, dmAbove, false},        // into its own subtree
        {f1, a, dmOnNode, false},
        {f1, c, dmBelow, false},
        {a, f2, dmOnNode, true},        // a leaf into another folder
        {a, x, dmBelow, true},
        {a, l, dmOnNode, false},        // on a leaf: no container
        {f2, e, dmOnNode, true},        // a folder into a folder
        {stranger, e, dmOnNode, false}, // class not allowed there
        {stranger, a, dmAbove, false},
        {a, b, dmNowhere, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Source->GetDisplayName() + " to " + row.Target->GetDisplayName());
        TB8TreeNode* source = NodeOf(row.Source);
        TB8TreeNode* target = NodeOf(row.Target);
        EXPECT_EQ(manager->CanDropNode(source, target, row.Mode), row.Accepted);
    }
}

TEST_F(ManagerBaseTest, DropIndexesFollowTheSourcePlace)
{
    manager->AttachTree();
    struct Row {
        TQCItem* Source;
        TQCItem* Target;
        TB8DropMode Mode;
        const char* F1;
        const char* F2;
    } rows[] = {
        {a, c, dmBelow, "bca", "x"},  // below the last child: to the end
        {b, c, dmAbove, "bca", "x"},  // above its own next sibling: stays
        {a, b, dmAbove, "abc", "x"},
        {c, x, dmAbove, "ab", "cx"},  // into another folder
        {a, f2, dmOnNode, "b", "cxa"},
        {b, f1, dmOnNode, "b", "cxa"}, // on its own parent: to the end
        {a, b, dmBelow, "ba", "cx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Source->GetDisplayName() + " to " + row.Target->GetDisplayName());
        TQCItem* moved = nullptr;
        EXPECT_TRUE(manager->DropNode(NodeOf(row.Source), NodeOf(row.Target), row.Mode, moved));
        EXPECT_EQ(moved, row.Source);
        EXPECT_EQ(Names(f1), row.F1);
        EXPECT_EQ(Names(f2), row.F2);
        // The moved item is shown and selected again at its new place.
        EXPECT_TRUE(manager->ShowItem(moved, siReinitPath, -1));
        EXPECT_EQ(tree.GetFirstSelected()->Data.Item, moved);
    }
}

TEST_F(ManagerBaseTest, EnterDuringRenameDoesNothingAndRenameGoesToTheItem)
{
    tree.resize(300, 300);
    tree.show();
    manager->AttachTree();
    QApplication::processEvents();
    ASSERT_TRUE(manager->ShowItem(a, siEdit, -1));
    EXPECT_TRUE(tree.IsEditing());
    EXPECT_FALSE(manager->NotEditing());
    manager->ExecuteSelected();
    EXPECT_EQ(manager->DblClicks, 0);
    manager->SetNodeCaption(NodeOf(a), NodeOf(a)->Data, "renamed");
    tree.CancelEditNode();
    EXPECT_TRUE(manager->NotEditing());
    EXPECT_EQ(a->GetDisplayName(), "renamed");
    manager->ExecuteSelected();
    EXPECT_EQ(manager->DblClicks, 1);
}

// A name typed in the tree's editor keeps every letter, those beyond
// Windows-1252 too, in the item and in the row the tree shows.
TEST_F(ManagerBaseTest, ANameTypedWithMacronsKeepsEveryLetter)
{
    tree.resize(300, 300);
    tree.show();
    manager->AttachTree();
    QApplication::processEvents();
    for (const char* typed : {"\u014Ctaki", "T\u0101maki Makaurau", "M\u0101ngere Bridge", "\u65E5\u672C", "caf\u00E9"}) {
        ASSERT_TRUE(manager->ShowItem(a, siEdit, -1));
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(edit, nullptr) << typed;
        edit->setText(QString::fromUtf8(typed));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(edit, &enter);
        QApplication::processEvents();
        EXPECT_FALSE(tree.IsEditing()) << typed;
        EXPECT_EQ(platform::Cp1252ToUtf8(a->GetDisplayName()), typed);
        const QModelIndex row = tree.currentIndex();
        EXPECT_EQ(row.data(Qt::DisplayRole).toString().toStdString(), typed);
    }
    // Text that 1252 holds keeps its 1252 bytes.
    EXPECT_EQ(a->GetDisplayName(), "caf\xE9");
}

TEST_F(ManagerBaseTest, RightClickOnEmptySpaceShowsNoMenu)
{
    manager->AttachTree();
    bool handled = false;
    tree.OnMouseDown(nullptr);
    tree.OnContextPopup({5, 200}, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(manager->PopupMenu(), nullptr);
    tree.OnMouseDown(NodeOf(a));
    handled = false;
    tree.OnContextPopup({5, 5}, handled);
    EXPECT_TRUE(handled);
    ASSERT_NE(manager->PopupMenu(), nullptr);
    EXPECT_EQ(manager->PopupMenu()->actions().size(), 1);
    manager->PopupMenu()->hide();
}

TEST_F(ManagerBaseTest, ShowItemOfARootWithAParentOutsideSelectsTheRoot)
{
    manager->Roots = {f2};
    manager->AttachTree();
    EXPECT_EQ(manager->GetShownRoot(x), f2);
    EXPECT_EQ(manager->GetShownRoot(a), nullptr);
    EXPECT_FALSE(manager->ShowItem(a, 0, -1));
    EXPECT_TRUE(manager->ShowItem(f2, 0, -1));
    EXPECT_EQ(tree.GetFirstSelected(), tree.RootNode(0));
    EXPECT_TRUE(manager->ShowItem(f2, 0, 0)); // its first child
    EXPECT_EQ(tree.GetFirstSelected()->Data.Item, x);
    int sub = 0;
    EXPECT_EQ(manager->GetSelectedItem(sub), x);
    EXPECT_EQ(sub, -1);
}

TEST_F(ManagerBaseTest, RadioSettingsShowOnlyTheFirstCheckedAndButtonsExecute)
{
    auto settings = NewItem<TB8SettingTree>(nullptr, -1, "Map Browsing");
    auto* folder = AddItem<TB8SettingFolder>(settings.get(), "Group");
    TB8SettingNode* radios[3];
    for (int i = 0; i < 3; ++i) {
        radios[i] = AddItem<TB8SettingNode>(folder, "r" + std::to_string(i));
        radios[i]->SetSettingType(stRadio);
    }
    radios[1]->SetBoolValue(true);
    radios[2]->SetBoolValue(true);
    auto* check = AddItem<TB8SettingNode>(folder, "check");
    check->SetSettingType(stCheck);
    check->SetBoolValue(true);
    auto* colour = AddItem<TB8SettingNode>(folder, "colour");
    colour->SetSettingType(stColor);
    manager->Roots = {settings.get()};
    manager->AttachTree();
    ASSERT_TRUE(manager->ShowItem(folder, siExpand, -1));
    TB8TreeNode* group = tree.GetFirstSelected();
    struct Row {
        int Index;
        TB8CheckType Type;
        bool Checked;
    } rows[] = {{0, ctRadioButton, false}, {1, ctRadioButton, true}, {2, ctRadioButton, false},
                {3, ctCheckBox, true}, {4, ctButton, false}};
    for (const Row& row : rows) {
        TB8TreeNode* node = tree.Child(group, row.Index);
        EXPECT_EQ(node->CheckType, row.Type) << row.Index;
        EXPECT_EQ(node->Checked, row.Checked) << row.Index;
    }
    tree.ToggleCheck(tree.Child(group, 0));
    EXPECT_TRUE(radios[0]->GetBoolValue());
    EXPECT_FALSE(radios[1]->GetBoolValue());
    tree.ToggleCheck(tree.Child(group, 3));
    EXPECT_FALSE(check->GetBoolValue());
}

// The item model stays sound under Qt's model tester while the manager
// expands, renames, deletes, drops and reloads over 10,000 leaves.
TEST_F(ManagerBaseTest, ModelStaysSoundThroughEditsOverManyLeaves)
{
    auto* many = AddItem<TSbFolder>(root.get(), "Many");
    for (int i = 0; i < 10000; ++i)
        AddItem<TSbLeaf>(many, "leaf" + std::to_string(i));
    auto settings = NewItem<TB8SettingTree>(nullptr, -1, "Settings");
    auto* check = AddItem<TB8SettingNode>(settings.get(), "check");
    check->SetSettingType(stCheck);
    manager->Roots = {root.get(), settings.get()};
    QAbstractItemModelTester tester(tree.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    manager->AttachTree();
    ASSERT_TRUE(manager->ShowItem(many->GetChild(9999), siExpand, -1));
    ASSERT_TRUE(manager->ShowItem(a, 0, -1));
    a->SetDisplayName("renamed");
    delete many->GetChild(5000);
    delete many->GetChild(0);
    EXPECT_EQ(tree.ChildCount(manager->FindNodeOfItem(many)), 9998);
    TQCItem* moved = nullptr;
    manager->DropNode(NodeOf(many->GetChild(100)), NodeOf(x), dmAbove, moved);
    EXPECT_EQ(Names(f2), "leaf101x");
    delete f1; // a folder with its nodes expanded
    EXPECT_EQ(manager->FindNodeOfItem(a), nullptr);
    manager->AttachTree(); // reload the roots
    EXPECT_TRUE(manager->ShowItem(many->GetChild(9000), siReinitPath, -1));
    EXPECT_EQ(tree.GetFirstSelected()->Data.Item, many->GetChild(9000));
}

} // namespace

TEST_F(ManagerBaseTest, AfterADeleteTheOwnerHearsOfTheNodeShownInsteadOfTheDeletedOne)
{
    // As the sidebar does it: the post after the delete shows the neighbour,
    // and the bars and the owner follow the selection to it.
    manager->AttachTree();
    std::vector<TQCItem*> heard;
    manager->OnSelectionChanged = [&](TQCItem* item, int) { heard.push_back(item); };
    for (const char* name : {"c", "a"}) {
        SCOPED_TRACE(name);
        TQCItem* item = root->FindChildByName(name, true, 0, true, false);
        tree.SelectNode(NodeOf(item));
        shown.clear();
        heard.clear();
        dialogs.Answer = TQMsgResult::Yes;
        ASSERT_TRUE(manager->DeleteSelected());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], b);
        EXPECT_TRUE(manager->ShowItem(shown[0], shownValue, -1));
        EXPECT_EQ(tree.GetFirstSelected()->Data.Item, b);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), b);
    }
}
