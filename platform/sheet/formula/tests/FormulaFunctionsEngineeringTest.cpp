// The engineering functions over whole ranges of their arguments, where a
// table of single cases cannot reach: every number ten binary digits hold
// and the ends of the octal and hexadecimal ranges written and read back,
// and complex numbers written into cells by COMPLEX and read back by the IM
// functions from those cells. The single answers Calc judges are rows of
// data/calc-judge-engineering.tsv.
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>

using namespace platform::sheet;

namespace formula_functions_engineering {

std::string NumberText(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// Every number from -512 to 511 goes to ten binary digits (negatives in
// two's complement) and back; one past either end is "#NUM!". Octal and
// hexadecimal the same at the ends of their ranges and around zero, and
// through each other.
TEST(FormulaFunctionsEngineering, BasesWriteAndReadBackEveryNumberTheyHold) {
    Workbook b;
    for (int32_t v = -512; v <= 511; ++v) {
        b.SetCellNumber(0, 0, 0, v);
        b.SetCellText(0, 1, 0, "=DEC2BIN(A1)");
        b.SetCellText(0, 2, 0, "=BIN2DEC(B1)");
        b.SetCellText(0, 3, 0, "=BIN2DEC(HEX2BIN(BIN2HEX(B1)))");
        b.SetCellText(0, 4, 0, "=OCT2DEC(BIN2OCT(B1))");
        const std::string bin = b.GetCellText(0, 1, 0);
        ASSERT_EQ(bin.size(), v < 0 ? 10u : size_t(v == 0 ? 1 : std::floor(std::log2(v)) + 1)) << v;
        ASSERT_EQ(b.GetCellText(0, 2, 0), std::to_string(v)) << bin;
        ASSERT_EQ(b.GetCellText(0, 3, 0), std::to_string(v)) << bin;
        ASSERT_EQ(b.GetCellText(0, 4, 0), std::to_string(v)) << bin;
    }
    const struct {
        double Low, High;  // the range ten digits hold
        const char *To, *From;
    } bases[] = {
        {-512, 511, "DEC2BIN", "BIN2DEC"},
        {-536870912, 536870911, "DEC2OCT", "OCT2DEC"},
        {-549755813888.0, 549755813887.0, "DEC2HEX", "HEX2DEC"},
    };
    for (const auto& base : bases) {
        for (const double v : {base.Low, base.Low + 1, -1.0, 0.0, 1.0, base.High - 1, base.High}) {
            b.SetCellText(0, 0, 1, "=" + std::string(base.To) + "(" + NumberText(v) + ")");
            b.SetCellText(0, 1, 1, "=" + std::string(base.From) + "(A2)");
            EXPECT_EQ(b.GetCellText(0, 1, 1), NumberText(v)) << base.To << " " << v;
        }
        for (const double v : {base.Low - 1, base.High + 1}) {
            b.SetCellText(0, 0, 1, "=" + std::string(base.To) + "(" + NumberText(v) + ")");
            EXPECT_EQ(b.GetCellText(0, 0, 1), "#NUM!") << base.To << " " << v;
        }
    }
}

// COMPLEX writes a number into a cell as text, and the IM functions read
// that cell back: its parts at 15 digits, its suffix kept through IMSUM;
// cells of i and of j together are "#VALUE!".
TEST(FormulaFunctionsEngineering, ComplexTextsInCellsReadBack) {
    const double parts[] = {0, 1, -1, 0.5, -2.25, 1e-20, -3e20, 123456789012345.0, 1.0 / 3, 1e-5};
    for (const double re : parts)
        for (const double im : parts) {
            Workbook b;
            b.SetCellText(0, 0, 0, "=COMPLEX(" + NumberText(re) + "," + NumberText(im) + ",\"j\")");
            b.SetCellText(0, 1, 0, "=IMREAL(A1)");
            b.SetCellText(0, 2, 0, "=IMAGINARY(A1)");
            b.SetCellText(0, 3, 0, "=IMSUM(A1,A1)");
            b.SetCellText(0, 4, 0, "=IMAGINARY(D1)");
            const std::string text = b.GetCellText(0, 0, 0);
            const double gotRe = std::stod(b.GetCellText(0, 1, 0)), gotIm = std::stod(b.GetCellText(0, 2, 0));
            EXPECT_NEAR(gotRe, re, std::fabs(re) * 1e-14) << text;
            EXPECT_NEAR(gotIm, im, std::fabs(im) * 1e-14) << text;
            EXPECT_EQ(text.find('i'), std::string::npos) << text;
            EXPECT_EQ(im == 0, text.find('j') == std::string::npos) << text;
            EXPECT_NEAR(std::stod(b.GetCellText(0, 4, 0)), 2 * im, std::fabs(im) * 1e-14) << text;
            if (im != 0) EXPECT_EQ(b.GetCellText(0, 3, 0).back(), 'j') << text;
            b.SetCellText(0, 0, 1, "i");
            b.SetCellText(0, 5, 0, "=IMSUM(A1:A2)");
            EXPECT_EQ(b.GetCellText(0, 5, 0) == "#VALUE!", im != 0) << text;
        }
}

} // namespace formula_functions_engineering
