#pragma once
// More arithmetic: rounding to multiples, whole-number functions (GCD, LCM,
// COMBIN, bits), random numbers, sums of squares and series, and AGGREGATE.
// Internal to the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_MATH_MORE(X)                                                                        \
    X(Aggregate) X(BitAnd) X(BitOr) X(BitXor) X(BitLShift) X(BitRShift) X(CeilingMath) X(CeilingPrecise)         \
    X(FloorMath) X(FloorPrecise) X(Combin) X(CombinA) X(Gcd) X(Lcm) X(MRound) X(Multinomial) X(Quotient) X(Rand) \
    X(RandBetween) X(SeriesSum) X(SumSq)

#define BRAKON_FORMULA_DECLARE(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_MATH_MORE(BRAKON_FORMULA_DECLARE)
#undef BRAKON_FORMULA_DECLARE

} // namespace platform::sheet::formula::fn
