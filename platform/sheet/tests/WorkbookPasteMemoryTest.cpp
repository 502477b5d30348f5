// What a paste costs in memory, measured as the peak resident size of a
// child process that makes it: a long text pasted into many cells is held
// once (not once per cell and again per undo record), one formula pasted
// down a column costs what the cells hold, and a paste that would not fit
// under the book's limit is refused with its reason before anything is
// written.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/tests/support/ChildPeak.h"
#include "platform/sheet/tests/support/BookDump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace platform::sheet;

namespace {

using peak::Check;
using peak::Child;
using peak::PeaksSkewedBy;
using peak::RunInChild;

} // namespace

TEST(WorkbookPasteMemory, ALongTextPastedIntoManyCellsIsHeldOnce) {
    // 32,767 letters (a spreadsheet cell's most), Māori ones among them.
    std::string text;
    while (text.size() < 32767) text += "Whang\xE2rei \xD4taki ";
    text.resize(32767);
    constexpr int32_t kCells = 20000;
    const Child c = RunInChild([&] {
        Workbook b;
        b.SetCellText(0, 0, 0, text);
        b.CopyCells(0, {0, 0, 0, 0});
        std::string reason, failed;
        failed += Check(b.PasteCells(0, {1, 0, 1, kCells - 1}, &reason), "refused: " + reason);
        failed += Check(b.GetCellText(0, 1, kCells - 1) == text, "the last cell");
        failed += Check(b.Undo() && b.GetCellText(0, 1, 0).empty(), "undo");
        failed += Check(b.Redo() && b.GetCellText(0, 1, 5000) == text, "redo");
        return failed;
    });
    ASSERT_GE(c.PeakKb, 0) << "the child did not report";
    EXPECT_EQ(c.Failed, "");
    // Each cell and record holding its own copy: 655 MB and as much again.
    EXPECT_LT(c.PeakKb, 64 * 1024) << "the text is copied per cell";
}

TEST(WorkbookPasteMemory, OneFormulaPastedDownAColumnCostsWhatTheCellsHold) {
    // Two peaks compared: a paste frees as it goes, which a sanitizer's
    // quarantine keeps resident.
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    constexpr int32_t kRows = 30000;
    // The same cells written without a history: what the book must hold.
    const Child held = RunInChild([] {
        Workbook b;
        b.BeginLoad();
        for (int32_t r = 0; r < kRows; ++r) b.SetCellText(0, 0, r, "=B" + std::to_string(r + 1) + "*2");
        b.EndLoad();
        return Check(b.GetCellText(0, 0, kRows - 1) == "0", "computed");
    });
    const Child pasted = RunInChild([] {
        Workbook b;
        b.SetCellText(0, 0, 0, "=B1*2");
        b.SetCellNumber(0, 1, kRows - 1, 4);
        b.CopyCells(0, {0, 0, 0, 0});
        std::string reason, failed;
        failed += Check(b.PasteCells(0, {0, 0, 0, kRows - 1}, &reason), "refused: " + reason);
        failed += Check(b.GetCellInput(0, 0, kRows - 1) == "=B" + std::to_string(kRows) + "*2", "the last formula");
        failed += Check(b.GetCellText(0, 0, kRows - 1) == "8", "its value");
        failed += Check(b.Undo() && b.GetCellInput(0, 0, 7).empty() && b.GetCellInput(0, 0, 0) == "=B1*2", "undo");
        failed += Check(b.Redo() && b.GetCellInput(0, 0, 7) == "=B8*2", "redo");
        return failed;
    });
    ASSERT_GE(held.PeakKb, 0);
    ASSERT_GE(pasted.PeakKb, 0);
    EXPECT_EQ(held.Failed, "");
    EXPECT_EQ(pasted.Failed, "");
    // A record per cell (two copies of it) and a note per cell cost more
    // than half as much again as the cells.
    EXPECT_LT(pasted.PeakKb, held.PeakKb * 5 / 4 + 4096) << "held " << held.PeakKb << " kB";
}

TEST(WorkbookPasteMemory, APasteThatWouldNotFitIsRefusedWithItsReasonAndChangesNothing) {
    // A formula whose copies each hold a long text of their own.
    std::string longer = "=B1&\"";
    while (longer.size() < 200) longer += "Whang\xE2rei ";
    longer += "\"";
    struct Case {
        const char* What;
        std::string Copied; // in A1
        CellRange Target;
        const char* Reason; // a part of it
    } cases[] = {
        {"one formula into three whole columns", "=B1*2", {2, 0, 4, kSheetRows - 1}, "would hold about 3.5 GB"},
        {"a long formula into two whole columns", longer, {2, 0, 3, kSheetRows - 1}, "would hold about 3.1 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Child child = RunInChild([&] {
            Workbook b;
            b.SetCellText(0, 0, 0, c.Copied);
            b.SetCellText(0, 2, 7, "kept");
            b.CopyCells(0, {0, 0, 0, 0});
            b.ClearHistory();
            const std::string before = DumpBook(b);
            std::string reason, failed;
            failed += Check(!b.PasteCells(0, c.Target, &reason), "pasted");
            failed += Check(reason.find(c.Reason) != std::string::npos, "reason: " + reason);
            failed += Check(reason.find("it was not made") != std::string::npos, "reason: " + reason);
            failed += Check(DumpBook(b) == before && !b.CanUndo(), "the book changed");
            return failed;
        });
        ASSERT_GE(child.PeakKb, 0);
        EXPECT_EQ(child.Failed, "");
        EXPECT_LT(child.PeakKb, 16 * 1024) << "refused only after taking memory";
    }
}
