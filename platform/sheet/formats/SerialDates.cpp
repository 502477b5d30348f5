/*
 * Converts between calendar dates and spreadsheet serials, going through a plain Gregorian day
 * count. Serial 60 is a 29 February 1900 that never existed, so serials below it sit one day off
 * the count used from 61 on, and both directions must make the same shift.
 */
#include "platform/sheet/formats/SerialDates.h"

#include <cmath>

namespace platform::sheet::formats {

namespace fdates {

// The largest serial a date can have: 9999-12-31.
constexpr double kLastSerial = 2958465;

} // namespace fdates

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years run from March, putting the leap day last, so month lengths before it never vary.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing: day 1460 ends the fourth year, and (1460 - 1) / 365
    // gives 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

bool DateSerial(double year, double month, double day, double& serial) {
    using namespace fdates;
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day)) return false;
    year = std::trunc(year);
    month = std::trunc(month);
    day = std::trunc(day);
    if (year < 0 || year >= 10000 || std::fabs(month) > 1e7 || std::fabs(day) > 1e9) return false;
    if (year < 1900) year += 1900;
    const double m0 = month - 1;
    const double y = year + std::floor(m0 / 12);
    // Floor carries months both ways: month 14 of 2023 is February 2024, month 0 the December
    // before.
    const double m = m0 - 12 * std::floor(m0 / 12);
    if (y < 0 || y > 1e6) return false;
    // The first of the month, then the days on from it.
    int64_t first = DaysFromCivil(int64_t(y), unsigned(m) + 1, 1) - DaysFromCivil(1899, 12, 30);
    if (first < 61) --first;  // before March 1900: the phantom 29 February is still to come
    // Days may overrun the month: 1 February 1900 is 32, so day 29 gives 60 and day 30 gives 61, 1
    // March. The serial is written even when the range check fails.
    serial = double(first) + day - 1;
    return serial >= 0 && serial <= kLastSerial;
}

bool SerialDate(double serial, int& year, int& month, int& day) {
    using namespace fdates;
    if (!std::isfinite(serial)) return false;
    // The time of day is dropped.
    const double s = std::floor(serial);
    if (s < 0 || s > kLastSerial) return false;
    if (s == 0) {
        year = 1900, month = 1, day = 0;
        return true;
    }
    if (s == 60) {
        year = 1900, month = 2, day = 29;
        return true;
    }
    const int64_t base = s < 60 ? DaysFromCivil(1899, 12, 31) : DaysFromCivil(1899, 12, 30);
    CivilFromDays(base + int64_t(s), year, month, day);
    return true;
}

} // namespace platform::sheet::formats
