// The maths functions where a table of answers cannot show them: RAND and
// RANDBETWEEN drawn again at every change of the book, within their bounds,
// and AGGREGATE leaving out the subtotals of its ranges through edits. The
// answers Calc can judge are rows of data/calc-judge-maths.tsv.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

using namespace platform::sheet;

namespace formula_functions_trig {

double NumberAt(const Workbook& b, int32_t col, int32_t row) {
    double v = NAN;
    EXPECT_TRUE(b.GetCellNumber(0, col, row, v)) << b.GetCellText(0, col, row);
    return v;
}

// Every edit, even of a cell nothing reads, draws RAND and RANDBETWEEN
// again, and the formulas that read them follow; so does Calculate Now.
TEST(FormulaFunctionsTrig, RandomNumbersAreDrawnAgainAtEveryEdit) {
    Workbook b;
    b.SetCellText(0, 0, 0, "=RAND()");
    b.SetCellText(0, 1, 0, "=RANDBETWEEN(1,1000000000)");
    b.SetCellText(0, 2, 0, "=A1+1");
    b.SetCellText(0, 3, 0, "=B1*2");
    double rand = NumberAt(b, 0, 0), between = NumberAt(b, 1, 0);
    int betweenChanged = 0;
    const std::function<void()> edits[] = {[&] { b.SetCellNumber(0, 10, 20, 5); }, [&] { b.SetCellText(0, 11, 3, platform::Utf8ToCp1252("Ōtaki")); },
                        [&] { b.ClearCells(0, CellRange{10, 20, 10, 20}); }, [&] { b.CalculateNow(); }};
    for (const auto& edit : edits) {
        edit();
        const double r = NumberAt(b, 0, 0), n = NumberAt(b, 1, 0);
        EXPECT_NE(r, rand);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 1);
        EXPECT_EQ(NumberAt(b, 2, 0), r + 1);
        EXPECT_EQ(NumberAt(b, 3, 0), n * 2);
        betweenChanged += n != between;
        rand = r, between = n;
    }
    EXPECT_GE(betweenChanged, 3);
}

// Each cell draws its own number: every whole number of the range is met
// and none outside it; RAND's numbers differ from cell to cell and spread
// over 0..1.
TEST(FormulaFunctionsTrig, RandomNumbersFillTheirRange) {
    Workbook b;
    constexpr int32_t kCells = 400;
    for (int32_t row = 0; row < kCells; ++row) {
        b.SetCellText(0, 0, row, "=RANDBETWEEN(-3,3)");
        b.SetCellText(0, 1, row, "=RAND()");
        b.SetCellText(0, 2, row, "=RANDBETWEEN(-2^40,2^40)");
    }
    std::set<double> small, fractions;
    std::set<int> tenths;
    for (int32_t row = 0; row < kCells; ++row) {
        const double n = NumberAt(b, 0, row), r = NumberAt(b, 1, row), big = NumberAt(b, 2, row);
        EXPECT_EQ(n, std::trunc(n));
        EXPECT_GE(n, -3);
        EXPECT_LE(n, 3);
        small.insert(n);
        fractions.insert(r);
        tenths.insert(int(r * 10));
        EXPECT_EQ(big, std::trunc(big));
        EXPECT_LE(std::fabs(big), std::ldexp(1, 40));
    }
    EXPECT_EQ(small.size(), 7u);
    EXPECT_EQ(*small.begin(), -3);
    EXPECT_EQ(*small.rbegin(), 3);
    EXPECT_EQ(fractions.size(), size_t(kCells));
    EXPECT_EQ(tenths.size(), 10u);
}

// AGGREGATE with options 0-3 leaves out the cells of its ranges whose
// formulas call SUBTOTAL, following edits that make a cell one or no longer
// one; options 4-7 count them. Options 2 and 6 leave out errors too.
TEST(FormulaFunctionsTrig, AggregateLeavesOutSubtotalsThroughEdits) {
    Workbook b;
    b.SetCellNumber(0, 0, 0, 4);
    b.SetCellNumber(0, 0, 1, 6);
    b.SetCellNumber(0, 0, 3, 3);
    b.SetCellText(0, 1, 0, "=AGGREGATE(9,0,A1:A4)");
    b.SetCellText(0, 1, 1, "=AGGREGATE(9,4,A1:A4)");
    b.SetCellText(0, 1, 2, "=AGGREGATE(14,2,A1:A4,1)");
    b.SetCellText(0, 1, 3, "=AGGREGATE(14,6,A1:A4,1)");
    const struct {
        const char* A3;
        const char *Left, *Counted, *LargestLeft, *LargestCounted;
    } steps[] = {
        {"=SUBTOTAL(9,A1:A2)", "13", "23", "6", "10"},
        {"7", "20", "20", "7", "7"},
        {"=sum(A1:A2)", "23", "23", "10", "10"},
        {"=2*IF(TRUE,SUBTOTAL(9,A1))", "13", "21", "6", "8"},
        {"=SUBTOTAL(9,A1)/0", "13", "#DIV/0!", "6", "6"},
        {"", "13", "13", "6", "6"},
    };
    for (const auto& s : steps) {
        b.SetCellText(0, 0, 2, s.A3);
        EXPECT_EQ(b.GetCellText(0, 1, 0), s.Left) << s.A3;
        EXPECT_EQ(b.GetCellText(0, 1, 1), s.Counted) << s.A3;
        EXPECT_EQ(b.GetCellText(0, 1, 2), s.LargestLeft) << s.A3;
        EXPECT_EQ(b.GetCellText(0, 1, 3), s.LargestCounted) << s.A3;
    }
}

} // namespace formula_functions_trig
