#include "platform/core/TimeZone.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/tests/support/Zdump.h"

namespace {

TEST(TimeZone, NewZealandYearsMatchZdumpInAnotherZone)
{
    testsupport::InAnotherZone europe;
    const std::vector<testsupport::ZoneChange> changes = testsupport::ZdumpNewZealandChanges(1990, 2040);
    ASSERT_GE(changes.size(), 100u) << "zdump (libc-bin) and tzdata are needed";
    std::map<int, platform::TTimeZoneInformation> years;
    for (int y = 1990; y <= 2040; ++y) ASSERT_TRUE(platform::GetNewZealandTimeZoneInformation(y, years[y]));
    for (const testsupport::ZoneChange& c : changes) {
        const platform::TTimeZoneInformation& info = years[c.Year];
        EXPECT_EQ(info.Bias, -720);
        EXPECT_EQ(info.DaylightBias, -60);
        const platform::TSystemTime& rule = c.ToDaylight ? info.DaylightDate : info.StandardDate;
        EXPECT_EQ(rule.Month, c.Month) << c.Year;
        EXPECT_EQ(rule.Hour, c.Hour) << c.Year;
        EXPECT_EQ(rule.Minute, c.Minute) << c.Year;
        if (rule.Year != 0) {
            EXPECT_EQ(rule.Year, c.Year);
            EXPECT_EQ(rule.Day, c.Day) << c.Year << "-" << c.Month;
            EXPECT_EQ(rule.DayOfWeek, 0) << c.Year << "-" << c.Month << "-" << c.Day; // always a Sunday
        } else {
            // A recurring rule: the Day-th Sunday (5: the last) holds the date.
            EXPECT_EQ(rule.DayOfWeek, 0);
            const int week = (c.Day - 1) / 7 + 1;
            EXPECT_TRUE(rule.Day == week || (rule.Day == 5 && c.Day + 7 > 30)) << c.Year << "-" << c.Month;
        }
    }
    // 2006 is the last year of the old rule (third Sunday in March, first in October).
    EXPECT_EQ(years[2006].DaylightDate, (platform::TSystemTime{2006, 10, 0, 1, 2, 0, 0, 0}));
    EXPECT_EQ(years[2006].StandardDate, (platform::TSystemTime{2006, 3, 0, 19, 2, 0, 0, 0}));
}

struct SmallChange {
    int64_t At;
    uint8_t Type; // 0 standard, 1 daylight time
};

// A small TZif file: version 2, two zones, one daylight change unless told
// others; the 64-bit block and the footer carry the data.
std::vector<uint8_t> SmallTZif(const std::string& footer,
                               const std::vector<SmallChange>& changes = {{1191074400, 1}})
{
    std::vector<uint8_t> b;
    auto header = [&](uint32_t timecnt, uint32_t typecnt, uint32_t charcnt) {
        const char magic[] = {'T', 'Z', 'i', 'f', '2'};
        b.insert(b.end(), magic, magic + 5);
        b.insert(b.end(), 15, 0);
        for (uint32_t v : {0u, 0u, 0u, timecnt, typecnt, charcnt})
            for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    };
    auto be = [&](int64_t v, int width) {
        for (int s = 8 * (width - 1); s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    };
    auto types = [&] {
        be(43200, 4), b.push_back(0), b.push_back(0);
        be(46800, 4), b.push_back(1), b.push_back(5);
        const char names[] = "NZST\0NZDT";
        b.insert(b.end(), names, names + 10);
    };
    header(0, 2, 10);
    types();
    header(uint32_t(changes.size()), 2, 10);
    for (const SmallChange& c : changes) be(c.At, 8); // 1191074400: 2007-09-29 14:00 UT
    for (const SmallChange& c : changes) b.push_back(c.Type);
    types();
    b.push_back('\n');
    b.insert(b.end(), footer.begin(), footer.end());
    b.push_back('\n');
    return b;
}

TEST(TimeZone, ReadsTZifAndItsFooterRule)
{
    struct Case {
        std::string footer;
        bool hasRule;
        int startMonth, startWeek, endMonth, endHour;
    };
    for (const Case& c : {
             Case{"NZST-12NZDT,M9.5.0,M4.1.0/3", true, 9, 5, 4, 2},
             {"<+12>-12<+13>-13,M9.5.0/2:00:00,M4.1.0/3:00:00", true, 9, 5, 4, 2},
             {"NZST-12", false, 0, 0, 0, 0},
             {"NZST-12NZDT,J60,J300", false, 0, 0, 0, 0},
             {"NZST-12NZDT,M13.1.0,M4.1.0", false, 0, 0, 0, 0},
         }) {
        const std::vector<uint8_t> file = SmallTZif(c.footer);
        platform::TZoneRules rules;
        ASSERT_TRUE(platform::ParseTZif(file.data(), file.size(), rules)) << c.footer;
        ASSERT_EQ(rules.Transitions.size(), 1u);
        EXPECT_EQ(rules.Transitions[0].At, 1191074400);
        EXPECT_TRUE(rules.Transitions[0].IsDst);
        EXPECT_EQ(rules.HasFooterRule, c.hasRule) << c.footer;
        // 2007 has its start from the file and its end only from a footer;
        // without one the year has no daylight period.
        const platform::TTimeZoneInformation y2007 = platform::TimeZoneInformationForYear(rules, 2007);
        EXPECT_EQ(y2007.DaylightDate, c.hasRule ? (platform::TSystemTime{2007, 9, 0, 30, 2, 0, 0, 0})
                                                : platform::TSystemTime{}) << c.footer;
        EXPECT_EQ(y2007.StandardDate.Month, c.endMonth) << c.footer;
        EXPECT_EQ(y2007.StandardDate.Year, 0) << c.footer;
        const platform::TTimeZoneInformation y2030 = platform::TimeZoneInformationForYear(rules, 2030);
        EXPECT_EQ(y2030.Bias, -720) << c.footer;
        EXPECT_EQ(y2030.DaylightBias, c.hasRule ? -60 : 0) << c.footer;
        EXPECT_EQ(y2030.DaylightDate.Month, c.startMonth) << c.footer;
        EXPECT_EQ(y2030.DaylightDate.Day, c.startWeek) << c.footer;
        EXPECT_EQ(y2030.StandardDate.Month, c.endMonth) << c.footer;
        EXPECT_EQ(y2030.StandardDate.Hour, c.endHour) << c.footer;
    }
    // Before the first change there is no daylight time.
    const std::vector<uint8_t> file = SmallTZif("NZST-12NZDT,M9.5.0,M4.1.0/3");
    platform::TZoneRules rules;
    ASSERT_TRUE(platform::ParseTZif(file.data(), file.size(), rules));
    EXPECT_EQ(platform::TimeZoneInformationForYear(rules, 2000).DaylightBias, 0);
    EXPECT_EQ(platform::TimeZoneInformationForYear(rules, 2000).DaylightDate.Month, 0);
}

// Changes at the ends of the 64-bit range, far outside the years a date can
// show (the first day as a date, the last as local time), are read and
// name no year: the years between keep their own rules.
TEST(TimeZone, ChangesBeyondTheCalendarNameNoYear)
{
    const std::string footer = "NZST-12NZDT,M9.5.0,M4.1.0/3";
    const int64_t first = INT64_MIN, last = INT64_MAX;
    struct Case {
        const char* name;
        std::vector<SmallChange> changes;
        int daylightFrom; // the first year with a daylight period; 0: none
    };
    for (const Case& c : {
             Case{"at the start of time", {{first, 1}, {first + 1, 0}, {1191074400, 1}}, 2007},
             Case{"a day after it", {{first + 86400, 1}, {-(int64_t(1) << 59), 0}, {1191074400, 1}}, 2007},
             Case{"at its end", {{1191074400, 1}, {last - 1, 0}, {last, 1}}, 0},
         }) {
        const std::vector<uint8_t> file = SmallTZif(footer, c.changes);
        platform::TZoneRules rules;
        ASSERT_TRUE(platform::ParseTZif(file.data(), file.size(), rules)) << c.name;
        ASSERT_EQ(rules.Transitions.size(), c.changes.size()) << c.name;
        for (int year : {1601, 1900, 2007, 2030, 30827}) {
            const platform::TTimeZoneInformation info = platform::TimeZoneInformationForYear(rules, year);
            EXPECT_EQ(info.Bias, -720) << c.name << " " << year;
            const bool daylight = c.daylightFrom != 0 && year >= c.daylightFrom;
            EXPECT_EQ(info.DaylightBias, daylight ? -60 : 0) << c.name << " " << year;
        }
        const platform::TTimeZoneInformation y2007 = platform::TimeZoneInformationForYear(rules, 2007);
        if (c.daylightFrom) EXPECT_EQ(y2007.DaylightDate, (platform::TSystemTime{2007, 9, 0, 30, 2, 0, 0, 0})) << c.name;
    }
}

TEST(TimeZone, RejectsDamagedFiles)
{
    const std::vector<uint8_t> good = SmallTZif("NZST-12NZDT,M9.5.0,M4.1.0/3");
    platform::TZoneRules rules;
    // Every cut inside the two data blocks fails; the footer is optional.
    const size_t dataEnd = good.size() - std::string("NZST-12NZDT,M9.5.0,M4.1.0/3").size() - 2;
    for (size_t cut = 0; cut < dataEnd; ++cut)
        EXPECT_FALSE(platform::ParseTZif(good.data(), cut, rules)) << cut;
    EXPECT_TRUE(platform::ParseTZif(good.data(), dataEnd, rules));
    EXPECT_FALSE(rules.HasFooterRule);
    std::vector<uint8_t> badType = good;
    badType[dataEnd - 2 * 6 - 10 - 1] = 7; // the transition's type index, before two types and ten name bytes
    EXPECT_FALSE(platform::ParseTZif(badType.data(), badType.size(), rules));
    // An offset beyond a day (here the most negative 32-bit number) is no
    // zone's: the file is refused rather than its arithmetic overflowing.
    for (const uint32_t offset : {0x80000000u, 94000u}) {
        std::vector<uint8_t> badOffset = good;
        const size_t at = dataEnd - 2 * 6 - 10; // the first type of the 64-bit block
        for (int s = 0; s < 4; ++s) badOffset[at + size_t(s)] = static_cast<uint8_t>(offset >> (24 - 8 * s));
        EXPECT_FALSE(platform::ParseTZif(badOffset.data(), badOffset.size(), rules)) << offset;
    }
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    EXPECT_FALSE(platform::ParseTZif(badMagic.data(), badMagic.size(), rules));
    EXPECT_FALSE(platform::ReadZoneInfo("../../etc/passwd", rules));
    EXPECT_FALSE(platform::ReadZoneInfo("No/Such_Zone", rules));
}

} // namespace
