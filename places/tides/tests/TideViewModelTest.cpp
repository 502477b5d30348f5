// The tide calendar's view: its span in the year, modes, scale clicks,
// colours, fishing grades and New Zealand clock time.
#include "places/tides/QCMoonTideView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/base/QCaptions.h"
#include "places/tides/B8QCTideData.h"
#include "places/tides/QCMoonTides.h"
#include "places/tides/tests/support/TideBlockBuilder.h"
#include "places/tides/tests/support/TideDates.h"
#include "platform/core/tests/support/Zdump.h"

using testsupport::D;

namespace {

// Each row gives a requested start and span, then the start, span and year the view must settle
// on. A span above 60 days is cut to 60, and years outside 1900 to 3000 go to the nearer end of
// that range.
TEST(TideViewModel, SetViewClampsSpanYearAndRange)
{
    struct Case {
        double start, span;
        double wantStart, wantSpan;
        int wantYear;
    };
    for (const Case& c : {
             Case{D(2026, 3, 1), 61, D(2026, 3, 1), 60, 2026},
             Case{D(2026, 3, 1), 60, D(2026, 3, 1), 60, 2026},
             Case{D(2026, 3, 1), 0.5, D(2026, 3, 1), 0.5, 2026},
             // A view that would end after 31 December is pulled back.
             Case{D(2026, 12, 20), 34, D(2027, 1, 1) - 34, 34, 2026},
             Case{D(2026, 12, 31, 12), 0.5, D(2026, 12, 31, 12), 0.5, 2026},
             Case{D(1800, 5, 1), 8, D(1900, 1, 1), 8, 1900},
             Case{D(3100, 5, 1), 8, D(3001, 1, 1) - 8, 8, 3000},
         }) {
        // A new view for each row keeps the year and span of one case from affecting the next.
        TQCMoonTideView view;
        // SetView takes the span before the start, the reverse of the order in the table.
        EXPECT_TRUE(view.SetView(false, c.span, c.start));
        EXPECT_NEAR(view.ViewStart, c.wantStart, 1e-9) << c.start;
        EXPECT_EQ(view.ViewSpan, c.wantSpan);
        EXPECT_EQ(view.YearFirst, D(c.wantYear, 1, 1));
        // The scroll range is the number of days in the shown year. Excluding 1900 and 3000 by
        // hand is enough for the years in this table; a row with another century year such as 2100
        // would need the full leap year rule.
        EXPECT_EQ(view.ScrollRange(), (c.wantYear % 4 == 0 && c.wantYear != 1900 && c.wantYear != 3000) ? 366 : 365);
    }
}

TEST(TideViewModel, KeepingTheYear)
{
    TQCMoonTideView view;
    // Built on 2 January 2027: the year of "today - 4 days" stays, the view ends with it.
    view.SetView(false, 8, D(2027, 1, 2) - 4);
    // With the year kept, 2 January 2027 lies outside 2026, so the view is moved back to end at
    // midnight after 31 December: 1 January 2027 less 5 days is 27 December.
    EXPECT_FALSE(view.SetView(true, 5, D(2027, 1, 2)));
    EXPECT_EQ(view.ViewStart, D(2026, 12, 27));
    EXPECT_EQ(view.ViewSpan, 5);
    EXPECT_EQ(view.ScrollPage(), 5);
    // Positions count days from 1 January as 0. The last position for a 5-day page in a year of
    // 365 days is 365 - 5 = 360.
    EXPECT_EQ(view.ScrollPosition(), 360);
    // Before the year: its first day.
    view.SetView(true, 2, D(2025, 6, 1));
    EXPECT_EQ(view.ViewStart, D(2026, 1, 1));
    // Not keeping it: the start's year becomes the shown one.
    EXPECT_TRUE(view.SetView(false, 2, D(2025, 6, 1)));
    EXPECT_EQ(view.YearFirst, D(2025, 1, 1));
    EXPECT_EQ(view.ViewStart, D(2025, 6, 1));
}

TEST(TideViewModel, ViewModesKeepTheCentre)
{
    TQCMoonTideView view;
    struct ModeOfSpan {
        double span;
        int mode;
    };
    // The lower bound of a span belongs to the wider mode: 10 days is still mode 0 and 9.99 is
    // mode 1, with the next steps at 5 days and 1 day.
    for (const ModeOfSpan& m : {ModeOfSpan{60, 0}, {10, 0}, {9.99, 1}, {5, 1}, {4.99, 2}, {1, 2}, {0.99, 3}, {0.5, 3}}) {
        view.SetView(false, m.span, D(2026, 6, 1));
        EXPECT_EQ(view.ViewMode(), m.mode) << m.span;
    }
    struct Case {
        int mode;
        double span, start;
    };
    // From a 2-day view starting at noon of 10 March; the centre is noon of 11 March.
    for (const Case& c : {Case{1, 8, D(2026, 3, 7, 12)}, {0, 34, D(2026, 2, 22, 12)}, {2, 2, D(2026, 3, 10, 12)},
                          {3, 0.5, D(2026, 3, 11, 6)}}) {
        // SelectViewMode changes both span and start, so every case has to begin again from the
        // same 2-day view. For mode 0 the centre, noon of 11 March, less half of 34 days gives
        // noon of 22 February.
        view.SetView(false, 2, D(2026, 3, 10, 12));
        view.SelectViewMode(c.mode);
        EXPECT_EQ(view.ViewSpan, c.span) << c.mode;
        EXPECT_NEAR(view.ViewStart, c.start, 1e-9) << c.mode;
        EXPECT_EQ(view.ViewMode(), c.mode);
    }
}

TEST(TideViewModel, ScaleClicks)
{
    struct Case {
        TQCTideScaleBand band;
        double at, start, span;
    };
    // 11 March 2026 is a Wednesday.
    for (const Case& c : {Case{tsHour, D(2026, 3, 11, 13.5), D(2026, 3, 11, 12), 0.5},
                          {tsHour, D(2026, 3, 11, 5.99), D(2026, 3, 11, 0), 0.5},
                          {tsDay, D(2026, 3, 11, 23.9), D(2026, 3, 11), 2},
                          {tsWeek, D(2026, 3, 11, 9), D(2026, 3, 8), 8},
                          {tsWeek, D(2026, 3, 8, 9), D(2026, 3, 8), 8},
                          {tsWeek, D(2026, 3, 7, 23), D(2026, 3, 1), 8},
                          {tsMonth, D(2026, 3, 31, 20), D(2026, 3, 1), 34}}) {
        // Both are filled in by the call. A click on the hour band picks the half day it falls in
        // (13:30 gives 12:00), the day band starts at midnight, the week band at the Sunday on or
        // before the click, and the month band on the first. The spans are those that the four
        // view modes select.
        double start, span;
        TQCMoonTideView::ScaleClickView(c.band, c.at, start, span);
        EXPECT_NEAR(start, c.start, 1e-9) << c.band << " " << c.at;
        EXPECT_EQ(span, c.span);
    }
}

TEST(TideViewModel, ColourText)
{
    const TQCTideColors defaults = DefaultTideColors();
    EXPECT_EQ(defaults[tcBandHeading], 0x310000);
    EXPECT_EQ(defaults[tcTide], 0xCE6347);
    EXPECT_EQ(defaults[tcBandMoonLight], 0);
    EXPECT_EQ(defaults[tcBandMoonDark], 0x808080);
    // Ties the default text to the default colours, so a change to one of them without the other
    // fails here.
    EXPECT_EQ(TideColorsToText(defaults), kTideColorsDefaultText);
    struct Case {
        const char* text;
        bool applied;
    };
    // Exactly 19 whole numbers are accepted. The rejected rows have one too few, one too many, a
    // letter, a gap between commas, and a number beyond 32 bits.
    for (const Case& c : {Case{"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19", true},
                          {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18", false},
                          {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", false},
                          {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,x", false},
                          {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,,19", false},
                          {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,99999999999", false},
                          {"", false}}) {
        // Starts from the defaults so that a rejected text can be seen to have left them alone.
        TQCTideColors colors = defaults;
        EXPECT_EQ(TideColorsFromText(c.text, colors), c.applied) << c.text;
        if (c.applied) {
            EXPECT_EQ(TideColorsToText(colors), c.text);
        } else {
            // Parsing is all or nothing: with a bad nineteenth item, the eighteen good ones before
            // it must not have been stored either.
            EXPECT_EQ(colors, defaults) << c.text;
        }
    }
}

TEST(TideViewModel, FishingGrades)
{
    struct Case {
        bool in;
        int percent;
        TQCFishingGrade grade;
    };
    // The rows sit on both sides of each limit. With the flag set, the better grade applies within
    // 15 percent of 0, 50 and 100, so 35 to 65 is excellent and 34 is only great. Without it the
    // margin is 5 percent, so 45 to 55 is great, 44 is good, and excellent does not occur.
    for (const Case& c : {
             Case{true, 0, fgExcellent}, {true, 15, fgExcellent}, {true, 16, fgGreat}, {true, 34, fgGreat},
             {true, 35, fgExcellent}, {true, 65, fgExcellent}, {true, 66, fgGreat}, {true, 84, fgGreat},
             {true, 85, fgExcellent}, {true, 100, fgExcellent},
             {false, 0, fgGreat}, {false, 5, fgGreat}, {false, 6, fgGood}, {false, 44, fgGood}, {false, 45, fgGreat},
             {false, 55, fgGreat}, {false, 56, fgGood}, {false, 94, fgGood}, {false, 95, fgGreat}, {false, 100, fgGreat},
         })
        EXPECT_EQ(FishingGrade(c.in, c.percent), c.grade) << c.in << " " << c.percent;
}

TEST(TideViewModel, TimesShowAsNewZealandClockTime)
{
    // Needs a name: an unnamed object would be destroyed at the end of this line, before the
    // conversions run.
    testsupport::InAnotherZone europe;
    TQCMoonTideView view;
    view.SetView(false, 8, D(2026, 1, 10));
    // Bias is in days and negative: minus one hour. The rows below depend on it, so a different
    // value ends the test at once.
    ASSERT_DOUBLE_EQ(view.Bias, -1.0 / 24);
    struct Case {
        double standard, shown;
        bool daylight;
    };
    // Daylight time ends at 02:00 standard time on 5 April and starts at 02:00 on 27 September.
    for (const Case& c : {Case{D(2026, 1, 15, 5 + 5 / 60.0), D(2026, 1, 15, 6 + 5 / 60.0), true},
                          {D(2026, 4, 5, 1.5), D(2026, 4, 5, 2.5), true},
                          {D(2026, 4, 5, 3.5), D(2026, 4, 5, 3.5), false},
                          {D(2026, 6, 15, 7), D(2026, 6, 15, 7), false},
                          {D(2026, 9, 27, 1.5), D(2026, 9, 27, 1.5), false},
                          {D(2026, 9, 27, 2.5), D(2026, 9, 27, 3.5), true},
                          {D(2026, 12, 31, 23), D(2027, 1, 1, 0), true}}) {
        // The hour can carry the date along: 23:00 standard time on 31 December shows as 00:00 on
        // 1 January 2027.
        EXPECT_NEAR(view.ToScreenTime(c.standard), c.shown, 1e-9) << c.standard;
        bool daylight = false;
        // The way back is ambiguous when daylight time ends. A clock shows 02:30 on 5 April twice,
        // for 01:30 and for 02:30 standard time; FromScreenTime takes the first and reports
        // daylight time.
        EXPECT_NEAR(view.FromScreenTime(c.shown, daylight), c.standard, 1e-9) << c.shown;
        EXPECT_EQ(daylight, c.daylight) << c.shown;
    }
    // Without daylight saving nothing moves and nothing is marked.
    view.Bias = 0;
    // Starts as true, so the check below proves that FromScreenTime clears the flag and doesn't
    // just leave it untouched.
    bool daylight = true;
    EXPECT_EQ(view.ToScreenTime(D(2026, 1, 15, 5)), D(2026, 1, 15, 5));
    EXPECT_EQ(view.FromScreenTime(D(2026, 1, 15, 5), daylight), D(2026, 1, 15, 5));
    EXPECT_FALSE(daylight);
}

TEST(TideViewModel, YearMenuReachesTheCurrentYearAndThePortsLastYear)
{
    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    auto* standard = dynamic_cast<TQC*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
    auto* secondary = dynamic_cast<TQCAbsPort*>(standard->AddChildOfClass(&TB8TideDataSecondaryPort::StaticClass()));
    // The years are out of order on purpose: the menu must use the largest, 2031, not the last in
    // the block.
    const auto block = testsupport::BuildTideBlock({2031, 2026, 2027});
    dynamic_cast<TQCStandardPort*>(standard)->SetTideData(static_cast<int32_t>(block.size()), block.data());
    TQCMoonTideView view;
    // The view's own LastYear acts as a lower limit. It has no effect in 2026 but wins in the last
    // check, where the current year is 2019.
    view.LastYear = 2020;
    EXPECT_EQ(view.MenuLastYear(D(2026, 5, 1), nullptr), 2026);
    EXPECT_EQ(view.MenuLastYear(D(2026, 5, 1), dynamic_cast<TQCAbsPort*>(standard)), 2031);
    // The secondary port was given no table here; its last year comes from the standard port above
    // it.
    EXPECT_EQ(view.MenuLastYear(D(2026, 5, 1), secondary), 2031);
    EXPECT_EQ(view.MenuLastYear(D(2019, 5, 1), nullptr), 2020);
}

TEST(TideViewModel, BuildsDaysSunMoonAndTidesOnClockTime)
{
    testsupport::InAnotherZone europe;
    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    auto* port = dynamic_cast<TQCStandardPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
    // low 1, low 2, high 1, high 2 at 14:00 -> 140 and so on; heights 0.5 m and 2.5 m.
    std::vector<testsupport::TideSlot> daySlots;
    // Days on both sides of the 15th are filled as well, because the view also takes the last
    // water of the day before and the first of the day after.
    for (int d = 13; d <= 18; ++d) daySlots.push_back({1, d, {30, 132, 154, 132, 92, 152, 216, 152}});
    const auto block = testsupport::BuildTideBlock({2026}, daySlots);
    port->SetTideData(static_cast<int32_t>(block.size()), block.data());

    TQCMoonTideView view;
    view.SetView(false, 1, D(2026, 1, 15)); // in daylight time
    TQCTideViewPlace place;
    place.Port = port;
    place.Latitude = -41.2865;
    place.Longitude = 174.7762;
    // The port's lowest and highest heights, 0.5 m and 2.5 m here, set the vertical scale of the
    // curve.
    place.HasRange = port->GetHeightRange(place.Low, place.High);
    ASSERT_TRUE(place.HasRange);
    TQCTideViewModel model;
    // The drawing area starts at x 10 and is 1440 wide, with the tide band from y 100 down to 210.
    // At this scale, minutes after midnight plus 10 give the x expected below.
    BuildTideView(view, place, 10, 1440, 100, 210, model); // one pixel a minute
    ASSERT_EQ(model.PixelsPerDay, 1440);
    ASSERT_EQ(model.Days.size(), 1u);
    const TQCTideViewDay& day = model.Days[0];
    EXPECT_EQ(day.X[0], 10);
    // Noon is 720 minutes after midnight.
    EXPECT_EQ(day.X[2], 10 + 720);
    EXPECT_EQ(day.DayOfWeek, 4); // a Thursday
    // Sunrise 05:05 standard time is drawn at 06:05 on the clock.
    ASSERT_EQ(day.SunKind, 0);
    EXPECT_NEAR(day.SunriseX, 10 + 6 * 60 + 5, 1);
    // Waters: the day before's last, the day's four, the next day's first; each an hour on.
    ASSERT_EQ(model.Tides.size(), 6u);
    // The outer two waters lie outside the drawing area. The first is 1296 + 60 - 1440 = -84
    // minutes, so x is -74, and the last is 1680 minutes, so x is 1690. They stay in the list
    // although the curve's points keep within the area.
    const int want[] = {21 * 60 + 36 + 60 - 1440, 3 * 60 + 60, 9 * 60 + 12 + 60, 15 * 60 + 24 + 60,
                        21 * 60 + 36 + 60, 3 * 60 + 60 + 1440};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(model.Tides[i].X, 10 + want[i]) << i;
        EXPECT_EQ(model.Tides[i].High, i % 2 == 0) << i;
    }
    // The curve: inside the band, high waters 5 pixels below its top, closed along the bottom.
    ASSERT_GT(model.Curve.size(), 1000u);
    // Larger than any y in the band, so the first point of the curve replaces it.
    int top = 1000;
    for (const TPoint& pt : model.Curve) {
        EXPECT_GE(pt.X, 10);
        // The right edge is exclusive: 10 + 1440 = 1450 is already outside.
        EXPECT_LT(pt.X, 1450);
        EXPECT_GE(pt.Y, 105);
        EXPECT_LE(pt.Y, 210);
        top = std::min(top, pt.Y);
    }
    EXPECT_EQ(top, 105);
    // The last point is the bottom left corner, which lets the curve be filled as a closed shape.
    EXPECT_EQ(model.Curve.back(), (TPoint{10, 210}));
    // Moon events alternate; from the second on each has a 2.5-hour major period.
    ASSERT_GE(model.Moons.size(), 2u);
    // Starts at 1 because each event is compared with the one before it. At one pixel a minute the
    // major period of 2.5 hours is 150 wide and the minor one of 1.5 hours is 90, with one pixel
    // allowed for rounding.
    for (size_t i = 1; i < model.Moons.size(); ++i) {
        EXPECT_NE(model.Moons[i].Rise, model.Moons[i - 1].Rise);
        EXPECT_TRUE(model.Moons[i].HasMajor);
        EXPECT_NEAR(model.Moons[i].MajorRight - model.Moons[i].MajorLeft, 150, 1);
        EXPECT_NEAR(model.Moons[i].MinorRight - model.Moons[i].MinorLeft, 90, 1);
    }
    EXPECT_FALSE(model.Moons[0].HasMajor);

    // Without a port: no tides and no curve, but sun and moon at 0, 0.
    TQCTideViewModel bare;
    BuildTideView(view, TQCTideViewPlace{}, 10, 1440, 100, 210, bare);
    EXPECT_TRUE(bare.Tides.empty());
    EXPECT_TRUE(bare.Curve.empty());
    ASSERT_EQ(bare.Days.size(), 1u);
    EXPECT_EQ(bare.Days[0].SunKind, 0);
    EXPECT_GE(bare.Days[0].SunriseX, 10);
    EXPECT_FALSE(bare.Moons.empty());
    // Nothing for a span outside 0..60.
    view.ViewSpan = 0;
    // The model still holds a day from the call before, so an empty list shows that old contents
    // are dropped even when there is nothing to build.
    BuildTideView(view, place, 10, 1440, 100, 210, bare);
    EXPECT_TRUE(bare.Days.empty());
}

} // namespace
