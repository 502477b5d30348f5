// Least squares over more points and variables than a table of Calc's
// answers holds, x's in the span of those before them left out; and arrays
// too large to make refused rather than made. Single answers Calc can
// judge are rows of data/calc-judge-matrices.tsv.
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace platform::sheet;

namespace formula_functions_matrix {

constexpr int32_t kPoints = 40;

double ShownNumber(const Workbook& b, int32_t col, int32_t row) {
    const std::string t = b.GetCellText(0, col, row);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    EXPECT_TRUE(end && *end == 0 && !t.empty()) << t;
    return v;
}

// A: y = 3 + 2 x1 - 0.5 x2 exactly; B: x1; C: x1 + x2 (collinear with B
// and D); D: x2; E: a constant x.
void FillPlane(Workbook& b) {
    for (int32_t r = 0; r < kPoints; ++r) {
        const double x1 = r % 7 + 0.25 * r, x2 = (r * 13) % 11 - 4;
        b.SetCellNumber(0, 1, r, x1);
        b.SetCellNumber(0, 2, r, x1 + x2);
        b.SetCellNumber(0, 3, r, x2);
        b.SetCellNumber(0, 4, r, 2.5);
        b.SetCellNumber(0, 0, r, 3 + 2 * x1 - 0.5 * x2);
    }
}

TEST(FormulaFunctionsMatrix, LinestRecoversAnExactPlaneAndLeavesOutCollinearX) {
    Workbook b;
    FillPlane(b);
    const std::string y = "$A$1:$A$" + std::to_string(kPoints);
    const std::string all = "$B$1:$E$" + std::to_string(kPoints);  // x1, x1+x2, x2, constant
    struct Case {
        std::string Formula;
        double Want;
    } cases[] = {
        // Coefficients last variable first: E, D, C, B, then the intercept.
        {"=INDEX(LINEST(" + y + "," + all + "),1,1)", 0},       // constant x: the intercept explains it
        {"=INDEX(LINEST(" + y + "," + all + "),1,2)", 0},       // x2 = (x1+x2) - x1: left out
        {"=INDEX(LINEST(" + y + "," + all + "),1,3)", -0.5},    // x1+x2 takes x2's part
        {"=INDEX(LINEST(" + y + "," + all + "),1,4)", 2.5},     // x1 the rest
        {"=INDEX(LINEST(" + y + "," + all + "),1,5)", 3},
        {"=INDEX(LINEST(" + y + "," + all + ",TRUE,TRUE),2,1)", 0},  // left out: error 0
        {"=INDEX(LINEST(" + y + "," + all + ",TRUE,TRUE),2,2)", 0},
        {"=INDEX(LINEST(" + y + "," + all + ",TRUE,TRUE),3,1)", 1},  // r2 of an exact fit
        {"=INDEX(LINEST(" + y + "," + all + ",TRUE,TRUE),4,2)", kPoints - 3},  // two x's and the constant
        {"=INDEX(LINEST(" + y + "," + all + ",TRUE,TRUE),5,2)", 0},  // no residual
        {"=INDEX(TREND(" + y + "," + all + ",{1,2,3,4}),1,1)", 3 + 2 * 1 - 0.5 * 1},
        {"=INDEX(LOGEST(EXP(" + y + "/10)," + all + "),1,4)", std::exp(0.25)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) b.SetCellText(0, 6, int32_t(i), cases[i].Formula);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(ShownNumber(b, 6, int32_t(i)), cases[i].Want, 1e-9 * std::max(1.0, std::fabs(cases[i].Want)))
            << cases[i].Formula;
}

// MMULT of arrays holding errors: each element is the first error met
// along its row of the first and its column of the second (the first's at
// the same step), the product where there is none. Calc refuses error
// constants in arrays, so the cells hold them.
TEST(FormulaFunctionsMatrix, AProductElementIsTheFirstErrorAlongItsRowAndColumn) {
    Workbook b;
    b.BeginLoad();
    // A1:C2 = {1, #N/A, 2; 3, 4, 5}, E1:F3 = {1, 2; #DIV/0!, 4; #NUM!, 6}.
    const char* first[2][3] = {{"1", "=NA()", "2"}, {"3", "4", "5"}};
    const char* second[3][2] = {{"1", "2"}, {"=1/0", "4"}, {"=SQRT(-1)", "6"}};
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 3; ++c) b.SetCellText(0, c, r, first[r][c]);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 2; ++c) b.SetCellText(0, 4 + c, r, second[r][c]);
    const char* shown[2][2] = {{"#N/A", "#N/A"}, {"#DIV/0!", "52"}};
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 2; ++c)
            b.SetCellText(0, 7 + c, r, "=INDEX(MMULT($A$1:$C$2,$E$1:$F$3)," + std::to_string(r + 1) + "," +
                                           std::to_string(c + 1) + ")");
    // The second's error at an earlier step than the first's.
    b.SetCellText(0, 7, 3, "=MMULT(B1:C1,E2:E3)");
    b.SetCellText(0, 8, 3, "=MMULT(A1:B1,E2:E3)");
    b.EndLoad();
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(b.GetCellText(0, 7 + c, r), shown[r][c]) << r << " " << c;
    EXPECT_EQ(b.GetCellText(0, 7, 3), "#N/A");
    EXPECT_EQ(b.GetCellText(0, 8, 3), "#DIV/0!");
}

TEST(FormulaFunctionsMatrix, ArraysTooLargeAreRefused) {
    Workbook b;
    b.SetCellNumber(0, 0, 0, 1);
    const char* formulas[] = {
        "=SUM(MUNIT(1025))",            // more cells than a whole column
        "=SUM(MMULT(A:B,TRANSPOSE(A:B)))",  // whole columns
        "=ROWS(TRANSPOSE(A:B))",
    };
    for (size_t i = 0; i < std::size(formulas); ++i) b.SetCellText(0, 2, int32_t(i), formulas[i]);
    for (size_t i = 0; i < std::size(formulas); ++i) EXPECT_EQ(b.GetCellText(0, 2, int32_t(i)), "#CALC!") << formulas[i];
}

// The sums over pairs and FREQUENCY read whole columns down to the last row
// used only, rows past it pairing blanks; columns of other heights still
// disagree.
TEST(FormulaFunctionsMatrix, SumsOverPairsOfWholeColumns) {
    Workbook b;
    b.SetCellNumber(0, 0, 0, 3);
    b.SetCellNumber(0, 0, 4, 2);
    b.SetCellNumber(0, 1, 0, 1);
    b.SetCellNumber(0, 1, 4, 5);
    b.SetCellNumber(0, 1, 5, 7);  // beside an empty cell: left out
    b.SetCellNumber(0, 1, 3, 4);  // B4: beside an empty cell in A:B, beside A5 a row lower
    b.SetCellNumber(0, 3, 1, 6);
    const char* formulas[] = {"=SUMXMY2(A:A,B:B)", "=SUMX2PY2(A:A,B:B)", "=SUMX2MY2(A2:A1048576,B1:B1048575)",
                              "=SUMXMY2(A:A,D2:D1048576)", "=INDEX(FREQUENCY(B:B,A:A),2,1)", "=SUM(FREQUENCY(B:B,A:A))"};
    const char* want[] = {"13", "39", "-12", "#N/A", "1", "4"};
    for (size_t i = 0; i < std::size(formulas); ++i) b.SetCellText(0, 5, int32_t(i), formulas[i]);
    for (size_t i = 0; i < std::size(formulas); ++i) EXPECT_EQ(b.GetCellText(0, 5, int32_t(i)), want[i]) << formulas[i];
}

} // namespace formula_functions_matrix
