// Arbitrary bytes as a zoneinfo (TZif) file: parsing never reads outside the
// bytes; what parses gives transitions in ascending order, and every year's
// rules are either none or a month 1..12 for both ends.
#include <cstddef>
#include <cstdint>

#include "platform/core/TimeZone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TZoneRules rules;
    if (!platform::ParseTZif(data, size, rules)) return 0;
    for (size_t i = 1; i < rules.Transitions.size(); ++i)
        if (rules.Transitions[i].At <= rules.Transitions[i - 1].At) __builtin_trap();
    for (int year : {1900, 1990, 2026, 2040, 2100}) {
        const platform::TTimeZoneInformation info = platform::TimeZoneInformationForYear(rules, year);
        if (info.DaylightBias != 0 && (info.DaylightDate.Month < 1 || info.DaylightDate.Month > 12 ||
                                       info.StandardDate.Month < 1 || info.StandardDate.Month > 12))
            __builtin_trap();
    }
    return 0;
}
