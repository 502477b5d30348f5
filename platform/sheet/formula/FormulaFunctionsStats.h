#pragma once
// Descriptive statistics: spread, shape, percentiles and ranks, pairs of
// numbers (correlation, regression), counts of arrangements, and the gamma
// and Fisher functions. Internal to the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_STATS(X)                                                                            \
    X(AveDev) X(Correl) X(CovarianceP) X(CovarianceS) X(DevSq) X(Forecast) X(GeoMean) X(HarMean) X(Intercept)    \
    X(Kurt) X(MaxA) X(MinA) X(ModeMult) X(Percentile) X(PercentileExc) X(PercentRank) X(PercentRankExc) X(Pearson)          \
    X(Permut) X(PermutationA) X(Prob) X(Quartile) X(QuartileExc) X(RankAvg) X(Rsq) X(Skew) X(Slope)              \
    X(Standardize) X(StdevA) X(StdevPA) X(Steyx) X(TrimMean) X(VarA) X(VarPA) X(Gamma) X(GammaLn) X(Fisher)      \
    X(FisherInv)

#define BRAKON_FORMULA_DECLARE_STATS(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_STATS(BRAKON_FORMULA_DECLARE_STATS)
#undef BRAKON_FORMULA_DECLARE_STATS

} // namespace platform::sheet::formula::fn
