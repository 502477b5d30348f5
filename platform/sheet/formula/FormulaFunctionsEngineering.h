#pragma once
// The engineering functions: Bessel functions, numbers between bases,
// units of measure, steps, and complex numbers written as texts ("3+4i").
// Internal to the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_ENGINEERING(X)                                                                      \
    X(BesselI) X(BesselJ) X(BesselK) X(BesselY) X(Bin2Dec) X(Bin2Hex) X(Bin2Oct) X(Dec2Bin) X(Dec2Hex)          \
    X(Dec2Oct) X(Hex2Bin) X(Hex2Dec) X(Hex2Oct) X(Oct2Bin) X(Oct2Dec) X(Oct2Hex) X(Convert) X(Delta) X(GeStep)  \
    X(FactDouble)

#define BRAKON_FORMULA_BODIES_COMPLEX(X)                                                                          \
    X(Complex) X(ImAbs) X(Imaginary) X(ImArgument) X(ImConjugate) X(ImCos) X(ImCosh) X(ImCot) X(ImCsc) X(ImCsch) \
    X(ImDiv) X(ImExp) X(ImLn) X(ImLog10) X(ImLog2) X(ImPower) X(ImProduct) X(ImReal) X(ImSec) X(ImSech) X(ImSin)  \
    X(ImSinh) X(ImSqrt) X(ImSub) X(ImSum) X(ImTan)

#define BRAKON_FORMULA_DECLARE_ENGINEERING(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_ENGINEERING(BRAKON_FORMULA_DECLARE_ENGINEERING)
BRAKON_FORMULA_BODIES_COMPLEX(BRAKON_FORMULA_DECLARE_ENGINEERING)
#undef BRAKON_FORMULA_DECLARE_ENGINEERING

} // namespace platform::sheet::formula::fn
