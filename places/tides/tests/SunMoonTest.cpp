// The moon, sun and daylight arithmetic against reference tables made once by
// tools/tidereference from astronomy-engine and suncalc, and against zdump.
#include "places/tides/QCMoonTides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/base/QCaptions.h"
#include "platform/core/TimeZone.h"
#include "platform/core/tests/support/Zdump.h"

namespace {

// Gives one row of numbers per data line, skipping blank lines and those starting with '#'. A file
// that can't be opened gives no rows, so callers check the row count before they index columns;
// the width of a row is not checked here.
std::vector<std::vector<double>> ReadTable(const std::string& name)
{
    std::ifstream in(std::string(BRAKON_SOURCE_DIR) + "/places/tides/tests/data/" + name);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::vector<double> row;
        // Extraction ends at the first text that is not a number or at the end of the line, so a
        // row can be shorter than its line.
        for (double v; s >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// Minutes since the midnight given as day: day + 0.25 gives 360.
double Minutes(double dateTime, double day) { return (dateTime - day) * 1440.0; }

// Cuts down to the whole minute instead of rounding. Found rise and set times already carry thirty
// seconds, so the cut gives the nearest minute. Taking floor for the day part keeps the fraction
// positive for negative date-times too.
std::string ClockText(double dateTime)
{
    const int minutes = static_cast<int>(std::floor((dateTime - std::floor(dateTime)) * 1440.0));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

TEST(SunMoon, ModifiedJulianDateAtKnownDates)
{
    struct Case {
        int y, m, d;
        double hours, mjd;
    };
    // 18:00 adds 0.75 to the day number 61055. The 1900 case lies just after a February of 28
    // days, and 17 November 1858 is the zero of the scale, so earlier dates are negative.
    for (const Case& c : {
             Case{2000, 1, 1, 12, 51544.5}, {1858, 11, 17, 0, 0}, {1970, 1, 1, 0, 40587},
             {2026, 1, 15, 18, 61055.75}, {1900, 3, 1, 0, 15079},
             // The calendar changes between 4 and 15 October 1582: the days run on.
             {1582, 10, 4, 0, -100841}, {1582, 10, 15, 0, -100840}, {1582, 10, 16, 0, -100839},
             {1582, 2, 28, 0, -101059}, {1582, 3, 1, 0, -101058},
         })
        EXPECT_NEAR(ModifiedJulianDate(EncodeDate(c.y, c.m, c.d) + c.hours / 24.0), c.mjd, 1e-6)
            << c.y << "-" << c.m << "-" << c.d;
}

TEST(SunMoon, PositionsAgainstTheReferenceOverFiftyYears)
{
    // Columns: Modified Julian Date, the Sun's right ascension (hours) and declination (degrees),
    // then the same pair for the Moon.
    const auto rows = ReadTable("sunmoonpositions.txt");
    ASSERT_GT(rows.size(), 250u);
    const double rad = M_PI / 180.0;
    // Angle between two directions by the spherical law of cosines; the factor 15 turns hours into
    // degrees. Taking the cosine of the difference makes 23.99 h and 0.01 h close neighbours.
    const auto arcMinutes = [&](double ra1, double dec1, double ra2, double dec2) {
        const double c = std::sin(dec1 * rad) * std::sin(dec2 * rad) +
                         std::cos(dec1 * rad) * std::cos(dec2 * rad) * std::cos((ra1 - ra2) * 15 * rad);
        // Rounding can lift the cosine of two equal directions just above 1, where acos gives NaN.
        // std::max(worst, NaN) keeps worst, so such a row would drop out unnoticed without the
        // clamp.
        return std::acos(std::min(1.0, c)) / rad * 60.0;
    };
    double worstSun = 0, worstMoon = 0;
    for (const auto& r : rows) {
        // 51544.5 is noon on 1 January 2000 and 36525 the days in a Julian century, which gives
        // the T that both position functions take.
        const double t = (r[0] - 51544.5) / 36525.0;
        double ra, dec;
        SunPosition(t, ra, dec);
        EXPECT_GE(ra, 0);
        EXPECT_LT(ra, 24);
        worstSun = std::max(worstSun, arcMinutes(ra, dec, r[1], r[2]));
        MoonPosition(t, ra, dec);
        worstMoon = std::max(worstMoon, arcMinutes(ra, dec, r[3], r[4]));
    }
    RecordProperty("WorstSunArcMinutes", std::to_string(worstSun));
    RecordProperty("WorstMoonArcMinutes", std::to_string(worstMoon));
    std::printf("worst sun %.2f', worst moon %.2f'\n", worstSun, worstMoon);
    EXPECT_LT(worstSun, 2.0);
    EXPECT_LT(worstMoon, 12.0);
}

// Every day of 2026 at Auckland, Wellington, Bluff and the Chathams.
TEST(SunMoon, RiseAndSetAgainstTheReference)
{
    struct Place {
        double lat, lon;
    };
    // Column 0 of the table is an index into this array, so the order must stay that of the data
    // file. East longitudes are positive; the Chathams lie west of 180 degrees and are negative,
    // yet use the same 12-hour zone here.
    const Place places[] = {{-36.8485, 174.7633}, {-41.2865, 174.7762}, {-46.6, 168.3333}, {-43.9535, -176.5597}};
    const auto rows = ReadTable("riseset2026.txt");
    ASSERT_EQ(rows.size(), 4u * 365u);
    double worst[4] = {};
    int eventless = 0;
    for (const auto& r : rows) {
        const Place& p = places[static_cast<int>(r[0])];
        // Column 1 counts days from 1, so day 1 is 1 January.
        const double day = EncodeDate(2026, 1, 1) + r[1] - 1;
        double sunRise, sunSet, moonRise, moonSet;
        int sunKind, moonKind;
        // The added 0.7 shows that the time of day in the argument is ignored: the results are
        // still measured from the midnight in day.
        SunRiseSet(p.lat, p.lon, 12, day + 0.7, sunRise, sunSet, sunKind);
        MoonRiseSet(p.lat, p.lon, 12, day + 0.7, moonRise, moonSet, moonKind);
        ASSERT_EQ(sunKind, 0);
        ASSERT_EQ(moonKind, 0);
        // Same order as table columns 2 to 5, which the loop reads as r[2 + k].
        const double ours[4] = {sunRise, sunSet, moonRise, moonSet};
        const double tolerance[4] = {2, 2, 5, 5};
        for (int k = 0; k < 4; ++k) {
            const double want = r[2 + k];
            // Found times carry thirty seconds for rounding; 0 is none.
            const double got = ours[k] == 0 ? -1 : Minutes(ours[k], day) - 0.5;
            // Either side may have no event, marked by a negative number. Two times are compared,
            // two missing ones are counted, and a lone one is accepted only near midnight: 1435
            // passes, 700 fails.
            const std::string where = "place " + std::to_string(int(r[0])) + " day " + std::to_string(int(r[1])) +
                                      " event " + std::to_string(k);
            if (want >= 0 && got >= 0) {
                EXPECT_NEAR(got, want, tolerance[k]) << where;
                worst[k] = std::max(worst[k], std::fabs(got - want));
            } else if (want >= 0 || got >= 0) {
                // A time within ten minutes of midnight may fall on either day.
                const double m = want >= 0 ? want : got;
                EXPECT_TRUE(m < 10 || m > 1430) << where << " want " << want << " got " << got;
            } else {
                ++eventless;
            }
        }
        // suncalc agrees with astronomy-engine on the Sun.
        EXPECT_NEAR(r[6], r[2], 2.0);
        // Columns 6 and 7 hold the second reference's sunrise and sunset; this compares table with
        // table, so a failure points to the data and not to the functions.
        EXPECT_NEAR(r[7], r[3], 2.0);
    }
    // About 12 missed rises and 12 missed sets a year at four places make nearly 100, so 40 is a
    // loose floor showing that the case without an event really occurs.
    EXPECT_GT(eventless, 40); // the Moon misses a rise or a set about once a month
    std::printf("worst minutes: sunrise %.2f sunset %.2f moonrise %.2f moonset %.2f\n", worst[0], worst[1], worst[2],
                worst[3]);
}

TEST(SunMoon, WellingtonSunriseOnFifteenJanuaryReadsInDaylightTime)
{
    // The New Zealand rules must come out the same whatever zone the machine is in, so the test
    // runs under a different one.
    testsupport::InAnotherZone europe;
    const double day = EncodeDate(2026, 1, 15);
    double rise, set, bias, start, end;
    int kind;
    SunRiseSet(-41.2865, 174.7762, 12, day, rise, set, kind);
    GetDaylightSaving(2026, bias, start, end);
    // A bias of 0 means no daylight period was found, and the comparison with start and end below
    // would mean nothing.
    ASSERT_NE(bias, 0);
    // Daylight time spans the new year in the south, so within one calendar year it is the part
    // before end or from start onwards, not the part between them.
    const bool inDaylight = rise < end || rise >= start;
    ASSERT_TRUE(inDaylight);
    // The bias is -1/24 day, so subtracting it adds an hour: 05:05 standard time reads 06:05.
    EXPECT_EQ(ClockText(rise - bias), "06:05");
    EXPECT_EQ(ClockText(rise), "05:05");
}

TEST(SunMoon, AtLatitudeEightyAllDayUpOrDownMatchesTheReference)
{
    const auto rows = ReadTable("polar2026.txt");
    ASSERT_EQ(rows.size(), 2u * 365u);
    int checked = 0, mismatches = 0;
    for (const auto& r : rows) {
        const double day = EncodeDate(2026, 1, 1) + r[1] - 1;
        for (int object = 0; object < 2; ++object) {
            const int want = static_cast<int>(r[2 + object]);
            // Kind 0 in the table is a day that is neither all up nor all down; only the others
            // are compared.
            if (want == 0) continue;
            double rise, set;
            int kind;
            if (object == 0) SunRiseSet(r[0], 174.8, 12, day, rise, set, kind);
            else MoonRiseSet(r[0], 174.8, 12, day, rise, set, kind);
            ++checked;
            if (kind != want) ++mismatches;
            EXPECT_EQ(kind, want) << "latitude " << r[0] << " day " << r[1] << " object " << object;
            if (kind == want) {
                // Without a rise or set both times must be the date's midnight, not 0, which
                // stands for an event not found on a day of kind 0.
                EXPECT_EQ(rise, day);
                EXPECT_EQ(set, day);
            }
        }
    }
    // Guards against a table of mostly zeros, with which the loop would pass after comparing next
    // to nothing.
    EXPECT_GT(checked, 400);
}

TEST(SunMoon, MoonPhaseFollowsTheReferenceFrom1990To2030)
{
    const auto rows = ReadTable("moonphase1990.txt");
    std::vector<double> phases;
    // Line breaks in the table carry no meaning: all values are joined into one list with one
    // entry per day, and the size check below ties index i to the date.
    for (const auto& r : rows) phases.insert(phases.end(), r.begin(), r.end());
    ASSERT_EQ(phases.size(), static_cast<size_t>(EncodeDate(2031, 1, 1) - EncodeDate(1990, 1, 1)));
    double worst = 0;
    for (size_t i = 0; i < phases.size(); ++i) {
        const double date = EncodeDate(1990, 1, 1) + static_cast<double>(i) + 0.5; // noon NZST
        const double percent = MoonAge(0, date) * 100.0;
        ASSERT_GE(percent, 0);
        ASSERT_LT(percent, 100);
        double d = std::fabs(percent - phases[i]);
        // Phase is circular: 99 against 1 differs by 98, which becomes 2.
        d = std::min(d, 100.0 - d);
        worst = std::max(worst, d);
        // A mean synodic month misses the true phase by up to 3.5 points (the
        // Moon's uneven motion); the signed age keeps it there on both sides
        // of the reference new moon.
        EXPECT_LE(d, 3.6) << "day " << i << " from 1990-01-01";
    }
    std::printf("worst moon phase difference %.2f points\n", worst);
}

TEST(SunMoon, MoonAgeRunsForwardsOnBothSidesOfItsReference)
{
    const double reference = EncodeDate(1998, 11, 19) + 21.6 / 24.0;
    // The mean synodic month in milliseconds over the milliseconds of a day, about 29.53 days.
    const double month = 2551442861.088 / 86400000.0;
    struct Case {
        double days, age;
    };
    // Ages before the reference count back from 1, so one day earlier is about 0.966, and whole
    // months drop out: ten months and two days earlier equals two days earlier.
    for (const Case& c : {Case{0, 0}, {1, 1 / month}, {-1, 1 - 1 / month}, {-month / 4, 0.75},
                          {month / 2, 0.5}, {-10 * month - 2, 1 - 2 / month}})
        EXPECT_NEAR(MoonAge(0, reference + c.days), c.age, 1e-9) << c.days;
    EXPECT_NEAR(MoonAge(1.5, reference), 1.5 / month, 1e-9);
}

TEST(SunMoon, PhaseNames)
{
    struct Case {
        double percent;
        const char* name;
    };
    // The pairs pin the limits: 7 and 20.5 already belong to the next phase, while 93 is still
    // Waning Crescent. "New" covers both ends of the scale.
    for (const Case& c : {Case{0, "New"}, {6, "New"}, {6.99, "New"}, {7, "Waxing Crescent"},
                          {20.4, "Waxing Crescent"}, {20.5, "First Quarter"}, {35, "Waxing Gibbous"},
                          {50, "Full"}, {64, "Waning Gibbous"}, {78.5, "Third Quarter"}, {93, "Waning Crescent"},
                          {93.01, "New"}, {94, "New"}, {100, "New"}})
        EXPECT_EQ(MoonPhaseName(c.percent), c.name) << c.percent;
}

TEST(SunMoon, QuadraticInterpolationRoots)
{
    struct Case {
        double ym, y0, yp;
        int count;
        double r1, r2;
    };
    for (const Case& c : {
             // With a = (ym + yp) / 2 - y0 and b = (yp - ym) / 2, the cap is -x² + 0.25 with roots
             // at -0.5 and 0.5. The third case has roots near -1.79 and 0.124, of which only the
             // latter lies in range. For the line and the flat case a is 0, so a formula dividing
             // by it must not be relied on.
             Case{-1, 0, 1, 1, 0, 0},           // a line through 0
             {-0.75, 0.25, -0.75, 2, -0.5, 0.5}, // a cap: both roots
             {1, 0.25, -2.75, 1, 0.124, 0},      // only the second root inside, given as the first
             {1, 2, 1, 0, 0, 0},                 // never crosses
             {0.5, 0.5, 0.5, 0, 0, 0},           // flat
         }) {
        double xe, ye, r1, r2;
        const int n = QuadraticInterpolation(c.ym, c.y0, c.yp, xe, ye, r1, r2);
        EXPECT_EQ(n, c.count) << c.ym << " " << c.y0 << " " << c.yp;
        if (n >= 1) {
            EXPECT_NEAR(r1, c.r1, 1e-3);
        }
        if (n == 2) {
            EXPECT_NEAR(r2, c.r2, 1e-3);
        }
    }
}

TEST(SunMoon, TransitionDates)
{
    struct Case {
        platform::TSystemTime rule;
        int year;
        double want;
    };
    const double h2 = 2.0 / 24;
    // Fields run year, month, weekday (0 is Sunday), day, then the time. With year 0 the day is
    // the occurrence of that weekday, 5 meaning the last; with a year set it is a plain day of the
    // month and the year argument has no effect.
    for (const Case& c : {
             Case{{0, 9, 0, 5, 2, 0, 0, 0}, 2026, EncodeDate(2026, 9, 27) + h2}, // last Sunday of September
             {{0, 4, 0, 1, 2, 0, 0, 0}, 2026, EncodeDate(2026, 4, 5) + h2},      // first Sunday of April
             {{0, 3, 0, 3, 2, 0, 0, 0}, 2006, EncodeDate(2006, 3, 19) + h2},     // third Sunday of March
             {{0, 8, 6, 5, 0, 0, 0, 0}, 2026, EncodeDate(2026, 8, 29)},          // last Saturday, a 5th one
             {{0, 5, 0, 5, 0, 0, 0, 0}, 2026, EncodeDate(2026, 5, 31)},          // a 5th Sunday
             {{0, 2, 0, 5, 0, 0, 0, 0}, 2026, EncodeDate(2026, 2, 22)},          // no 5th: the 4th
             {{0, 10, 0, 1, 23, 59, 30, 500}, 2026, EncodeDate(2026, 10, 4) + (86370.5) / 86400},
             {{2007, 9, 0, 30, 2, 0, 0, 0}, 2026, EncodeDate(2007, 9, 30) + h2}, // an absolute date
             {{0, 0, 0, 1, 2, 0, 0, 0}, 2026, -1},
             {{0, 13, 0, 1, 2, 0, 0, 0}, 2026, -1},
         })
        EXPECT_NEAR(TransitionDate(c.year, c.rule), c.want, 1e-9) << c.rule.Month << "/" << c.rule.Day;
}

TEST(SunMoon, DaylightSavingMatchesZdumpInAnotherZone)
{
    testsupport::InAnotherZone europe;
    const auto changes = testsupport::ZdumpNewZealandChanges(1990, 2040);
    // Stops here when the tool or its zone data yields too little, so that a missing package is
    // not mistaken for wrong daylight rules.
    ASSERT_GE(changes.size(), 100u) << "zdump (libc-bin) and tzdata are needed";
    int checked = 0;
    for (const auto& c : changes) {
        double bias, start, end;
        GetDaylightSaving(c.Year, bias, start, end);
        EXPECT_DOUBLE_EQ(bias, -1.0 / 24);
        const double want = EncodeDate(c.Year, c.Month, c.Day) + (c.Hour * 60 + c.Minute) / 1440.0;
        // Each change is one end of the period, so the year is queried anew and compared with
        // start or end according to its direction.
        EXPECT_NEAR(c.ToDaylight ? start : end, want, 1e-6) << c.Year << "-" << c.Month << "-" << c.Day;
        ++checked;
    }
    // 1990 to 2040 is 51 years, each with one start and one end.
    EXPECT_EQ(checked, 2 * 51);
}

} // namespace
