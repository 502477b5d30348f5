#pragma once
// The financial functions (payments, depreciation, cash flows, bonds and
// coupons) and the date functions of weeks, work days and day counts.
// Internal to the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_FINANCE(X)                                                                          \
    X(Pv) X(Fv) X(Pmt) X(NPer) X(Rate) X(Ipmt) X(Ppmt) X(CumIpmt) X(CumPrinc) X(IsPmt) X(Sln) X(Syd) X(Db) X(Ddb) \
    X(Vdb) X(Npv) X(Irr) X(Mirr) X(Xnpv) X(Xirr) X(FvSchedule) X(Effect) X(Nominal) X(DollarDe) X(DollarFr)       \
    X(PDuration) X(Rri)

#define BRAKON_FORMULA_BODIES_BONDS(X)                                                                            \
    X(CoupDayBs) X(CoupDays) X(CoupDaysNc) X(CoupNcd) X(CoupNum) X(CoupPcd) X(Price) X(Yield) X(Duration)         \
    X(MDuration) X(PriceDisc) X(PriceMat) X(YieldDisc) X(YieldMat) X(Disc) X(IntRate) X(Received) X(TBillEq)      \
    X(TBillPrice) X(TBillYield) X(Accrint) X(AccrintM) X(AmorLinc) X(AmorDegrc) X(OddFPrice) X(OddFYield)         \
    X(OddLPrice) X(OddLYield)

#define BRAKON_FORMULA_BODIES_DATES2(X) \
    X(Days360) X(IsoWeekNum) X(WeekNum) X(NetworkDaysIntl) X(WorkDayIntl) X(YearFrac)

#define BRAKON_FORMULA_DECLARE_FINANCE(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_FINANCE(BRAKON_FORMULA_DECLARE_FINANCE)
BRAKON_FORMULA_BODIES_BONDS(BRAKON_FORMULA_DECLARE_FINANCE)
BRAKON_FORMULA_BODIES_DATES2(BRAKON_FORMULA_DECLARE_FINANCE)
#undef BRAKON_FORMULA_DECLARE_FINANCE

namespace fmoney {
// The years from one serial day to another counted by a day-count basis
// (0 US 30/360, 1 actual/actual, 2 actual/360, 3 actual/365, 4 European
// 30/360), as YEARFRAC and the bond functions count them; the order of the
// days does not matter.
double YearFrac(double a, double b, int basis);
// A basis argument (absent: 0), "#NUM!" outside 0..4.
bool BasisArg(Context& cx, Args& args, size_t i, int& basis, Value& fail);
} // namespace fmoney

} // namespace platform::sheet::formula::fn
