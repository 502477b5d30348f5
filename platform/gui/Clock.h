#pragma once
// The time of day that time-limited input (double clicks, gestures) is
// measured by, as the old platform's local date-time: days since
// 30 December 1899 with the time of day as the fraction. Tests replace the
// clock so that time limits run on a fake clock.
#include <functional>

namespace platform {

using TDateTime = double;

inline constexpr double kMSecsPerDay = 86400000.0;

// The local date-time now (to the millisecond), or the replacement's value.
TDateTime Now();
// Installs a replacement clock; an empty function restores the system clock.
void SetClock(std::function<TDateTime()> clock);

} // namespace platform
