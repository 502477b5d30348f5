/*
 * Keeps the shown span of days inside one calendar year, converts between standard and clock time,
 * and turns a view and a place into the pixel positions a paint needs. SetView settles the year,
 * loading its daylight period on a change, and then the start and span; the conversions and
 * BuildTideView read those fields, so it has to run before them. BuildTideView lists the days
 * before the events, because tides and moon events are gathered for the listed days and the curve
 * runs through the tide events.
 */
#include "places/tides/QCMoonTideView.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/base/QCaptions.h"
#include "places/tides/QCMoonTides.h"

TQCTideColors DefaultTideColors()
{
    TQCTideColors colors{};
    TideColorsFromText(kTideColorsDefaultText, colors);
    return colors;
}

std::string TideColorsToText(const TQCTideColors& colors)
{
    std::string text;
    for (size_t i = 0; i < colors.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(colors[i]);
    }
    return text;
}

bool TideColorsFromText(const std::string& text, TQCTideColors& colors)
{
    // strtoll and the loop below stop at the first NUL, so text after an embedded one would be
    // ignored instead of refused.
    if (text.find('\0') != std::string::npos) return false;
    std::vector<TColor> values;
    const char* p = text.c_str();
    while (true) {
        while (*p == ' ') ++p;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it, so a stale error would reject a
        // good number.
        errno = 0;
        const long long v = std::strtoll(p, &end, 10);
        // end equals p when no digits were read, which refuses an empty text and a trailing comma
        // such as "1,2,".
        if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
        values.push_back(static_cast<TColor>(v));
        p = end;
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        if (*p != ',') return false;
        ++p;
    }
    if (values.size() != colors.size()) return false;
    std::copy(values.begin(), values.end(), colors.begin());
    return true;
}

TQCFishingGrade FishingGrade(bool in, int p)
{
    // Percent runs round the cycle, so both ends are near new moon and the middle is near full.
    // For example, 10 gives fgExcellent when in and fgGood when not; 30 gives fgGreat and fgGood.
    if (in) return (p <= 15 || (p >= 35 && p <= 65) || p >= 85) ? fgExcellent : fgGreat;
    return (p <= 5 || (p >= 45 && p <= 55) || p >= 95) ? fgGreat : fgGood;
}

int LastTideYear(TQCAbsPort* port)
{
    TQCStandardPort* standard = dynamic_cast<TQCStandardPort*>(port);
    if (auto* secondary = dynamic_cast<TQCSecondaryPort*>(port)) standard = secondary->StandardPort();
    if (!standard) return 0;
    int32_t size = 0;
    const uint8_t* data = standard->GetTideData(size);
    const int32_t years = TideBlockYearCount(data, static_cast<size_t>(size));
    int last = 0;
    for (int32_t i = 0; i < years; ++i) {
        const uint8_t* record = data + kTideBlockHeaderSize + static_cast<size_t>(i) * kTideYearRecordSize;
        // The year is a signed 16-bit value, low byte first. Taking the maximum means the records
        // need not be in year order.
        last = std::max<int>(last, static_cast<int16_t>(record[0] | (record[1] << 8)));
    }
    return last;
}

bool TQCMoonTideView::SetView(bool keepYear, double span, double start)
{
    static const double kFirst = EncodeDate(1900, 1, 1), kLast = EncodeDate(3000, 12, 31);
    // The clamp would let NaN through, as comparisons with it are false.
    if (!std::isfinite(start)) start = kFirst;
    start = std::clamp(start, kFirst, kLast);
    bool switched = false;
    if (keepYear && HasYear) {
        if (start < YearFirst) start = YearFirst;
    } else if (!HasYear || start < YearFirst || start >= NextYearFirst) {
        const int year = GetYearOfDate(start);
        YearFirst = EncodeDate(year, 1, 1);
        NextYearFirst = EncodeDate(year + 1, 1, 1);
        HasYear = true;
        // The daylight period belongs to the shown year; without this reload the conversions would
        // go on using the old year's dates.
        GetDaylightSaving(year, Bias, DaylightStart, DaylightEnd);
        switched = true;
    }
    ViewStart = start;
    ViewSpan = std::min(std::isfinite(span) ? span : 0.0, kMaxSpan);
    // A span of at most 60 days fits within the year, so pulling back does not pass its first day:
    // 34 days from 20 December start on 28 November instead.
    if (ViewStart + ViewSpan > NextYearFirst) ViewStart = NextYearFirst - ViewSpan;
    return switched;
}

int TQCMoonTideView::ViewMode() const
{
    if (ViewSpan >= 10) return 0;
    if (ViewSpan >= 5) return 1;
    if (ViewSpan >= 1) return 2;
    return 3;
}

void TQCMoonTideView::SelectViewMode(int mode)
{
    // Each span lies inside its own mode's range in ViewMode, so the mode reads back as chosen; an
    // unknown mode gets the daily span.
    const double span = mode == 0 ? 34 : mode == 1 ? 8 : mode == 3 ? 0.5 : 2;
    const double centre = ViewStart + ViewSpan / 2;
    SetView(true, span, centre - span / 2);
}

void TQCMoonTideView::ScaleClickView(TQCTideScaleBand band, double at, double& start, double& span)
{
    const double day = std::floor(at);
    switch (band) {
    case tsHour:
        // Rounds down to a quarter day: a click at 14:24 (0.6) gives floor(2.4) / 4 = 0.5, so the
        // half-day view starts at noon.
        start = day + std::floor((at - day) * 4) / 4;
        span = 0.5;
        break;
    case tsDay:
        start = day;
        span = 2;
        break;
    case tsWeek: {
        const int weekday = static_cast<int>((static_cast<int64_t>(day) % 7 + 13) % 7); // 0 Sunday; day 0 a Saturday
        start = day - weekday;
        span = 8;
        break;
    }
    case tsMonth: {
        int y, m, d;
        DecodeDate(day, y, m, d);
        start = EncodeDate(y, m, 1);
        span = 34;
        break;
    }
    }
}

// lround takes halves away from zero, so the half-day view still has a page of 1 day.
int TQCMoonTideView::ScrollPage() const { return static_cast<int>(std::lround(ViewSpan)); }

int TQCMoonTideView::ScrollPosition() const { return static_cast<int>(std::trunc(ViewStart - YearFirst)); }

bool TQCMoonTideView::InDaylight(double t) const
{
    if (Bias == 0) return false;
    // Start before end means one stretch inside the year; both end moments count as daylight.
    if (DaylightStart <= DaylightEnd) return t >= DaylightStart && t <= DaylightEnd;
    return t >= DaylightStart || t <= DaylightEnd; // the southern summer spans the new year
}

double TQCMoonTideView::ToScreenTime(double t) const { return InDaylight(t) ? t - Bias : t; }

double TQCMoonTideView::FromScreenTime(double shown, bool& daylight) const
{
    // Tests the moment as if daylight time applied. In the hour that the clock repeats when
    // daylight time ends, this picks the daylight reading.
    daylight = Bias != 0 && InDaylight(shown + Bias);
    return daylight ? shown + Bias : shown;
}

int TQCMoonTideView::MenuLastYear(double today, TQCAbsPort* port) const
{
    return std::max({LastYear, GetYearOfDate(today), LastTideYear(port)});
}

namespace {

int WeekdayOf(double day) { return static_cast<int>((static_cast<int64_t>(std::floor(day)) % 7 + 13) % 7); }

} // namespace

void BuildTideView(const TQCMoonTideView& view, const TQCTideViewPlace& place, int left, int width, int tideTop,
                   int tideBottom, TQCTideViewModel& model)
{
    model = TQCTideViewModel{};
    // Written as a negation so that a NaN span is refused as well.
    if (!(view.ViewSpan > 0 && view.ViewSpan <= TQCMoonTideView::kMaxSpan) || width <= 0) return;
    const double p = width / view.ViewSpan;
    model.PixelsPerDay = p;
    const int right = left + width;
    const auto xClock = [&](double clock) { return static_cast<int>(std::lround((clock - view.ViewStart) * p)) + left; };
    const auto xOf = [&](double t) { return xClock(view.ToScreenTime(t)); };
    const double viewEnd = view.ViewStart + view.ViewSpan;

    int y, m, d;
    DecodeDate(view.ViewStart, y, m, d);
    // Four months are the most a 60-day span can touch: from 31 January of a common year it ends
    // on 1 April.
    for (int guard = 0; guard < 4; ++guard) {
        const double first = EncodeDate(y, m, 1);
        const double next = m == 12 ? EncodeDate(y + 1, 1, 1) : EncodeDate(y, m + 1, 1);
        const int x0 = xClock(first);
        if (x0 > right) break;
        model.Months.push_back({first, x0, xClock(next)});
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    for (double day = std::floor(view.ViewStart) + 1; day <= viewEnd; ++day)
        if (WeekdayOf(day) == 0) model.Sundays.push_back(xClock(day));

    const double zone = place.ZoneHours;
    const auto moonPercent = [&](double day) { return static_cast<int>(std::lround(100 * MoonAge(zone / 24, day))); };
    // The first day starts at or left of the view's edge and the last may run past the right one,
    // so partly visible days are listed whole.
    for (double day = std::floor(view.ViewStart); xClock(day) < right; ++day) {
        TQCTideViewDay v{};
        v.Date = day;
        v.DayOfWeek = WeekdayOf(day);
        for (int k = 0; k < 5; ++k) v.X[k] = xClock(day + k * 0.25);
        SunRiseSet(place.Latitude, place.Longitude, zone, day, v.Sunrise, v.Sunset, v.SunKind);
        v.SunriseX = v.SunsetX = -1;
        if (v.SunKind == 0) {
            if (v.Sunrise != 0) v.SunriseX = xOf(v.Sunrise);
            if (v.Sunset != 0) v.SunsetX = xOf(v.Sunset);
        } else if (v.SunKind == 1) {
            v.SunriseX = v.X[0];
            v.SunsetX = v.X[4];
        }
        v.MoonPercent = moonPercent(day);
        model.Days.push_back(v);
    }
    if (model.Days.empty()) return;
    const double firstDay = model.Days.front().Date, lastDay = model.Days.back().Date;

    // Tide events in time order, with the neighbours that the curve runs to.
    if (place.Port) {
        const auto add = [&](const TQCTideEvent& e, bool high) {
            if (!e.HasEvent || e.Time < firstDay - 1) return;
            model.Tides.push_back({e.Time, e.Height, e.HasHeight, high, xOf(e.Time)});
        };
        const auto addInOrder = [&](const TQCTideEvent& low, const TQCTideEvent& high) {
            if (low.HasEvent && high.HasEvent && high.Time < low.Time) {
                add(high, true);
                add(low, false);
            } else {
                add(low, false);
                add(high, true);
            }
        };
        TQCTideDay day;
        // The later of the previous day's second waters gives the curve a point to come from at
        // the left edge; the day after the last one does the same at the right.
        day.Date = firstDay - 1;
        if (place.Port->GetDay(day)) {
            const TQCTideEvent& h2 = day.Events[TQCTideDay::teHigh2];
            const TQCTideEvent& l2 = day.Events[TQCTideDay::teLow2];
            if (h2.HasEvent && (!l2.HasEvent || h2.Time > l2.Time)) add(h2, true);
            else add(l2, false);
        }
        for (const TQCTideViewDay& v : model.Days) {
            day = TQCTideDay{};
            day.Date = v.Date;
            if (!place.Port->GetDay(day)) continue;
            addInOrder(day.Events[TQCTideDay::teLow1], day.Events[TQCTideDay::teHigh1]);
            addInOrder(day.Events[TQCTideDay::teLow2], day.Events[TQCTideDay::teHigh2]);
        }
        day = TQCTideDay{};
        day.Date = lastDay + 1;
        if (place.Port->GetDay(day)) {
            const TQCTideEvent& h1 = day.Events[TQCTideDay::teHigh1];
            const TQCTideEvent& l1 = day.Events[TQCTideDay::teLow1];
            if (h1.HasEvent && (!l1.HasEvent || h1.Time < l1.Time)) add(h1, true);
            else add(l1, false);
        }
    }

    // Moon events: rises and sets alternate; each has its minor window, and
    // from the second on a major period around the midpoint of the two.
    {
        const auto add = [&](double t, bool rise, int percent) {
            if (t < firstDay - 1) return;
            // Two rises or two sets in a row would break the alternation that the major periods
            // rest on, so the later one is dropped.
            if (!model.Moons.empty() && model.Moons.back().Rise == rise) return;
            TQCMoonViewEvent e{};
            e.Time = t;
            e.Rise = rise;
            e.X = xOf(t);
            e.Percent = percent;
            // p / 48 is half an hour and p / 24 an hour: at 480 pixels a day the window runs from
            // X - 10 to X + 20.
            e.MinorLeft = static_cast<int>(std::lround(e.X - p / 48));
            e.MinorRight = static_cast<int>(std::lround(e.X + p / 24));
            if (!model.Moons.empty()) {
                e.HasMajor = true;
                // Starts an hour before the midpoint and lasts two and a half: a rise at 06:00 and
                // a set at 18:00 give 11:00 to 13:30.
                e.MajorStart = (t + model.Moons.back().Time) / 2 - 1.0 / 24;
                e.MajorEnd = e.MajorStart + 2.5 / 24;
                e.MajorLeft = xOf(e.MajorStart);
                e.MajorRight = xOf(e.MajorEnd);
            }
            model.Moons.push_back(e);
        };
        struct Found {
            double Time;
            bool Rise;
        };
        const auto eventsOf = [&](double day) {
            double rise, set;
            int kind;
            MoonRiseSet(place.Latitude, place.Longitude, zone, day, rise, set, kind);
            std::vector<Found> found;
            if (kind != 0) return found;
            // RiseSet adds 30 seconds and wraps at midnight. An unwrapped result is therefore at
            // least 30 seconds into the day, and one under about 8 seconds came from the day's
            // end.
            if (rise != 0 && rise - day < 9.6e-5) rise += 1; // a rise at midnight belongs to the next day
            if (rise != 0) found.push_back({rise, true});
            if (set != 0) found.push_back({set, false});
            if (found.size() == 2 && found[1].Time < found[0].Time) std::swap(found[0], found[1]);
            return found;
        };
        const std::vector<Found> before = eventsOf(firstDay - 1);
        if (!before.empty()) add(before.back().Time, before.back().Rise, moonPercent(firstDay - 1));
        for (const TQCTideViewDay& v : model.Days)
            for (const Found& f : eventsOf(v.Date)) add(f.Time, f.Rise, v.MoonPercent);
        const std::vector<Found> after = eventsOf(lastDay + 1);
        if (!after.empty()) add(after.front().Time, after.front().Rise, moonPercent(lastDay + 1));
    }

    // The tide curve: half cosines between the waters, one point a column.
    if (place.HasRange && place.High > place.Low && tideBottom - tideTop > 10) {
        // Leaves 5 pixels free at both ends: with rows 0 to 110 and heights 0 to 2 the scale is
        // 50, so 2 lands on row 5 and 0 on row 105.
        const double scale = (tideBottom - tideTop - 10) / (place.High - place.Low);
        std::vector<TPoint> waters;
        for (const TQCTideViewEvent& e : model.Tides)
            if (e.HasHeight)
                waters.push_back({e.X, tideBottom - static_cast<int>(std::lround((e.Height - place.Low) * scale)) - 5});
        const auto keep = [&](int x, int yy) {
            if (x >= left && x < right) model.Curve.push_back({x, yy});
        };
        for (size_t i = 0; i < waters.size(); ++i) {
            keep(waters[i].X, waters[i].Y);
            if (i + 1 == waters.size()) break;
            const TPoint a = waters[i], b = waters[i + 1];
            const double dy = b.Y - a.Y;
            for (int col = std::max(a.X + 1, left); col < b.X && col < right; ++col) {
                // The cosine goes from 1 to -1, so the curve leaves a and reaches b level. From
                // (0, 105) to (100, 5), column 25 gives 55 + 35.4, row 90, and column 50 gives row
                // 55.
                const double yy = a.Y + dy / 2 - std::cos(M_PI * (col - a.X) / (b.X - a.X)) * dy / 2;
                keep(col, static_cast<int>(std::lround(yy)));
            }
        }
        if (!model.Curve.empty()) {
            const int lastX = model.Curve.back().X, firstX = model.Curve.front().X;
            model.Curve.push_back({lastX, tideBottom});
            model.Curve.push_back({firstX, tideBottom});
        }
    }
}
