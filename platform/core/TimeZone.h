#pragma once
// Time-zone rules in the shape of the old platform's time-zone information:
// a bias, and the dates daylight time starts and ends, either as an absolute
// date (Year set) or as a recurring rule (Year 0: the Day-th DayOfWeek of the
// Month, 5 meaning the last). The rules come from a zoneinfo (TZif) file, so
// the answer does not depend on the zone the machine itself is set to.
//
// Both transition times are given in the zone's local standard time (the
// end of daylight time at 03:00 daylight time reads 02:00), which is how the
// tide tables count their times.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TSystemTime {
    int Year = 0; // 0: a recurring rule
    int Month = 0; // 1..12; 0: no rule
    int DayOfWeek = 0; // 0 Sunday .. 6 Saturday
    int Day = 0; // day of month; in a recurring rule the week 1..5 (5 the last)
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Milliseconds = 0;
    friend bool operator==(const TSystemTime&, const TSystemTime&) = default;
};

// Minutes: local standard time = UTC - Bias; daylight time = standard time
// - DaylightBias (-60 for one hour ahead; 0 when the year has no daylight time).
struct TTimeZoneInformation {
    int32_t Bias = 0;
    int32_t StandardBias = 0;
    TSystemTime StandardDate; // when daylight time ends
    int32_t DaylightBias = 0;
    TSystemTime DaylightDate; // when daylight time starts
};

struct TZoneTransition {
    int64_t At = 0; // seconds since 1970-01-01 UTC
    int32_t UtcOffset = 0; // seconds, in effect from At
    bool IsDst = false;
};

// A recurring rule of a zoneinfo footer ("M9.5.0/2"): time in seconds after
// local midnight of the clock in force before the change.
struct TZoneRule {
    int Month = 0, Week = 0, DayOfWeek = 0;
    int32_t Time = 7200;
};

struct TZoneRules {
    TZoneTransition Initial; // the clock before the first transition
    std::vector<TZoneTransition> Transitions; // ascending
    // The footer's rule for the years after the last transition.
    bool HasFooterRule = false;
    int32_t FooterStdOffset = 0, FooterDstOffset = 0; // seconds east of UTC
    TZoneRule FooterStart, FooterEnd;
};

// Reads a TZif file (versions 1 to 4) from memory; false when it is not one
// or is cut short. Footer rules other than "Mm.w.d" leave HasFooterRule false.
bool ParseTZif(const uint8_t* data, size_t size, TZoneRules& rules);
// Reads a zone ("Pacific/Auckland") from $TZDIR or /usr/share/zoneinfo.
bool ReadZoneInfo(std::string_view zone, TZoneRules& rules);

// The zone's rules for one year: the year's own transitions as absolute
// dates, or the footer's recurring rule after the last transition. A year
// without daylight time has DaylightBias 0 and no dates.
TTimeZoneInformation TimeZoneInformationForYear(const TZoneRules& rules, int year);

// New Zealand's rules ("Pacific/Auckland", read once per process) for a
// year; false when the zoneinfo file cannot be read.
bool GetNewZealandTimeZoneInformation(int year, TTimeZoneInformation& info);

} // namespace platform
