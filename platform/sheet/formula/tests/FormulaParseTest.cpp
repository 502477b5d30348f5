// Formula texts as users type them and files store them: what each shows in
// a book of a few values, including texts that cannot be read and hostile
// nesting.
#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_parse {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Row {
    std::string Typed;  // UTF-8
    std::string Shown;  // UTF-8
};

// Sheet1: A1..A3 hold 1, 2, 3; B1 a text; B2 a formula's truth value.
// Other sheets: "Sheet2" (A1 7), "Café du Ōtaki" (A1 10, B2 20), "It's"
// (A1 3). Formulas go below row 100, away from whole rows 1 and 2.
void Fill(Workbook& b) {
    for (int i = 0; i < 3; ++i) b.SetCellNumber(0, 0, i, i + 1);
    b.SetCellText(0, 1, 0, "Text");
    b.SetCellText(0, 1, 1, "=1=1");
    b.SetCellNumber(b.AddSheet("Sheet2"), 0, 0, 7);
    const int cafe = b.AddSheet(platform::Utf8ToCp1252("Café du Ōtaki"));
    b.SetCellNumber(cafe, 0, 0, 10);
    b.SetCellNumber(cafe, 1, 1, 20);
    b.SetCellNumber(b.AddSheet("It's"), 0, 0, 3);
}

TEST(FormulaParse, TypedTextsShowWhatASpreadsheetShows) {
    const std::string wide = "\xC4\x80";  // Ā: one letter, four bytes in the program's form
    const std::vector<Row> rows = {
        // Literals.
        {"=1E3", "1000"},
        {"=1.5e-3", "0.0015"},
        {"=.5", "0.5"},
        {"=50%", "0.5"},
        {"=\"a\"\"b\"", "a\"b"},
        {"=TRUE", "TRUE"},
        {"=false", "FALSE"},
        {"=#div/0!", "#DIV/0!"},
        {"=#N/A", "#N/A"},
        {"=#REF!+1", "#REF!"},
        // Precedence and conversions.
        {"=-2^2", "4"},
        {"=2^3^2", "64"},
        {"=2^-1", "0.5"},
        {"=1+2*3", "7"},
        {"=(1+2)*3", "9"},
        {"=2*3%", "0.06"},
        {"=1&2+3", "15"},
        {"=1+1=2", "TRUE"},
        {"=10-2-3", "5"},
        {"=12/2/3", "2"},
        {"=\"b\">\"A\"", "TRUE"},
        {"=\"a\"=\"A\"", "TRUE"},
        {"=\"ā\"=\"Ā\"", "TRUE"},
        {"=1<\"a\"", "TRUE"},
        {"=\"z\"<TRUE", "TRUE"},
        {"=A9=0", "TRUE"},
        {"=A9=\"\"", "TRUE"},
        {"=A9<>FALSE", "FALSE"},
        {"=1/0", "#DIV/0!"},
        {"=0^0", "#NUM!"},
        {"=0^-1", "#DIV/0!"},
        {"=(-8)^(1/3)", "#NUM!"},
        {"=(-8)^3", "-512"},
        {"=#N/A+1/0", "#N/A"},
        {"=1/0+#N/A", "#DIV/0!"},
        {"=\"3\"+1", "4"},
        {"=\"x\"+1", "#VALUE!"},
        {"=TRUE+1", "2"},
        {"=+\"x\"", "x"},
        {"=\"a\"&1.5", "a1.5"},
        {"=1/3&\"\"", "0.333333333333333"},
        {"=1E308*10", "#NUM!"},
        // References.
        {"=A1+A2", "3"},
        {"=$A$1+A$2*$A3", "7"},
        {"=A9", "0"},
        {"=B1", "Text"},
        {"=B2", "TRUE"},
        {"=B2+1", "2"},
        {"=SUM(A3:A1)", "6"},
        {"=SUM(A:A)", "6"},
        {"=SUM($A:$C)", "6"},
        {"=SUM(1:2)", "3"},
        {"=SUM($1:$3)", "6"},
        {"=SUM((A1,A3))", "4"},
        {"=SUM(((A1,A2)),A3)", "6"},
        {"=(A1,A2)", "#VALUE!"},
        {"=SUM(A1:A2:A3)", "6"},
        {"=SUM(B1:B2)", "0"},
        {"=XFD1048576", "0"},
        {"=SUM(XFD1:XFD1048576)", "0"},
        {"=SUM(Sheet2!A1:XFD1048576)", "7"},
        {"=XFE1", "#NAME?"},
        {"=A1048577", "#NAME?"},
        {"=SUM(A1:A1048577)", "#NAME?"},
        {"=Sheet2!A1*2", "14"},
        {"=sheet2!a1", "7"},
        {"=SUM(Sheet2!A:A)", "7"},
        {"='Café du Ōtaki'!A1+'CAFÉ DU ŌTAKI'!B2", "30"},
        {"=SUM('café du ōtaki'!A1:B2)", "30"},
        {"='It''s'!A1", "3"},
        {"=Nowhere!A1", "#REF!"},
        {"=SUM('Nowhere'!A1:B2)", "#REF!"},
        {"=A1:A3", "#VALUE!"},
        {"=SUM(A1:INDEX(A1:A10,3))", "6"},
        {"=SUM(INDEX(A1:A3,2):INDEX(A1:A3,3))", "5"},
        {"=SUM(INDEX(A1:A3,3):A1)", "6"},
        {"=SUM((A2):(A3))", "5"},
        {"=SUM(A1:IF(A1>0,A2,A3))", "3"},
        {"=SUM(A1:CHOOSE(2,A1,A3,B2))", "6"},
        {"=SUM(A1:B1:INDEX(A1:A3,3))", "6"},
        {"=SUM(A1:INDEX(A1:A3,5))", "#REF!"},
        {"=SUM(A1:IF(1,5))", "#VALUE!"},
        {"=SUM(A1:(1+1))", "#VALUE!"},
        {"=SUM(A1:INDEX(Sheet2!A1:A3,1))", "#REF!"},
        {"=-A1:INDEX(A1:A3,3)", "#VALUE!"},
        {"=ROWS(A1:INDEX(A:A,5))", "5"},
        {"=3:A1", "#NAME?"},
        // Calls.
        {"=SUM (1,2)", "3"},
        {"=sum( 1 , 2 )", "3"},
        {"=IF(1,2,)", "2"},
        {"=IF(0,2,)", "0"},
        {"=IF(0,2)", "FALSE"},
        {"=IF(1,,3)", "0"},
        {"=IF(A1>1,\"big\",\"small\")", "small"},
        {"=IF(1/0,1,2)", "#DIV/0!"},
        {"=IF()", "#VALUE!"},
        {"=IF(1,2,3,4)", "#VALUE!"},
        {"=SUM()", "#VALUE!"},
        {"=SUM(1,\"2\")", "3"},
        {"=SUM(1,\"x\")", "#VALUE!"},
        {"=NOSUCH(1)", "#NAME?"},
        {"=nosuchname", "#NAME?"},
        {"=1+nosuchname", "#NAME?"},
        // Texts that cannot be read.
        {"=1+", "#NAME?"},
        {"=(1", "#NAME?"},
        {"=1)", "#NAME?"},
        {"=\"abc", "#NAME?"},
        {"=1 2", "#NAME?"},
        {"=A2:3", "#NAME?"},
        {"=#HUH!", "#NAME?"},
        {"=SUM(1;2)", "#NAME?"},
        {"=$", "#NAME?"},
        {"=xy!", "#NAME?"},
        {"=A1:Sheet2!A2", "#NAME?"},
        // Nesting: 64 levels, and one more.
        {"=" + Repeat("(", 64) + "1" + Repeat(")", 64), "1"},
        {"=" + Repeat("(", 65) + "1" + Repeat(")", 65), "#CALC!"},
        {"=" + Repeat("-", 64) + "1", "1"},
        {"=" + Repeat("-", 65) + "1", "#CALC!"},
        {"=" + Repeat("SUM(", 64) + "1" + Repeat(")", 64), "1"},
        {"=" + Repeat("SUM(", 65) + "1" + Repeat(")", 65), "#CALC!"},
        {"=" + Repeat("(", 10000) + "1" + Repeat(")", 10000), "#CALC!"},
        {"=" + Repeat("-(", 10000) + "1" + Repeat(")", 10000), "#CALC!"},
        // "%" nests as a sign does, brackets about it or not; so do ranges
        // made of bracketed references.
        {"=1" + Repeat("%", 64), "1E-128"},
        {"=1" + Repeat("%", 65), "#CALC!"},
        {"=1" + Repeat("%", 12000), "#CALC!"},
        {"=-1" + Repeat("%", 63), "-1E-126"},
        {"=-1" + Repeat("%", 64), "#CALC!"},
        {"=" + Repeat("(", 8) + "1" + Repeat("%%%%%%%)", 8), "1E-112"},
        {"=" + Repeat("(", 60) + "1" + Repeat("%%%%)", 60), "#CALC!"},
        {"=(A1)" + Repeat(":(A1)", 64), "1"},
        {"=(A1)" + Repeat(":(A1)", 65), "#CALC!"},
        {"=(A1)" + Repeat(":(A1)", 12000), "#CALC!"},
        {"=1" + Repeat("+1", 4999), "5000"},
        {"=2" + Repeat("*1", 5000) + Repeat("&1", 3), "2111"},
        // Texts up to a cell's letters, counted as letters.
        {"=\"" + Repeat(wide, 16384) + "\"&\"" + Repeat(wide, 16383) + "\"", Repeat(wide, 32767)},
        {"=\"" + Repeat(wide, 16384) + "\"&\"" + Repeat(wide, 16384) + "\"", "#VALUE!"},
    };
    Workbook b;
    Fill(b);
    b.BeginUpdate();
    for (size_t i = 0; i < rows.size(); ++i) b.SetCellText(0, 7, int32_t(100 + i), platform::Utf8ToCp1252(rows[i].Typed));
    b.EndUpdate();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(b.GetCellKind(0, 7, int32_t(100 + i)), CellKind::Formula) << rows[i].Typed.substr(0, 80);
        EXPECT_EQ(platform::Cp1252ToUtf8(b.GetCellText(0, 7, int32_t(100 + i))).substr(0, 200), rows[i].Shown.substr(0, 200))
            << rows[i].Typed.substr(0, 80);
    }
    EXPECT_FALSE(b.CalculationStopped());
}

// A truth value computed by a formula: shown as TRUE, read as 1 by the data
// link, skipped by a sum over its range as a typed one would be; an error
// computed there passes through ranges that read it.
TEST(FormulaParse, FormulaResultsKeepTheirKindInRanges) {
    Workbook b;
    b.SetCellText(0, 0, 0, "=2>1");
    b.SetCellNumber(0, 0, 1, 5);
    b.SetCellText(0, 1, 0, "=SUM(A1:A2)");
    b.SetCellText(0, 1, 1, "=A1+A2");
    b.SetCellText(0, 1, 2, "=A1=TRUE");
    double v = 0;
    EXPECT_EQ(b.GetCellText(0, 0, 0), "TRUE");
    ASSERT_TRUE(b.GetCellNumber(0, 0, 0, v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(b.GetCellText(0, 1, 0), "5");
    EXPECT_EQ(b.GetCellText(0, 1, 1), "6");
    EXPECT_EQ(b.GetCellText(0, 1, 2), "TRUE");
    b.SetCellText(0, 0, 0, "=1/0");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "#DIV/0!");
    EXPECT_FALSE(b.GetCellNumber(0, 0, 0, v));
    b.SetCellText(0, 0, 0, "=\"9\"");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "5") << "a text in a range is skipped";
    EXPECT_EQ(b.GetCellText(0, 1, 1), "14") << "a text given directly is read as a number";
}

// References to a sheet named beyond ASCII, in any case, follow rows
// inserted and deleted there, and only there; the rest of the text stays
// as typed.
TEST(FormulaParse, ReferencesToQuotedSheetsFollowTheirRows) {
    struct Row {
        const char* Typed;
        const char* Inserted;  // two rows at the top of the named sheet
        const char* Deleted;   // its second row deleted
        const char* Own;       // two rows at the top of the formula's sheet
    };
    const Row rows[] = {
        {"='Café du Ōtaki'!A2*2", "='Café du Ōtaki'!A4*2", "=#REF!*2", "='Café du Ōtaki'!A2*2"},
        // The macron typed as its own mark: the same sheet, its name kept as typed.
        {"='café du O\u0304taki'!A2*2", "='café du O\u0304taki'!A4*2", "=#REF!*2", "='café du O\u0304taki'!A2*2"},
        {"=SUM('CAFÉ DU ŌTAKI'!B2:B$3, A2)", "=SUM('CAFÉ DU ŌTAKI'!B4:B$5, A2)", "=SUM('CAFÉ DU ŌTAKI'!B2:B$2, A2)",
         "=SUM('CAFÉ DU ŌTAKI'!B2:B$3, A4)"},
        {"=Sheet1!A2+'Sheet1'!A2", "=Sheet1!A2+'Sheet1'!A2", "=Sheet1!A2+'Sheet1'!A2", "=Sheet1!A4+'Sheet1'!A4"},
        {"=\"'Café du Ōtaki'!A2\"&Nowhere!A2", "=\"'Café du Ōtaki'!A2\"&Nowhere!A2",
         "=\"'Café du Ōtaki'!A2\"&Nowhere!A2", "=\"'Café du Ōtaki'!A2\"&Nowhere!A2"},
        {"=SUM('Café du Ōtaki'!2:3)", "=SUM('Café du Ōtaki'!4:5)", "=SUM('Café du Ōtaki'!2:2)",
         "=SUM('Café du Ōtaki'!2:3)"},
    };
    for (const Row& r : rows) {
        Workbook b;
        const int cafe = b.AddSheet(platform::Utf8ToCp1252("Café du Ōtaki"));
        b.SetCellText(0, 3, 3, platform::Utf8ToCp1252(r.Typed));
        b.InsertRows(cafe, 0, 2);
        EXPECT_EQ(platform::Cp1252ToUtf8(b.GetCellInput(0, 3, 3)), r.Inserted) << r.Typed;
        b.Undo();
        EXPECT_EQ(platform::Cp1252ToUtf8(b.GetCellInput(0, 3, 3)), r.Typed);
        b.InsertRows(0, 0, 2);
        EXPECT_EQ(platform::Cp1252ToUtf8(b.GetCellInput(0, 3, 5)), r.Own) << r.Typed;
        b.Undo();
        b.DeleteRows(cafe, 1, 1);
        EXPECT_EQ(platform::Cp1252ToUtf8(b.GetCellInput(0, 3, 3)), r.Deleted) << r.Typed;
    }
}

} // namespace formula_parse
