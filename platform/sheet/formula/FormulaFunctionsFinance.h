#pragma once
// What the money family (FormulaFunctionsFinance.cpp, ...Bonds.cpp) shares
// with the date functions: the day counts of YEARFRAC. Internal to the
// formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_DATES2(X) \
    X(Days360) X(IsoWeekNum) X(WeekNum) X(NetworkDaysIntl) X(WorkDayIntl) X(YearFrac)

#define BRAKON_FORMULA_DECLARE_FINANCE(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_DATES2(BRAKON_FORMULA_DECLARE_FINANCE)
#undef BRAKON_FORMULA_DECLARE_FINANCE

namespace fmoney {
// The years from one serial day to another counted by a day-count basis
// (0 US 30/360, 1 actual/actual, 2 actual/360, 3 actual/365, 4 European
// 30/360), as YEARFRAC and the bond functions count them; the order of the
// days does not matter.
double YearFrac(double a, double b, int basis);
// A basis argument (absent: 0), "#NUM!" outside 0..4: YEARFRAC's, which
// reads its own arguments.
bool BasisArg(Context& cx, Args& args, size_t i, int& basis, Value& fail);
} // namespace fmoney

} // namespace platform::sheet::formula::fn
