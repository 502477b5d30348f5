#include "shell/sidebar/B8Treeview.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An owner that answers from a plain tree of names: "f<i>" folders with
// leaves below, counted by the handlers only.
struct PlainOwner {
    struct N {
        std::string Name;
        std::vector<N> Kids;
    };
    N Top;
    int Inits = 0;
    int ChildInits = 0;
    int Texts = 0;

    N* Of(TB8TreeNode* node)
    {
        if (!node || !node->Parent)
            return &Top;
        N* parent = Of(node->Parent);
        return node->Index < static_cast<int>(parent->Kids.size()) ? &parent->Kids[node->Index] : nullptr;
    }

    void Attach(TB8Treeview& tree)
    {
        tree.OnInitNode = [this](TB8TreeNode* node) {
            ++Inits;
            N* n = Of(node);
            node->HasChildren = n && !n->Kids.empty();
        };
        tree.OnInitChildren = [this](TB8TreeNode* node) {
            ++ChildInits;
            N* n = Of(node);
            return n ? static_cast<int>(n->Kids.size()) : 0;
        };
        tree.OnGetText = [this](TB8TreeNode* node, bool info, std::string& text) {
            ++Texts;
            N* n = Of(node);
            text = !n ? "" : info ? "(" + std::to_string(n->Kids.size()) + ")" : n->Name;
        };
        tree.SetRootNodeCount(static_cast<int>(Top.Kids.size()));
    }
};

PlainOwner::N Folder(const std::string& name, int leaves)
{
    PlainOwner::N f{name, {}};
    for (int i = 0; i < leaves; ++i)
        f.Kids.push_back({name + "." + std::to_string(i), {}});
    return f;
}

TEST(TreeviewTest, CollapsedNodesMakeNoChildrenAndExpandingCountsThem)
{
    PlainOwner owner;
    owner.Top.Kids = {Folder("a", 3), Folder("b", 100000), Folder("c", 0)};
    TB8Treeview tree;
    owner.Attach(tree);
    tree.resize(300, 400);
    tree.show();
    QApplication::processEvents();
    EXPECT_EQ(owner.ChildInits, 0);
    TB8TreeNode* b = tree.RootNode(1);
    EXPECT_TRUE(b->HasChildren);
    EXPECT_FALSE(tree.RootNode(2)->HasChildren);
    EXPECT_FALSE(b->ChildrenInitialized);
    tree.SetExpanded(b, true);
    QApplication::processEvents();
    EXPECT_EQ(tree.ChildCount(b), 100000);
    EXPECT_TRUE(tree.IsExpanded(b));
    EXPECT_FALSE(tree.RootNode(0)->ChildrenInitialized);
    // Only rows that were shown were asked for their texts.
    EXPECT_LT(owner.Texts, 1000);
}

TEST(TreeviewTest, ModelPassesTheTesterThroughExpandReinitAndReload)
{
    PlainOwner owner;
    owner.Top.Kids = {Folder("a", 3), Folder("leaves", 10000), Folder("c", 2)};
    owner.Top.Kids[0].Kids[1].Kids = {{"deep", {}}};
    TB8Treeview tree;
    QAbstractItemModelTester tester(tree.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    owner.Attach(tree);
    tree.SetExpanded(tree.RootNode(1), true);
    tree.SetExpanded(tree.RootNode(0), true);
    // Remove leaves and add a folder, then read the tree again in place.
    owner.Top.Kids[1].Kids.resize(9000);
    owner.Top.Kids[0].Kids.push_back(Folder("new", 2));
    tree.ReinitNode(nullptr, true);
    EXPECT_EQ(tree.ChildCount(tree.RootNode(1)), 9000);
    EXPECT_EQ(tree.ChildCount(tree.RootNode(0)), 4);
    EXPECT_TRUE(tree.IsExpanded(tree.RootNode(1)));
    owner.Top.Kids.pop_back();
    tree.SetRootNodeCount(0);
    tree.SetRootNodeCount(static_cast<int>(owner.Top.Kids.size()));
    EXPECT_EQ(tree.RootNodeCount(), 2);
    std::string text;
    tree.OnGetText(tree.Child(tree.RootNode(0), 3), false, text);
    EXPECT_EQ(text, "new");
}

// Renders a small tree with a check box, a radio pair, a swatch drawn by
// the hook and an info text; the hook's swatch and the info colour land
// where they should.
TEST(TreeviewTest, HookPaintsTheCheckAreaAndInfoTextTakesItsColour)
{
    TB8Treeview tree;
    tree.InfoTextColor = 0x0000FF; // red
    tree.OnInitNode = [](TB8TreeNode* node) { node->CheckType = static_cast<TB8CheckType>(node->Index % 4); };
    tree.OnGetText = [](TB8TreeNode* node, bool info, std::string& text) { text = info ? "INFO" : "n"; };
    bool hookCalled = false;
    tree.OnPaintCheckImage = [&](const TB8PaintCheckInfo& info, TB8VTVNodeData&) {
        hookCalled = true;
        if (info.Node->CheckType != ctButton)
            return false;
        info.Painter->fillRect(info.CheckRect.Left + 1, info.CheckRect.Top + 1, 4, 4, QColor(0, 255, 0));
        return true;
    };
    tree.SetRootNodeCount(4);
    tree.resize(200, 120);
    tree.show();
    QApplication::processEvents();
    QImage image = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(hookCalled);
    int green = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            green += p == qRgb(0, 255, 0);
            red += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
        }
    EXPECT_EQ(green, 16);
    EXPECT_GT(red, 10);
}

TEST(TreeviewTest, RadioNodesUncheckTheirSiblingsAndHandlersMayRefuse)
{
    TB8Treeview tree;
    tree.OnInitNode = [](TB8TreeNode* node) { node->CheckType = ctRadioButton; };
    int checked = 0;
    tree.OnChecked = [&](TB8TreeNode*) { ++checked; };
    bool allow = true;
    tree.OnChecking = [&](TB8TreeNode*, bool, bool& allowed) { allowed = allow; };
    tree.SetRootNodeCount(3);
    tree.ToggleCheck(tree.RootNode(0));
    tree.ToggleCheck(tree.RootNode(2));
    EXPECT_FALSE(tree.RootNode(0)->Checked);
    EXPECT_TRUE(tree.RootNode(2)->Checked);
    tree.ToggleCheck(tree.RootNode(2)); // stays checked
    EXPECT_TRUE(tree.RootNode(2)->Checked);
    allow = false;
    tree.ToggleCheck(tree.RootNode(1));
    EXPECT_FALSE(tree.RootNode(1)->Checked);
    EXPECT_EQ(checked, 2);
}

// A real click on a check box toggles it once; a click on the caption only selects.
TEST(TreeviewTest, ClickOnTheCheckAreaTogglesOnce)
{
    TB8Treeview tree;
    tree.OnInitNode = [](TB8TreeNode* node) { node->CheckType = ctCheckBox; };
    tree.OnGetText = [](TB8TreeNode*, bool info, std::string& text) { text = info ? "" : "caption"; };
    int checkedCalls = 0;
    tree.OnChecked = [&](TB8TreeNode*) { ++checkedCalls; };
    tree.SetRootNodeCount(2);
    tree.resize(200, 100);
    tree.show();
    QApplication::processEvents();
    QModelIndex index = tree.Model()->index(0, 0);
    QStyleOptionViewItem opt;
    opt.initFrom(&tree);
    opt.rect = tree.visualRect(index);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    QRect check = tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &tree);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, check.center());
    EXPECT_TRUE(tree.RootNode(0)->Checked);
    EXPECT_EQ(checkedCalls, 1);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(opt.rect.right() - 5, opt.rect.center().y()));
    EXPECT_TRUE(tree.RootNode(0)->Checked);
    EXPECT_EQ(checkedCalls, 1);
    EXPECT_EQ(tree.GetFirstSelected(), tree.RootNode(0));
}

// A button row (a marker, a saved location) shows a button with an arrow,
// not an empty check box: its cell differs from an unchecked box's, holds
// dark arrow pixels in its middle, and a click on it calls the handler each
// time without ticking anything.
TEST(TreeviewTest, AButtonRowShowsAButtonThatActsOnEveryClick)
{
    TB8Treeview tree;
    tree.OnInitNode = [](TB8TreeNode* node) { node->CheckType = node->Index == 0 ? ctButton : ctCheckBox; };
    tree.OnGetText = [](TB8TreeNode*, bool info, std::string& text) { text = info ? "" : "Waitangi"; };
    int clicks = 0;
    tree.OnChecked = [&](TB8TreeNode*) { ++clicks; };
    tree.SetRootNodeCount(2);
    tree.resize(200, 100);
    tree.show();
    QApplication::processEvents();
    auto checkRect = [&](int row) {
        QStyleOptionViewItem opt;
        opt.initFrom(&tree);
        opt.rect = tree.visualRect(tree.Model()->index(row, 0));
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &tree);
    };
    const QImage image = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect button = checkRect(0), box = checkRect(1);
    ASSERT_EQ(button.size(), box.size());
    int differ = 0, dark = 0;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x) {
            const QRgb b = image.pixel(button.left() + x, button.top() + y);
            differ += b != image.pixel(box.left() + x, box.top() + y);
            const bool middle = std::abs(x - button.width() / 2) <= 2 && std::abs(y - button.height() / 2) <= 3;
            dark += middle && qGray(b) < 150;
        }
    EXPECT_GT(differ, 10);
    EXPECT_GT(dark, 3);
    for (int i = 1; i <= 2; ++i) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, button.center());
        EXPECT_EQ(clicks, i);
        EXPECT_FALSE(tree.RootNode(0)->Checked);
    }
}

// The change handler hears the node that is selected now, whether a click,
// a key or the program selected it: a click moves the focus before the
// selection, and a handler that ran in between would see the old node.
TEST(TreeviewTest, ChangeHandlerSeesTheNewSelection)
{
    TB8Treeview tree;
    PlainOwner owner;
    owner.Top.Kids = {Folder("a", 0), Folder("b", 0), Folder("c", 0)};
    owner.Attach(tree);
    std::vector<std::string> heard;
    tree.OnChange = [&](TB8TreeNode* node) { heard.push_back(node ? owner.Of(node)->Name : "none"); };
    tree.resize(200, 120);
    tree.show();
    QApplication::processEvents();
    auto click = [&](int row) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(tree.Model()->index(row, 0)).center());
    };
    click(1);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "b");
    click(0);
    EXPECT_EQ(heard.back(), "a");
    QTest::keyClick(tree.viewport(), Qt::Key_Down);
    EXPECT_EQ(heard.back(), "b");
    EXPECT_EQ(tree.GetFirstSelected(), tree.RootNode(1));
    for (const std::string& name : heard) EXPECT_NE(name, "none");
}

} // namespace

// A row that the tree's width cuts off (its caption, or the grey info text
// after it) offers its whole text as the tooltip; a row shown whole, or one
// with a hint of its own, does not.
TEST(TreeviewTest, RowsCutOffShowTheirWholeTextAsTooltip)
{
    struct Row {
        std::string caption, info, hint;
        bool cut;
    };
    const std::vector<Row> rows = {
        {"Trip incomplete, no route for leg 2: 2.000 km (:01:36)", "", "", true},
        {"Color Schemes", "Click button to load scheme", "", true},
        {"Trip: 12 km", "", "", false},
        {"Go", "Jump", "", false},
        {"Trip incomplete, no route for leg 3: 9.000 km (:07:12)", "", "A hint of its own", false},
    };
    TB8Treeview tree;
    tree.OnGetText = [&rows](TB8TreeNode* node, bool info, std::string& text) {
        text = info ? rows[size_t(node->Index)].info : rows[size_t(node->Index)].caption;
    };
    tree.OnGetHint = [&rows](TB8TreeNode* node, std::string& text) { text = rows[size_t(node->Index)].hint; };
    tree.SetRootNodeCount(static_cast<int>(rows.size()));
    tree.resize(210, 200); // about the sidebar's width at the window's first size
    tree.show();
    QApplication::processEvents();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].caption);
        TB8TreeNode* node = tree.RootNode(static_cast<int>(i));
        const QString tip = tree.Model()->data(tree.Model()->IndexOf(node), Qt::ToolTipRole).toString();
        std::string expected = rows[i].hint;
        if (rows[i].cut) expected = rows[i].caption + (rows[i].info.empty() ? "" : "  " + rows[i].info);
        EXPECT_EQ(tip.toStdString(), expected);
    }
    // Wide enough, the same rows need no tooltip.
    tree.resize(700, 200);
    QApplication::processEvents();
    EXPECT_EQ(tree.CutOffText(tree.RootNode(0)), "");
    EXPECT_EQ(tree.CutOffText(tree.RootNode(1)), "");
}
