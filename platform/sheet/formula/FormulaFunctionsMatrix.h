#pragma once
// Arrays and matrices: products, inverses and determinants, sums over pairs
// of arrays, frequencies, and least-squares fits (LINEST and kin). Internal
// to the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_MATRIX(X)                                                                           \
    X(Frequency) X(Growth) X(Linest) X(Logest) X(MDeterm) X(MInverse) X(MMult) X(MUnit) X(SumX2MY2) X(SumX2PY2)    \
    X(SumXMY2) X(Transpose) X(Trend)

#define BRAKON_FORMULA_DECLARE_MATRIX(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_MATRIX(BRAKON_FORMULA_DECLARE_MATRIX)
#undef BRAKON_FORMULA_DECLARE_MATRIX

} // namespace platform::sheet::formula::fn
