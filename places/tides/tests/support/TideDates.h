#pragma once
// A moment as the tide views count time: the day number of a date plus hours.
#include "foundation/base/QCaptions.h"

namespace testsupport {

inline double D(int y, int m, int d, double hours = 0) { return EncodeDate(y, m, d) + hours / 24; }

} // namespace testsupport
