// Formulas as a spreadsheet computes them: AVERAGE divides by the numbers
// it reads, SUBTOTAL applies the function its first argument names, and a
// formula that shows an error never costs the other formulas their values.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace platform::sheet;

namespace workbook_formulas {

// The values 1..10 in A1:A10, a text in A11, and on B1:B3 a formula's number,
// a text and a number.
void FillValues(Workbook& b) {
    for (int i = 0; i < 10; ++i) b.SetCellNumber(0, 0, i, i + 1);
    b.SetCellText(0, 0, 10, "x");
    b.SetCellText(0, 1, 0, "=A1*2");
    b.SetCellText(0, 1, 1, "t");
    b.SetCellNumber(0, 1, 2, 4);
}

struct Row {
    const char* input;
    const char* shown;
};

// AVERAGE over explicit, whole-column and cross-sheet ranges, with other
// arguments and inside other formulas: the sum over the count of numbers,
// whatever else the book holds.
TEST(WorkbookFormulas, AverageDividesByTheNumbersItReads) {
    const Row rows[] = {
        {"=AVERAGE(A1:A20)", "5.5"},
        {"=AVERAGE(A1:A1048576)", "5.5"},
        {"=AVERAGE(A:A)", "5.5"},
        {"=AVERAGE($A$1:A10)", "5.5"},
        {"=AVERAGE(Sheet1!A1:A20)", "5.5"},
        {"=AVERAGE(A1:A10,20)", "6.81818181818182"},
        {"=AVERAGE(A1,A11,A3)", "2"},
        {"=AVERAGE(B1:B3)", "3"},
        {"=AVERAGE(A12:A20)", "#DIV/0!"},
        {"=AVERAGE(A1:A3)*2", "4"},
        {"=IF(AVERAGE(A1:A10)>5,1,0)", "1"},
        {"=AVERAGE(AVERAGE(A1:A3),A10)", "6"},
        {"=AVERAGE(AVERAGE(A1:A10),A10)", "7.75"},
        {"=AVERAGE(A1:A10,AVERAGE(A1:A10))", "5.5"},
        {"=average(a1:a4)", "2.5"},
    };
    Workbook b;
    FillValues(b);
    const int other = b.AddSheet("Other");
    for (size_t i = 0; i < std::size(rows); ++i) b.SetCellText(0, 3, int32_t(i), rows[i].input);
    b.SetCellText(other, 0, 0, "=AVERAGE(Sheet1!A:A)");
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(b.GetCellText(0, 3, int32_t(i)), rows[i].shown) << rows[i].input;
        EXPECT_EQ(b.GetCellText(other, 0, 0), "5.5");
    };
    check("typed");
    // Unrelated cells typed on the other sheet and far down this one.
    b.SetCellNumber(other, 25, 4999, 7);
    b.SetCellText(other, 3, 3, "y");
    b.SetCellText(0, 7, 2000, "far");
    b.SetCellNumber(0, 8, 20000, 3);
    check("with unrelated cells");
    // A number cleared from the range, and put back.
    b.ClearCells(0, {0, 9, 0, 9});
    EXPECT_EQ(b.GetCellText(0, 3, 0), "5");
    EXPECT_EQ(b.GetCellText(other, 0, 0), "5");
    b.Undo();
    check("undone");
    // A text that becomes a number counts, read from a file as well.
    b.SetCellNumber(0, 0, 10, 11);
    EXPECT_EQ(b.GetCellText(0, 3, 0), "6");
    Workbook read;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(read, "1,=AVERAGE(A:A)\n2\nx\n\n3\n", ImportFormat::Csv, error)) << error;
    EXPECT_EQ(read.GetCellText(0, 1, 0), "2");
}

// SUBTOTAL beside sums: each computes the function its first argument
// names (from a cell too), also as more values are typed.
TEST(WorkbookFormulas, SubtotalBesideSumsLeavesThemTheirValues) {
    const Row rows[] = {
        {"=SUM(A1:A3)", "6"},
        {"=SUBTOTAL(1,A1:A3)", "2"},
        {"=SUM(A1:A4)", "10"},
        {"=SUBTOTAL(9,A1:A3)", "6"},
        {"=SUBTOTAL(109,A1:A4)", "10"},
        {"=SUBTOTAL(A1,A1:A3)", "2"},
        {"=SUBTOTAL(9,A1:A3)*2", "12"},
        {"=A1+1", "2"},
    };
    Workbook b;
    FillValues(b);
    for (size_t i = 0; i < std::size(rows); ++i) b.SetCellText(0, 4, int32_t(i), rows[i].input);
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(b.GetCellText(0, 4, int32_t(i)), rows[i].shown) << rows[i].input;
    b.SetCellNumber(0, 0, 0, 5);
    // A1 is 5: SUBTOTAL(A1, ...) is now a minimum.
    const char* after[] = {"10", "3.33333333333333", "14", "10", "14", "2", "20", "6"};
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(b.GetCellText(0, 4, int32_t(i)), after[i]) << rows[i].input;
}

// Formulas with a wrong number of arguments, in A2 or lower and beside
// others, through Insert Rows, clearing, Undo and Redo: each shows its own
// error, the others keep computing, and the engine keeps working.
TEST(WorkbookFormulas, WrongArgumentCountsShowTheirOwnErrorThroughEdits) {
    const char* const wrong[] = {"=IF()", "=SUM()", "=LEN()", "=IF(1)", "=IF(1,2,3,4)", "=INT()",
                                 "=LEFT()", "=LEFT(\"a\",1,2)", "=LEN(1,2)", "=PI(1)", "=NOW(1)", "=COUNTA()",
                                 "=SUBTOTAL(109)", "=SUM(1,LEN())", "=CONCATENATE(\"a\",IF(1))"};
    for (const char* formula : wrong) {
        SCOPED_TRACE(formula);
        Workbook b;
        b.SetCellText(0, 0, 0, "=PI()");
        b.SetCellText(0, 0, 1, formula);
        b.SetCellNumber(0, 1, 0, 2);
        b.SetCellText(0, 1, 1, "=B1*3");
        EXPECT_EQ(b.GetCellText(0, 0, 1), "#VALUE!");
        EXPECT_EQ(b.GetCellText(0, 1, 1), "6");
        b.InsertRows(0, 0, 1);
        EXPECT_EQ(b.GetCellText(0, 0, 2), "#VALUE!");
        EXPECT_EQ(b.GetCellText(0, 1, 2), "6");
        b.ClearCells(0, {0, 2, 0, 2});
        EXPECT_EQ(b.GetCellText(0, 0, 2), "");
        b.SetCellNumber(0, 1, 1, 5);
        EXPECT_EQ(b.GetCellText(0, 1, 2), "15");
        b.Undo();
        b.Undo();
        EXPECT_EQ(b.GetCellText(0, 0, 2), "#VALUE!");
        b.Undo();
        EXPECT_EQ(b.GetCellText(0, 0, 1), "#VALUE!");
        EXPECT_EQ(b.GetCellText(0, 1, 1), "6");
        b.Redo();
        b.Redo();
        EXPECT_EQ(b.GetCellText(0, 0, 2), "");
        EXPECT_EQ(b.GetCellText(0, 0, 1), "3.14159265358979");
        // Cleared as typed text is, then typed again.
        b.SetCellText(0, 0, 2, formula);
        b.SetCellText(0, 0, 2, "");
        b.SetCellText(0, 0, 2, formula);
        EXPECT_EQ(b.GetCellText(0, 0, 2), "#VALUE!");
        EXPECT_EQ(b.GetCellText(0, 1, 2), "6");
    }
    // The smallest files that hold one, read and then given a row.
    for (const char* csv : {"\n=IF()", "\n=SUM()\n", "1\n2\n=LEN()\n=SUM(A1:A2)\n"}) {
        SCOPED_TRACE(csv);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookBytes(b, csv, ImportFormat::Csv, error)) << error;
        b.InsertRows(0, 0, 1);
        b.ClearCells(0, {0, 0, 5, 5});
        b.Undo();
        b.Undo();
        EXPECT_EQ(b.LastColumn(0), 0);
    }
}

// One cell in the sheet's last row and column: ranges from near the top to
// that corner, whole columns and rows reach it, typed or read from a file,
// through clearing, inserted rows and Undo.
TEST(WorkbookFormulas, OneCellInTheLastCornerDoesNotFillTheSheet) {
    const Row rows[] = {
        {"=SUM(B2:XFD1048576)", "1"},
        {"=SUM(XFD:XFD)", "1"},
        {"=SUM(1048576:1048576)", "1"},
        {"=XFD1048576*2", "2"},
        {"=SUM(XFD1048570:XFD1048576)+1", "2"},
    };
    const auto check = [&](const Workbook& b, const char* when) {
        SCOPED_TRACE(when);
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(b.GetCellText(0, int32_t(i), 0), rows[i].shown) << rows[i].input;
    };
    Workbook b;
    b.SetCellNumber(0, kSheetColumns - 1, kSheetRows - 1, 1);
    for (size_t i = 0; i < std::size(rows); ++i) b.SetCellText(0, int32_t(i), 0, rows[i].input);
    check(b, "typed");
    b.ClearCells(0, {kSheetColumns - 1, kSheetRows - 1, kSheetColumns - 1, kSheetRows - 1});
    EXPECT_EQ(b.GetCellText(0, 0, 0), "0");
    EXPECT_EQ(b.GetCellText(0, 3, 0), "0");
    EXPECT_FALSE(b.CalculationStopped());
    b.Undo();
    check(b, "undone");

    // The file of 1.8 KB that held only the first formula and the corner.
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1"), 0) << "python3-openpyxl is needed";
    testsupport::TempDir dir;
    std::ofstream(dir / "make.py") << "import sys, openpyxl\n"
                                      "wb = openpyxl.Workbook()\n"
                                      "ws = wb.active\n"
                                      "for i, f in enumerate(sys.argv[2:]): ws.cell(row=1, column=i + 1, value=f)\n"
                                      "ws['XFD1048576'] = 1\n"
                                      "wb.save(sys.argv[1])\n";
    std::string args;
    for (const Row& r : rows) args += std::string(" '") + r.input + "'";
    int rc = 0;
    const std::string out = testsupport::RunCommand(
        "/usr/bin/python3 '" + (dir / "make.py") + "' '" + (dir / "corner.xlsx") + "'" + args + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    Workbook read;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(read, dir / "corner.xlsx", error)) << error;
    check(read, "read");
    EXPECT_FALSE(read.InsertRows(0, 1, 1)) << "the corner would be pushed off the sheet";
    EXPECT_FALSE(read.CanUndo());
    check(read, "read, undone");
}

// Whole columns and whole rows named far from the top and left follow rows
// and columns inserted and deleted, on their own sheet and from another, and
// Undo gives their texts back.
TEST(WorkbookFormulas, WholeColumnsAndRowsFollowInsertedRowsAndColumns) {
    struct Shifted {
        const char* input;
        const char* rowsInserted;
        const char* columnsInserted;
        const char* shown;
    };
    const Shifted rows[] = {
        {"=SUM(A:A)", "=SUM(A:A)", "=SUM(B:B)", "6"},
        {"=SUM($A:$A)", "=SUM($A:$A)", "=SUM($B:$B)", "6"},
        {"=SUM(1:1)", "=SUM(2:2)", "=SUM(1:1)", "5"},
        {"=SUM(A:B)+SUM(1:1)", "=SUM(A:B)+SUM(2:2)", "=SUM(B:C)+SUM(1:1)", "15"},
        {"=SUM(Sheet1!A:A)", "=SUM(Sheet1!A:A)", "=SUM(Sheet1!B:B)", "6"},
    };
    for (bool other : {false, true}) {
        for (const Shifted& row : rows) {
            SCOPED_TRACE(std::string(row.input) + (other ? " on another sheet" : ""));
            Workbook b;
            for (int i = 0; i < 3; ++i) b.SetCellNumber(0, 0, i, i + 1);
            b.SetCellNumber(0, 1, 0, 4);
            int sheet = 0;
            // Formulas name the other sheet from there only.
            if (other != (std::string(row.input).find('!') != std::string::npos)) continue;
            if (other) sheet = b.AddSheet("Other");
            // Column M, row 21.
            const int32_t col = 12, r = 20;
            b.SetCellText(sheet, col, r, row.input);
            EXPECT_EQ(b.GetCellText(sheet, col, r), row.shown);
            b.InsertRows(0, 0, 1);
            const int32_t rr = other ? r : r + 1;
            EXPECT_EQ(b.GetCellInput(sheet, col, rr), row.rowsInserted);
            EXPECT_EQ(b.GetCellText(sheet, col, rr), row.shown);
            b.Undo();
            b.InsertColumns(0, 0, 1);
            const int32_t cc = other ? col : col + 1;
            EXPECT_EQ(b.GetCellInput(sheet, cc, r), row.columnsInserted);
            EXPECT_EQ(b.GetCellText(sheet, cc, r), row.shown);
            b.Undo();
            // Deleted between the cells named and the formula.
            b.DeleteRows(0, 5, 2);
            b.DeleteColumns(0, 5, 2);
            EXPECT_EQ(b.GetCellInput(sheet, other ? col : col - 2, other ? r : r - 2), row.input);
            EXPECT_EQ(b.GetCellText(sheet, other ? col : col - 2, other ? r : r - 2), row.shown);
            b.Undo();
            b.Undo();
            EXPECT_EQ(b.GetCellInput(sheet, col, r), row.input);
            EXPECT_EQ(b.GetCellText(sheet, col, r), row.shown);
        }
    }
}

// A formula naming a sheet whose quoted name holds a parenthesis or a
// double quote: the functions it calls are read outside the name, so it
// computes and its counts count letters.
TEST(WorkbookFormulas, QuotedSheetNamesHideNoCalls) {
    const Row rows[] = {
        {"='Q(1)'!A1*2", "4"},
        {"=SUM('Q(1)'!A1:A2)", "5"},
        {"='a\"b'!A1+LEN(\"日本\")", "4"},
        {"=LEFT('a\"b'!B1,2)", "Ōt"},
        {"='a\"b'!A1+AVERAGE('Q(1)'!A1:A9)", "4.5"},
    };
    Workbook b;
    const int q = b.AddSheet("Q(1)");
    const int quote = b.AddSheet("a\"b");
    b.SetCellNumber(q, 0, 0, 2);
    b.SetCellNumber(q, 0, 1, 3);
    b.SetCellNumber(quote, 0, 0, 2);
    b.SetCellText(quote, 1, 0, platform::Utf8ToCp1252("Ōtaki"));
    for (size_t i = 0; i < std::size(rows); ++i)
        b.SetCellText(0, 0, int32_t(i), platform::Utf8ToCp1252(rows[i].input));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(platform::Cp1252ToUtf8(b.GetCellText(0, 0, int32_t(i))), rows[i].shown) << rows[i].input;
}

// INDEX over areas in parentheses: the area its fourth argument chooses,
// computed again when a cell of any area or the choice changes, and the
// areas moved with rows put in above them.
TEST(WorkbookFormulas, IndexOverSeveralAreasFollowsTheAreaItChooses) {
    Workbook b;
    const int values[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < 4; ++k) b.SetCellNumber(0, 3 + 3 * a + k % 2, k / 2, values[a][k]);
    b.SetCellNumber(0, 0, 0, 2);
    b.SetCellText(0, 9, 0, "=INDEX((D1:E2,G1:H2),2,1,A1)");
    b.SetCellText(0, 9, 1, "=SUM(INDEX((D1:E2,G1:H2),0,2,A1))");
    EXPECT_EQ(b.GetCellText(0, 9, 0), "7");
    EXPECT_EQ(b.GetCellText(0, 9, 1), "14");
    b.SetCellNumber(0, 6, 1, 70);
    EXPECT_EQ(b.GetCellText(0, 9, 0), "70");
    b.SetCellNumber(0, 0, 0, 1);
    EXPECT_EQ(b.GetCellText(0, 9, 0), "3");
    EXPECT_EQ(b.GetCellText(0, 9, 1), "6");
    b.SetCellNumber(0, 3, 1, 30);
    EXPECT_EQ(b.GetCellText(0, 9, 0), "30");
    b.SetCellNumber(0, 0, 0, 3);
    EXPECT_EQ(b.GetCellText(0, 9, 0), "#REF!");
    b.SetCellNumber(0, 0, 0, 2);
    ASSERT_TRUE(b.InsertRows(0, 0, 1));
    EXPECT_EQ(b.GetCellInput(0, 9, 1), "=INDEX((D2:E3,G2:H3),2,1,A2)");
    EXPECT_EQ(b.GetCellText(0, 9, 1), "70");
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.GetCellInput(0, 9, 0), "=INDEX((D1:E2,G1:H2),2,1,A1)");
}

} // namespace workbook_formulas
