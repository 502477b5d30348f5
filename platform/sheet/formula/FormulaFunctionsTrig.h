#pragma once
// The trigonometric and hyperbolic functions, and turning degrees into
// radians and back. Internal to the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_TRIG(X)                                                                             \
    X(Sin) X(Cos) X(Tan) X(Cot) X(Sec) X(Csc) X(Asin) X(Acos) X(Atan) X(Atan2) X(Acot) X(Sinh) X(Cosh) X(Tanh)    \
    X(Coth) X(Sech) X(Csch) X(Asinh) X(Acosh) X(Atanh) X(Acoth) X(Degrees) X(Radians) X(SqrtPi)

#define BRAKON_FORMULA_DECLARE(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_TRIG(BRAKON_FORMULA_DECLARE)
#undef BRAKON_FORMULA_DECLARE

} // namespace platform::sheet::formula::fn
