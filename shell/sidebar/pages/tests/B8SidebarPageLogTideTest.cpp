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
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "platform/core/CodePage.h"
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

// Splitting an empty string on a newline yields one empty string, so an empty box is tested first
// and gives an empty vector. That lets a cleared box compare equal to {} in the tables below.
std::vector<std::string> MemoLines(TB8SidebarPageLog& page)
{
    std::vector<std::string> lines;
    const QString text = page.LogMemo()->toPlainText();
    if (!text.isEmpty())
        for (const QString& line : text.split('\n'))
            lines.push_back(line.toStdString());
    return lines;
}

// The kept texts and the sink are shared by the whole process, so both are put back around each
// test; a text left by one test would otherwise be replayed into the next one's page. The pages
// are locals of the test bodies and end before TearDown and before the host.
struct LogPage : ::testing::Test {
    void SetUp() override { LogLines().clear(); }
    void TearDown() override
    {
        LogLines().clear();
        LogSink() = nullptr;
    }
    QWidget host;
};

// The cases run in order on one page, each building on what the box held before. A text with
// CLEARLOG in upper case anywhere in it empties the box and is not shown itself, so "xxCLEARLOGyy"
// leaves no line, while "clearlog" is added like other text.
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
    // Detach takes the sink away but leaves the box readable, so the last check can show that
    // "after" did not reach it and "three" is still there.
    page.Detach();
    EXPECT_FALSE(LogSink());
    AddProgramLogText("after"); // kept, shown nowhere
    EXPECT_EQ(MemoLines(page), std::vector<std::string>{"three"});
}

// The first CLEARLOG drops "a" and "x CLEARLOG x" drops "b", so only "c" and "d" are left to
// replay. The texts are added before a page exists, so what the box shows can come only from the
// kept texts.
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
    // Five texts make seven blocks: the empty text makes an empty block of its own, and "b\nc" and
    // "d\r\ne" make two each, the carriage return and line feed counting as one break.
    const std::vector<std::string> texts{"a", "", "b\nc", "d\r\ne", "f"};
    auto blocks = [](TB8SidebarPageLog& page) {
        std::vector<std::string> result;
        // Walks the document block by block, so an empty block counts as an entry too.
        for (QTextBlock b = page.LogMemo()->document()->begin(); b.isValid(); b = b.next())
            result.push_back(b.text().toStdString());
        return result;
    };
    TB8SidebarPageLog live(nullptr);
    live.AttachTo(&host);
    for (const std::string& text : texts)
        AddProgramLogText(text);
    const std::vector<std::string> expected = blocks(live);
    // The first page lets go of the sink before the second attaches. The kept texts survive this,
    // so the second page replays just what the first received live.
    live.Detach();
    ASSERT_EQ(expected, (std::vector<std::string>{"a", "", "b", "c", "d", "e", "f"}));
    QWidget otherHost;
    TB8SidebarPageLog replayed(nullptr);
    replayed.AttachTo(&otherHost);
    EXPECT_EQ(blocks(replayed), expected);
    // A live text after a replay must start one new block. Were it joined to "f", or set off by an
    // extra empty block, the last text or the count would be wrong.
    AddProgramLogText("g");
    EXPECT_EQ(blocks(replayed).back(), "g");
    EXPECT_EQ(blocks(replayed).size(), expected.size() + 1);
}

// However long its lines, the log shows their starts with the newest line in
// view: replayed when the page opens, added while it shows or while hidden.
TEST_F(LogPage, ShowsTheLineStartsWithTheNewestLineInView)
{
    // A line of 300 letters is far wider than the 200-pixel host and thirty lines are taller than
    // its 150 pixels, so both scroll bars have a range. Without one, a value of 0 across would
    // prove nothing.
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
        // Several rounds of event handling let the layout, and work queued by earlier events,
        // finish before positions are read.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QScrollBar* across = page.LogMemo()->horizontalScrollBar();
        EXPECT_GT(across->maximum(), 0) << step.when;
        EXPECT_EQ(across->value(), 0) << step.when;
        EXPECT_GT(page.LogMemo()->verticalScrollBar()->maximum(), 0) << step.when;
        // A cursor made from a block stands at the block's start, so finding its rectangle inside
        // the viewport shows two things at once: the newest line is in view, and it is seen from
        // its first letter.
        const QTextCursor newest(page.LogMemo()->document()->lastBlock());
        const QRect line = page.LogMemo()->cursorRect(newest);
        EXPECT_TRUE(page.LogMemo()->viewport()->rect().contains(line))
            << step.when << ": the newest line at " << line.y() << ", the box " << page.LogMemo()->viewport()->height()
            << " high";
    }
}

namespace {

// Turns the mouse wheel over the box: positive notches scroll up.
void WheelLog(QPlainTextEdit* memo, int notches)
{
    QWidget* viewport = memo->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // Sends one event per notch, 120 being the angle Qt reports for one notch of a common wheel.
    // The viewport receives them because a scroll area takes its mouse input there.
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
}

void SettleLog()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

// A user who scrolled back from the end keeps the lines they see and the
// word they selected while lines arrive, shown or hidden meanwhile; back at
// the end, the box follows new lines again, each line seen from its start.
TEST_F(LogPage, ScrolledBackTheViewAndSelectionStayAndAtTheEndItFollows)
{
    // The names hold an a with a macron as one character and an O followed by a combining macron.
    // Windows-1252 has neither, so the lines carry what the conversion makes of them.
    for (int i = 0; i < 120; ++i)
        AddProgramLogText("line " + std::to_string(i) + platform::Utf8ToCp1252(" Whang\xC4\x81rei O\xCC\x84taki"));
    host.resize(240, 160);
    TB8SidebarPageLog page(nullptr);
    page.AttachTo(&host);
    host.show();
    SettleLog();
    QPlainTextEdit* memo = page.LogMemo();
    QScrollBar* down = memo->verticalScrollBar();
    ASSERT_EQ(down->value(), down->maximum()) << "opens at the end";

    // Both passes use the same page. The second starts from the end of the log, where the first
    // leaves the view after its "followed" line.
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden while lines arrive" : "shown while lines arrive");
        WheelLog(memo, 10);
        SettleLog();
        // In a plain text box the vertical scroll value counts lines, and here each block takes
        // one line, so the value also serves as the number of the first block in view.
        const int seen = down->value();
        ASSERT_LT(seen, down->maximum() - 5);
        // A word on the first line in view, selected by a double click.
        const QPoint word = memo->cursorRect(QTextCursor(memo->document()->findBlockByNumber(seen))).center() +
                            QPoint(3, 0);
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, word);
        // A copied text cursor keeps its own anchor and position, so it stays a record of the
        // selection when the box's cursor moves later.
        const QTextCursor selected = memo->textCursor();
        ASSERT_TRUE(selected.hasSelection());
        const QString firstInView = memo->document()->findBlockByNumber(seen).text();
        WheelLog(memo, 5); // away from the selection too
        SettleLog();
        // Taken after the second turn of the wheel, so the view to be kept is not the one that
        // shows the selection. Scrolling to the cursor when a line arrives would change this
        // value.
        const int view = down->value();
        const int across = memo->horizontalScrollBar()->value();
        if (hidden)
            host.hide();
        for (int i = 0; i < 5; ++i)
            AddProgramLogText("new " + std::to_string(i));
        host.show();
        SettleLog();
        EXPECT_EQ(down->value(), view);
        EXPECT_EQ(memo->horizontalScrollBar()->value(), across);
        EXPECT_EQ(memo->textCursor().selectedText(), selected.selectedText());
        EXPECT_EQ(memo->textCursor().selectionStart(), selected.selectionStart());
        EXPECT_EQ(memo->textCursor().selectionEnd(), selected.selectionEnd());
        EXPECT_EQ(memo->document()->findBlockByNumber(seen).text(), firstInView);

        // Back at the end (Ctrl+End), the next line is followed, its start in view.
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        SettleLog();
        ASSERT_TRUE(memo->viewport()->rect().contains(memo->cursorRect(QTextCursor(memo->document()->lastBlock()))));
        if (hidden)
            host.hide();
        AddProgramLogText("followed " + std::string(300, 'w'));
        host.show();
        SettleLog();
        EXPECT_EQ(down->value(), down->maximum());
        EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);
        const QRect newest = memo->cursorRect(QTextCursor(memo->document()->lastBlock()));
        EXPECT_TRUE(memo->viewport()->rect().contains(newest)) << newest.y();
    }
}

TEST_F(LogPage, KeptTextsAreBounded)
{
    // Texts are numbered from 0 and five more than the bound are added, so 0 to 4 fall out at the
    // front: the oldest kept is "5" and the newest is kLogLinesKept + 4.
    for (size_t i = 0; i < kLogLinesKept + 5; ++i)
        AddProgramLogText(std::to_string(i));
    ASSERT_EQ(LogLines().size(), kLogLinesKept);
    EXPECT_EQ(LogLines().front(), "5");
    EXPECT_EQ(LogLines().back(), std::to_string(kLogLinesKept + 4));
}

// The page ends with its scope without Detach, so its destructor must clear the sink. Otherwise
// the last AddProgramLogText would call into a destroyed page.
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

// Records every panel handed over, null included, so the test can see both the handover on
// attaching and the withdrawal when the page ends.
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
    // The data root and the tide view are set before the page attaches, because attaching builds
    // the tree from the one and hands the panel to the other.
    TB8ControlerDataAccess::Instance()->TidePortsRoot = root.get();
    FakeTideView tides;
    TB8ControlerTideViewBase::SetInstance(&tides);
    std::vector<std::pair<void*, int>> posted;
    int owner = 0;
    // The address of owner is the key under which the handler is removed at the end. The handler
    // writes to the local vector, so it must not stay registered after the test.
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
        // Each of the three nodes is both checked and double clicked. The two ports post once for
        // each act, which makes four messages, and "Notes" posts none.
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
    // The handler, the view and the root all refer to locals of this test, so the shared objects
    // must forget them before it returns.
    TB8ControlerMsg::Instance()->RemoveHandlers(&owner);
    TB8ControlerTideViewBase::SetInstance(nullptr);
    TB8ControlerDataAccess::Instance()->TidePortsRoot = nullptr;
}

} // namespace
