// ROW and COLUMN of a range where a formula is evaluated for its elements
// (an array formula, SUMPRODUCT's argument): each of its rows or columns,
// as the "every other row" and "rows that match" idioms need; elsewhere
// the first. LOOKUP's vectors evaluated for their elements (the last-match
// idiom). The intersection operator (a blank between references) and the
// #NULL! it answers where they do not meet. Answers as LibreOffice Calc
// 7.4 computes them, Excel's where the two part (said beside the case).
#include "platform/sheet/Workbook.h"
#include "platform/sheet/files/FormulaDialects.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace platform::sheet;

namespace formula_row_column {

struct Case {
    const char* Formula;  // UTF-8
    int32_t Cols, Rows;   // an array formula over this many cells; 0: a plain one
    const char* Answers;  // what the cells show, rows split by ';', cells by ','
};

// B2:B11 the numbers 10..100; D2:E7 regions and a town of each.
void FillBook(Workbook& b) {
    b.BeginUpdate();
    for (int32_t i = 0; i < 10; ++i) b.SetCellNumber(0, 1, 1 + i, 10.0 * (i + 1));
    const char* regions[] = {"Otago", "Waikato", "Otago", "Northland", "Otago", "Canterbury"};
    const char* towns[] = {"Dunedin", "Hamilton", "Queenstown", "Whangārei", "Ōamaru", "Christchurch"};
    for (int32_t i = 0; i < 6; ++i) {
        b.SetCellText(0, 3, 1 + i, platform::Utf8ToCp1252(regions[i]));
        b.SetCellText(0, 4, 1 + i, platform::Utf8ToCp1252(towns[i]));
    }
    b.EndUpdate();
}

// Each case at column U, ten rows below the one before; every cell it
// covers shows the answer in its place.
void ExpectAnswers(const Case* cases, size_t n) {
    Workbook b;
    FillBook(b);
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const int32_t left = 20, top = int32_t(i) * 10;
        if (c.Cols == 0)
            b.SetCellText(0, left, top, platform::Utf8ToCp1252(c.Formula));
        else
            ASSERT_TRUE(b.EnterArrayFormula(0, CellRange{left, top, left + c.Cols - 1, top + c.Rows - 1},
                                            platform::Utf8ToCp1252(c.Formula)))
                << c.Formula;
        std::stringstream rows(c.Answers);
        std::string line;
        for (int32_t r = 0; std::getline(rows, line, ';'); ++r) {
            std::stringstream cells(line);
            std::string want;
            for (int32_t col = 0; std::getline(cells, want, ','); ++col) {
                const std::string shown = platform::Cp1252ToUtf8(b.GetCellText(0, left + col, top + r));
                EXPECT_EQ(shown, want) << c.Formula << " at " << col << "," << r;
                char* end = nullptr;
                const double number = std::strtod(want.c_str(), &end);
                double got = 0;
                if (end != want.c_str() && *end == 0) {
                    EXPECT_TRUE(b.GetCellNumber(0, left + col, top + r, got)) << c.Formula;
                    EXPECT_EQ(got, number) << c.Formula;
                }
            }
        }
    }
}

TEST(FormulaRowColumn, ARangeGivesEachRowOrColumnWhereEvaluatedForElements) {
    const Case cases[] = {
        // Every other row: rows 2, 4, 6, 8, 10 hold 10, 30, 50, 70, 90.
        {"=SUMPRODUCT((MOD(ROW(B2:B11),2)=0)*B2:B11)", 0, 0, "250"},
        {"=SUMPRODUCT(ROW(A1:A3))", 0, 0, "6"},
        {"=SUMPRODUCT(ROW(B1:D5))", 0, 0, "15"},
        {"=SUMPRODUCT(COLUMN(B1:D5))", 0, 0, "9"},
        // A column of rows by a row of columns: every pair.
        {"=SUMPRODUCT(ROW(A1:A3)*COLUMN(A1:C1))", 0, 0, "36"},
        {"=SUMPRODUCT(ROW(A5))", 0, 0, "5"},
        {"=SUMPRODUCT(ROW(OFFSET(A1,1,0,3,1)))", 0, 0, "9"},
        {"=SUMPRODUCT(LARGE(ROW(A1:A5),{1,2}))", 0, 0, "9"},
        {"=SUMPRODUCT(ROW(1:3))", 0, 0, "6"},
        {"=SUMPRODUCT(COLUMN(A:C))", 0, 0, "6"},
        // A whole column: every row of the sheet, 1 to 1048576.
        {"=SUMPRODUCT(ROW(A:A))", 0, 0, "549756338176"},
        // Outside an array, the first row or column.
        {"=ROW(A2:A4)", 0, 0, "2"},
        {"=COLUMN(B1:D1)", 0, 0, "2"},
        {"=SUM(ROW(1:10))", 1, 1, "55"},
        {"=ROW(A1:A3)", 1, 3, "1;2;3"},
        {"=ROW(A1:A3)", 1, 2, "1;2"},
        {"=COLUMN(A1:C1)", 3, 1, "1,2,3"},
        // A column of rows fills every column of a wider target.
        {"=ROW(A1:C3)", 3, 3, "1,1,1;2,2,2;3,3,3"},
        {"=COLUMN(A1:C3)", 3, 3, "1,2,3;1,2,3;1,2,3"},
        {"=ROW(A1:A3)+COLUMN(A1:B1)", 3, 4, "2,3,#N/A;3,4,#N/A;4,5,#N/A;#N/A,#N/A,#N/A"},
        {"=TRANSPOSE(ROW(A1:A3))", 3, 1, "1,2,3"},
        // The last row, and the second, where a region is Otago.
        {R"(=MAX(IF(D2:D10="Otago",ROW(D2:D10))))", 1, 1, "6"},
        {R"(=INDEX(E:E,SMALL(IF(D2:D10="Otago",ROW(D2:D10)),2)))", 1, 1, "Queenstown"},
        // ROWS and COLUMNS stay one number.
        {"=SUMPRODUCT(ROWS(A1:B3))", 0, 0, "3"},
        {"=SUMPRODUCT(COLUMNS(A1:B3))", 0, 0, "2"},
        {"=SUMPRODUCT(ROWS(A1:A3)*{1,2})", 0, 0, "9"},
        {"=ROWS(A1:B3)", 1, 1, "3"},
        {"=COLUMNS(A1:B3)", 1, 1, "2"},
    };
    ExpectAnswers(cases, std::size(cases));
}

TEST(FormulaRowColumn, LookupOfAComputedVectorFindsTheLastMatch) {
    const Case cases[] = {
        {R"(=LOOKUP(2,1/(D2:D200="Otago"),E2:E200))", 0, 0, "Ōamaru"},
        {R"(=LOOKUP(2,1/(D2:D200="Northland"),E2:E200))", 0, 0, "Whangārei"},
        {R"(=LOOKUP(2,1/(D2:D200="Southland"),E2:E200))", 0, 0, "#N/A"},
        {R"(=LOOKUP(2,1/((D2:D200="Otago")*(B2:B200<40)),E2:E200))", 0, 0, "Queenstown"},
        {R"(=LOOKUP(2,1/(D2:D7<>""),E2:E7))", 0, 0, "Christchurch"},
        {R"(=LOOKUP(2,1/(D2:D200="Otago")))", 0, 0, "1"},
        {R"(=LOOKUP(2,1/(D2:D200="Otago"),B2:B200))", 0, 0, "50"},
        {"=LOOKUP(9.99E+307,B:B)", 0, 0, "100"},
        // The result vector is evaluated for its elements too: the last
        // matching row's number, a text made of each town.
        {R"(=LOOKUP(2,1/(D2:D200="Otago"),ROW(D2:D200)))", 0, 0, "6"},
        {R"(=LOOKUP(2,1/(D2:D200<>""),ROW(D:D)))", 0, 0, "6"},
        {R"(=LOOKUP(2,1/(D2:D200="Otago"),E2:E200&"!"))", 0, 0, "Ōamaru!"},
        {R"(=LOOKUP(2,1/(D2:D7="Otago"),{"a";"b";"c";"d";"e";"f"}))", 0, 0, "e"},
        {R"(=LOOKUP(2,1/(D2:D7="Otago"),{"a";"b"}))", 0, 0, "#N/A"},
        {R"(=SUMPRODUCT(LOOKUP({2;3},1/(D2:D7="Otago"),B2:B7)))", 0, 0, "100"},
        {R"(=LOOKUP(2,1/(D2:D200="Otago"),E2:E200))", 1, 1, "Ōamaru"},
    };
    ExpectAnswers(cases, std::size(cases));
}

TEST(FormulaRowColumn, ABlankBetweenReferencesNamesTheCellsBothHold) {
    const Case cases[] = {
        {"=AREAS(A1:B2 B2:C3)", 0, 0, "1"},
        {"=SUM(A1:B2 B2:C3)", 0, 0, "10"},
        {"=SUM(A1:B2  B2:C3)", 0, 0, "10"},
        {"=SUM(B2:B5 B4:B8)", 0, 0, "70"},
        {"=SUM(B2:B5 B4:B8 B5)", 0, 0, "40"},
        {"=ROWS(A1:C5 B2:D3)", 0, 0, "2"},
        {"=COLUMNS(A1:C5 B2:D3)", 0, 0, "2"},
        {"=SUM(B:B 3:3)", 0, 0, "20"},
        {"=SUMPRODUCT(A1:B3 B1:C3)", 0, 0, "30"},
        {"=(B2) (B2:C3)", 0, 0, "10"},
        {"=B2 B2:C3", 0, 0, "10"},
        {"=SUM(B2:B5 INDEX(B1:B10,4,1))", 0, 0, "30"},
        {R"(=COUNTIF(A1:C3 B1:B3,">15"))", 0, 0, "1"},
        {"=SUM(A1:B2 B2:C3)%", 0, 0, "0.1"},
        // Areas in brackets meet the others one by one; those that meet
        // nothing are left out (as a name of two areas meets a column).
        {"=SUM((B2:B5,D2:E7) B:B)", 0, 0, "100"},
        {"=SUM(B:B (B2:B5,B9:B11,D2:E7) 1:9)", 0, 0, "180"},
        {"=AREAS((B2:B5,D2:E7) 3:4)", 0, 0, "2"},
        {"=COUNTA((B2:B5,D2:E7) 3:4 A:D)", 0, 0, "4"},
        {"=SUM((B2:B5,D2:E7) 20:21)", 0, 0, "#NULL!"},
        {"=(B2:B5,D2:E7) C:D 3:3", 0, 0, "Waikato"},
        // Where they do not meet: Excel's #NULL! (Calc #REF!).
        {"=SUM(A1:B2 C3:D4)", 0, 0, "#NULL!"},
        {"=ERROR.TYPE(A1 C3)", 0, 0, "1"},
        {R"(=IFERROR(A1 C3,"none"))", 0, 0, "none"},
        // The literal, in any case; ERROR.TYPE 1 as Excel (Calc #N/A).
        {"=#null!", 0, 0, "#NULL!"},
        {"=ERROR.TYPE(#NULL!)", 0, 0, "1"},
        {"=ISERR(#NULL!)", 0, 0, "TRUE"},
        // Blanks anywhere else change nothing.
        {"=B2 + B3", 0, 0, "30"},
        {"=SUM( B2 , B3 )", 0, 0, "30"},
        {"=SUM(B2:B3 )", 0, 0, "30"},
        {"= -B2 *2", 0, 0, "-20"},
    };
    ExpectAnswers(cases, std::size(cases));
    // A long run is one level, its work as long as it is, as Calc reads
    // it (600 ranges: its answer; 12,000 Calc finds too long, Err:512).
    Workbook b;
    FillBook(b);
    const auto run = [](int n) {
        std::string f = "=B2";
        for (int i = 0; i < n; ++i) f += " B2:C3";
        return f;
    };
    const std::pair<int, const char*> runs[] = {{64, "10"}, {65, "10"}, {600, "10"}, {12000, "10"}};
    for (int32_t i = 0; i < 4; ++i) b.SetCellText(0, 20, i, run(runs[i].first));
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(b.GetCellText(0, 20, i), runs[i].second) << runs[i].first;
}

// OpenFormula (.ods) writes the intersection as "!" between references.
TEST(FormulaRowColumn, OdsIntersectionsArriveAsBlanks) {
    using platform::sheet::files::OdfToA1;
    EXPECT_EQ(OdfToA1("of:=SUM([.A1:.B2]![.B2:.C3])"), "SUM(A1:B2 B2:C3)");
    EXPECT_EQ(OdfToA1("of:=([.B2])!([.B2:.C3])"), "(B2) (B2:C3)");
    EXPECT_EQ(OdfToA1("of:=AREAS([$'Café Ōtaki'.A1:.B2]![$'Café Ōtaki'.B2])"), "AREAS('Café Ōtaki'!A1:B2 'Café Ōtaki'!B2)");
    // An error's "!" and a text's stay.
    EXPECT_EQ(OdfToA1("of:=ERROR.TYPE(#NULL!)"), "ERROR.TYPE(#NULL!)");
    EXPECT_EQ(OdfToA1("of:=[.A1]&\"!\""), "A1&\"!\"");
}

} // namespace formula_row_column
