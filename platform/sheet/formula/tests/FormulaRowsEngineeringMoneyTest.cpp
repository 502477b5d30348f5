// The rows of the engineering, complex-number, money and matrix functions:
// each scalar parameter given an array (an array constant, a range inside
// SUMPRODUCT) lifts the call element by element, the domains in the rows
// answer their errors at both ends, every argument is converted before any
// domain is checked, and the matrix functions take their arrays whole.
// Values as LibreOffice Calc computes them; where Calc's add-in functions
// do not lift (answering #VALUE! or the first element's answer), the sums
// of the elements' answers, as Excel lifts them.
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_rows_engineering_money {

struct Case {
    const char* Formula;
    const char* Text;  // the text or error shown; null: Number
    double Number = 0;
};

// A small book: A1:A4 a cash flow, B1:B3 the numbers 1, 2, 3.
void FillBook(Workbook& b) {
    const double flows[] = {-100, 30, 40, 50};
    for (int32_t r = 0; r < 4; ++r) b.SetCellNumber(0, 0, r, flows[r]);
    for (int32_t r = 0; r < 3; ++r) b.SetCellNumber(0, 1, r, r + 1);
}

void Check(const std::vector<Case>& cases) {
    Workbook b;
    FillBook(b);
    for (const Case& c : cases) {
        b.SetCellText(0, 5, 0, c.Formula);
        if (c.Text) {
            EXPECT_EQ(b.GetCellText(0, 5, 0), c.Text) << c.Formula;
            continue;
        }
        double v = NAN;
        ASSERT_TRUE(b.GetCellNumber(0, 5, 0, v)) << c.Formula << " " << b.GetCellText(0, 5, 0);
        EXPECT_NEAR(v, c.Number, std::fabs(c.Number) * 1e-12 + 1e-12) << c.Formula;
    }
}

TEST(FormulaRowsEngineeringMoney, EngineeringLiftsAndPlacesLieInOneToTen) {
    Check({
        {"=SUMPRODUCT(BIN2DEC({\"1\",\"10\",\"11\"}))", nullptr, 6},
        {"=SUMPRODUCT(BESSELJ({1,2},0))", nullptr, 0.989088465699202},
        {"=SUMPRODUCT(GESTEP({1,2,3},2))", nullptr, 2},
        // A range inside SUMPRODUCT, and a row against a column of places.
        {"=SUMPRODUCT(FACTDOUBLE(B1:B3))", nullptr, 6},
        {"=SUMPRODUCT(LEN(DEC2BIN({1,2,3},{4;8})))", nullptr, 36},
        {"=SUMPRODUCT(DELTA({1,2,3},{1;2}))", nullptr, 2},
        // Places: an empty argument is left out; 1 and 10 the ends.
        {"=DEC2BIN(5,)", "101"},
        {"=DEC2BIN(1,1)", "1"},
        {"=DEC2BIN(1,10)", "0000000001"},
        {"=DEC2BIN(1,0.9)", "#NUM!"},
        {"=DEC2BIN(1,11)", "#NUM!"},
    });
}

TEST(FormulaRowsEngineeringMoney, ComplexNumbersLift) {
    Check({
        {"=SUMPRODUCT(IMABS({\"3+4i\";\"6+8i\"}))", nullptr, 15},
        {"=SUMPRODUCT(IMAGINARY(COMPLEX(1,{1,2,3})))", nullptr, 6},
        {"=SUMPRODUCT(IMREAL(IMSUB({\"1+i\",\"3-2i\"},\"1\")))", nullptr, 2},
        {"=SUMPRODUCT(IMREAL(IMPOWER(\"2\",B1:B3)))", nullptr, 14},
    });
}

TEST(FormulaRowsEngineeringMoney, LoansAndCashFlowsLiftTheirRates) {
    Check({
        {"=SUMPRODUCT(NPV({0.1,0.2},100,100))", nullptr, 326.331496786042},
        {"=SUMPRODUCT(NPV(B1:B3/10,A1:A4))", nullptr, -40.6101975811534},
        {"=INDEX(NPV({0.1;0.2},100,100),2,1)", nullptr, 152.777777777778},
        {"=SUMPRODUCT(IRR(A1:A4,{0.1,0.2}))", nullptr, 0.177926789386695},
        {"=SUMPRODUCT(XNPV({0.09,0.1},{-10000,2750,4250},{39448,39508,39751}))", nullptr, -6698.15689044233},
        {"=SUMPRODUCT(PMT({0.01,0.02},12,1000))", nullptr, -183.408385301293},
        {"=SUMPRODUCT(SLN(1000,100,{5,10}))", nullptr, 270},
        {"=SUMPRODUCT(VDB(2400,300,10,0,{1,2}))", nullptr, 1344},
        {"=SUMPRODUCT(DDB(2400,300,10,{1,2}))", nullptr, 864},
        // Domains: a nil number of periods, a life of 0, EFFECT's periods
        // from 1, DB's months 1..12.
        {"=PMT(0.1,0,100)", "#NUM!"},
        {"=SLN(1000,100,0)", "#DIV/0!"},
        {"=RATE(0,-10,100)", "#NUM!"},
        {"=EFFECT(0.1,1)", nullptr, 0.1},
        {"=EFFECT(0.1,0.99)", "#NUM!"},
        {"=DB(1000,100,5,1,1)", nullptr, 30.75},
        {"=DB(1000,100,5,1,12)", nullptr, 369},
        {"=DB(1000,100,5,1,0)", "#NUM!"},
        {"=DB(1000,100,5,1,13)", "#NUM!"},
    });
}

// NPV's rate given a column answers a column, one worth for each rate.
TEST(FormulaRowsEngineeringMoney, NpvOfAColumnOfRatesAnswersEach) {
    Workbook b;
    FillBook(b);
    ASSERT_TRUE(b.EnterArrayFormula(0, CellRange{5, 0, 5, 1}, "=NPV({0.1;0.2},100,100)"));
    double first = NAN, second = NAN;
    ASSERT_TRUE(b.GetCellNumber(0, 5, 0, first));
    ASSERT_TRUE(b.GetCellNumber(0, 5, 1, second));
    EXPECT_NEAR(first, 173.553719008264, 1e-9);
    EXPECT_NEAR(second, 152.777777777778, 1e-9);
}

TEST(FormulaRowsEngineeringMoney, SecuritiesLiftAndCheckFrequencyAndBasis) {
    Check({
        {"=SUMPRODUCT(COUPNUM(DATE(2024,1,1),DATE(2030,1,1),{1,2,4}))", nullptr, 42},
        {"=SUMPRODUCT(PRICE(DATE(2008,2,15),DATE(2017,11,15),0.0575,{0.065,0.07},100,2,0))", nullptr,
         185.894948020036},
        {"=SUMPRODUCT(TBILLPRICE(DATE(2008,3,31),DATE(2008,6,1),{0.09,0.1}))", nullptr, 196.727777777778},
        {"=SUMPRODUCT(ACCRINTM(DATE(2008,4,1),DATE(2008,6,15),{0.1,0.2},1000,3))", nullptr, 61.6438356164384},
        // Basis 0..4, frequency 1, 2 or 4.
        {"=COUPDAYS(DATE(2024,1,1),DATE(2030,1,1),2,0)", nullptr, 180},
        {"=COUPDAYS(DATE(2024,1,1),DATE(2030,1,1),2,4)", nullptr, 180},
        {"=COUPDAYS(DATE(2024,1,1),DATE(2030,1,1),2,5)", "#NUM!"},
        {"=COUPDAYS(DATE(2024,1,1),DATE(2030,1,1),2,-1)", "#NUM!"},
        {"=COUPDAYS(DATE(2024,1,1),DATE(2030,1,1),3,0)", "#NUM!"},
        {"=PRICEDISC(DATE(2008,2,16),DATE(2008,3,1),0.0525,100,4)", nullptr, 99.78125},
        {"=PRICEDISC(DATE(2008,2,16),DATE(2008,3,1),0.0525,100,5)", "#NUM!"},
        {"=PRICEDISC(DATE(2008,2,16),DATE(2008,3,1),0.0525,100,-1)", "#NUM!"},
        {"=PRICEDISC(DATE(2008,2,16),DATE(2008,3,1),0,100,0)", "#NUM!"},
        // Every argument is read before a domain or the dates' order is
        // checked: a rate that is no number answers first.
        {"=PRICE(DATE(2008,2,15),DATE(2017,11,15),\"x\",0.065,100,3,0)", "#VALUE!"},
        {"=PRICE(DATE(2017,11,15),DATE(2008,2,15),\"x\",0.065,100,2,0)", "#VALUE!"},
        {"=PRICEDISC(DATE(2008,2,16),DATE(2008,3,1),\"x\",100,7)", "#VALUE!"},
    });
}

// Inside SUMPRODUCT the matrix functions still take their arrays whole
// (a lift would work each element as a matrix of one).
TEST(FormulaRowsEngineeringMoney, MatricesTakeTheirArraysWhole) {
    Check({
        {"=SUMPRODUCT(MDETERM({1,2;3,4})*{1,1})", nullptr, -4},
        {"=SUMPRODUCT(TRANSPOSE(B1:B3)*{1,10,100})", nullptr, 321},
        {"=SUMPRODUCT(SUMXMY2(B1:B3,{1;1;1})*{1,1})", nullptr, 10},
        {"=SUMPRODUCT(MMULT({1,2},{3;4})*{1;1})", nullptr, 22},
        {"=SUMPRODUCT(FREQUENCY(B1:B3,{1.5,2.5}))", nullptr, 3},
    });
}

} // namespace formula_rows_engineering_money
