// The sheet ends at row 1,048,576 and column XFD: nothing is written past
// it, inserts that would push a cell holding something past it are refused
// with a reason and change nothing, and a book that still holds cells there
// saves what the file can hold and says what it left out.
#include "platform/core/tests/support/TempDir.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/tests/support/BookDump.h"

#include <gtest/gtest.h>

using namespace platform::sheet;
using testsupport::TempDir;

namespace {
constexpr int32_t kLastRow = kSheetRows - 1;    // row 1,048,576
constexpr int32_t kLastCol = kSheetColumns - 1; // column XFD
} // namespace

TEST(WorkbookSheetEnd, NothingIsWrittenPastTheLastRowOrColumn) {
    struct Case {
        int32_t col, row;
        bool kept;
    } cases[] = {
        {kLastCol, kLastRow, true},
        {0, kLastRow, true},
        {kLastCol, 0, true},
        {0, kSheetRows, false},
        {kSheetColumns, 0, false},
        {kSheetColumns, kSheetRows, false},
        {-1, 0, false},
        {0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        Workbook b;
        b.SetCellText(0, c.col, c.row, "Whang\x81\xC4\x81rei");
        b.SetCellNumber(0, c.col, c.row, 5);
        b.ModifyStyle(0, {c.col, c.row, c.col, c.row}, [](CellStyle& s) { s.Bold = true; });
        EXPECT_EQ(b.Merge(0, {c.col > 0 ? c.col - 1 : 0, c.row, c.col, c.row}),
                  c.kept && c.col > 0);
        EXPECT_EQ(b.LastRow(0), c.kept ? c.row : -1);
        EXPECT_EQ(b.LastColumn(0), c.kept ? c.col : -1);
        EXPECT_EQ(b.CanUndo(), c.kept);
    }
}

// Rows or columns inserted where a cell holding something would be pushed
// off: refused, nothing changed (cells, formulas, history), and a reason
// naming the cell; an empty but styled cell at the end does not hold it up.
TEST(WorkbookSheetEnd, InsertsThatWouldPushCellsOffAreRefused) {
    struct Case {
        const char* name;
        bool rows;
        int32_t col, row; // the cell at the end
        bool styledOnly;
        int32_t first, count;
        bool allowed;
        const char* named; // in the reason
    } cases[] = {
        {"value in the last row", true, 0, kLastRow, false, 0, 1, false, "A1048576"},
        {"value one row above, one row", true, 0, kLastRow - 1, false, 0, 1, true, ""},
        {"value one row above, two rows", true, 0, kLastRow - 1, false, 5, 2, false, "A1048575"},
        {"inserted below the value", true, 3, kLastRow - 1, false, kLastRow, 1, true, ""},
        {"past the sheet", true, 0, 0, false, kSheetRows, 1, false, "1048577"},
        {"only a style in the last row", true, 2, kLastRow, true, 0, 3, true, ""},
        {"more rows than remain, none held", true, 0, 9, false, 10, kSheetRows, true, ""},
        {"value in the last column", false, kLastCol, 0, false, 0, 1, false, "XFD1"},
        {"value one column before", false, kLastCol - 1, 7, false, 0, 1, true, ""},
        {"value one column before, two", false, kLastCol - 1, 7, false, 0, 2, false, "XFC8"},
        {"only a style in the last column", false, kLastCol, 4, true, 1, 1, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workbook b;
        b.SetCellNumber(0, 0, 0, 1);
        b.SetCellText(0, 1, 0, "=SUM(A:A)");
        if (c.styledOnly)
            b.ModifyStyle(0, {c.col, c.row, c.col, c.row}, [](CellStyle& s) { s.Italic = true; });
        else
            b.SetCellNumber(0, c.col, c.row, 99);
        b.ClearHistory();
        const std::string before = DumpBook(b);
        std::string reason = "stale";
        const bool done = c.rows ? b.InsertRows(0, c.first, c.count, &reason)
                                 : b.InsertColumns(0, c.first, c.count, &reason);
        EXPECT_EQ(done, c.allowed);
        if (!c.allowed) {
            EXPECT_NE(reason.find(c.named), std::string::npos) << reason;
            EXPECT_EQ(DumpBook(b), before);
            EXPECT_FALSE(b.CanUndo());
            continue;
        }
        EXPECT_EQ(reason, "");
        // Whatever held something is still on the sheet, and sums see it.
        EXPECT_LE(b.LastRow(0), kLastRow);
        EXPECT_LE(b.LastColumn(0), kLastCol);
        if (!c.styledOnly) {
            double sum = 0;
            for (int32_t col = 0, colEnd = b.LastColumn(0); col <= colEnd; ++col) {
                double v = 0;
                if (b.GetCellKind(0, col, b.LastRow(0)) == CellKind::Number &&
                    b.GetCellNumber(0, col, b.LastRow(0), v))
                    sum += v;
            }
            EXPECT_EQ(sum, 99);
        }
        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(DumpBook(b), before);
    }
}

// A book that holds cells past the end (put there behind the book's back, as
// an old program version could) saves the rest and says what it left out.
TEST(WorkbookSheetEnd, ASaveLeavesOutOnlyWhatLiesPastTheEndAndSaysSo) {
    TempDir dir;
    Workbook b;
    b.SetCellNumber(0, 0, kLastRow, 7);
    b.SetCellText(0, 1, 0, "=SUM(A:A)");
    b.AddSheet("\x81\xC5\x8Ctaki");
    b.SetCellText(1, kLastCol, 0, "last");
    detail::Sheet(b, 0).Get(0, kSheetRows).Kind = CellKind::Number;
    detail::Sheet(b, 0).Get(0, kSheetRows + 3).Kind = CellKind::Number;
    const CellData last = *detail::Sheet(b, 1).Find(kLastCol, 0);
    detail::Sheet(b, 1).Get(kSheetColumns, 2) = last;
    std::string error, leftOut = "stale";
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir / "far.xlsx", error, &leftOut)) << error;
    EXPECT_NE(leftOut.find("3 cells"), std::string::npos) << leftOut;
    EXPECT_NE(leftOut.find("2 on \"Sheet1\" (A1048577 to A1048580)"), std::string::npos) << leftOut;
    EXPECT_NE(leftOut.find("1 on \"\x81\xC5\x8Ctaki\" (XFE3)"), std::string::npos) << leftOut;
    Workbook c;
    ASSERT_TRUE(ImportWorkbookFile(c, dir / "far.xlsx", error)) << error;
    EXPECT_EQ(c.GetCellText(0, 0, kLastRow), "7");
    EXPECT_EQ(c.GetCellText(0, 1, 0), "7");
    EXPECT_EQ(c.GetCellText(1, kLastCol, 0), "last");
    EXPECT_EQ(c.LastRow(0), kLastRow);

    // A whole book says nothing.
    ASSERT_TRUE(ExportWorkbookXlsx(c, dir / "whole.xlsx", error, &leftOut)) << error;
    EXPECT_EQ(leftOut, "");
}
