#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

using namespace platform::sheet;

namespace {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// The row numbers a sheet keeps entries for.
std::vector<int32_t> StoredRows(const Workbook& b, int sheet) {
    std::vector<int32_t> rows;
    for (const auto& [row, cells] : detail::Sheet(b, sheet).Rows) rows.push_back(row);
    return rows;
}

} // namespace

// A sheet with cells in its first and last rows keeps two row entries
// through every structural change and its Undo and Redo; the cells and the
// formula naming the far one move as they should.
TEST(WorkbookStorage, FarCellsKeepOneEntryPerRowThroughStructuralChanges) {
    constexpr int32_t kLastCol = kSheetColumns - 1, kLastRow = kSheetRows - 1;
    Workbook b;
    b.SetCellText(0, 0, 0, "=XFD1048576*2");
    b.SetCellText(0, kLastCol, kLastRow, "21");
    b.SetCellText(0, 3, 3, P("Whangārei"));  // D4, alone in its row
    b.SetCellText(0, 2, 11, "gone");            // C12, the last of the rows deleted first
    b.SetCellText(0, 2, 12, P("O\u0304taki"));  // C13, the first row after them
    b.ClearHistory();
    ASSERT_EQ(b.GetCellText(0, 0, 0), "42");

    // Inserts answer whether they were made (none here pushes a cell off).
    const auto InsertRowsOf = [](Workbook& w, int sheet, int32_t first, int32_t count) {
        EXPECT_TRUE(w.InsertRows(sheet, first, count));
    };
    const auto InsertColumnsOf = [](Workbook& w, int sheet, int32_t first, int32_t count) {
        EXPECT_TRUE(w.InsertColumns(sheet, first, count));
    };
    struct Step {
        const char* What;
        std::function<void(Workbook&, int, int32_t, int32_t)> Change;
        int32_t First, Count;
        std::vector<int32_t> Rows;  // the rows stored afterwards
        int32_t FarCol, FarRow;     // where the far cell is then
        const char* Formula;
    } steps[] = {
        {"delete rows 6-12", &Workbook::DeleteRows, 5, 7, {0, 3, 5, kLastRow - 7}, kLastCol, kLastRow - 7, "=XFD1048569*2"},
        {"insert rows 2-8", InsertRowsOf, 1, 7, {0, 10, 12, kLastRow}, kLastCol, kLastRow, "=XFD1048576*2"},
        {"delete columns B-F (D11's, C13's)", &Workbook::DeleteColumns, 1, 5, {0, kLastRow}, kLastCol - 5, kLastRow,
         "=XEY1048576*2"},
        {"insert columns B-F", InsertColumnsOf, 1, 5, {0, kLastRow}, kLastCol, kLastRow, "=XFD1048576*2"},
        {"delete row 101", &Workbook::DeleteRows, 100, 1, {0, kLastRow - 1}, kLastCol, kLastRow - 1, "=XFD1048575*2"},
        {"insert row 1", InsertRowsOf, 0, 1, {1, kLastRow}, kLastCol, kLastRow, "=XFD1048576*2"},
    };
    std::vector<std::vector<int32_t>> before;
    for (const auto& s : steps) {
        before.push_back(StoredRows(b, 0));
        s.Change(b, 0, s.First, s.Count);
        EXPECT_EQ(StoredRows(b, 0), s.Rows) << s.What;
        EXPECT_EQ(b.GetCellInput(0, s.FarCol, s.FarRow), "21") << s.What;
        EXPECT_EQ(b.LastRow(0), s.Rows.back()) << s.What;
        const int32_t formulaRow = s.Rows.front();
        EXPECT_EQ(b.GetCellInput(0, 0, formulaRow), s.Formula) << s.What;
        EXPECT_EQ(b.GetCellText(0, 0, formulaRow), "42") << s.What;
    }
    for (size_t i = std::size(steps); i-- > 0;) {
        ASSERT_TRUE(b.Undo()) << steps[i].What;
        EXPECT_EQ(StoredRows(b, 0), before[i]) << "undo " << steps[i].What;
    }
    EXPECT_EQ(b.GetCellInput(0, 0, 0), "=XFD1048576*2");
    EXPECT_EQ(b.GetCellText(0, 0, 0), "42");
    EXPECT_EQ(b.GetCellInput(0, 3, 3), P("Whangārei"));
    EXPECT_EQ(b.GetCellInput(0, 2, 11), "gone");
    EXPECT_EQ(b.GetCellInput(0, 2, 12), P("O\u0304taki"));
    for (const auto& s : steps) {
        ASSERT_TRUE(b.Redo()) << s.What;
        EXPECT_EQ(StoredRows(b, 0), s.Rows) << "redo " << s.What;
        EXPECT_EQ(b.GetCellInput(0, s.FarCol, s.FarRow), "21") << "redo " << s.What;
    }
    EXPECT_EQ(b.GetCellText(0, 0, 1), "42");
}

// Clearing cells removes the rows they leave empty; a styled empty cell
// keeps its row.
TEST(WorkbookStorage, RowsLeftWithoutCellsAreDropped) {
    Workbook b;
    b.SetCellText(0, 0, 0, P("Ōtaki"));
    b.SetCellText(0, 2, 0, P("O\u0304taki"));
    b.SetCellText(0, 1, 5, "7");
    b.SetCellText(0, 1, 9, "8");
    CellStyle bold;
    bold.Bold = true;
    b.SetCellStyle(0, 1, 9, bold);
    b.ClearCells(0, {0, 0, 1, 9});
    EXPECT_EQ(StoredRows(b, 0), (std::vector<int32_t>{0, 9}));
    EXPECT_EQ(b.GetCellInput(0, 2, 0), P("O\u0304taki"));
    EXPECT_EQ(b.LastRow(0), 9);
    b.SetCellText(0, 2, 0, "");
    b.SetCellStyle(0, 1, 9, CellStyle{});
    EXPECT_TRUE(StoredRows(b, 0).empty());
    EXPECT_EQ(b.LastRow(0), -1);
    EXPECT_EQ(b.LastColumn(0), -1);
    b.Undo();
    b.Undo();
    b.Undo();
    EXPECT_EQ(StoredRows(b, 0), (std::vector<int32_t>{0, 5, 9}));
    EXPECT_EQ(b.GetCellInput(0, 0, 0), P("Ōtaki"));
    EXPECT_EQ(b.LastColumn(0), 2);
}

// A long column cleared from the top down, its Undo writing the cells back
// from the bottom up, and the Redo: every value comes back where it was, and
// a formula over the column follows.
TEST(WorkbookStorage, LongColumnClearedAndUndoneKeepsEveryValue) {
    constexpr int32_t kCount = 100000;
    Workbook b;
    b.BeginUpdate();
    for (int32_t r = 0; r < kCount; ++r) b.SetCellNumber(0, 0, r, r * 3 + 1);
    b.SetCellText(0, 1, 0, "=SUM(A:A)");
    b.SetCellText(0, 1, kCount + 5, P("Whangārei"));
    b.EndUpdate();
    b.ClearHistory();
    const std::string sum = NumberText(3.0 * (double(kCount) * (kCount - 1) / 2) + kCount);
    ASSERT_EQ(b.GetCellText(0, 1, 0), sum);

    const auto everyValueBack = [&] {
        int wrong = 0;
        for (int32_t r = 0; r < kCount; ++r) {
            double v = 0;
            if (!b.GetCellNumber(0, 0, r, v) || v != r * 3 + 1) ++wrong;
        }
        return wrong;
    };
    b.ClearCells(0, {0, 0, 0, kCount - 1});
    EXPECT_EQ(b.GetCellKind(0, 0, kCount / 2), CellKind::Empty);
    EXPECT_EQ(b.GetCellText(0, 1, 0), "0");
    EXPECT_EQ(detail::Sheet(b, 0).Rows.size(), 2u);
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(everyValueBack(), 0);
    EXPECT_EQ(detail::Sheet(b, 0).Rows.size(), size_t(kCount) + 1);
    EXPECT_EQ(b.GetCellText(0, 1, 0), sum);
    ASSERT_TRUE(b.Redo());
    EXPECT_EQ(b.GetCellKind(0, 0, 0), CellKind::Empty);
    EXPECT_EQ(b.LastRow(0), kCount + 5);
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(everyValueBack(), 0);
}

// A cell's stored text: copies share one block, a copy outlives the cell it
// came from, a text set from its own letters (a part of itself) keeps them,
// and the empty text holds nothing. Māori names composed and decomposed.
TEST(WorkbookStorage, StoredTextsShareTheirLettersAndOutliveTheirCells) {
    using formula::StoredText;
    const std::string names[] = {P("Whangārei"), P("O\u0304taki"), P("Ōtaki"), std::string(200, 'x') + P("ā")};
    for (const std::string& name : names) {
        StoredText t = name;
        StoredText copy = t;
        EXPECT_EQ(copy.Block(), t.Block()) << name;
        EXPECT_EQ(copy.View(), name);
        {
            StoredText gone = std::move(t);
            EXPECT_TRUE(t.empty());
        }
        EXPECT_EQ(copy.Str(), name) << "a copy outlives the text it was made from";
        copy = copy.View().substr(1);
        EXPECT_EQ(copy.Str(), name.substr(1));
        const StoredText& same = copy;
        copy = same;
        EXPECT_EQ(copy.Str(), name.substr(1));
        copy = std::string_view();
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(copy.Block(), nullptr);
        EXPECT_EQ(copy, "");
    }
    // A formula's text written through the book reads back whole.
    Workbook b;
    b.SetCellText(0, 0, 0, P("=\"Whangārei\"&\" \"&\"O\u0304taki\""));
    b.SetCellText(0, 1, 0, P("Ōtaki"));
    b.SetCellText(0, 2, 0, "=A1&\" \"&B1&\" \"&1.5");
    EXPECT_EQ(b.GetCellText(0, 2, 0), P("Whangārei O\u0304taki Ōtaki 1.5"));
    EXPECT_EQ(b.GetCellInput(0, 1, 0), P("Ōtaki"));
}
