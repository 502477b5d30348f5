#pragma once
// What the money family (FormulaFunctionsFinance.cpp, ...Bonds.cpp) shares
// with the date functions: the day counts of YEARFRAC. Internal to the
// formula engine's function files.

namespace platform::sheet::formula::fn::fmoney {

// The years from one serial day to another counted by a day-count basis
// (0 US 30/360, 1 actual/actual, 2 actual/360, 3 actual/365, 4 European
// 30/360), as YEARFRAC and the bond functions count them; the order of the
// days does not matter.
double YearFrac(double a, double b, int basis);

} // namespace platform::sheet::formula::fn::fmoney
