// Formulas across inserted and deleted rows and columns: their texts follow
// the cells they name on the same sheet and from other sheets, their values
// match a book typed afresh with the new texts and gnumeric recalculating
// our saved book, and the history gives back the texts exactly.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/sheet/tests/support/BookDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace platform::sheet;
namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// Sheet1: A1..A5 hold 1..5, formulas in C and E; "My Data" refers back.
void Fill(Workbook& b) {
    // Formulas on both sheets spell out "Sheet1", so the name is set here instead of relying on
    // what a new book calls its first sheet.
    b.RenameSheet(0, "Sheet1");
    int data = b.AddSheet("My Data");
    // E2 reads 'My Data'!B1, which is written further down in the same batch. When it ends the
    // chain is: A3 is 3, so A1 on "My Data" is 4, B1 there is 8 and E2 shows 9. C1 to C5 show 9,
    // 30, 6, 15 and 2.
    b.BeginUpdate();
    for (int i = 0; i < 5; ++i) b.SetCellNumber(0, 0, i, i + 1);
    const char* sheet1[][2] = {
        {"C1", "=SUM(A2:A4)"},       {"C2", "=A3*10"}, {"C3", "=$A$5+A1"},
        {"C4", "=SUM($A$1:$A$5)"},   {"C5", "=A4-A2"}, {"E1", "=A3*2.5+1000000.125"},
        {"E2", "='My Data'!B1+1"},   {"E6", "=SUM(A:A)"},
    };
    // The cell name is split by hand: "E6" gives column 'E' - 'A' = 4 and row 6 - 1 = 5. This
    // holds for a single capital letter as the column; a name like "AA1" would need a real parser.
    for (auto& f : sheet1) b.SetCellText(0, f[0][0] - 'A', std::atoi(f[0] + 1) - 1, f[1]);
    b.SetCellText(data, 0, 0, "=Sheet1!A3+1");
    b.SetCellText(data, 0, 1, "=SUM(Sheet1!A2:A4)");
    b.SetCellText(data, 1, 0, "=A1*2");
    b.EndUpdate();
}

// The same texts typed into a new book: what the values must be.
void Retype(const Workbook& from, Workbook& to) {
    // A new book already has one sheet, so sheet 0 is renamed and the adding starts at 1. The
    // sheets are made before any text is typed, because a formula on the first sheet may name a
    // later one.
    to.RenameSheet(0, from.SheetName(0));
    for (int s = 1; s < from.SheetCount(); ++s) to.AddSheet(from.SheetName(s));
    to.BeginUpdate();
    // What is typed is each cell's input, so a formula that has become "=#REF!*10" is typed in
    // that form, and the reader has to accept the error as an operand.
    for (int s = 0; s < from.SheetCount(); ++s)
        for (int32_t r = 0, rEnd = from.LastRow(s), cEnd = from.LastColumn(s); r <= rEnd; ++r)
            for (int32_t c = 0; c <= cEnd; ++c) to.SetCellText(s, c, r, from.GetCellInput(s, c, r));
    to.EndUpdate();
}

// Gives one line per cell that is not empty, such as "0 C1 9": sheet index, cell and shown text.
// Inputs are left out on purpose, so that two books are compared by what they compute.
std::string ShownValues(const Workbook& b) {
    std::string out;
    for (int s = 0; s < b.SheetCount(); ++s)
        for (int32_t r = 0, rEnd = b.LastRow(s), cEnd = b.LastColumn(s); r <= rEnd; ++r)
            for (int32_t c = 0; c <= cEnd; ++c)
                if (b.GetCellKind(s, c, r) != CellKind::Empty)
                    out += std::to_string(s) + " " + CellName(c, r) + " " + b.GetCellText(s, c, r) + "\n";
    return out;
}

// Every formula's shown value against gnumeric recalculating our saved book
// (its values read back by openpyxl, cell by cell).
void ExpectGnumericAgrees(const Workbook& b, const std::string& name) {
    // The path is: export the book, let ssconvert recalculate it into a second file, print that
    // file's values with a small Python script, then compare them with ours formula by formula.
    TempDir dir;
    std::string file = dir / "book.xlsx", judged = dir / "judged.xlsx", error;
    // A failed ASSERT returns from this helper and not from the test that called it, so the caller
    // still goes on to its undo and redo checks.
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    int rc = 0;
    // With --recalc the values come from gnumeric's own calculation and not from results stored in
    // the exported file. Error output is joined to the normal output so that a failure message can
    // show it.
    std::string out = RunCommand("ssconvert --recalc '" + file + "' '" + judged + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // completely on disk before Python is started. data_only makes openpyxl hand back stored
    // results in place of formula texts, which is why the recalculated file is the one to read.
    std::ofstream(dir / "read.py") << "import sys, openpyxl\n"
                                      "wb = openpyxl.load_workbook(sys.argv[1], data_only=True)\n"
                                      "for i, ws in enumerate(wb.worksheets):\n"
                                      "    for row in ws.iter_rows():\n"
                                      "        for c in row:\n"
                                      "            if c.value is not None: print(i, c.coordinate, c.value)\n";
    out = RunCommand("/usr/bin/python3 '" + (dir / "read.py") + "' '" + judged + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::map<std::string, std::string> theirValues;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The key ends at the second space and the rest is the value: "0 C2 30" is stored as "0
        // C2" with "30". A value may therefore hold spaces itself. A line without two spaces is
        // passed over.
        size_t a = line.find(' '), z = line.find(' ', a + 1);
        if (z != std::string::npos) theirValues[line.substr(0, z)] = line.substr(z + 1);
    }
    for (int s = 0; s < b.SheetCount(); ++s) {
        for (int32_t r = 0, rEnd = b.LastRow(s), cEnd = b.LastColumn(s); r <= rEnd; ++r)
            for (int32_t c = 0; c <= cEnd; ++c) {
                if (b.GetCellKind(s, c, r) != CellKind::Formula) continue;
                std::string theirs = theirValues[std::to_string(s) + " " + CellName(c, r)];
                double ours = 0;
                std::string where = name + ": " + std::to_string(s) + " " + CellName(c, r) + " " + b.GetCellInput(s, c, r);
                // Numbers are compared as numbers, since the two sides may spell the same one
                // differently, for example 9 and 9.0. Results that are not numbers, such as
                // "#REF!", must match as text.
                if (b.GetCellNumber(s, c, r, ours))
                    EXPECT_NEAR(ours, std::atof(theirs.c_str()), 1e-9) << where << " theirs " << theirs;
                else
                    EXPECT_EQ(b.GetCellText(s, c, r), theirs) << where;
            }
    }
}

} // namespace

// Each row starts from a newly filled book, makes one change, and is then judged four ways: by the
// listed formulas, by a book typed afresh, by gnumeric, and by undo and redo.
TEST(WorkbookReferences, FormulasFollowInsertedAndDeletedRowsAndColumns) {
    // Row and column positions are counted from 0. InsertRows(0, 2, 2) puts two rows above A3, so
    // A3 becomes A5 and A2:A4 grows to A2:A6. An insert at 4 lies just below that range and leaves
    // it alone. Deleting row 3 shrinks it to A2:A3, whose sum is 2 + 4 = 6, while the single
    // reference A3 becomes #REF!. Formula cells move too, so the cell named in an entry is where
    // the formula stands afterwards.
    struct Row {
        const char* name;
        // Some rows list just the formulas that matter for their change. The values of the others
        // are still covered by the comparison with the retyped book.
        std::function<void(Workbook&)> change;
        // "sheet cell input shown" for each formula after the change.
        std::vector<const char*> after;
    } rows[] = {
        {"insert a row above everything", [](Workbook& b) { b.InsertRows(0, 0, 1); },
         {"0 C2 =SUM(A3:A5) 9", "0 C3 =A4*10 30", "0 C4 =$A$6+A2 6", "0 C5 =SUM($A$2:$A$6) 15", "0 C6 =A5-A3 2",
          "0 E2 =A4*2.5+1000000.125 1000007.625", "0 E3 ='My Data'!B1+1 9", "0 E7 =SUM(A:A) 15",
          "1 A1 =Sheet1!A4+1 4", "1 A2 =SUM(Sheet1!A3:A5) 9", "1 B1 =A1*2 8"}},
        {"insert two rows inside a range", [](Workbook& b) { b.InsertRows(0, 2, 2); },
         {"0 C1 =SUM(A2:A6) 9", "0 C2 =A5*10 30", "0 C5 =$A$7+A1 6", "0 C6 =SUM($A$1:$A$7) 15", "0 C7 =A6-A2 2",
          "0 E1 =A5*2.5+1000000.125 1000007.625", "0 E2 ='My Data'!B1+1 9", "0 E8 =SUM(A:A) 15",
          "1 A1 =Sheet1!A5+1 4", "1 A2 =SUM(Sheet1!A2:A6) 9"}},
        {"insert a row on a range's last row", [](Workbook& b) { b.InsertRows(0, 3, 1); },
         {"0 C1 =SUM(A2:A5) 9", "0 C2 =A3*10 30", "0 C3 =$A$6+A1 6", "0 C5 =SUM($A$1:$A$6) 15", "0 C6 =A5-A2 2",
          "1 A2 =SUM(Sheet1!A2:A5) 9"}},
        {"insert a row just below a range", [](Workbook& b) { b.InsertRows(0, 4, 1); },
         {"0 C1 =SUM(A2:A4) 9", "0 C3 =$A$6+A1 6", "0 C4 =SUM($A$1:$A$6) 15", "0 C6 =A4-A2 2", "0 E7 =SUM(A:A) 15",
          "1 A2 =SUM(Sheet1!A2:A4) 9"}},
        {"delete a referenced row", [](Workbook& b) { b.DeleteRows(0, 2, 1); },
         {"0 C1 =SUM(A2:A3) 6", "0 C2 =#REF!*10 #REF!", "0 C3 =SUM($A$1:$A$4) 12", "0 C4 =A3-A2 2",
          "0 E1 =#REF!*2.5+1000000.125 #REF!", "0 E2 ='My Data'!B1+1 #REF!", "0 E5 =SUM(A:A) 12",
          "1 A1 =#REF!+1 #REF!", "1 A2 =SUM(Sheet1!A2:A3) 6", "1 B1 =A1*2 #REF!"}},
        {"delete a range's rows whole", [](Workbook& b) { b.DeleteRows(0, 1, 3); },
         {"0 C1 =SUM(#REF!) #REF!", "0 C2 =#REF!-#REF! #REF!", "0 E1 =#REF!*2.5+1000000.125 #REF!",
          "0 E3 =SUM(A:A) 6", "1 A1 =#REF!+1 #REF!", "1 A2 =SUM(#REF!) #REF!"}},
        {"delete the rows below a range's first", [](Workbook& b) { b.DeleteRows(0, 2, 10); },
         {"0 C1 =SUM(A2:A2) 2", "0 C2 =#REF!*10 #REF!", "0 E1 =#REF!*2.5+1000000.125 #REF!",
          "0 E2 ='My Data'!B1+1 #REF!", "1 A2 =SUM(Sheet1!A2:A2) 2"}},
        {"delete the referenced column", [](Workbook& b) { b.DeleteColumns(0, 0, 1); },
         {"0 B1 =SUM(#REF!) #REF!", "0 B2 =#REF!*10 #REF!", "0 B3 =#REF!+#REF! #REF!", "0 B4 =SUM(#REF!) #REF!",
          "0 D6 =SUM(#REF!) #REF!", "1 A1 =#REF!+1 #REF!", "1 A2 =SUM(#REF!) #REF!"}},
        {"insert a column before the values", [](Workbook& b) { b.InsertColumns(0, 0, 1); },
         {"0 D1 =SUM(B2:B4) 9", "0 D2 =B3*10 30", "0 D3 =$B$5+B1 6", "0 D4 =SUM($B$1:$B$5) 15", "0 D5 =B4-B2 2",
          "0 F1 =B3*2.5+1000000.125 1000007.625", "0 F2 ='My Data'!B1+1 9", "0 F6 =SUM(B:B) 15",
          "1 A1 =Sheet1!B3+1 4", "1 A2 =SUM(Sheet1!B2:B4) 9", "1 B1 =A1*2 8"}},
        {"insert a column between values and formulas", [](Workbook& b) { b.InsertColumns(0, 1, 2); },
         {"0 E1 =SUM(A2:A4) 9", "0 E3 =$A$5+A1 6", "0 G2 ='My Data'!B1+1 9", "1 A1 =Sheet1!A3+1 4"}},
        {"insert a row on the other sheet", [](Workbook& b) { b.InsertRows(1, 0, 1); },
         {"0 E2 ='My Data'!B2+1 9", "0 C1 =SUM(A2:A4) 9", "1 A2 =Sheet1!A3+1 4", "1 B2 =A2*2 8"}},
        {"delete the other sheet's referenced row", [](Workbook& b) { b.DeleteRows(1, 0, 1); },
         {"0 E2 =#REF!+1 #REF!", "1 A1 =SUM(Sheet1!A2:A4) 9"}},
    };
    // A missing ssconvert fails the test once here, and the rows still run their other checks
    // without it.
    bool gnumeric = std::system("command -v ssconvert >/dev/null 2>&1") == 0;
    EXPECT_TRUE(gnumeric) << "gnumeric's ssconvert is needed (scripts/install-deps.sh)";
    for (const auto& r : rows) {
        Workbook b;
        Fill(b);
        std::string before = DumpBook(b);
        r.change(b);
        for (const char* e : r.after) {
            // The input may hold spaces, the shown value does not.
            std::string t = e;
            // The first two spaces and the last one are the separators. "0 E2 ='My Data'!B1+1 9"
            // splits into sheet 0, cell E2, input ='My Data'!B1+1 and shown value 9, with the
            // space in the sheet name left inside the input.
            size_t p1 = t.find(' '), p2 = t.find(' ', p1 + 1), p3 = t.rfind(' ');
            int sheet = std::atoi(t.c_str());
            std::string cell = t.substr(p1 + 1, p2 - p1 - 1), input = t.substr(p2 + 1, p3 - p2 - 1), shown = t.substr(p3 + 1);
            int32_t col = cell[0] - 'A', row = std::atoi(cell.c_str() + 1) - 1;
            EXPECT_EQ(b.GetCellInput(sheet, col, row), input) << r.name << " " << e;
            EXPECT_EQ(b.GetCellText(sheet, col, row), shown) << r.name << " " << e;
        }
        // Values as the new texts compute in a book that never changed shape.
        Workbook fresh;
        // A value left over from before the change, or a formula still tied to a cell's old place,
        // would show up as a difference here, because the fresh book computed everything from the
        // final texts.
        Retype(b, fresh);
        EXPECT_EQ(ShownValues(b), ShownValues(fresh)) << r.name;
        if (gnumeric) ExpectGnumericAgrees(b, r.name);
        // The history gives back every text and value, and again.
        std::string after = DumpBook(b);
        // One undo has to take back the whole change: the moved cells and the rewritten formulas
        // on both sheets.
        ASSERT_TRUE(b.Undo()) << r.name;
        EXPECT_EQ(DumpBook(b), before) << r.name;
        ASSERT_TRUE(b.Redo()) << r.name;
        EXPECT_EQ(DumpBook(b), after) << r.name;
        EXPECT_TRUE(b.Undo());
        // Edits after the undo compute against the restored cells.
        b.SetCellNumber(0, 0, 2, 30);
        // With A3 now 30, C1 must be 2 + 30 + 4 = 36 and E2 must be 63 by way of the other sheet.
        // That happens only if the restored formulas are again tied to the restored cells.
        Workbook again;
        Retype(b, again);
        EXPECT_EQ(ShownValues(b), ShownValues(again)) << r.name;
        EXPECT_EQ(b.GetCellText(0, 2, 1), "300") << r.name;
    }
}

// Texts the formula reader must not change when nothing they name moved,
// and those it rewrites keep their numbers and strings exactly.
TEST(WorkbookReferences, RewrittenTextsKeepEverythingElse) {
    // The formula stands in F1, above the inserted row, so it stays put while its text is
    // rewritten. References to rows 1 and 2 stay, and those from row 3 on go one down. Each end of
    // a range moves by itself, so the reversed A5:A2 becomes A6:A2 and is not turned round. A
    // moved reference is written in capitals, while spaces, numbers and quoted strings stay as
    // typed.
    struct Row {
        const char* typed;
        const char* after;  // after a row inserted at row 2
    } rows[] = {
        {"=A1 + 1", "=A1 + 1"},
        {"=Sheet1!A1*2", "=Sheet1!A1*2"},
        {"=a3*3.14159265", "=A4*3.14159265"},
        {"=A3*123456789", "=A4*123456789"},
        {"=A3&\"x\"\"y A3\"", "=A4&\"x\"\"y A3\""},
        {"=A3*0.1", "=A4*0.1"},
        {"=IF(A3>=2,$B$7,B$1)", "=IF(A4>=2,$B$8,B$1)"},
        {"=SUM(A5:A2)", "=SUM(A6:A2)"},
        {"=SUM(2:2)", "=SUM(2:2)"},
        // Unknown names and numbers with exponents stay as typed.
        {"=NOSUCH(A3)", "=NOSUCH(A4)"},
        {"=A3*1E3", "=A4*1E3"},
        {"=SUM( a3 : $A$9 )*1.5e-3", "=SUM( A4 : $A$10 )*1.5e-3"},
        {"='Sheet1'!A3&\"A3\"", "='Sheet1'!A4&\"A3\""},
    };
    for (const auto& r : rows) {
        Workbook b;
        b.SetCellText(0, 5, 0, r.typed);
        b.InsertRows(0, 2, 1);
        EXPECT_EQ(b.GetCellInput(0, 5, 0), r.after) << r.typed;
    }
}

// A renamed sheet: formulas naming it (in any case) follow its new name,
// quoted where the name needs it; a deleted sheet's references show
// "#REF!". Undo gives back the texts and the values.
TEST(WorkbookReferences, FormulasFollowRenamedAndDeletedSheets) {
    // The table is written in UTF-8, and its texts go through this conversion both when typed into
    // the book and when compared, so the two sides are in the same encoding.
    const auto p = [](const char* utf8) { return platform::Utf8ToCp1252(utf8); };
    // The renamed sheet holds 10 in A1 and 20 in B2, and Other!A1 holds 5, so the third formula
    // shows 5 + 20 + 10 = 35. The fourth has the sheet's name inside a string, which neither the
    // rename nor the delete may touch; it ends in 30 because A1 on Sheet1 is the first formula.
    struct Row {
        int32_t Col;
        const char* Typed;  // UTF-8, on Sheet1 (column F on "Other")
        const char* Renamed;
        const char* Deleted;
        const char* Shown;  // before the delete
    } rows[] = {
        {0, "=SUM('Café Ōtaki'!A1:B2)", "=SUM('Ōtaki 2'!A1:B2)", "=SUM(#REF!)", "30"},
        {1, "='CAFÉ ŌTAKI'!A1*2", "='Ōtaki 2'!A1*2", "=#REF!*2", "20"},
        {2, "=Other!A1+'Café Ōtaki'!B2+'Café Ōtaki'!A1", "=Other!A1+'Ōtaki 2'!B2+'Ōtaki 2'!A1",
         "=Other!A1+#REF!+#REF!", "35"},
        {3, "=\"'Café Ōtaki'!A1\"&A1", "=\"'Café Ōtaki'!A1\"&A1", "=\"'Café Ōtaki'!A1\"&A1", "'Café Ōtaki'!A130"},
        {4, "=IFERROR('Café Ōtaki'!B2,-1)", "=IFERROR('Ōtaki 2'!B2,-1)", "=IFERROR(#REF!,-1)", "20"},
        {5, "='Café Ōtaki'!B2", "='Ōtaki 2'!B2", "=#REF!", "20"},
    };
    Workbook b;
    const int cafe = b.AddSheet(p("Café Ōtaki"));
    const int other = b.AddSheet("Other");
    b.SetCellNumber(cafe, 0, 0, 10);
    b.SetCellNumber(cafe, 1, 1, 20);
    b.SetCellNumber(other, 0, 0, 5);
    for (const Row& r : rows) b.SetCellText(r.Col == 5 ? other : 0, r.Col, 0, p(r.Typed));
    // The caller picks the expected text through a function on the row. Values are checked on
    // request, because Shown holds just what the formulas give while the sheet exists.
    const auto check = [&](const char* step, auto text, bool values) {
        for (const Row& r : rows) {
            // Deleting the middle sheet moves "Other" from index 2 to 1. A count of two sheets
            // tells that this has happened.
            const int sheet = r.Col == 5 ? other - (b.SheetCount() == 2) : 0;
            EXPECT_EQ(b.GetCellInput(sheet, r.Col, 0), p(text(r))) << step << " " << r.Typed;
            if (values) EXPECT_EQ(b.GetCellText(sheet, r.Col, 0), p(r.Shown)) << step << " " << r.Typed;
        }
    };
    ASSERT_TRUE(b.RenameSheet(cafe, p("Ōtaki 2")));
    check("renamed", [](const Row& r) { return r.Renamed; }, true);
    ASSERT_TRUE(b.DeleteSheet(cafe));
    check("deleted", [](const Row& r) { return r.Deleted; }, false);
    EXPECT_EQ(b.GetCellText(0, 0, 0), "#REF!");
    // The rename still stands at this point, so the references must come back under the new name
    // and not as they were typed.
    ASSERT_TRUE(b.Undo());
    check("delete undone", [](const Row& r) { return r.Renamed; }, true);
    // The typed texts return exactly, including the capitals of 'CAFÉ ŌTAKI'. Renaming the sheet
    // back would not be enough, as that would write the sheet's own spelling.
    ASSERT_TRUE(b.Undo());
    check("rename undone", [](const Row& r) { return r.Typed; }, true);
    // This redoes the rename and leaves the delete undone, so the sheet exists for the renames
    // below.
    ASSERT_TRUE(b.Redo());
    check("rename redone", [](const Row& r) { return r.Renamed; }, true);

    // New names as a formula must write them.
    const struct {
        // Quotes are needed where the bare name would read as something else: AB12 as a cell, 2024
        // as a number, a-b as a subtraction. A quote inside the name is doubled. An underscore or
        // a letter like Ō needs none.
        const char* Name;
        const char* Text;
    } names[] = {
        {"Plain_2", "=SUM(Plain_2!A1:B2)"},   {"Ōtaki", "=SUM(Ōtaki!A1:B2)"},
        {"AB12", "=SUM('AB12'!A1:B2)"},      {"2024", "=SUM('2024'!A1:B2)"},
        {"It's", "=SUM('It''s'!A1:B2)"},     {"a-b", "=SUM('a-b'!A1:B2)"},
        {"Sums 2", "=SUM('Sums 2'!A1:B2)"},
    };
    // Each rename works on the text the one before it left, so the quoted forms must also be read
    // back correctly, 'It''s' included.
    for (const auto& n : names) {
        ASSERT_TRUE(b.RenameSheet(cafe, p(n.Name))) << n.Name;
        EXPECT_EQ(b.GetCellInput(0, 0, 0), p(n.Text)) << n.Name;
        EXPECT_EQ(b.GetCellText(0, 0, 0), "30") << n.Name;
    }
}

// References that name a sheet at both ends of a range, a range spaced
// around its colon, and a range whose far end names a sheet since deleted:
// read, moved and shown as a spreadsheet does.
TEST(WorkbookReferences, RangesSpacedOrNamingSheetsAtBothEnds) {
    Workbook b;
    const int sheet2 = b.AddSheet("Sheet2");
    const int ab12 = b.AddSheet("AB12");
    // The three sheets hold units, tens and hundreds, so a sum tells which sheet was read: 6 is
    // from Sheet1, 60 from Sheet2 and 300 from AB12.
    for (int32_t r = 0; r < 5; ++r) {
        b.SetCellNumber(0, 0, r, r + 1);
        b.SetCellNumber(sheet2, 1, r, 10 * (r + 1));
        b.SetCellNumber(ab12, 0, r, 100 * (r + 1));
    }
    const struct {
        int32_t Col;
        const char* Typed;
        const char* Shown;
    } typed[] = {
        {2, "=SUM(Sheet1!A1:Sheet1!A3)", "6"},
        {3, "=SUM(A1 : A5)", "15"},
        {4, "=SUM('Sheet2'!B1:Sheet2!B3)", "60"},
        {5, "=SUM(AB12!A1:AB12!A2)", "300"},
        {6, "=SUM(Sheet2!B1:B3)", "60"},
        {7, "=SUM(Sheet2!B1:Sheet2!B2)", "30"},
        {8, "=SUM(A1 :\tA$5)", "15"},
    };
    for (const auto& t : typed) {
        b.SetCellText(0, t.Col, 0, t.Typed);
        EXPECT_EQ(b.GetCellText(0, t.Col, 0), t.Shown) << t.Typed;
    }
    // This removes A5, the last cell of the two spaced ranges. They shrink to end at row 4, giving
    // 1 + 2 + 3 + 4 = 10, and keep the spaces and the tab around the colon.
    b.DeleteRows(0, 4, 1);
    EXPECT_EQ(b.GetCellInput(0, 3, 0), "=SUM(A1 : A4)");
    EXPECT_EQ(b.GetCellText(0, 3, 0), "10");
    EXPECT_EQ(b.GetCellInput(0, 8, 0), "=SUM(A1 :\tA$4)");
    EXPECT_EQ(b.GetCellInput(0, 2, 0), "=SUM(Sheet1!A1:Sheet1!A3)");
    // The new top row pushes the formulas themselves down, so from here on they are looked up in
    // row index 1.
    b.InsertRows(0, 0, 1);
    EXPECT_EQ(b.GetCellInput(0, 2, 1), "=SUM(Sheet1!A2:Sheet1!A4)");
    EXPECT_EQ(b.GetCellText(0, 2, 1), "6");
    EXPECT_EQ(b.GetCellInput(0, 3, 1), "=SUM(A2 : A5)");
    // The far end's sheet deleted: the range is that error.
    ASSERT_TRUE(b.DeleteSheet(sheet2));
    // Each end that names the sheet is replaced separately, hence the error on both sides of the
    // colon. A range that names its sheet once collapses to a single #REF!, as in the rename test
    // above.
    EXPECT_EQ(b.GetCellInput(0, 4, 1), "=SUM(#REF!:#REF!)");
    EXPECT_EQ(b.GetCellText(0, 4, 1), "#REF!");
    EXPECT_EQ(b.GetCellInput(0, 7, 1), "=SUM(#REF!:#REF!)");
    EXPECT_EQ(b.GetCellText(0, 7, 1), "#REF!");
    // J1 is free since the row was inserted. ISERROR takes the broken range as a value it can
    // test, but SUM passes the error on, so the whole sum is #REF!. The next formula shows that
    // ISERROR alone gives TRUE.
    b.SetCellText(0, 9, 0, "=ISERROR(B1:#REF!)+SUM(#REF!:B2)");
    EXPECT_EQ(b.GetCellText(0, 9, 0), "#REF!");
    b.SetCellText(0, 9, 0, "=ISERROR(B1:#REF!)");
    EXPECT_EQ(b.GetCellText(0, 9, 0), "TRUE");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(b.Undo());  // the two edits, the sheet deleted
    // The value is computed from the restored sheet again: 10 + 20 + 30.
    EXPECT_EQ(b.GetCellText(0, 4, 1), "60");
}
