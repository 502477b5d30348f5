// The rows of the texts, dates, working days and truth values typed into a
// book: scalar parameters lifted over ranges and arrays (inside SUMPRODUCT,
// as array constants), the domains of counts, codes and kinds at both ends,
// and empty arguments read as the rows say. Answers are Calc's, or Excel's
// where the two part (noted by the case).
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::sheet;

namespace formula_rows_texts_dates {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string U(const std::string& program) { return platform::Cp1252ToUtf8(program); }

struct Case {
    const char* Formula;
    const char* Shown;
};

// A1:A3 Mondays 1, 8 and 15 January 2024; B1:B2 holidays, the Tuesdays
// after the first two; C1:C3 Māori place names (C2 decomposed: O and a
// combining macron).
class FormulaRows : public ::testing::Test {
protected:
    void SetUp() override {
        const double mondays[] = {45292, 45299, 45306};
        for (int32_t r = 0; r < 3; ++r) B.SetCellNumber(0, 0, r, mondays[r]);
        B.SetCellNumber(0, 1, 0, 45293);
        B.SetCellNumber(0, 1, 1, 45300);
        B.SetCellText(0, 2, 0, P("Whangārei"));
        B.SetCellText(0, 2, 1, P("O\xCC\x84taki"));
        B.SetCellText(0, 2, 2, P("Pōneke"));
    }
    // Each case typed into Z1 and shown as the cell shows it.
    void Check(const Case* cases, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            B.SetCellText(0, 25, 0, P(cases[i].Formula));
            EXPECT_EQ(U(B.GetCellText(0, 25, 0)), cases[i].Shown) << cases[i].Formula;
        }
    }
    template <size_t N>
    void Check(const Case (&cases)[N]) {
        Check(cases, N);
    }
    Workbook B;
};

TEST_F(FormulaRows, Letters) {
    const Case cases[] = {
        // CONCATENATE reads its arguments as it goes, and lifts.
        {"=SUMPRODUCT(LEN(CONCATENATE(C1:C3,\"!\")))", "24"},
        {"=CONCATENATE(\"Ō\",\"taki\",1,TRUE)", "Ōtaki1TRUE"},
        {"=SUMPRODUCT(--ISNUMBER(FIND(\"ā\",C1:C3)))", "1"},
        {"=SUMPRODUCT(LEN(LEFT(C1:C3,{1;2;3})))", "6"},
        // Counts from 0, positions from 1; "#VALUE!" past them (Calc Err:502).
        {"=LEFT(\"Ōtaki\",0)", ""},
        {"=LEFT(\"Ōtaki\",-1)", "#VALUE!"},
        {"=MID(\"Whangārei\",1,0)", ""},
        {"=MID(\"Whangārei\",0,1)", "#VALUE!"},
        {"=MID(\"Whangārei\",10,1)", ""},
        {"=FIND(\"i\",\"Whangārei\",9)", "9"},
        {"=FIND(\"i\",\"Whangārei\",10)", "#VALUE!"},
        {"=FIND(\"a\",\"Whangārei\",0)", "#VALUE!"},
        {"=REPT(\"ō\",0)", ""},
        {"=REPT(\"ō\",-1)", "#VALUE!"},
        // Codes 1..255 and 1..U+10FFFF; Calc gives the letter 0 for 0, Excel
        // "#VALUE!".
        {"=CODE(CHAR(1))", "1"},
        {"=CHAR(255)", "ÿ"},
        {"=CHAR(0)", "#VALUE!"},
        {"=CHAR(256)", "#VALUE!"},
        {"=UNICODE(UNICHAR(1114111))", "1114111"},
        {"=UNICHAR(1114112)", "#VALUE!"},
        {"=UNICHAR(0)", "#VALUE!"},
    };
    Check(cases);
}

TEST_F(FormulaRows, NumbersAsTexts) {
    const Case cases[] = {
        // Empty decimals count as left out in FIXED (2), as Calc has them;
        // DOLLAR reads an empty one as 0, as Excel does (Calc "$1,234.50").
        {"=FIXED(1234.5,,TRUE)", "1234.50"},
        {"=FIXED(1234.5,)", "1,234.50"},
        {"=DOLLAR(1234.5,)", "$1,235"},
        {"=DOLLAR(-1234.5,-2)", "-$1,200"},
        {"=FIXED(-1234.5,-2,TRUE)", "-1200"},
        {"=LEN(FIXED(1,127))", "129"},
        {"=FIXED(1,128)", "#VALUE!"},
        // Radix 2..36 and lengths to 255 (Calc pads past 255; Excel "#NUM!").
        {"=BASE(5,2)", "101"},
        {"=BASE(35,36)", "Z"},
        {"=BASE(5,1)", "#NUM!"},
        {"=BASE(5,37)", "#NUM!"},
        {"=LEN(BASE(5,2,255))", "255"},
        {"=BASE(5,2,256)", "#NUM!"},
        {"=DECIMAL(\"z\",36)", "35"},
        {"=DECIMAL(\"1\",37)", "#NUM!"},
        {"=DECIMAL(\"1\",1)", "#NUM!"},
        {"=SUMPRODUCT(DECIMAL({\"ff\";\"11\"},{16;2}))", "258"},
        {"=SUMPRODUCT(--(TEXT(A1:A3,\"ddd\")=\"Mon\"))", "3"},
    };
    Check(cases);
}

TEST_F(FormulaRows, Dates) {
    const Case cases[] = {
        {"=SUMPRODUCT(DAYS(A1:A3,45292))", "21"},
        {"=SUMPRODUCT(WEEKDAY(A1:A3,{1;2;3}))", "3"},
        {"=SUMPRODUCT(YEARFRAC(45292,{45299;45306},{0;1}))", "0.057695810564663"},
        // WEEKDAY's numbering 1..3, 11..17; an empty one reads as 0, as
        // Excel reads it (Calc 2).
        {"=WEEKDAY(45292,3)", "0"},
        {"=WEEKDAY(45292,17)", "2"},
        {"=WEEKDAY(45292,4)", "#NUM!"},
        {"=WEEKDAY(45292,18)", "#NUM!"},
        {"=WEEKDAY(45292,)", "#NUM!"},
        // TIME's counts to 32767 and HOUR's serials from 0, as Excel has
        // them (Calc takes more hours, and a time before 0 as the day's).
        {"=HOUR(TIME(32767,0,0))", "7"},
        {"=TIME(32768,0,0)", "#NUM!"},
        {"=TIME(0,0,-1)", "#NUM!"},
        {"=HOUR(0)", "0"},
        {"=HOUR(-0.5)", "#NUM!"},
        {"=YEARFRAC(45292,45306,4)", "0.0388888888888889"},
        {"=YEARFRAC(45292,45306,5)", "#NUM!"},
        {"=YEARFRAC(45292,45306,-1)", "#NUM!"},
    };
    Check(cases);
}

TEST_F(FormulaRows, Workdays) {
    const Case cases[] = {
        // The dates lift; the holidays stay the cells given.
        {"=SUMPRODUCT(NETWORKDAYS(45292,A1:A3,B1:B2))", "15"},
        {"=SUMPRODUCT(NETWORKDAYS(A1:A3,45306))", "18"},
        {"=SUMPRODUCT(NETWORKDAYS(45292,{45299,45306},B1:B2))", "14"},
        {"=SUMPRODUCT(NETWORKDAYS.INTL(45292,A1:A3,11,B1:B2))", "18"},
        {"=SUMPRODUCT(NETWORKDAYS.INTL(45292,45306,{1,11},B1:B2))", "20"},
        {"=SUMPRODUCT(WORKDAY(45292,{1,2,3},B1:B2))", "135885"},
        {"=SUMPRODUCT(WORKDAY.INTL(45292,{1;5},\"0000011\",B1:B2))", "90595"},
        // An empty weekend is Saturday and Sunday.
        {"=NETWORKDAYS.INTL(45292,45306,,B1:B2)", "9"},
        {"=WORKDAY.INTL(45292,1,,B1:B2)", "45294"},
    };
    Check(cases);
}

TEST_F(FormulaRows, TruthValues) {
    const Case cases[] = {
        {"=SUMPRODUCT(--ISTEXT(C1:C3))", "3"},
        {"=SUMPRODUCT(--NOT(ISBLANK(C1:C4)))", "3"},
        {"=SUMPRODUCT(--ISERROR(FIND(\"ō\",C1:C3)))", "2"},
        {"=SUMPRODUCT(--NOT({0,1,2}))", "1"},
        // Outside SUMPRODUCT a range meets the formula's row (C1).
        {"=ISTEXT(C1:C3)", "TRUE"},
    };
    Check(cases);
}

} // namespace formula_rows_texts_dates
