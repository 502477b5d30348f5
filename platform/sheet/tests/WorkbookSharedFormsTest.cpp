// Formulas a file holds filled down a column are read into one shared form:
// each still shows, edits, saves and follows inserted and deleted rows and
// columns, cuts, pastes, renamed sheets, Undo and Redo exactly as the same
// formulas typed one by one.
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/tests/support/BookDump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform::sheet;
using testsupport::TempDir;

namespace {

constexpr int32_t kRows = 40;

// Place names with macrons, composed and decomposed ("o" and a combining
// macron).
std::string Name(int32_t r) {
    static const char* names[] = {"Whangārei", "Ōtaki", "O\xcc\x84taki", "Whanga\xcc\x84rei"};
    return platform::Utf8ToCp1252(names[r % 4]);
}

// The formulas of row r (from 0), column by column from B, or none: columns
// filled down, one with cells that are not copies of the one above (a
// space, a row named off by one), and one that starts on the second row.
std::vector<std::pair<int32_t, std::string>> FormulasOf(int32_t r) {
    const std::string k = std::to_string(r + 1), above = std::to_string(r);
    std::vector<std::pair<int32_t, std::string>> f = {
        {1, "=IF(A" + k + ">5,C" + k + "&\" \"&A" + k + ",\"" + Name(3) + "\")&$C$1"},
        {3, "=SUM($A$1:A" + k + ")"},
        {4, r == 7 ? "=A" + k + " *2" : r == 11 ? "=A" + above + "*2" : "=A" + k + "*2"},
        {5, "=A" + k + "+Data!A" + k},
        {6, "=COUNTIF(A:A,\">5\")"},
    };
    if (r > 0) f.push_back({7, "=H" + above + "+A" + k});
    return f;
}

// The book typed cell by cell (no cell shares a form).
void Type(Workbook& b) {
    b.AddSheet("Data");
    for (int32_t r = 0; r < kRows; ++r) {
        b.SetCellNumber(0, 0, r, double((r * 7) % 11));
        b.SetCellText(0, 2, r, Name(r + 1));
        b.SetCellNumber(1, 0, r, double(r) / 4);
        for (const auto& [c, f] : FormulasOf(r)) b.SetCellText(0, c, r, f);
    }
    b.SetCellNumber(0, 7, 0, 100);
}

int SharedForms(const Workbook& b, int sheet) {
    int n = 0;
    for (const auto& [r, cells] : detail::Sheet(b, sheet).Rows)
        for (const auto& [c, d] : cells) n += d.SharesForm();
    return n;
}

struct Step {
    const char* What;
    std::function<void(Workbook&)> Do;
};

} // namespace

TEST(WorkbookSharedForms, FilledColumnsReadFromAFileActAsTypedFormulas) {
    TempDir dir;
    Workbook typed;
    Type(typed);
    std::string error;
    const std::string file = dir / "filled.xlsx";
    ASSERT_TRUE(ExportWorkbookXlsx(typed, file, error)) << error;
    Workbook read;
    ASSERT_TRUE(ImportWorkbookFile(read, file, error)) << error;
    typed.ClearHistory();
    read.ClearHistory();
    ASSERT_EQ(DumpBook(read), DumpBook(typed));
    // Every filled column shares its form but the cells that are not the
    // copy of the one above them.
    EXPECT_EQ(SharedForms(read, 0), 6 * kRows - 3);
    EXPECT_FALSE(detail::Sheet(read, 0).Find(4, 7)->SharesForm());
    EXPECT_FALSE(detail::Sheet(read, 0).Find(4, 11)->SharesForm());
    EXPECT_EQ(read.GetCellInput(0, 4, 11), "=A11*2");
    EXPECT_EQ(read.GetCellEditText(0, 1, 30), typed.GetCellEditText(0, 1, 30));

    // The steps that keep the sheet's cells in place come first, while its
    // columns still share their forms.
    const std::vector<Step> steps = {
        {"copied and pasted",
         [](Workbook& b) {
             b.CopyCells(0, {1, 14, 7, 18});
             b.PasteCells(0, {10, 40, 16, 44});
         }},
        {"cut and pasted",
         [](Workbook& b) {
             b.CopyCells(0, {1, 20, 7, 22}, true);
             b.PasteCells(0, {9, 60, 15, 62});
         }},
        {"a cell typed inside a column", [](Workbook& b) { b.SetCellText(0, 4, 26, "=A27*3"); }},
        {"the sheet read renamed", [](Workbook& b) { b.RenameSheet(1, platform::Utf8ToCp1252("Ōtaki Data")); }},
        {"rows put in on the sheet read", [](Workbook& b) { b.InsertRows(1, 5, 1); }},
        {"cells cleared", [](Workbook& b) { b.ClearCells(0, {1, 30, 4, 31}); }},
        {"rows put in among the formulas", [](Workbook& b) { b.InsertRows(0, 3, 2); }},
        {"rows taken out", [](Workbook& b) { b.DeleteRows(0, 10, 3); }},
        {"the first row taken out", [](Workbook& b) { b.DeleteRows(0, 0, 1); }},
        {"a column put in", [](Workbook& b) { b.InsertColumns(0, 2, 1); }},
        {"a column taken out", [](Workbook& b) { b.DeleteColumns(0, 3, 1); }},
    };
    for (const Step& s : steps) {
        s.Do(typed);
        s.Do(read);
        ASSERT_EQ(DumpBook(read), DumpBook(typed)) << s.What;
    }
    for (size_t k = steps.size(); k-- > 0;) {
        typed.Undo();
        read.Undo();
        ASSERT_EQ(DumpBook(read), DumpBook(typed)) << "undone: " << steps[k].What;
    }
    EXPECT_GT(SharedForms(read, 0), 0) << "the book as read again";
    for (const Step& s : steps) {
        typed.Redo();
        read.Redo();
        ASSERT_EQ(DumpBook(read), DumpBook(typed)) << "redone: " << s.What;
    }

    // Saved and read again, the book holds the same formulas.
    const std::string again = dir / "again.xlsx";
    ASSERT_TRUE(ExportWorkbookXlsx(read, again, error)) << error;
    Workbook reread;
    ASSERT_TRUE(ImportWorkbookFile(reread, again, error)) << error;
    EXPECT_EQ(DumpBook(reread), DumpBook(typed));
}
