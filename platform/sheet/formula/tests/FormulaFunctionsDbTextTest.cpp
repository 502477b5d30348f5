// The database, number-text and reference functions where a book's edits
// matter, which the Calc-judged tables (data/calc-judge-databases.tsv,
// -numbertexts.tsv, -references.tsv) cannot show: FORMULATEXT and ISFORMULA
// following the cell they read, SHEET and SHEETS following the sheets, the
// database functions over arrays and over the empty rows of a whole column.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::sheet;

namespace formula_dbtext {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string U(const std::string& program) { return platform::Cp1252ToUtf8(program); }

// FORMULATEXT and ISFORMULA answer again when the cell they read becomes a
// formula, another formula, or a plain value; the book's names as typed
// come back, macrons and all.
TEST(FormulaDbText, FormulaTextFollowsTheCellItReads) {
    Workbook b;
    b.SetCellText(0, 1, 0, "=FORMULATEXT(A1)");
    b.SetCellText(0, 1, 1, "=ISFORMULA(A1)");
    b.SetCellText(0, 1, 2, "=FORMULATEXT(A1:A3)");
    const struct {
        const char *A1, *Text, *Is;
    } steps[] = {
        {"5", "#N/A", "FALSE"},
        {"=2*3", "=2*3", "TRUE"},
        {"=\"Whangārei\"&\"Ōtaki\"", "=\"Whangārei\"&\"Ōtaki\"", "TRUE"},
        {"Ōtaki", "#N/A", "FALSE"},
        {"", "#N/A", "FALSE"},
    };
    for (const auto& s : steps) {
        b.SetCellText(0, 0, 0, P(s.A1));
        EXPECT_EQ(U(b.GetCellText(0, 1, 0)), s.Text) << s.A1;
        EXPECT_EQ(b.GetCellText(0, 1, 1), s.Is) << s.A1;
        EXPECT_EQ(U(b.GetCellText(0, 1, 2)), s.Text) << s.A1;
    }
}

// SHEETS counts the book's sheets as they are added and deleted; SHEET
// finds a sheet by its new name after a rename, in any case.
TEST(FormulaDbText, SheetsFollowTheBook) {
    Workbook b;
    b.SetCellText(0, 0, 0, "=SHEETS()");
    b.SetCellText(0, 0, 1, P("=SHEET(\"café ōtaki\")"));
    EXPECT_EQ(b.GetCellText(0, 0, 0), "1");
    EXPECT_EQ(b.GetCellText(0, 0, 1), "#N/A");
    const int two = b.AddSheet("Two");
    b.AddSheet("Three");
    EXPECT_EQ(b.GetCellText(0, 0, 0), "3");
    ASSERT_TRUE(b.RenameSheet(two, P("Café Ōtaki")));
    EXPECT_EQ(b.GetCellText(0, 0, 1), "2");
    ASSERT_TRUE(b.DeleteSheet(two));
    EXPECT_EQ(b.GetCellText(0, 0, 0), "2");
    EXPECT_EQ(b.GetCellText(0, 0, 1), "#N/A");
}

// A database and criteria given as arrays read as ranges do; a database of
// whole columns counts its empty records past the last stored row once a
// criterion holds for empty cells, and reads no field of them.
TEST(FormulaDbText, DatabasesOfArraysAndWholeColumns) {
    Workbook b;
    const char* rows[][2] = {{"Place", "Visits"}, {"Ōtaki", "3"}, {"Whangārei", "5"}, {"Ōtaki", "4"}};
    for (int r = 0; r < 4; ++r) {
        b.SetCellText(0, 0, r, P(rows[r][0]));
        b.SetCellText(0, 1, r, rows[r][1]);
    }
    b.SetCellText(0, 3, 0, "Place");
    b.SetCellText(0, 3, 1, P("<>Whangārei"));
    const struct {
        const char *Formula, *Shown;
    } cases[] = {
        {"=DSUM({\"Place\",\"Visits\";\"Ōtaki\",3;\"Whangārei\",5;\"Ōtaki\",4},2,{\"Place\";\"Ōt\"})", "7"},
        {"=DGET({\"Place\",\"Visits\";\"Ōtaki\",3;\"Whangārei\",5},\"place\",{\"Visits\";\">4\"})", "Whangārei"},
        {"=DSUM(A1:B4,\"Visits\",{\"Visits\";\">3\"})", "9"},
        // The empty records of A:B meet "<>Whangārei" too.
        {"=DCOUNT(A:B,,D1:D2)", "1048574"},
        {"=DCOUNTA(A:B,\"Place\",D1:D2)", "2"},
        {"=DSUM(A:B,\"Visits\",D1:D2)", "7"},
        {"=DCOUNT(A:B,,{\"Place\";\"Ō*\"})", "2"},
        // Criteria of whole columns: their empty rows keep every record.
        {"=DSUM(A1:B4,\"Visits\",D:D)", "12"},
        {"=DSUM(A1:B4,\"Visits\",D1:D2)", "7"},
    };
    for (const auto& c : cases) {
        b.SetCellText(0, 5, 0, P(c.Formula));
        EXPECT_EQ(U(b.GetCellText(0, 5, 0)), c.Shown) << c.Formula;
    }
}

} // namespace formula_dbtext
