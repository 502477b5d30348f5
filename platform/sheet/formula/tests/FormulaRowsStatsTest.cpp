// The statistics, arithmetic and distributions as their rows take their
// arguments: scalar parameters lifted over arrays (inside SUMPRODUCT)
// while the ranges beside them stay ranges, domains at both ends, an empty
// argument that counts as left out, and the A forms' walk of texts and
// truth values. Values as LibreOffice Calc computes them, or where noted
// the value Excel documents.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace platform::sheet;

namespace formula_rows_stats {

// A number, or (error non-null) the error shown.
struct Case {
    const char* Formula;
    double Number;
    const char* Error = nullptr;
};

// A1:A10 hold 1..10; C1:C5 a number, a text, a truth value a formula
// gives, an empty cell and a number.
void Fill(Workbook& b) {
    for (int32_t r = 0; r < 10; ++r) b.SetCellNumber(0, 0, r, r + 1);
    b.SetCellNumber(0, 2, 0, 2);
    b.SetCellText(0, 2, 1, platform::Utf8ToCp1252("Whanga\xCC\x84rei"));  // decomposed macron
    b.SetCellText(0, 2, 2, "=TRUE()");
    b.SetCellNumber(0, 2, 4, 4);
}

void ExpectAll(const Case* cases, size_t n) {
    Workbook b;
    Fill(b);
    for (size_t i = 0; i < n; ++i) b.SetCellText(0, 25, int32_t(i), cases[i].Formula);
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const std::string shown = b.GetCellText(0, 25, int32_t(i));
        if (c.Error) {
            EXPECT_EQ(shown, c.Error) << c.Formula;
            continue;
        }
        double v = NAN;
        ASSERT_TRUE(b.GetCellNumber(0, 25, int32_t(i), v)) << c.Formula << " shows " << shown;
        EXPECT_NEAR(v, c.Number, std::fabs(c.Number) * 1e-13 + 1e-15) << c.Formula;
    }
}

TEST(FormulaRowsStats, ArithmeticLiftsAndKeepsItsDomains) {
    const Case cases[] = {
        {"=SUMPRODUCT(ROUND({1.25,2.35},1))", 3.7},
        {"=SUMPRODUCT(MOD({7,-7},3))", 3},
        {"=SUMPRODUCT(QUOTIENT({7,-7},2))", 0},
        {"=SUMPRODUCT(COMBIN(4,{0,1,2,3,4}))", 16},
        {"=SUMPRODUCT(BITAND({12,10},6))", 6},
        {"=SUMPRODUCT(ODD({1.5,2}))", 6},
        {"=SUMPRODUCT(SIGN(A1:A3))", 3},
        // SERIESSUM's x lifts; its coefficients stay one array.
        {"=SUMPRODUCT(SERIESSUM({1,2},1,1,{1,1}))", 8},
        // Both ends of the domains.
        {"=SQRT(0)", 0},
        {"=SQRT(-1E-300)", 0, "#NUM!"},
        {"=LOG(8,2)", 3},
        {"=LOG(0)", 0, "#NUM!"},
        {"=LOG(8,0)", 0, "#NUM!"},
        {"=LOG(8,1)", 0, "#DIV/0!"},  // Excel; Calc answers Err:502
        {"=MOD(5,0)", 0, "#DIV/0!"},
        {"=QUOTIENT(7,0)", 0, "#DIV/0!"},  // Excel; Calc answers Err:502
        {"=FACT(0)", 1},
        {"=FACT(-1)", 0, "#NUM!"},
        {"=FACT(170)", 7.257415615308e+306},
        {"=BITAND(2^48-1,1)", 1},
        {"=BITAND(2^48,1)", 0, "#NUM!"},
        {"=BITAND(-1,1)", 0, "#NUM!"},
        {"=PERMUTATIONA(0,0)", 1},
        {"=PERMUTATIONA(-1,2)", 0, "#NUM!"},
        // An empty step is left out: a step of 1.
        {"=CEILING.MATH(-2.5,,1)", -3},
        {"=FLOOR.MATH(-2.5,,1)", -2},
        {"=CEILING.PRECISE(2.1,)", 3},
    };
    ExpectAll(cases, std::size(cases));
}

TEST(FormulaRowsStats, StatisticsLiftTheirScalarsOverOneRange) {
    const Case cases[] = {
        {"=SUMPRODUCT(LARGE(A1:A10,{1,2,3}))", 27},
        {"=SUMPRODUCT(SMALL(A1:A10,{1,2,3}))", 6},
        {"=LARGE(A1:A10,10)", 1},
        {"=SMALL(A1:A10,1.9)", 1},
        {"=LARGE(A1:A10,0)", 0, "#NUM!"},  // Excel; Calc answers #VALUE!
        {"=LARGE(A1:A10,11)", 0, "#NUM!"},
        {"=SUMPRODUCT(RANK.EQ({3,7},A1:A10))", 12},
        {"=SUMPRODUCT(RANK({3,7},A1:A10))", 12},
        {"=SUMPRODUCT(RANK.AVG({3,7},A1:A10,1))", 10},
        {"=RANK(11,A1:A10)", 0, "#N/A"},  // Excel; Calc answers #VALUE!
        {"=SUMPRODUCT(PERCENTILE(A1:A10,{0,1}))", 11},
        {"=PERCENTILE(A1:A10,-0.01)", 0, "#NUM!"},
        {"=PERCENTILE(A1:A10,1.01)", 0, "#NUM!"},
        {"=SUMPRODUCT(QUARTILE(A1:A10,{0,4}))", 11},
        {"=QUARTILE(A1:A10,5)", 0, "#NUM!"},
        {"=SUMPRODUCT(PERCENTRANK(A1:A10,{1,10}))", 1},
        {"=SUMPRODUCT(TRIMMEAN(A1:A10,{0,0.2}))", 11},
        {"=TRIMMEAN(A1:A10,1)", 0, "#NUM!"},
        {"=SUMPRODUCT(FORECAST({11,12},A1:A10,A1:A10))", 23},
        // PROB's empty upper bound is left out: the chance of the lower one.
        {"=PROB(A1:A4,{0.1;0.2;0.3;0.4},2,)", 0.2},
        {"=PROB(A1:A4,{0.1;0.2;0.3;0.4},2)", 0.2},
        {"=STDEV.S(A1:A10)", 3.02765035409749},
    };
    ExpectAll(cases, std::size(cases));
}

TEST(FormulaRowsStats, TheAFormsReadTextsAsZeroAndTruthValuesAsNumbers) {
    const Case cases[] = {
        {"=AVERAGEA(C1:C5)", 1.75},
        {"=MAXA(C1:C5)", 4},
        {"=MINA(C1:C5)", 0},
        {"=STDEVA(C1:C5)", 1.70782512765993},
        {"=VARPA(C2)", 0},
        {"=AVERAGEA(C4)", 0, "#DIV/0!"},
        // A text given directly is read as a number (Excel; Calc reads it as 0).
        {"=AVERAGEA(C1:C5,\"3\")", 2},
        {"=MAXA(C1:C5,\"x\")", 0, "#VALUE!"},  // Excel; Calc skips it
    };
    ExpectAll(cases, std::size(cases));
}

TEST(FormulaRowsStats, DistributionsLiftAndKeepTheirDomains) {
    const Case cases[] = {
        {"=SUMPRODUCT(NORM.S.DIST({0,0},TRUE))", 1},
        {"=SUMPRODUCT(BINOM.DIST({0,1,2},2,0.5,FALSE))", 1},
        {"=SUMPRODUCT(HYPGEOM.DIST({0,1},2,2,4,FALSE))", 0.833333333333333},
        {"=SUMPRODUCT(EXPON.DIST({0,1},1,TRUE))", 0.632120558828558},
        {"=SUMPRODUCT(GAMMALN({1,2}))", 0},
        {"=SUMPRODUCT(FISHER({0,0}))", 0},
        // The tests of samples: the ranges stay ranges, the scalars lift
        // (Excel; Calc lifts over the samples' rows as well).
        {"=SUMPRODUCT(T.TEST(A1:A5,A6:A10,{1,2},2))", 0.000526412896683268 + 0.00105282579336654},
        {"=SUMPRODUCT(Z.TEST(A1:A10,{5,6}))", 1},
        {"=CHISQ.DIST(1,1,TRUE)", 0.682689492137086},
        {"=CHISQ.DIST(1,10^10,TRUE)", 0},
        {"=CHISQ.DIST(1,10^10+1,TRUE)", 0, "#NUM!"},
        {"=CHISQ.DIST(1,0.9,TRUE)", 0, "#NUM!"},
        {"=CHISQ.INV(1.01,1)", 0, "#NUM!"},
        {"=NORM.DIST(1,0,0,TRUE)", 0, "#NUM!"},
        {"=BINOM.DIST(2,2,1,FALSE)", 1},
        {"=BINOM.DIST(3,2,0.5,FALSE)", 0, "#NUM!"},
        {"=BINOM.DIST(2,2,1.01,FALSE)", 0, "#NUM!"},
        {"=TDIST(1,1,3)", 0, "#NUM!"},
        {"=TDIST(-1,1,1)", 0, "#NUM!"},
        {"=GAMMALN(0)", 0, "#NUM!"},
        {"=FISHER(1)", 0, "#NUM!"},
        {"=STANDARDIZE(1,0,0)", 0, "#NUM!"},  // Excel; Calc answers #DIV/0!
    };
    ExpectAll(cases, std::size(cases));
}

} // namespace formula_rows_stats
