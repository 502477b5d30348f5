// The lookups, references and what-a-value-is functions read by their rows:
// a scalar parameter given an array (an array constant, or a range inside
// SUMPRODUCT) answers element by element, while tables and references stay
// as given; the domains of the rows at both ends. Answers as LibreOffice
// Calc computes them, Excel's where the two part (said beside the case).
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace platform::sheet;

namespace formula_rows_lookup {

struct Case {
    const char* Formula;  // UTF-8
    const char* Answer;   // what the cell shows (UTF-8); a number is checked as one
};

// A1:B3 fruit and their prices, D1:F2 the same across, I1:L3 the numbers
// 1..12 row by row, N1:P3 a sorted key column and two of values, R1:R2
// keys to look up, S1:S2 positions.
void FillBook(Workbook& b) {
    b.BeginUpdate();
    const auto text = [&](int32_t col, int32_t row, const char* utf8) {
        b.SetCellText(0, col, row, platform::Utf8ToCp1252(utf8));
    };
    text(0, 0, "Apple"), text(0, 1, "Pear"), text(0, 2, "Ōtaki");
    b.SetCellNumber(0, 1, 0, 12), b.SetCellNumber(0, 1, 1, 18), b.SetCellNumber(0, 1, 2, 7);
    text(3, 0, "Apple"), text(4, 0, "Pear"), text(5, 0, "Whangārei");
    b.SetCellNumber(0, 3, 1, 12), b.SetCellNumber(0, 4, 1, 18), b.SetCellNumber(0, 5, 1, 5);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 4; ++col) b.SetCellNumber(0, 8 + col, row, row * 4 + col + 1);
    for (int32_t row = 0; row < 3; ++row) {
        b.SetCellNumber(0, 13, row, row + 1);
        b.SetCellNumber(0, 14, row, (row + 1) * 10);
        b.SetCellNumber(0, 15, row, (row + 1) * 100);
    }
    text(17, 0, "Ōtaki"), text(17, 1, "Pear");
    b.SetCellNumber(0, 18, 0, 3), b.SetCellNumber(0, 18, 1, 1);
    b.EndUpdate();
}

// Each formula typed into column Z, one a row, and what its cell shows.
void ExpectAnswers(const Case* cases, size_t n) {
    Workbook b;
    FillBook(b);
    b.BeginUpdate();
    for (size_t i = 0; i < n; ++i) b.SetCellText(0, 25, int32_t(i), platform::Utf8ToCp1252(cases[i].Formula));
    b.EndUpdate();
    for (size_t i = 0; i < n; ++i) {
        const std::string shown = platform::Cp1252ToUtf8(b.GetCellText(0, 25, int32_t(i)));
        EXPECT_EQ(shown, cases[i].Answer) << cases[i].Formula;
        char* end = nullptr;
        const double want = std::strtod(cases[i].Answer, &end);
        double got = 0;
        if (end != cases[i].Answer && *end == 0) {
            EXPECT_TRUE(b.GetCellNumber(0, 25, int32_t(i), got)) << cases[i].Formula;
            EXPECT_EQ(got, want) << cases[i].Formula;
        }
    }
}

TEST(FormulaRowsLookup, LookupValuesAndPositionsLiftOverArrays) {
    const Case cases[] = {
        // Excel answers 30; this Calc gives #N/A for texts of an array
        // constant looked up exactly (the same texts from a range it finds).
        {R"(=SUMPRODUCT(VLOOKUP({"Pear";"Apple"},A1:B3,2,FALSE)))", "30"},
        {"=SUMPRODUCT(VLOOKUP(R1:R2,A1:B3,2,FALSE))", "25"},
        {R"(=SUMPRODUCT(HLOOKUP({"Pear","Whangārei"},D1:F2,2,FALSE)))", "23"},
        {"=SUMPRODUCT(VLOOKUP({1.5;3},N1:P3,2))", "40"},
        {"=SUMPRODUCT(VLOOKUP({2;3},N1:P3,2,FALSE))", "50"},
        {"=SUMPRODUCT(VLOOKUP({1.5;0},N1:P3,2))", "#N/A"},
        // The column answered lifts too; each element has its own domain.
        {"=SUMPRODUCT(VLOOKUP(2,N1:P3,{2,3}))", "220"},
        {"=SUMPRODUCT(VLOOKUP(2,N1:P3,{2,0}))", "#VALUE!"},
        {"=SUMPRODUCT(VLOOKUP(2,N1:P3,{2,4}))", "#REF!"},  // Calc Err:502
        {R"(=VLOOKUP("Pear",A1:B3,0,FALSE))", "#VALUE!"},
        {R"(=VLOOKUP("Pear",A1:B3,1,FALSE))", "Pear"},
        {R"(=VLOOKUP("Pear",A1:B3,2,FALSE))", "18"},
        {R"(=VLOOKUP("Pear",A1:B3,3,FALSE))", "#REF!"},  // Calc Err:502
        {R"(=HLOOKUP("Whangārei",D1:F2,2,FALSE))", "5"},
        {R"(=SUMPRODUCT(MATCH({"b";"c"},{"a";"b";"c"},0)))", "5"},
        {"=SUMPRODUCT(MATCH(S1:S2,N1:N3,0))", "4"},
        {"=SUMPRODUCT(MATCH({2.5;3.5},N1:N3))", "5"},
        {R"(=INDEX(MATCH({"b";"c";"z"},{"a";"b";"c"},0),3,1))", "#N/A"},
        {"=MATCH(2.5,N1:N3)", "2"},
        {"=SUMPRODUCT(LOOKUP({2;3},N1:N3,O1:O3))", "50"},
        {"=SUMPRODUCT(LOOKUP({2;0},N1:N3,O1:O3))", "#N/A"},
        // INDEX picks the cells of rows 1 and 3, columns 1 and 2.
        {"=SUMPRODUCT(INDEX(I1:L3,{1;3},{1,2}))", "22"},
        {"=INDEX(INDEX(I1:L3,{1;3},{1,2}),2,1)", "9"},
        {"=INDEX(INDEX(I1:L3,{1;3},{1,2}),1,2)", "2"},
        {"=SUMPRODUCT(INDEX(I1:L3,S1:S2,1))", "10"},
        // Not lifted, it stays a reference: a range's end, a whole column.
        {"=SUM(I1:INDEX(I1:L3,2,2))", "14"},
        {"=SUM(INDEX(I1:L3,0,2))", "18"},
        {"=INDEX(I1:L3,3,4)", "12"},
        {"=INDEX(I1:L3,4,1)", "#REF!"},   // Calc Err:502
        {"=INDEX(I1:L3,1,5)", "#REF!"},   // Calc Err:502
        {"=INDEX(I1:L3,-1,1)", "#VALUE!"},
        {"=INDEX(I1:L3,1,1,1)", "1"},
        {"=INDEX(I1:L3,1,1,2)", "#REF!"},
        {"=INDEX(I1:L3,1,1,0)", "#VALUE!"},
        {"=INDEX(I1:L3,2,2,)", "6"},  // an empty area: the first
        // The first argument's error before the numbers after it.
        {R"(=VLOOKUP(NA(),A1:B3,"x"))", "#N/A"},
        {"=VLOOKUP(1/0,A1:B3,NA())", "#DIV/0!"},
        {R"(=MATCH(NA(),N1:N3,"x"))", "#N/A"},
        {R"(=INDEX(1/0,"x"))", "#DIV/0!"},
    };
    ExpectAnswers(cases, std::size(cases));
}

// {=INDEX(I1:L3,{1;3},{1,2})} over two rows and columns shows the four
// cells picked, each in its place.
TEST(FormulaRowsLookup, IndexInAnArrayFormulaPicksEachCell) {
    Workbook b;
    FillBook(b);
    ASSERT_TRUE(b.EnterArrayFormula(0, CellRange{20, 5, 21, 6}, "=INDEX(I1:L3,{1;3},{1,2})"));
    const double want[2][2] = {{1, 2}, {9, 10}};
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 2; ++c) {
            double v = 0;
            EXPECT_TRUE(b.GetCellNumber(0, 20 + c, 5 + r, v));
            EXPECT_EQ(v, want[r][c]) << r << "," << c;
        }
    // The end of a range INDEX gives follows its cells.
    b.SetCellText(0, 25, 0, "=SUM(I1:INDEX(I1:L3,3,2))");
    b.SetCellNumber(0, 9, 2, 100);
    double sum = 0;
    EXPECT_TRUE(b.GetCellNumber(0, 25, 0, sum));
    EXPECT_EQ(sum, 1 + 2 + 5 + 6 + 9 + 100);
}

TEST(FormulaRowsLookup, ReferencesLiftAndCheckTheirDomains) {
    const Case cases[] = {
        {"=SUMPRODUCT(LEN(ADDRESS({1;10;100},2)))", "15"},
        {"=SUMPRODUCT(LEN(ADDRESS(N1:N3,{1;2;3})))", "12"},
        {"=ADDRESS(1,1)", "$A$1"},
        {"=ADDRESS(1048576,16384)", "$XFD$1048576"},
        {"=ADDRESS(0,1)", "#VALUE!"},        // Calc Err:502
        {"=ADDRESS(1048577,1)", "#VALUE!"},  // Calc Err:502
        {"=ADDRESS(1,16385)", "#VALUE!"},    // Calc Err:502
        {"=ADDRESS(1,1,0)", "#VALUE!"},
        {"=ADDRESS(1,1,4)", "A1"},
        {"=ADDRESS(1,1,5)", "#VALUE!"},  // Calc $A$1; Excel #VALUE!
        {"=ADDRESS(2,3,,FALSE)", "R2C3"},
        {"=ADDRESS(2,3,4,,\"Ōtaki\")", "Ōtaki!C2"},  // Calc writes Ōtaki.C2
        {R"(=SUMPRODUCT(INDIRECT({"I1";"L3"})))", "13"},
        {R"(=SUMPRODUCT(LEN(INDIRECT({"A1";"A3"}))))", "10"},
        {R"(=SUMPRODUCT(ISREF(INDIRECT({"I1";"L3"}))*1))", "0"},
    };
    ExpectAnswers(cases, std::size(cases));
}

TEST(FormulaRowsLookup, WhatAValueIsLiftsOverArraysAndRanges) {
    const Case cases[] = {
        {R"(=SUMPRODUCT(N({1;"a";TRUE})))", "2"},
        {"=SUMPRODUCT(N(N1:N3))", "6"},
        {"=SUMPRODUCT(LEN(T(A1:A3)))", "14"},
        {R"(=SUMPRODUCT(LEN(T({"ab";1}))))", "2"},
        {"=SUMPRODUCT(--ISEVEN({1;2;-4}))", "2"},
        {"=SUMPRODUCT(--ISODD(N1:N3))", "2"},
        {"=ISEVEN(TRUE)", "#VALUE!"},  // Calc FALSE; Excel #VALUE!
        {"=ISEVEN(-2.5)", "TRUE"},
    };
    ExpectAnswers(cases, std::size(cases));
}

} // namespace formula_rows_lookup
