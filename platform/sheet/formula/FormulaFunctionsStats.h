#pragma once
// What the statistics files share: the numbers of a statistic's
// arguments gathered. Internal to the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace platform::sheet::formula::fn::fstats {

// The walk of one argument's numbers, shared with SUM's (FormulaFunctionsCommon).
using fn::EachNumber;
using fn::Within;
// The same gathered.
Value NumbersOf(Context& cx, const Value& a, std::vector<double>& xs, Within within = Within::NumbersOnly);
// The numbers of arguments first.., in order.
Value NumbersOfArgs(Context& cx, Args& args, size_t first, std::vector<double>& xs, Within within);

} // namespace platform::sheet::formula::fn::fstats
