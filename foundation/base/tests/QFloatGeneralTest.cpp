/*
 * Table test of FloatToStrGeneral, run under each parameter of the fixture: at most fifteen
 * significant digits, with an exponent for very large or very small magnitudes.
 */
#include "foundation/base/QValueText.h"

#include <gtest/gtest.h>

#include "foundation/base/tests/support/DecimalSeparator.h"

class FloatGeneral : public DecimalSeparatorTest {};
INSTANTIATE_DECIMAL_SEPARATORS(FloatGeneral);

TEST_P(FloatGeneral, ShortestTextUpToFifteenDigits) {
    struct Case {
        double value;
        const char* want;
    };
    for (const Case& c : {
             // The switch to exponent form lies between 123456789012345 and 1E15, and between
             // 0.00001 and 1E-6.
             Case{0, "0"}, {-0.0, "0"}, {5, "5"}, {-12.5, "-12.5"}, {0.1, "0.1"}, {1.0 / 3, "0.333333333333333"},
             {2.0 / 3, "0.666666666666667"}, {123456789012345, "123456789012345"}, {1e15, "1E15"},
             {1234567890123456, "1.23456789012346E15"}, {0.00001, "0.00001"}, {0.000001, "1E-6"},
             {-1.5e-7, "-1.5E-7"}, {1e20, "1E20"}, {100, "100"}, {0.30000000000000004, "0.3"},
             {6.283185307179586, "6.28318530717959"},
         })
        EXPECT_EQ(FloatToStrGeneral(c.value), L(c.want)) << c.want;
}
