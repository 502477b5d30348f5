#pragma once
// What the dates family shares with the other families (the working days,
// the financial functions, the reader of a row's date parameters): serial
// dates read from values, weekdays and the lengths of months. Internal to
// the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

#include <cstddef>
#include <vector>

namespace platform::sheet::formula::fn::fdate {

// A value read as a serial date: a number, or a text of a number, a date
// or a time.
bool SerialOf(Context& cx, const Value& v, double& out, Value& fail);
// Argument i as a serial date (a number, or a text of a date or a time);
// an absent argument is dflt.
bool SerialArg(Context& cx, Args& args, size_t i, double dflt, double& out, Value& fail);
// Argument i's whole day, "#NUM!" where it is no date.
bool DayArg(Context& cx, Args& args, size_t i, double& day, Value& fail);
// 0 Sunday .. 6 Saturday.
int Weekday(double day);
// The days of the 1900 system's month (its February 1900 has a 29th).
int DaysInMonth(int y, int m);

} // namespace platform::sheet::formula::fn::fdate
