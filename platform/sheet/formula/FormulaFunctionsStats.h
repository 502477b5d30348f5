#pragma once
// What the statistics files share: the one walk of the numbers of a
// statistic's arguments. Internal to the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace platform::sheet::formula::fn::fstats {

// What of a range or an array the walk takes besides its numbers: nothing
// (STDEV, PERCENTILE, the tests of samples), or every value that is not an
// empty cell, texts as 0 and truth values as 1 and 0 (the A forms:
// AVERAGEA, STDEVA, MAXA). Arguments given directly are converted either way.
enum class Within : uint8_t { NumbersOnly, AllValues };

// Calls add(x) for each number of the argument `a`; Blank, or the error to
// answer: the first error met, a text given directly that is no number
// "#VALUE!", "#CALC!" past the budget.
Value EachNumber(Context& cx, const Value& a, Within within, const std::function<void(double)>& add);
// The same gathered.
Value NumbersOf(Context& cx, const Value& a, std::vector<double>& xs, Within within = Within::NumbersOnly);
// The numbers of arguments first.., in order.
Value NumbersOfArgs(Context& cx, Args& args, size_t first, std::vector<double>& xs, Within within);

} // namespace platform::sheet::formula::fn::fstats
