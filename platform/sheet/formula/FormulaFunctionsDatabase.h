#pragma once
// The database functions (DSUM and kin): a statistic of one field over the
// records of a range that meet a range of criteria.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_DATABASE(X)                                                                         \
    X(DAverage) X(DCount) X(DCountA) X(DGet) X(DMax) X(DMin) X(DProduct) X(DStdev) X(DStdevP) X(DSum) X(DVar)    \
    X(DVarP)

#define BRAKON_FORMULA_DECLARE_DATABASE(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_DATABASE(BRAKON_FORMULA_DECLARE_DATABASE)
#undef BRAKON_FORMULA_DECLARE_DATABASE

} // namespace platform::sheet::formula::fn
