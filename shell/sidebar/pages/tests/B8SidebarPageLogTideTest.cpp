// The log page (sink, "CLEARLOG", replay of the kept texts, the bound) and
// the tide page (port buttons, double clicks and selections, the port-map
// panel).
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "shell/sidebar/pages/B8SidebarPageLog.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"
#include "shell/sidebar/pages/B8SidebarPageTideView.h"
#include "shell/sidebar/tests/support/SidebarItems.h"

// Stand-ins named as the places library's port classes, which this library
// knows by name only.
class TFakeStandardPort : public B8BaseItem {
    QC_DECLARE_CLASS(TFakeStandardPort)
public:
    using B8BaseItem::B8BaseItem;
};
class TFakeSecondaryPort : public B8BaseItem {
    QC_DECLARE_CLASS(TFakeSecondaryPort)
public:
    using B8BaseItem::B8BaseItem;
};
QC_DEFINE_CLASS(TFakeStandardPort,
                {.Name = "TB8TideDataStandardPort", .Parent = &B8BaseItem::StaticClass, .Code = 31970})
QC_DEFINE_CLASS(TFakeSecondaryPort,
                {.Name = "TB8TideDataSecondaryPort", .Parent = &B8BaseItem::StaticClass, .Code = 31971})

namespace {

std::vector<std::string> MemoLines(TB8SidebarPageLog& page)
{
    std::vector<std::string> lines;
    const QString text = page.LogMemo()->toPlainText();
    if (!text.isEmpty())
        for (const QString& line : text.split('\n'))
            lines.push_back(line.toStdString());
    return lines;
}

struct LogPage : ::testing::Test {
    void SetUp() override { LogLines().clear(); }
    void TearDown() override
    {
        LogLines().clear();
        LogSink() = nullptr;
    }
    QWidget host;
};

TEST_F(LogPage, ClearlogAnywhereClearsAndLowerCaseIsALine)
{
    TB8SidebarPageLog page(nullptr);
    page.AddLogText("before the box"); // dropped: no box yet
    page.AttachTo(&host);
    ASSERT_NE(page.LogMemo(), nullptr);
    EXPECT_FALSE(page.LogMemo()->isReadOnly());
    struct Case {
        const char* Text;
        std::vector<std::string> After;
    };
    const Case cases[] = {
        {"one", {"one"}},
        {"two", {"one", "two"}},
        {"xxCLEARLOGyy", {}},
        {"clearlog", {"clearlog"}},
        {"CLEARLOG", {}},
        {"three", {"three"}},
    };
    for (const Case& c : cases) {
        AddProgramLogText(c.Text); // through the sink
        EXPECT_EQ(MemoLines(page), c.After) << c.Text;
    }
    page.Detach();
    EXPECT_FALSE(LogSink());
    AddProgramLogText("after"); // kept, shown nowhere
    EXPECT_EQ(MemoLines(page), std::vector<std::string>{"three"});
}

TEST_F(LogPage, AttachingReplaysOnlyTheTextsAfterTheLastClearlog)
{
    for (const char* text : {"a", "CLEARLOG", "b", "x CLEARLOG x", "c", "d"})
        AddProgramLogText(text);
    TB8SidebarPageLog page(nullptr);
    page.AttachTo(&host);
    EXPECT_EQ(MemoLines(page), (std::vector<std::string>{"c", "d"}));
}

// Replayed at attach in one go, the texts make the same blocks as texts
// that arrive one by one.
TEST_F(LogPage, ReplayedTextsMakeTheBlocksThatLiveTextsMake)
{
    const std::vector<std::string> texts{"a", "", "b\nc", "d\r\ne", "f"};
    auto blocks = [](TB8SidebarPageLog& page) {
        std::vector<std::string> result;
        for (QTextBlock b = page.LogMemo()->document()->begin(); b.isValid(); b = b.next())
            result.push_back(b.text().toStdString());
        return result;
    };
    TB8SidebarPageLog live(nullptr);
    live.AttachTo(&host);
    for (const std::string& text : texts)
        AddProgramLogText(text);
    const std::vector<std::string> expected = blocks(live);
    live.Detach();
    ASSERT_EQ(expected, (std::vector<std::string>{"a", "", "b", "c", "d", "e", "f"}));
    QWidget otherHost;
    TB8SidebarPageLog replayed(nullptr);
    replayed.AttachTo(&otherHost);
    EXPECT_EQ(blocks(replayed), expected);
    AddProgramLogText("g");
    EXPECT_EQ(blocks(replayed).back(), "g");
    EXPECT_EQ(blocks(replayed).size(), expected.size() + 1);
}

// However long its lines, the log shows their starts with the newest line in
// view: replayed when the page opens, added while it shows or while hidden.
TEST_F(LogPage, ShowsTheLineStartsWithTheNewestLineInView)
{
    const std::string wide(300, 'w');
    for (int i = 0; i < 30; ++i)
        AddProgramLogText("line " + std::to_string(i));
    AddProgramLogText("Loaded " + wide);
    host.resize(200, 150);
    TB8SidebarPageLog page(nullptr);
    page.AttachTo(&host);
    const struct {
        const char* when;
        const char* text; // added before looking; "" none
        bool hidden;      // added while the page is hidden
    } steps[] = {
        {"opened", "", false},
        {"added while shown", "Saved ", false},
        {"added while hidden", "Exported ", true},
    };
    for (const auto& step : steps) {
        if (step.hidden)
            host.hide();
        if (*step.text)
            AddProgramLogText(step.text + wide);
        host.show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QScrollBar* across = page.LogMemo()->horizontalScrollBar();
        EXPECT_GT(across->maximum(), 0) << step.when;
        EXPECT_EQ(across->value(), 0) << step.when;
        EXPECT_GT(page.LogMemo()->verticalScrollBar()->maximum(), 0) << step.when;
        const QTextCursor newest(page.LogMemo()->document()->lastBlock());
        const QRect line = page.LogMemo()->cursorRect(newest);
        EXPECT_TRUE(page.LogMemo()->viewport()->rect().contains(line))
            << step.when << ": the newest line at " << line.y() << ", the box " << page.LogMemo()->viewport()->height()
            << " high";
    }
}

TEST_F(LogPage, KeptTextsAreBounded)
{
    for (size_t i = 0; i < kLogLinesKept + 5; ++i)
        AddProgramLogText(std::to_string(i));
    ASSERT_EQ(LogLines().size(), kLogLinesKept);
    EXPECT_EQ(LogLines().front(), "5");
    EXPECT_EQ(LogLines().back(), std::to_string(kLogLinesKept + 4));
}

TEST_F(LogPage, APageFreedWithoutDetachLeavesNoSink)
{
    {
        TB8SidebarPageLog page(nullptr);
        page.AttachTo(&host);
        EXPECT_TRUE(LogSink());
    }
    EXPECT_FALSE(LogSink());
    AddProgramLogText("safe");
}

struct FakeTideView : TB8ControlerTideViewBase {
    std::vector<QWidget*> Panels;
    void SetPortMapPanel(QWidget* panel) override { Panels.push_back(panel); }
};

TEST(TidePage, PortButtonDoubleClickAndSelectionPostTheSameMessageAndThePanelIsHandedOver)
{
    auto root = NewItem<TSbRoot>(nullptr, -1, "Tide Ports");
    auto* standard = AddItem<TFakeStandardPort>(root.get(), "Auckland");
    auto* secondary = AddItem<TFakeSecondaryPort>(root.get(), "Onehunga");
    auto* other = AddItem<TSbLeaf>(root.get(), "Notes");
    TB8ControlerDataAccess::Instance()->TidePortsRoot = root.get();
    FakeTideView tides;
    TB8ControlerTideViewBase::SetInstance(&tides);
    std::vector<std::pair<void*, int>> posted;
    int owner = 0;
    TB8ControlerMsg::Instance()->AddItemHandler(&owner, {msgShowTidePort},
                                                [&](void*, void* item, int32_t v) { posted.emplace_back(item, v); });

    QWidget host;
    host.resize(265, 600);
    {
        TB8SidebarPageTideView page(nullptr);
        EXPECT_EQ(page.GetCaption(), "&6 Tide View");
        EXPECT_EQ(page.GetImageIndex(), 9);
        page.AttachTo(&host);
        ASSERT_EQ(tides.Panels.size(), 1u);
        EXPECT_EQ(tides.Panels[0], page.PortMapPanel());
        EXPECT_EQ(page.PortMapPanel()->height(), 250);
        ASSERT_EQ(page.GetTreeManager(), page.TideTree.get());
        TB8Treeview* tree = page.TideTree->Tree();
        TB8TreeNode* ports = tree->RootNode(0);
        ASSERT_TRUE(ports);
        EXPECT_TRUE(tree->IsExpanded(ports));
        ASSERT_EQ(tree->ChildCount(ports), 3);
        TB8TreeNode* nodes[] = {tree->Child(ports, 0), tree->Child(ports, 1), tree->Child(ports, 2)};
        EXPECT_EQ(nodes[0]->CheckType, ctButton);
        EXPECT_EQ(nodes[1]->CheckType, ctButton);
        EXPECT_EQ(nodes[2]->CheckType, ctNone);
        for (TB8TreeNode* node : nodes) {
            page.TideTree->NodeChecked(node, node->Data, true);
            page.TideTree->NodeDblClicked(node, node->Data);
        }
        const std::vector<std::pair<void*, int>> expected = {
            {standard, 0}, {standard, 0}, {secondary, 0}, {secondary, 0}};
        EXPECT_EQ(posted, expected);
        // Selecting a port, by the program or by the arrow keys, shows it
        // too; selecting another node shows nothing.
        posted.clear();
        tree->SelectNode(nodes[0]);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(tree, &down);
        EXPECT_EQ(tree->GetFirstSelected(), nodes[1]);
        QApplication::sendEvent(tree, &down);
        EXPECT_EQ(tree->GetFirstSelected(), nodes[2]);
        EXPECT_EQ(posted, (std::vector<std::pair<void*, int>>{{standard, 0}, {secondary, 0}}));
        (void)other;
    }
    EXPECT_EQ(tides.Panels.back(), nullptr); // the page took its panel back
    TB8ControlerMsg::Instance()->RemoveHandlers(&owner);
    TB8ControlerTideViewBase::SetInstance(nullptr);
    TB8ControlerDataAccess::Instance()->TidePortsRoot = nullptr;
}

} // namespace
