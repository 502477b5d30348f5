// The functions Excel and Calc share that the book gained last: the binomial
// chance of a range of successes, the population skewness, GAMMALN.PRECISE,
// the width forms of Japanese letters (ASC, JIS), Thai words of money
// (BAHTTEXT), ENCODEURL, what a cell and the program are (CELL, INFO) and
// GETPIVOTDATA in a book without pivot tables. The values are LibreOffice
// Calc's, computed once with scripts/calc_session.py; where Excel documents
// another answer the case says so. Then a few of them through an .xlsx
// written and read back, and through an .ods Calc saved.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/files/FormulaDialects.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

using namespace platform::sheet;

namespace formula_new_functions {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string U(const std::string& program) { return platform::Cp1252ToUtf8(program); }

constexpr int32_t kCol = 25;  // formulas go down column Z

// Types each formula into a cell of its own (after the whole book is set
// up) and checks what it shows: a number within 1e-13 of its size, or the
// exact text.
struct Case {
    const char* Formula;
    const char* Text;  // null: a number
    double Number = 0;
};

void CheckCases(Workbook& b, const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) b.SetCellText(0, kCol, int32_t(i), P(cases[i].Formula));
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        if (c.Text) {
            EXPECT_EQ(U(b.GetCellText(0, kCol, int32_t(i))), c.Text) << c.Formula;
            continue;
        }
        double v = 0;
        ASSERT_TRUE(b.GetCellNumber(0, kCol, int32_t(i), v)) << c.Formula << " shows " << U(b.GetCellText(0, kCol, int32_t(i)));
        EXPECT_NEAR(v, c.Number, std::fabs(c.Number) * 1e-13) << c.Formula;
    }
}

TEST(FormulaNewFunctions, DistributionsAndSkewnessAtTheEndsOfTheirDomains) {
    Workbook b;
    const Case cases[] = {
        // BINOM.DIST.RANGE: exactly s, then s..s2; trials and successes cut
        // to whole numbers; p from 0 to 1; s and s2 within 0..trials.
        {"=BINOM.DIST.RANGE(60,0.75,48)", nullptr, 0.08397496742904749},
        {"=BINOM.DIST.RANGE(60,0.75,45,50)", nullptr, 0.5236297934718871},
        {"=BINOM.DIST.RANGE(60,0.75,0)", nullptr, 7.5231638452626401e-37},
        {"=BINOM.DIST.RANGE(60,0.75,60)", nullptr, 3.1891562929491259e-08},
        {"=BINOM.DIST.RANGE(60.5,0.75,48.9)", nullptr, 0.08397496742904749},
        {"=BINOM.DIST.RANGE(10.9,0.5,3.7)", nullptr, 0.1171875},
        {"=BINOM.DIST.RANGE(10,0.5,2,10)", nullptr, 0.9892578125},
        {"=BINOM.DIST.RANGE(10,0.5,0,10)", nullptr, 1},
        {"=BINOM.DIST.RANGE(10,0,0)", nullptr, 1},
        {"=BINOM.DIST.RANGE(10,1,10)", nullptr, 1},
        {"=BINOM.DIST.RANGE(0,0.5,0)", nullptr, 1},
        // The next two are the exact sums (Calc's drift from the 13th and the
        // 10th digit on).
        {"=BINOM.DIST.RANGE(1030,0.5,515)", nullptr, 0.024855129936574467},  // Calc 0.024855129936577732
        {"=BINOM.DIST.RANGE(1E+6,0.5,500000,500100)", nullptr, 0.08004964886282848},  // Calc 0.080049648793169947
        // Over very many trials (exact sums of the chances near the middle).
        {"=BINOM.DIST.RANGE(1E+9,0.5,5E+8,5E+8+10)", nullptr, 0.00027754455792471235},  // Calc 0.0002775709096677903
        {"=BINOM.DIST.RANGE(1E+15,0.5,5E+14,5E+14+10)", nullptr, 2.775445774221981e-07},  // Calc 0.33944918007424307
        {"=BINOM.DIST.RANGE(1E+15,0.5,0,1E+15)", nullptr, 1},
        {"=BINOM.DIST.RANGE(60,0.75,61)", "#NUM!"},
        {"=BINOM.DIST.RANGE(60,0.75,50,45)", "#NUM!"},
        {"=BINOM.DIST.RANGE(10,0.5,2,11)", "#NUM!"},
        {"=BINOM.DIST.RANGE(10,1.01,1)", "#NUM!"},
        {"=BINOM.DIST.RANGE(10,-0.01,1)", "#NUM!"},
        {"=BINOM.DIST.RANGE(-1,0.5,0)", "#NUM!"},
        {"=BINOM.DIST.RANGE(10,0.5,-1)", "#NUM!"},
        // GAMMALN.PRECISE: above 0, as GAMMALN.
        {"=GAMMALN.PRECISE(4.5)", nullptr, 2.4537365708424423},
        {"=GAMMALN.PRECISE(1)", nullptr, 0},
        {"=GAMMALN.PRECISE(\"2\")", nullptr, 0},
        {"=GAMMALN.PRECISE(0.0001)", nullptr, 9.210282658633961},
        {"=GAMMALN.PRECISE(1E+300)", nullptr, 6.8977552789821374e+302},
        {"=GAMMALN.PRECISE(0)", "#NUM!"},
        {"=GAMMALN.PRECISE(-1)", "#NUM!"},
        // SKEW.P: at least three numbers that vary. Numbers that do not
        // vary are "#DIV/0!" as Excel documents (Calc: Err:502).
        {"=SKEW.P(2,3,5,7,11)", nullptr, 0.58447265625000022},
        {"=SKEW.P(1,2,3,9)", nullptr, 0.9794093752424019},
        {"=SKEW.P(-1E+100,1,2)", nullptr, -0.70710678118654779},
        {"=SKEW.P(1,2)", "#DIV/0!"},
        {"=SKEW.P(5,5,5)", "#DIV/0!"},
        {"=SKEW.P(1,2,\"x\")", "#VALUE!"},
    };
    CheckCases(b, cases, std::size(cases));
}

TEST(FormulaNewFunctions, WidthsAndAddressesKeepMaoriLettersComposedOrNot) {
    Workbook b;
    const Case cases[] = {
        {"=ASC(\"ＡＢＣ１２３\")", "ABC123"},
        // Spaces stay as they are, the ideographic one too (as Calc).
        {"=ASC(\"カタカナ ガパ\u3000！\")", "ｶﾀｶﾅ ｶﾞﾊﾟ\u3000!"},
        {"=ASC(\"ヴ、。「」ー・ヲァ\")", "ｳﾞ､｡｢｣ｰ･ｦｧ"},
        {"=ASC(\"ヴヷヵ\")", "ｳﾞﾜﾞヵ"},
        {"=ASC(\"￥＼～￣’”‘\")", "\\\\~￣'\"`"},
        {"=ASC(\"あいう漢字\")", "あいう漢字"},
        {"=ASC(\"Whangārei\")", "Whangārei"},
        {"=ASC(\"ａ\u0304\")", "a\u0304"},
        {"=ASC(12)", "12"},
        {"=JIS(\"ABC 123\")", "ＡＢＣ １２３"},
        {"=JIS(\"ｶﾀｶﾅ ｶﾞﾊﾟ\")", "カタカナ ガパ"},
        {"=JIS(\"ｳﾞ､｡｢｣ｰ･ｦｧﾞﾟ\")", "ヴ、。「」ー・ヲァ゛゜"},  // Calc: ウ゛, which its own ASC does not give back
        {"=JIS(\"ｯﾞﾜﾞｶﾟﾀﾞ\u0304\")", "ッ゛ヷカ゜ダ\u0304"},
        {"=JIS(\"\\~'\"\"`\")", "￥～’”‘"},
        {"=JIS(\"Whangārei\")", "Ｗｈａｎｇāｒｅｉ"},
        {"=JIS(\"Wha\u0304\")", "Ｗｈａ\u0304"},
        {"=JIS(1.5)", "１．５"},
        // ENCODEURL: UTF-8 bytes, all but letters, digits, "-" and "_".
        {"=ENCODEURL(\"Whangārei\")", "Whang%C4%81rei"},
        {"=ENCODEURL(\"Wha\u0304\")", "Wha%CC%84"},
        {"=ENCODEURL(\"Ōtaki\")", "%C5%8Ctaki"},
        {"=ENCODEURL(\"a b-_.~!*'();:@&=+$,/?#[]%\")",
         "a%20b-_%2E%7E%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25"},
        {"=ENCODEURL(\"\\^`{|}<>\"\"\")", "%5C%5E%60%7B%7C%7D%3C%3E%22"},
        {"=ENCODEURL(\"€\U0001F600\")", "%E2%82%AC%F0%9F%98%80"},
        {"=ENCODEURL(12.5)", "12%2E5"},
        {"=ENCODEURL(\"\")", "#VALUE!"},
    };
    CheckCases(b, cases, std::size(cases));
}

TEST(FormulaNewFunctions, BahtTextAsCalcWritesIt) {
    Workbook b;
    const Case cases[] = {
        {"=BAHTTEXT(1234.56)", "หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบหกสตางค์"},
        {"=BAHTTEXT(0)", "ศูนย์บาทถ้วน"},
        {"=BAHTTEXT(1)", "หนึ่งบาทถ้วน"},
        {"=BAHTTEXT(TRUE)", "หนึ่งบาทถ้วน"},
        {"=BAHTTEXT(\"12\")", "สิบสองบาทถ้วน"},
        {"=BAHTTEXT(10)", "สิบบาทถ้วน"},
        {"=BAHTTEXT(11)", "สิบเอ็ดบาทถ้วน"},
        {"=BAHTTEXT(20)", "ยี่สิบบาทถ้วน"},
        {"=BAHTTEXT(21)", "ยี่สิบเอ็ดบาทถ้วน"},
        {"=BAHTTEXT(101)", "หนึ่งร้อยหนึ่งบาทถ้วน"},
        {"=BAHTTEXT(110)", "หนึ่งร้อยสิบบาทถ้วน"},
        {"=BAHTTEXT(1000001)", "หนึ่งล้านหนึ่งบาทถ้วน"},
        {"=BAHTTEXT(2000011)", "สองล้านสิบเอ็ดบาทถ้วน"},
        {"=BAHTTEXT(12000000)", "สิบสองล้านบาทถ้วน"},
        {"=BAHTTEXT(1E+15)", "หนึ่งพันล้านล้านบาทถ้วน"},
        {"=BAHTTEXT(1E+20)", "หนึ่งร้อยล้านล้านล้านบาทถ้วน"},
        {"=BAHTTEXT(111111111111.11)",
         "หนึ่งแสนหนึ่งหมื่นหนึ่งพันหนึ่งร้อยสิบเอ็ดล้านหนึ่งแสนหนึ่งหมื่นหนึ่งพันหนึ่งร้อยสิบเอ็ดบาทสิบเอ็ดสตางค์"},
        // Satang rounded, ties away from zero as the money shows them.
        {"=BAHTTEXT(0.25)", "ยี่สิบห้าสตางค์"},
        {"=BAHTTEXT(1.01)", "หนึ่งบาทหนึ่งสตางค์"},
        {"=BAHTTEXT(0.005)", "หนึ่งสตางค์"},
        {"=BAHTTEXT(0.994)", "เก้าสิบเก้าสตางค์"},
        {"=BAHTTEXT(0.995)", "หนึ่งบาทถ้วน"},
        {"=BAHTTEXT(2.675)", "สองบาทหกสิบแปดสตางค์"},
        {"=BAHTTEXT(-5.5)", "ลบห้าบาทห้าสิบสตางค์"},
        {"=BAHTTEXT(-1E+20)", "ลบหนึ่งร้อยล้านล้านล้านบาทถ้วน"},
        {"=BAHTTEXT(-0.001)", "ลบศูนย์บาทถ้วน"},
        {"=BAHTTEXT(\"x\")", "#VALUE!"},
    };
    CheckCases(b, cases, std::size(cases));
}

// CELL over cells of every kind and look the book gives them, on this sheet
// and another; INFO of what a spreadsheet tells; GETPIVOTDATA.
TEST(FormulaNewFunctions, CellAndInfoTellWhatASpreadsheetTells) {
    Workbook b;
    b.AddSheet(P("Ōtaki Data"));
    b.SetCellText(0, 0, 0, P("Whangārei"));
    b.SetCellNumber(0, 0, 1, 12.5);
    b.SetCellText(0, 0, 2, "=1/0");
    b.SetCellText(0, 0, 3, "=\"a\"&\"b\"");
    b.SetCellText(0, 0, 4, "=TRUE");
    b.SetCellNumber(1, 1, 2, 7);
    const struct {
        int32_t Row;
        const char* Format;
        HAlign Align;
    } looks[] = {
        {5, "0.00", HAlign::General},          {6, "#,##0", HAlign::General},
        {7, "0%", HAlign::General},            {8, "0.00E+00", HAlign::General},
        {9, "$#,##0.00", HAlign::General},     {10, "0.00;[Red]-0.00", HAlign::General},
        {11, "#,##0.00;(#,##0.00)", HAlign::General}, {12, "(0.00)", HAlign::General},
        {13, "$#,##0_);[Red]($#,##0)", HAlign::General}, {14, "0.0 \"kg\"", HAlign::General},
        {15, "# ?/?", HAlign::General},        {16, "@", HAlign::General},
        {17, "d/m/yyyy", HAlign::General},     {18, "d-mmm-yy", HAlign::General},
        {19, "d-mmm", HAlign::General},        {20, "mmm-yy", HAlign::General},
        {21, "dd/mm", HAlign::General},        {22, "h:mm:ss AM/PM", HAlign::General},
        {23, "h:mm AM/PM", HAlign::General},   {24, "[h]:mm:ss", HAlign::General},
        {25, "h:mm", HAlign::General},         {26, "0.0%;[Red]-0.0%", HAlign::General},
    };
    for (const auto& l : looks) {
        b.SetCellNumber(0, 0, l.Row, -1.5);
        CellStyle s;
        s.NumberFormat = l.Format;
        b.SetCellStyle(0, 0, l.Row, s);
    }
    for (const auto& [row, align] : {std::pair{27, HAlign::Center}, {28, HAlign::Right}, {29, HAlign::Fill}, {30, HAlign::Left}}) {
        b.SetCellText(0, 0, row, "x");
        CellStyle s;
        s.Align = align;
        b.SetCellStyle(0, 0, row, s);
    }
    b.SetColumnWidth(0, 4, 189);  // 5 cm
    b.SetColumnWidth(0, 5, 11);
    const Case cases[] = {
        {"=CELL(\"address\",B3)", "$B$3"},
        {"=CELL(\"address\",AB300)", "$AB$300"},
        {"=CELL(\"address\",'Ōtaki Data'!B3)", "'Ōtaki Data'!$B$3"},  // Calc: $'Ōtaki Data'.$B$3
        {"=CELL(\"address\")", "$Z$4"},  // its own cell
        {"=CELL(\"col\",C2:D9)", nullptr, 3},
        {"=CELL(\"ROW\",C7)", nullptr, 7},
        {"=CELL(\"contents\",A1)", "Whangārei"},
        {"=CELL(\"contents\",A2:A3)", nullptr, 12.5},
        {"=CELL(\"contents\",A3)", "#DIV/0!"},
        {"=CELL(\"contents\",A4)", "ab"},
        {"=CELL(\"contents\",'Ōtaki Data'!B3)", nullptr, 7},
        {"=CELL(\"type\",A1)", "l"},
        {"=CELL(\"type\",A2)", "v"},
        {"=CELL(\"type\",A3)", "v"},
        {"=CELL(\"type\",A4)", "l"},
        {"=CELL(\"type\",A5)", "v"},
        {"=CELL(\"type\",Y99)", "b"},
        {"=CELL(\"protect\",A1)", nullptr, 1},
        {"=CELL(\"prefix\",A1)", "'"},
        {"=CELL(\"prefix\",A2)", ""},
        {"=CELL(\"prefix\",A28)", "^"},
        {"=CELL(\"prefix\",A29)", "\""},
        {"=CELL(\"prefix\",A30)", "\\"},
        {"=CELL(\"prefix\",A31)", "'"},
        {"=CELL(\"format\",A2)", "G"},
        {"=CELL(\"format\",A6)", "F2"},
        {"=CELL(\"format\",A7)", ",0"},
        {"=CELL(\"format\",A8)", "P0"},
        {"=CELL(\"format\",A9)", "S2"},
        {"=CELL(\"format\",A10)", "C2"},
        {"=CELL(\"format\",A11)", "F2-"},
        {"=CELL(\"color\",A11)", nullptr, 1},
        {"=CELL(\"color\",A6)", nullptr, 0},
        // Parentheses round negatives alone are not marked, as Excel
        // documents (Calc: ",2()" and "C0-()").
        {"=CELL(\"format\",A12)", ",2"},
        {"=CELL(\"parentheses\",A12)", nullptr, 0},
        {"=CELL(\"format\",A13)", "F2()"},
        {"=CELL(\"parentheses\",A13)", nullptr, 1},
        {"=CELL(\"format\",A14)", "C0-"},
        {"=CELL(\"format\",A15)", "F1"},
        {"=CELL(\"format\",A16)", "G"},
        {"=CELL(\"format\",A17)", "G"},
        {"=CELL(\"format\",A27)", "P1-"},
        // Dates and times in Excel's classes (Calc answers "G" for them).
        {"=CELL(\"format\",A18)", "D4"},
        {"=CELL(\"format\",A19)", "D1"},
        {"=CELL(\"format\",A20)", "D2"},
        {"=CELL(\"format\",A21)", "D3"},
        {"=CELL(\"format\",A22)", "D5"},
        {"=CELL(\"format\",A23)", "D6"},
        {"=CELL(\"format\",A24)", "D7"},
        {"=CELL(\"format\",A25)", "D8"},
        {"=CELL(\"format\",A26)", "D9"},
        // Whole characters of Arial's digit (Calc: 25 for 5 cm); a column
        // of the default width as Excel's 8.43.
        {"=CELL(\"width\",E1)", nullptr, 25},
        {"=CELL(\"width\",F1)", nullptr, 1},
        {"=CELL(\"width\",A1)", nullptr, 8},
        {"=CELL(\"filename\",A1)", ""},  // a book never saved
        {"=CELL(\"x\",A1)", "#VALUE!"},
        {"=CELL(1,A1)", "#VALUE!"},
        {"=CELL(\"col\",5)", "#REF!"},
        {"=CELL(\"col\",A3/0)", "#DIV/0!"},
        {"=INFO(\"recalc\")", "Automatic"},
        {"=INFO(\"SYSTEM\")", "LINUX"},
        {"=INFO(\"numfile\")", nullptr, 2},  // the sheets, as Excel documents (Calc: the books, 1)
        {"=INFO(\"directory\")", "#N/A"},
        {"=INFO(\"origin\")", "#N/A"},
        {"=INFO(\"memavail\")", "#N/A"},
        {"=INFO(\"x\")", "#VALUE!"},
        {"=INFO(1)", "#VALUE!"},
        {"=LEFT(INFO(\"osversion\"),6)", "Linux "},
        {"=GETPIVOTDATA(\"Sales\",A1)", "#REF!"},
        {"=GETPIVOTDATA(\"Sales\",A1,\"Region\",\"Otago\")", "#REF!"},
    };
    CheckCases(b, cases, std::size(cases));
    // The release is the program's own version, a number like "3.8".
    b.SetCellText(0, kCol, 200, "=VALUE(INFO(\"release\"))>0");
    EXPECT_EQ(b.GetCellText(0, kCol, 200), "TRUE");
}

// Saved as .xlsx, the book names its file, and reading it back computes the
// same; opened from the file, it names that file.
TEST(FormulaNewFunctions, XlsxRoundTripAndTheBooksOwnFile) {
    testsupport::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir / P("Ōtaki budget.xlsx");
    Workbook b;
    const char* formulas[] = {
        "=BINOM.DIST.RANGE(60,0.75,45,50)", "=SKEW.P(2,3,5,7,11)", "=GAMMALN.PRECISE(4.5)",
        "=ENCODEURL(\"Whangārei\")", "=JIS(\"Ōtaki 1\")", "=ASC(\"ＡＢＣ\")", "=BAHTTEXT(1234.56)",
        "=CELL(\"filename\",A1)", "=INFO(\"directory\")", "=GETPIVOTDATA(\"x\",A1)",
    };
    for (int32_t r = 0; r < int32_t(std::size(formulas)); ++r) b.SetCellText(0, 1, r, P(formulas[r]));
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, path, error)) << error;
    // The saved book names its file now.
    b.SetCellText(0, 1, 7, P(formulas[7]));
    const std::string expectedName = U(dir.Path()) + "[Ōtaki budget.xlsx]Sheet1";
    EXPECT_EQ(U(b.GetCellText(0, 1, 7)), expectedName);
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, path, error)) << error;
    for (int32_t r = 0; r < int32_t(std::size(formulas)); ++r) {
        EXPECT_EQ(U(back.GetCellInput(0, 1, r)), formulas[r]);
        EXPECT_EQ(back.GetCellText(0, 1, r), b.GetCellText(0, 1, r)) << formulas[r];
    }
    EXPECT_EQ(U(back.GetCellText(0, 1, 8)), U(dir.Path()));
    // The file gives the newer functions the prefix Excel writes (and
    // BAHTTEXT the one Calc writes and reads).
    for (const char* name : {"BINOM.DIST.RANGE(", "SKEW.P(", "GAMMALN.PRECISE(", "ENCODEURL(", "BAHTTEXT("})
        EXPECT_EQ(files::FormulaForXlsx(std::string("=") + name + "1)"), std::string("=_xlfn.") + name + "1)");
    EXPECT_EQ(files::FormulaForXlsx("=JIS(1)&ASC(1)&CELL(1)&INFO(1)"), "=JIS(1)&ASC(1)&CELL(1)&INFO(1)");
}

// A book Calc saved as .ods, under the names OpenDocument gives them
// (SKEWP, COM.MICROSOFT.ENCODEURL...), computes what Calc computed.
TEST(FormulaNewFunctions, OdsCalcSavedComputesAsCalc) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/formula/tests/data/new-functions.ods", error))
        << error;
    const struct {
        const char* Input;
        const char* Shown;
        double Number;
    } cells[] = {
        {"=BINOM.DIST.RANGE(60,0.75,45,50)", nullptr, 0.5236297934718871},
        {"=SKEW.P(2,3,5,7,11)", nullptr, 0.58447265625000022},
        {"=GAMMALN.PRECISE(4.5)", nullptr, 2.4537365708424423},
        {"=ENCODEURL(\"Whangārei\")", "Whang%C4%81rei", 0},
        {"=JIS(\"Ōtaki 1\")", "Ōｔａｋｉ １", 0},
        {"=ASC(\"ＡＢＣ\")", "ABC", 0},
        {"=BAHTTEXT(1234.56)", "หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบหกสตางค์", 0},
        {"=CELL(\"col\",C2)", nullptr, 3},
        {"=INFO(\"recalc\")", "Automatic", 0},
        {"=GETPIVOTDATA(\"x\",A1)", "#REF!", 0},
    };
    for (int32_t r = 0; r < int32_t(std::size(cells)); ++r) {
        const auto& c = cells[r];
        EXPECT_EQ(U(b.GetCellInput(0, 1, r)), c.Input);
        if (c.Shown) {
            EXPECT_EQ(U(b.GetCellText(0, 1, r)), c.Shown) << c.Input;
            continue;
        }
        double v = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 1, r, v)) << c.Input;
        EXPECT_NEAR(v, c.Number, c.Number * 1e-13) << c.Input;
    }
}

// The cumulative binomial chance of 10^7 to 10^15 trials, against values
// computed once at 60 digits by scripts/binomial-values.py (k, n, p,
// P(X <= k)): at the mean, half a standard deviation, two, eight and
// thirty away on both sides. Boost's incomplete beta function, in doubles,
// drifted from the 8th digit at 10^9 trials to the 2nd at 10^15 (P(X <=
// n/2) 0.4875 for 0.5 + 1/sqrt(2 pi n); Calc drifts there too: these are
// the right values, not Calc's). Within 1e-13 of their size; the far tails
// (below 1e-100, where the script's quadrature keeps nine digits) within
// 1e-9 of it, and the expansions over ten million trials within 3e-11. BINOM.DIST.RANGE from 0 and to the end gives the same chances.
TEST(FormulaNewFunctions, BinomialChancesOfVeryManyTrialsKeepTheirDigits) {
    struct Point {
        double K, N, P, Lower;
    };
    static const Point points[] = {
    {5000000.0, 10000000.0, 0.5, 0.50012615662294709239},
    {5000790.0, 10000000.0, 0.5, 0.69144700365777132666},
    {4999209.0, 10000000.0, 0.5, 0.30855299634222867334},
    {5003162.0, 10000000.0, 0.5, 0.97725746189652520165},
    {4996837.0, 10000000.0, 0.5, 0.022742538103474798349},
    {5012649.0, 10000000.0, 0.5, 0.99999999999999937917},
    {4987350.0, 10000000.0, 0.5, 6.2083196849148344372e-16},
    {5047434.0, 10000000.0, 0.5, 1.0},
    {4952565.0, 10000000.0, 0.5, 4.8427800628614305404e-198},
    {3000000.0, 10000000.0, 0.3, 0.500156001245883176},
    {3000724.0, 10000000.0, 0.3, 0.69145788429991471283},
    {2999275.0, 10000000.0, 0.3, 0.30856641263343035687},
    {3002898.0, 10000000.0, 0.3, 0.97725078967215960846},
    {2997101.0, 10000000.0, 0.3, 0.02273430894363964333},
    {3011593.0, 10000000.0, 0.3, 0.99999999999999936455},
    {2988406.0, 10000000.0, 0.3, 6.0623030646638142866e-16},
    {3043474.0, 10000000.0, 0.3, 1.0},
    {2956525.0, 10000000.0, 0.3, 1.3893127700296984652e-198},
    {5000000000.0, 10000000000.0, 0.5, 0.50000398942280391459},
    {5000025000.0, 10000000000.0, 0.5, 0.69146598191737886348},
    {4999975000.0, 10000000000.0, 0.5, 0.30854105938915633083},
    {5000100000.0, 10000000000.0, 0.5, 0.97725040795878639885},
    {4999900000.0, 10000000000.0, 0.5, 0.022750671860543909903},
    {5000400000.0, 10000000000.0, 0.5, 0.99999999999999937795},
    {4999600000.0, 10000000000.0, 0.5, 6.2214656093781981305e-16},
    {5001500000.0, 10000000000.0, 0.5, 1.0},
    {4998500000.0, 10000000000.0, 0.5, 4.9081546654155106944e-198},
    {3000000000.0, 10000000000.0, 0.3, 0.50000493319372243501},
    {3000022912.0, 10000000000.0, 0.3, 0.69145993770169727387},
    {2999977087.0, 10000000000.0, 0.3, 0.30854083058116970607},
    {3000091651.0, 10000000000.0, 0.3, 0.97724961604407660452},
    {2999908348.0, 10000000000.0, 0.3, 0.022749912684297472663},
    {3000366606.0, 10000000000.0, 0.3, 0.99999999999999937749},
    {2999633393.0, 10000000000.0, 0.3, 6.2158418542860090131e-16},
    {3001374772.0, 10000000000.0, 0.3, 1.0},
    {2998625227.0, 10000000000.0, 0.3, 4.7183074368629244491e-198},
    {500000000000.0, 1000000000000.0, 0.5, 0.50000039894228040133},
    {500000250000.0, 1000000000000.0, 0.5, 0.69146281333924084952},
    {499999750000.0, 1000000000000.0, 0.5, 0.30853789079141267899},
    {500001000000.0, 1000000000000.0, 0.5, 0.97724992204276031053},
    {499999000000.0, 1000000000000.0, 0.5, 0.022750185939172715894},
    {500004000000.0, 1000000000000.0, 0.5, 0.99999999999999937791},
    {499996000000.0, 1000000000000.0, 0.5, 6.22101109506274084e-16},
    {500015000000.0, 1000000000000.0, 0.5, 1.0},
    {499985000000.0, 1000000000000.0, 0.5, 4.9068609638141219514e-198},
    {300000000000.0, 1000000000000.0, 0.3, 0.50000049332894080785},
    {300000229128.0, 1000000000000.0, 0.3, 0.69146228093296350766},
    {299999770871.0, 1000000000000.0, 0.3, 0.3085377959111358595},
    {300000916515.0, 1000000000000.0, 0.3, 0.97724988702287518483},
    {299999083484.0, 1000000000000.0, 0.3, 0.022750065852586428493},
    {300003666060.0, 1000000000000.0, 0.3, 0.99999999999999937786},
    {299996333939.0, 1000000000000.0, 0.3, 6.220503710343013957e-16},
    {300013747727.0, 1000000000000.0, 0.3, 1.0},
    {299986252272.0, 1000000000000.0, 0.3, 4.8873450606457088153e-198},
    {5000000000000.0, 10000000000000.0, 0.5, 0.500000126156626101},
    {5000000790569.0, 10000000000000.0, 0.5, 0.69146248019122007709},
    {4999999209430.0, 10000000000000.0, 0.5, 0.30853751980877992291},
    {5000003162277.0, 10000000000000.0, 0.5, 0.97724986258257163638},
    {4999996837722.0, 10000000000000.0, 0.5, 0.022750137417428363624},
    {5000012649110.0, 10000000000000.0, 0.5, 0.9999999999999993779},
    {4999987350889.0, 10000000000000.0, 0.5, 6.2209650690538498409e-16},
    {5000047434164.0, 10000000000000.0, 0.5, 1.0},
    {4999952565835.0, 10000000000000.0, 0.5, 4.9067514112490630699e-198},
    {3000000000000.0, 10000000000000.0, 0.3, 0.50000015603181649214},
    {3000000724568.0, 10000000000000.0, 0.3, 0.6914623914996782511},
    {2999999275431.0, 10000000000000.0, 0.3, 0.30853763284909311399},
    {3000002898275.0, 10000000000000.0, 0.3, 0.97724986622148977149},
    {2999997101724.0, 10000000000000.0, 0.3, 0.022750118883861441772},
    {3000011593101.0, 10000000000000.0, 0.3, 0.99999999999999937789},
    {2999988406898.0, 10000000000000.0, 0.3, 6.2208105581666593693e-16},
    {3000043474130.0, 10000000000000.0, 0.3, 1.0},
    {2999956525869.0, 10000000000000.0, 0.3, 4.9005964171793640475e-198},
    {50000000000000.0, 100000000000000.0, 0.5, 0.50000003989422804014},
    {50000002500000.0, 100000000000000.0, 0.5, 0.69146249648054478988},
    {49999997500000.0, 100000000000000.0, 0.5, 0.30853757393252056298},
    {50000010000000.0, 100000000000000.0, 0.5, 0.97724987345091717416},
    {49999990000000.0, 100000000000000.0, 0.5, 0.022750137347276128474},
    {50000040000000.0, 100000000000000.0, 0.5, 0.9999999999999993779},
    {49999960000000.0, 100000000000000.0, 0.5, 6.2209656265236690146e-16},
    {50000150000000.0, 100000000000000.0, 0.5, 1.0},
    {49999850000000.0, 100000000000000.0, 0.5, 4.9067286613733988864e-198},
    {30000000000000.0, 100000000000000.0, 0.3, 0.50000004942857951741},
    {30000002291287.0, 100000000000000.0, 0.3, 0.69146243850498592386},
    {29999997708712.0, 100000000000000.0, 0.3, 0.30853756934830053767},
    {30000009165151.0, 100000000000000.0, 0.3, 0.9772498670055806285},
    {29999990834848.0, 100000000000000.0, 0.3, 0.02275012830786236372},
    {30000036660605.0, 100000000000000.0, 0.3, 0.9999999999999993779},
    {29999963339394.0, 100000000000000.0, 0.3, 6.2209149394154807279e-16},
    {30000137477270.0, 100000000000000.0, 0.3, 1.0},
    {29999862522729.0, 100000000000000.0, 0.3, 4.904798232838756592e-198},
    {500000000000000.0, 1000000000000000.0, 0.5, 0.5000000126156626101},
    {500000007905694.0, 1000000000000000.0, 0.5, 0.69146246905793819992},
    {499999992094305.0, 1000000000000000.0, 0.5, 0.30853753094206180008},
    {500000031622776.0, 1000000000000000.0, 0.5, 0.97724986770460233329},
    {499999968377223.0, 1000000000000000.0, 0.5, 0.022750132295397666711},
    {500000126491106.0, 1000000000000000.0, 0.5, 0.9999999999999993779},
    {499999873508893.0, 1000000000000000.0, 0.5, 6.2209602762571365992e-16},
    {500000474341649.0, 1000000000000000.0, 0.5, 1.0},
    {499999525658350.0, 1000000000000000.0, 0.5, 4.9067095031927695332e-198},
    {300000000000000.0, 1000000000000000.0, 0.3, 0.50000001590576556779},
    {300000007245688.0, 1000000000000000.0, 0.3, 0.69146246584162088504},
    {299999992754311.0, 1000000000000000.0, 0.3, 0.30853753712731391456},
    {300000028982753.0, 1000000000000000.0, 0.3, 0.97724986737643287217},
    {299999971017246.0, 1000000000000000.0, 0.3, 0.022750131216002707051},
    {300000115931013.0, 1000000000000000.0, 0.3, 0.9999999999999993779},
    {299999884068986.0, 1000000000000000.0, 0.3, 6.2209476070338486226e-16},
    {300000434741302.0, 1000000000000000.0, 0.3, 1.0},
    {299999565258697.0, 1000000000000000.0, 0.3, 4.9061034464710992432e-198},
    };
    Workbook b;
    for (size_t i = 0; i < std::size(points); ++i) {
        const Point& t = points[i];
        char k[64], n[64], p[64];
        std::snprintf(k, sizeof k, "%.17g", t.K);
        std::snprintf(n, sizeof n, "%.17g", t.N);
        std::snprintf(p, sizeof p, "%.17g", t.P);
        const int32_t row = int32_t(i);
        b.SetCellText(0, 0, row, std::string("=BINOM.DIST(") + k + "," + n + "," + p + ",TRUE())");
        b.SetCellText(0, 1, row, std::string("=BINOM.DIST.RANGE(") + n + "," + p + ",0," + k + ")");
        b.SetCellText(0, 2, row, std::string("=1-BINOM.DIST.RANGE(") + n + "," + p + "," + k + "+1," + n + ")");
    }
    for (size_t i = 0; i < std::size(points); ++i) {
        const Point& t = points[i];
        // Ten million trials at 0.3 (a variance of 2.1 million) keep eleven
        // digits (Boost's function kept nine there).
        const double tolerance = (t.Lower < 1e-100 ? 1e-9 : t.N * t.P * (1 - t.P) < 1e7 ? 3e-11 : 1e-13) * t.Lower;
        for (int32_t c = 0; c < 3; ++c) {
            double v = -1;
            ASSERT_TRUE(b.GetCellNumber(0, c, int32_t(i), v)) << b.GetCellInput(0, c, int32_t(i));
            // The complement keeps the digits of the upper tail only.
            EXPECT_NEAR(v, t.Lower, c == 2 ? std::max(tolerance, 1e-15) : tolerance) << b.GetCellInput(0, c, int32_t(i));
        }
    }
    // The half way of an even number of fair trials, from its closed form.
    b.SetCellText(0, 4, 0, "=BINOM.DIST(5E+14,1E+15,0.5,TRUE())-0.5");
    b.SetCellText(0, 4, 1, "=1/SQRT(2*PI()*1E+15)");
    double half = 0, closed = 0;
    ASSERT_TRUE(b.GetCellNumber(0, 4, 0, half));
    ASSERT_TRUE(b.GetCellNumber(0, 4, 1, closed));
    EXPECT_NEAR(half, closed, closed * 1e-6);
}

} // namespace formula_new_functions
