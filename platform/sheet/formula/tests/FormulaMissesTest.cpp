// Results a cell keeps to the last bit, where the tables of Calc's answers
// (data/calc-judge-*.tsv) compare to nine digits: MROUND's k steps are the
// number their 15 digits stand for (6.1, not 6.1000000000000005, which
// an .xlsx file would keep and a difference with 6.1 would show).
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::sheet;

namespace formula_misses {

struct ExactCase {
    const char* Formula;
    double Value;
};

TEST(FormulaMisses, MroundKeepsTheNumberItsDigitsStandFor) {
    const ExactCase cases[] = {
        {"=MROUND(6.05,0.1)", 6.1},          // a half at 15 digits, away from zero
        {"=MROUND(-6.05,-0.1)", -6.1},
        {"=MROUND(0.35,0.1)", 0.4},
        {"=MROUND(5,0.3)", 5.1},             // 17 x 0.3 is 5.1000000000000005
        {"=MROUND(0.7,0.1)", 0.7},           // 7 x 0.1 is 0.7000000000000001
        {"=MROUND(123456.789,0.001)", 123456.789},
        {"=MROUND(1.3,0.2)", 1.4},
        {"=MROUND(7.5,5)", 10},
        {"=MROUND(10,3)", 9},
        {"=MROUND(-10,-3)", -9},
        {"=MROUND(4.9999,10)", 0},
        {"=MROUND(1E+15+0.5,1)", 1e15},
        {"=MROUND(1E-300,1E-301)", 1e-300},  // the smallest steps, as many digits
    };
    Workbook b;
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.Formula);
        b.SetCellText(0, 0, 0, c.Formula);
        double v = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 0, 0, v)) << b.GetCellText(0, 0, 0);
        EXPECT_EQ(v, c.Value);
    }
}

} // namespace formula_misses
