// Functions typed into a book as a user types them: SUBTOTAL leaving out the
// subtotals in its ranges through edits, TEXT's format codes (and the ones
// it refuses), letters by their codes at every code, and long texts. The
// answers Calc can judge are rows of data/calc-judge.tsv.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_functions_more {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string U(const std::string& program) { return platform::Cp1252ToUtf8(program); }

// What a formula typed into Z1 of the book shows.
std::string Shown(Workbook& b, const std::string& formula) {
    b.SetCellText(0, 25, 0, P(formula));
    return U(b.GetCellText(0, 25, 0));
}

// A SUBTOTAL leaves out the cells of its ranges whose formulas call SUBTOTAL
// (anywhere in them, in any case), and follows edits that make a cell one or
// no longer one.
TEST(FormulaFunctionsMore, SubtotalLeavesOutSubtotalsThroughEdits) {
    Workbook b;
    b.AddSheet("Two");
    b.SetCellNumber(0, 0, 0, 4);
    b.SetCellNumber(0, 0, 1, 6);
    b.SetCellText(0, 0, 2, "=SUBTOTAL(9,A1:A2)");
    b.SetCellNumber(0, 0, 3, 3);
    b.SetCellText(0, 1, 0, "=SUBTOTAL(9,A1:A4)");
    b.SetCellText(0, 1, 1, "=SUM(A1:A4)");
    b.SetCellText(0, 1, 2, "=SUBTOTAL(2,A1:A4)");
    b.SetCellText(1, 0, 0, "=SUBTOTAL(9,Sheet1!A1:A4)+SUBTOTAL(9,Sheet1!B1)");
    const struct {
        const char* A3;  // what A3 becomes
        const char *Subtotal, *Sum, *Count, *OtherSheet;
    } steps[] = {
        {"=SUBTOTAL(9,A1:A2)", "13", "23", "3", "13"},
        {"10", "23", "23", "4", "23"},
        {"=subtotal(109,A1:A2)", "13", "23", "3", "13"},
        {"=SUM(A1:A2)", "23", "23", "4", "23"},
        {"=2*IF(TRUE,SUBTOTAL(9,A1))", "13", "21", "3", "13"},
        {"", "13", "13", "3", "13"},
    };
    for (const auto& s : steps) {
        b.SetCellText(0, 0, 2, s.A3);
        EXPECT_EQ(b.GetCellText(0, 1, 0), s.Subtotal) << s.A3;
        EXPECT_EQ(b.GetCellText(0, 1, 1), s.Sum) << s.A3;
        EXPECT_EQ(b.GetCellText(0, 1, 2), s.Count) << s.A3;
        EXPECT_EQ(b.GetCellText(1, 0, 0), s.OtherSheet) << s.A3;
    }
    // Undo brings the subtotal back, and with it its leaving out.
    b.SetCellText(0, 0, 2, "=SUBTOTAL(9,A1:A2)");
    b.SetCellNumber(0, 0, 2, 100);
    EXPECT_EQ(b.GetCellText(0, 1, 0), "113");
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.GetCellText(0, 1, 0), "13");
}

// TEXT over the codes a user types: times, sections, literal text, digits
// placed around literal text, exponents, scaling; ties round away from zero.
TEST(FormulaFunctionsMore, TextShowsTheFormatCodesUsersType) {
    Workbook b;
    b.SetCellNumber(0, 0, 0, 45000.75);
    const struct {
        const char *Formula, *Shown;
    } cases[] = {
        {"=TEXT(A1,\"hh:mm\")", "18:00"},
        {"=TEXT(A1,\"dddd d mmmm yyyy h:mm AM/PM\")", "Wednesday 15 March 2023 6:00 PM"},
        {"=TEXT(A1,\"yyyy-mm-dd\\Thh:mm:ss\")", "2023-03-15T18:00:00"},
        {"=TEXT(A1,\"mm\")", "03"},
        {"=TEXT(A1,\"h mm\")", "18 00"},
        {"=TEXT(A1,\"mm:ss\")", "00:00"},
        {"=TEXT(0.5+59.6/86400,\"hh:mm:ss\")", "12:01:00"},
        {"=TEXT(0.5+59.4/86400,\"hh:mm:ss\")", "12:00:59"},
        {"=TEXT(2958465.99999,\"yyyy-mm-dd hh:mm:ss\")", "9999-12-31 23:59:59"},
        {"=TEXT(2958466,\"yyyy\")", "#VALUE!"},
        {"=TEXT(-1,\"dd/mm/yyyy\")", "#VALUE!"},
        {"=TEXT(-1,\"0;dd/mm/yyyy\")", "01/01/1900"},
        {"=TEXT(3.25,\"[h]\")", "78"},
        {"=TEXT(-5,\"0;(0)\")", "(5)"},
        {"=TEXT(-5,\"0\")", "-5"},
        {"=TEXT(-0.004,\"0.00\")", "-0.00"},
        {"=TEXT(0.125,\"0.00\")", "0.13"},
        {"=TEXT(-2.5,\"0\")", "-3"},
        {"=TEXT(1.005,\"0.00\")", "1.01"},
        {"=TEXT(0,\"0;(0);\"\"none\"\"\")", "none"},
        {"=TEXT(\"Ōtaki\",\"0;0;0;\"\"<\"\"@\"\">\"\"\")", "<Ōtaki>"},
        {"=TEXT(\"Ōtaki\",\"0\")", "Ōtaki"},
        {"=TEXT(5,\"\"\"Ōtaki \"\"0\")", "Ōtaki 5"},
        {"=TEXT(5,\"ā0\")", "ā5"},
        {"=TEXT(5,\"\\a0\")", "a5"},
        {"=TEXT(123456789,\"000-00-0000\")", "123-45-6789"},
        {"=TEXT(1234567,\"#,##0.0,,\")", "1.2"},
        {"=TEXT(1234567.5,\"#,##0.00\")", "1,234,567.50"},
        {"=TEXT(999.999,\"#,##0.00\")", "1,000.00"},
        {"=TEXT(0.5,\"#\")", "1"},
        {"=TEXT(0.4,\"#\")", ""},
        {"=TEXT(1.5,\"0.0#\")", "1.5"},
        {"=TEXT(1.25,\"0.0#\")", "1.25"},
        {"=TEXT(9.995,\"0.00E+00\")", "1.00E+01"},
        {"=TEXT(0.0001234,\"##0.0E+0\")", "123.4E-6"},
        {"=TEXT(5,\"0%%\")", "50000%%"},
        {"=TEXT(4.9E-324,\"0.0E+0\")", "4.9E-324"},
        {"=TEXT(-1.7976931348623157E+308,\"0.000E+000\")", "-1.798E+308"},
        {"=TEXT(1E+307,\"0%\")", "#VALUE!"},
        {"=TEXT(1.2345678901234567E+20,\"#,##0\")", "123,456,789,012,346,000,000"},
        {"=TEXT(1E+20,\"0.0\")", "100000000000000000000.0"},
        {"=TEXT(1.5E-10,\"0.000000000000\")", "0.000000000150"},
        {"=FIXED(1.2345678901234567E+20,0)", "123,456,789,012,346,000,000"},
        {"=LEN(TEXT(1,REPT(\",\",30000)&\"0\"))", "30001"},
        // Colours, conditions, spacers, fills and fractions as Calc shows them.
        {"=TEXT(5,\"[Red]0\")", "5"},
        {"=TEXT(5,\"[>3]0\")", "5"},
        {"=TEXT(5,\"0_)\")", "5 "},
        {"=TEXT(5,\"*-0\")", "5"},
        {"=TEXT(0.5,\"# ?/?\")", " 1/2"},
        // Codes not offered are refused rather than shown wrongly.
        {"=TEXT(5,\"[Purple]0\")", "#VALUE!"},
        {"=TEXT(5,\"[>x]0\")", "#VALUE!"},
        {"=TEXT(5,\"0;0;0;@;0\")", "#VALUE!"},
        {"=TEXT(5,\"0\"\"\")", "#VALUE!"},
        {"=TEXT(5,\"0@\")", "#VALUE!"},
        {"=TEXT(5,\"x0\")", "#VALUE!"},
        {"=TEXT(5,\"dd 0\")", "#VALUE!"},
        {"=TEXT(5,\"0\\\")", "#VALUE!"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(b, c.Formula), c.Shown) << c.Formula;
    // "@" twice makes the answer longer than a cell holds.
    b.SetCellText(0, 1, 0, P("=REPT(\"ā\",20000)"));
    EXPECT_EQ(Shown(b, "=TEXT(\"ab\",\"@\"\"Ō\"\"@\")"), "abŌab");
    EXPECT_EQ(Shown(b, "=LEN(TEXT(LEFT(B1,100),\"@\"\"Ō\"\"@\"))"), "201");
    EXPECT_EQ(Shown(b, "=TEXT(B1,\"@@\")"), "#VALUE!");
    EXPECT_EQ(Shown(b, "=LEN(TEXT(B1,\"@\"\"Ōtaki\"\"@\"))"), "#VALUE!");
    EXPECT_EQ(Shown(b, "=LEN(TEXT(LEFT(B1,16380),\"@\"\"Ōtaki\"\"@\"))"), "32765");
}

// CHAR and CODE go both ways over every code of Windows-1252 (the five it
// leaves undefined too); UNICODE and UNICHAR over code points up to the last.
TEST(FormulaFunctionsMore, LettersGoBothWaysThroughTheirCodes) {
    Workbook b;
    for (int n = 1; n <= 255; ++n) {
        const std::string code = std::to_string(n);
        ASSERT_EQ(Shown(b, "=CODE(CHAR(" + code + "))"), code);
        ASSERT_EQ(Shown(b, "=LEN(CHAR(" + code + ")&\"ā\")"), "2") << n;
    }
    EXPECT_EQ(Shown(b, "=UNICODE(CHAR(128))"), "8364");
    EXPECT_EQ(Shown(b, "=UNICODE(CHAR(141))"), "141");
    for (const char* cp : {"1", "127", "129", "255", "256", "332", "772", "8364", "65535", "128512", "1114111"})
        EXPECT_EQ(Shown(b, std::string("=UNICODE(UNICHAR(") + cp + "))"), cp) << cp;
    EXPECT_EQ(Shown(b, "=UNICHAR(1114112)"), "#VALUE!");
    EXPECT_EQ(Shown(b, "=UNICHAR(57343)"), "#N/A");
    EXPECT_EQ(Shown(b, "=UNICHAR(57344)=UNICHAR(57344)"), "TRUE");
    // The decomposed name's first letter is its O; the composed one's Ō.
    EXPECT_EQ(Shown(b, "=UNICODE(\"O\u0304taki\")&\"/\"&UNICODE(\"Ōtaki\")"), "79/332");
    EXPECT_EQ(Shown(b, "=CODE(\"Ōtaki\")"), "63");
    EXPECT_EQ(Shown(b, "=CLEAN(UNICHAR(332)&CHAR(1)&\"taki\"&CHAR(31))"), "Ōtaki");
}

// TEXTJOIN over whole columns: empty cells between stored ones count where
// they are kept, and an answer past a cell's letters is refused early.
TEST(FormulaFunctionsMore, TextJoinOverWholeColumns) {
    Workbook b;
    b.SetCellText(0, 0, 0, P("Whangārei"));
    b.SetCellText(0, 0, 4, P("O\u0304taki"));
    b.SetCellNumber(0, 0, 1048575, 7);
    EXPECT_EQ(Shown(b, "=TEXTJOIN(\",\",TRUE,A:A)"), "Whangārei,O\u0304taki,7");
    EXPECT_EQ(Shown(b, "=TEXTJOIN(\"\",FALSE,A:A)"), "WhangāreiO\u0304taki7");
    EXPECT_EQ(Shown(b, "=TEXTJOIN(\",\",FALSE,A1:A6)"), "Whangārei,,,,O\u0304taki,");
    EXPECT_EQ(Shown(b, "=TEXTJOIN(\",\",FALSE,A:A)"), "#VALUE!");
    b.SetCellNumber(0, 1, 0, 1);
    b.SetCellNumber(0, 1, 1, 3);
    EXPECT_EQ(Shown(b, "=LOOKUP(2,B1:B2,A:A)"), "Whangārei");
    EXPECT_EQ(Shown(b, "=LOOKUP(3,B1:B2,A:A)&\"\""), "");
    EXPECT_EQ(Shown(b, "=LEN(TEXTJOIN(\"ā\",FALSE,A1:A32000))"), "32014");
}

// A book Calc saved (data/calc-more-functions.ods: 1, 2, 3 in A1:A3 and a
// formula beside each row) opens with its formulas as typed (Calc names the
// newer ones COM.MICROSOFT.IFS...) and computes what Calc computed there.
TEST(FormulaFunctionsMore, ABookCalcSavedOpensWithItsFunctions) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(
        b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/formula/tests/data/calc-more-functions.ods", error))
        << error;
    const struct {
        const char *Input, *Shown;
    } rows[] = {
        {"=IFS(A1>1,\"one\",A2>1,\"two\")", "two"},
        {"=SWITCH(A2,1,\"a\",2,\"b\")", "b"},
        {"=TEXTJOIN(\"-\",1,A1:A3)", "1-2-3"},
        {"=MAXIFS(A1:A3,A1:A3,\"<3\")", "2"},
        {"=MINIFS(A1:A3,A1:A3,\">1\")", "2"},
        {"=XOR(A1>0,A2>0)", "FALSE"},
        {"=DAYS(A3,A1)", "2"},
        {"=UNICHAR(332)&\"taki\"", "Ōtaki"},
        {"=ERROR.TYPE(1/0)", "2"},
        {"=EOMONTH(45000,1)", "45046"},
        {"=NETWORKDAYS(45000,45010)", "8"},
        {"=ISEVEN(A2)", "TRUE"},
        {"=TEXT(A3/24,\"hh:mm\")", "03:00"},
    };
    for (int32_t r = 0; r < int32_t(std::size(rows)); ++r) {
        EXPECT_EQ(U(b.GetCellInput(0, 1, r)), rows[r].Input) << r;
        EXPECT_EQ(U(b.GetCellText(0, 1, r)), rows[r].Shown) << rows[r].Input;
    }
}

// An array constant is kept as typed (truth values and errors in capitals,
// as a book stores them): pasting, filling and inserting or deleting rows
// move the references beside it and leave it as it is, and it goes through
// an .xlsx file (the book's own files are such) unchanged.
TEST(FormulaFunctionsMore, ArrayConstantsKeepTheirTextThroughEditsAndFiles) {
    Workbook b;
    for (int32_t r = 0; r < 4; ++r) b.SetCellNumber(0, 0, r, r + 1);
    b.SetCellText(0, 1, 0, P("=sum({1,true;#n/a,\"true\"},A1)+index({\"Ōtaki\";\"A1\"},2,1)"));
    const std::string kept = "=SUM({1,TRUE;#N/A,\"true\"},A1)+INDEX({\"Ōtaki\";\"A1\"},2,1)";
    EXPECT_EQ(U(b.GetCellInput(0, 1, 0)), kept);
    EXPECT_EQ(b.GetCellText(0, 1, 0), "#N/A");
    b.SetCellText(0, 1, 0, "=SUM({1,2;3,4},A1)+COUNTIF(A1:A4,{1,2;3,5})");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "12");
    // Filled down two rows.
    b.CopyCells(0, {1, 0, 1, 0});
    ASSERT_TRUE(b.PasteCells(0, {1, 1, 1, 2}));
    EXPECT_EQ(b.GetCellInput(0, 1, 1), "=SUM({1,2;3,4},A2)+COUNTIF(A2:A5,{1,2;3,5})");
    EXPECT_EQ(b.GetCellInput(0, 1, 2), "=SUM({1,2;3,4},A3)+COUNTIF(A3:A6,{1,2;3,5})");
    EXPECT_EQ(b.GetCellText(0, 1, 2), "13");
    ASSERT_TRUE(b.InsertRows(0, 0, 2));
    EXPECT_EQ(b.GetCellInput(0, 1, 2), "=SUM({1,2;3,4},A3)+COUNTIF(A3:A6,{1,2;3,5})");
    EXPECT_EQ(b.GetCellInput(0, 1, 4), "=SUM({1,2;3,4},A5)+COUNTIF(A5:A8,{1,2;3,5})");
    b.DeleteRows(0, 0, 3);
    EXPECT_EQ(b.GetCellInput(0, 1, 0), "=SUM({1,2;3,4},A1)+COUNTIF(A1:A4,{1,2;3,5})");
    EXPECT_EQ(b.GetCellInput(0, 1, 1), "=SUM({1,2;3,4},A2)+COUNTIF(A2:A5,{1,2;3,5})");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "12");
    b.SetCellText(0, 2, 0, P("={\"Whangārei\",1}"));
    b.SetCellText(0, 2, 1, "={1,,2}");
    EXPECT_EQ(U(b.GetCellText(0, 2, 0)), "Whangārei");
    EXPECT_EQ(b.GetCellText(0, 2, 1), "#NAME?");

    testsupport::TempDir dir;
    const std::string file = dir / "arrays.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, file, error)) << error;
    for (int32_t col = 1; col <= 2; ++col)
        for (int32_t row = 0; row < 3; ++row) {
            EXPECT_EQ(U(back.GetCellInput(0, col, row)), U(b.GetCellInput(0, col, row))) << col << "," << row;
            // A formula no reader can parse is saved as its text, to be mended.
            if (col == 2 && row == 1) continue;
            EXPECT_EQ(U(back.GetCellText(0, col, row)), U(b.GetCellText(0, col, row))) << col << "," << row;
        }
    EXPECT_EQ(back.GetCellKind(0, 2, 1), CellKind::Text);
    EXPECT_EQ(back.GetCellText(0, 2, 1), "={1,,2}");
}

// OFFSET and INDIRECT are computed again in every calculation: each follows
// an edit of the cells it reads, of the cells that say where to read, and
// of a formula it reads that is computed after it; so do the formulas that
// read them. INDIRECT finds a sheet as formulas do, in any case.
TEST(FormulaFunctionsMore, OffsetAndIndirectFollowEditsOfWhatTheyRead) {
    Workbook b;
    const int data = b.AddSheet(P("Ōtaki Data"));
    for (int32_t r = 0; r < 5; ++r) b.SetCellNumber(0, 0, r, r + 1);  // A1:A5 1..5
    b.SetCellNumber(0, 2, 0, 2);                                      // C1: a row number
    b.SetCellNumber(data, 0, 0, 100);
    b.SetCellText(0, 3, 0, "=SUM(OFFSET(A1,1,0,3,1))");     // D1: A2:A4
    b.SetCellText(0, 3, 1, "=INDIRECT(\"A\"&C1)");          // D2
    b.SetCellText(0, 3, 2, P("=INDIRECT(\"'ōtaki data'!A1\")*2"));  // D3
    b.SetCellText(0, 3, 3, "=D1+D2");                        // D4 reads them
    b.SetCellText(0, 3, 4, "=INDIRECT(\"F1\")+OFFSET(F1,1,0)");  // D5: formulas computed after it
    b.SetCellText(0, 5, 0, "=A5*10");                        // F1
    b.SetCellText(0, 5, 1, "=F1+1");                         // F2
    const struct {
        int Sheet;
        int32_t Col, Row;
        double Value;
        const char *D1, *D2, *D3, *D4, *D5;
    } steps[] = {
        {0, 4, 9, 0, "9", "2", "200", "11", "101"},    // E10: no cell they read
        {0, 0, 2, 30, "36", "2", "200", "38", "101"},  // A3
        {0, 0, 1, 20, "54", "20", "200", "74", "101"}, // A2
        {0, 2, 0, 3, "54", "30", "200", "84", "101"},  // C1
        {data, 0, 0, 7, "54", "30", "14", "84", "101"},
        {0, 0, 4, 6, "54", "30", "14", "84", "121"},   // A5, read through F1 and F2
        {0, 0, 3, -4, "46", "30", "14", "76", "121"},  // A4
    };
    for (const auto& s : steps) {
        b.SetCellNumber(s.Sheet, s.Col, s.Row, s.Value);
        EXPECT_EQ(b.GetCellText(0, 3, 0), s.D1) << CellName(s.Col, s.Row) << " = " << s.Value;
        EXPECT_EQ(b.GetCellText(0, 3, 1), s.D2) << CellName(s.Col, s.Row) << " = " << s.Value;
        EXPECT_EQ(b.GetCellText(0, 3, 2), s.D3) << CellName(s.Col, s.Row) << " = " << s.Value;
        EXPECT_EQ(b.GetCellText(0, 3, 3), s.D4) << CellName(s.Col, s.Row) << " = " << s.Value;
        EXPECT_EQ(b.GetCellText(0, 3, 4), s.D5) << CellName(s.Col, s.Row) << " = " << s.Value;
    }
    // A sheet named with a macron typed as its own mark, in capitals: found
    // as the book finds it, by a reference typed so and by INDIRECT.
    b.SetCellText(0, 7, 0, P("='O\u0304TAKI DATA'!A1"));
    b.SetCellText(0, 7, 1, P("=INDIRECT(\"'O\u0304TAKI DATA'!A1\")"));
    EXPECT_EQ(b.GetCellText(0, 7, 1), b.GetCellText(0, 7, 0));
    EXPECT_EQ(b.GetCellText(0, 7, 0), "7");
    // A reference it makes to its own cell is a loop.
    b.SetCellText(0, 6, 0, "=INDIRECT(\"G1\")+1");
    EXPECT_EQ(b.GetCellText(0, 6, 0), "Err:522");
}

// WORKDAY answers as a walk day by day would: from every day of a fortnight,
// every count from -25 to 25, around holidays on weekdays, a weekend, the
// start itself and twice over.
TEST(FormulaFunctionsMore, WorkdayAnswersAsAWalkDayByDay) {
    Workbook b;
    const double holidays[] = {45651, 45652, 45652, 45658, 45647, 45646, 45660, 45663, 45640};
    for (int32_t r = 0; r < int32_t(std::size(holidays)); ++r) b.SetCellNumber(0, 7, r, holidays[r]);  // H
    const auto holiday = [&](double d) { return std::find(std::begin(holidays), std::end(holidays), d) != std::end(holidays); };
    const auto weekday = [](double d) { return int(std::fmod(d + 6, 7)) % 6 != 0; };  // neither Sunday nor Saturday
    const auto walk = [&](double start, int days) {
        double d = start;
        for (int left = std::abs(days); left > 0;) {
            d += days > 0 ? 1 : -1;
            if (weekday(d) && !holiday(d)) --left;
        }
        return d;
    };
    struct Case {
        double Start;
        int Days;
        int32_t Row;
    };
    std::vector<Case> cases;
    b.BeginUpdate();
    for (double start = 45640; start < 45654; ++start)
        for (int days = -25; days <= 25; ++days) {
            const auto row = int32_t(cases.size());
            cases.push_back({start, days, row});
            b.SetCellText(0, 0, row, "=WORKDAY(" + std::to_string(int(start)) + "," + std::to_string(days) + ",H1:H9)");
        }
    b.EndUpdate();
    for (const Case& c : cases) {
        double v = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 0, c.Row, v)) << b.GetCellInput(0, 0, c.Row) << " " << b.GetCellText(0, 0, c.Row);
        EXPECT_EQ(v, walk(c.Start, c.Days)) << b.GetCellInput(0, 0, c.Row);
    }
}

TEST(FormulaFunctionsMore, TheTableGivesEachItsArgumentCounts) {
    using platform::sheet::formula::FindFunction;
    const struct {
        const char* Name;
        int Min, Max;
    } counts[] = {
        {"LOOKUP", 2, 3},    {"WEEKDAY", 1, 2},    {"EOMONTH", 2, 2},  {"EDATE", 2, 2},      {"DATEVALUE", 1, 1},
        {"TIMEVALUE", 1, 1}, {"TIME", 3, 3},       {"HOUR", 1, 1},     {"MINUTE", 1, 1},     {"SECOND", 1, 1},
        {"DAYS", 2, 2},      {"NETWORKDAYS", 2, 3}, {"FIXED", 1, 3},   {"ODD", 1, 1},        {"EVEN", 1, 1},
        {"FACT", 1, 1},      {"ISEVEN", 1, 1},     {"ISODD", 1, 1},    {"AVERAGEA", 1, 255}, {"MODE", 1, 255},
        {"RANK", 2, 3},      {"MAXIFS", 3, 255},   {"MINIFS", 3, 255}, {"IFS", 2, 255},      {"SWITCH", 3, 255},
        {"XOR", 1, 255},     {"TEXTJOIN", 3, 255}, {"CHAR", 1, 1},     {"CODE", 1, 1},       {"UNICODE", 1, 1},
        {"UNICHAR", 1, 1},   {"N", 1, 1},          {"T", 1, 1},        {"CLEAN", 1, 1},      {"TYPE", 1, 1},
        {"ERROR.TYPE", 1, 1},  {"OFFSET", 3, 5},    {"INDIRECT", 1, 2}, {"WORKDAY", 2, 3},    {"DATEDIF", 3, 3},
    };
    for (const auto& c : counts) {
        const auto* f = FindFunction(c.Name);
        ASSERT_NE(f, nullptr) << c.Name;
        EXPECT_EQ(f->MinArgs, c.Min) << c.Name;
        EXPECT_EQ(f->MaxArgs, c.Max) << c.Name;
    }
}

} // namespace formula_functions_more
