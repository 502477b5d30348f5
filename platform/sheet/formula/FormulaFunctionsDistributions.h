#pragma once
// The probability distributions (normal, Student's t, chi-squared, F, beta,
// gamma and the discrete ones), their inverses, the error function and the
// tests of samples (T.TEST, F.TEST, CHISQ.TEST, Z.TEST). Internal to the
// formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_DISTRIBUTIONS(X)                                                                    \
    X(BetaDist) X(BetaDistLegacy) X(BetaInv) X(BinomDist) X(BinomInv) X(ChiSqDist) X(ChiSqDistRt) X(ChiSqInv)     \
    X(ChiSqInvRt) X(ChiSqTest) X(Confidence) X(ConfidenceT) X(Erf) X(ErfPrecise) X(Erfc) X(ExponDist) X(FDist)     \
    X(FDistRt) X(FInv) X(FInvRt) X(FTest) X(GammaDist) X(GammaInv) X(Gauss) X(HypGeomDist) X(HypGeomDistLegacy)  \
    X(LogNormDist) X(LogNormDistLegacy) X(LogNormInv) X(NegBinomDist) X(NegBinomDistLegacy) X(NormDist)           \
    X(NormInv) X(NormSDist) X(NormSDistLegacy) X(NormSInv) X(Phi) X(Poisson) X(TDist) X(TDist2T) X(TDistRt)       \
    X(TDistLegacy) X(TInv) X(TInv2T) X(TTest) X(Weibull) X(ZTest)

#define BRAKON_FORMULA_DECLARE(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_DISTRIBUTIONS(BRAKON_FORMULA_DECLARE)
#undef BRAKON_FORMULA_DECLARE

// A function of single values taken over arrays element by element, as
// Lifted does, without building anything when every argument is one value:
// a column of distribution formulas computes without allocating.
Value LiftOverHeld(Context& cx, Args& args, FunctionBody body);
template <FunctionBody Body>
Value HeldLifted(Context& cx, Args& args) {
    return LiftOverHeld(cx, args, Body);
}

} // namespace platform::sheet::formula::fn
