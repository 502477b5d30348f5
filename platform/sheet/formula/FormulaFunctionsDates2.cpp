// Weeks, work days of any weekend and day counts of 360-day years: the
// date functions of a spreadsheet's week numbers and financial calendars.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsDateParts.h"
#include "platform/sheet/formula/FormulaFunctionsFinance.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fdates2 {

// The weekend argument i (absent or empty: Saturday and Sunday) as which
// days of the week (0 Sunday .. 6 Saturday) are off: a number 1-7 (two days
// from Saturday and Sunday on), 11-17 (one day, from Sunday), or seven
// 0s and 1s from Monday to Sunday. A week with no working day is "#VALUE!"
// where working days are stepped over (WORKDAY.INTL), none to count where
// they are counted.
bool WeekendArg(Context& cx, Args& args, size_t i, bool (&off)[7], bool allOff, Value& fail) {
    std::fill(std::begin(off), std::end(off), false);
    if (i >= args.Count() || args.IsEmpty(i)) {
        off[0] = off[6] = true;
        return true;
    }
    const Value v = ScalarArg(cx, args, i);
    if (v.IsError()) {
        fail = v;
        return false;
    }
    if (v.IsText()) {
        const std::string& t = v.Text;
        int count = 0;
        if (t.size() != 7) {
            fail = Value::Fail(Error::Value);
            return false;
        }
        for (size_t k = 0; k < 7; ++k) {
            if (t[k] != '0' && t[k] != '1') {
                fail = Value::Fail(Error::Value);
                return false;
            }
            off[(k + 1) % 7] = t[k] == '1';
            count += t[k] == '1';
        }
        if (count == 7 && !allOff) {
            fail = Value::Fail(Error::Value);
            return false;
        }
        return true;
    }
    double n = 0;
    Error e{};
    if (!ToNumber(v, n, e)) {
        fail = Value::Fail(e);
        return false;
    }
    if (n != std::trunc(n)) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    if (n >= 1 && n <= 7) {
        off[(int(n) + 5) % 7] = off[(int(n) + 6) % 7] = true;
    } else if (n >= 11 && n <= 17) {
        off[int(n) - 11] = true;
    } else {
        fail = Value::Fail(Error::Num);
        return false;
    }
    return true;
}

// The day `count` (>0) working days on from d, going `dir` (+1 or -1).
double StepWorkdays(double d, double count, int dir, const bool (&off)[7], int perWeek) {
    const double weeks = std::floor((count - 1) / perWeek);
    d += dir * 7 * weeks;
    double left = count - weeks * perWeek;
    while (left > 0) {
        d += dir;
        if (!off[fdate::Weekday(d)]) --left;
    }
    return d;
}

// The ISO week of a day, 0 where it is no date.
double IsoWeek(double d) {
    const double thursday = d - (fdate::Weekday(d) + 6) % 7 + 3;
    int y = 0, m = 0, day = 0;
    double jan1 = 0;
    if (!SerialDate(std::max(thursday, 1.0), y, m, day) || !DateSerial(y, 1, 1, jan1)) return 0;
    return std::floor((thursday - jan1) / 7) + 1;
}

} // namespace fdates2

using namespace fdates2;

// DAYS360: the days between two dates counted in months of 30 days, by the
// US method (the end of February counts as its 30th when the period starts
// there; an end on a 31st counts whole unless the start is a 30th or 31st)
// or, with TRUE, the European (every 31st a 30th).
Value FnDays360(Context& cx, Args& args) {
    double a = 0, b = 0;
    bool european = false;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, a, failed) || !fdate::DayArg(cx, args, 1, b, failed) ||
        !BooleanArg(cx, args, 2, false, european, failed))
        return failed;
    double sign = 1;
    if (european && b < a) {
        std::swap(a, b);
        sign = -1;
    }
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    if (!SerialDate(a, y1, m1, d1) || !SerialDate(b, y2, m2, d2)) return Value::Fail(Error::Num);
    if (d1 == 31)
        d1 = 30;
    else if (!european && m1 == 2 && d1 == fdate::DaysInMonth(y1, 2))
        d1 = 30;
    if (d2 == 31 && (european || d1 == 30)) d2 = 30;
    return Value::Number(sign * ((y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (d2 - d1)));
}

// ISOWEEKNUM: the ISO week of the year (weeks from Monday, week 1 the one
// that holds the year's first Thursday).
Value FnIsoWeekNum(Context& cx, Args& args) {
    double d = 0;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, d, failed)) return failed;
    const double w = IsoWeek(d);
    return w > 0 ? Value::Number(w) : Value::Fail(Error::Num);
}

// WEEKNUM: the week of the year, week 1 the one that holds 1 January, weeks
// starting on the day the type names (1 or 17 Sunday, 2 or 11 Monday, 12-16
// Tuesday to Saturday); type 21 the ISO week.
Value FnWeekNum(Context& cx, Args& args) {
    double d = 0, type = 1;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, d, failed) || !IntegerArg(cx, args, 1, 1, type, failed)) return failed;
    const int t = int(type);
    if (t == 21) {
        const double w = IsoWeek(d);
        return w > 0 ? Value::Number(w) : Value::Fail(Error::Num);
    }
    int start = -1;
    if (t == 1 || t == 17) start = 0;
    if (t == 2 || t == 11) start = 1;
    if (t >= 12 && t <= 16) start = t - 10;
    if (start < 0 || type != t) return Value::Fail(Error::Num);
    int y = 0, m = 0, day = 0;
    double jan1 = 0;
    if (!SerialDate(d, y, m, day) || !DateSerial(y, 1, 1, jan1)) return Value::Fail(Error::Num);
    const int offset = (fdate::Weekday(jan1) - start + 7) % 7;
    return Value::Number(std::floor((d - jan1 + offset) / 7) + 1);
}

// NETWORKDAYS.INTL: the working days from one date to the other, both
// counted, for the weekend given, less the holidays among them; below zero
// when the end comes first.
Value FnNetworkDaysIntl(Context& cx, Args& args) {
    double a = 0, b = 0;
    bool off[7];
    std::vector<double> holidays;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, a, failed) || !fdate::DayArg(cx, args, 1, b, failed) ||
        !WeekendArg(cx, args, 2, off, true, failed) || !fdate::HolidaysArg(cx, args, 3, holidays, failed))
        return failed;
    const double sign = a <= b ? 1 : -1;
    if (a > b) std::swap(a, b);
    const int perWeek = int(std::count(std::begin(off), std::end(off), false));
    const double weeks = std::floor((b - a + 1) / 7);
    double n = weeks * perWeek;
    for (double d = a + weeks * 7; d <= b; ++d) n += !off[fdate::Weekday(d)];
    for (const double h : holidays)
        if (h >= a && h <= b && !off[fdate::Weekday(h)]) --n;
    return Value::Number(sign * n);
}

// WORKDAY.INTL: the date so many working days (for the weekend given, and
// not holidays) after the start, or before it for a negative count.
Value FnWorkDayIntl(Context& cx, Args& args) {
    double start = 0, days = 0;
    bool off[7];
    std::vector<double> holidays;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, start, failed) || !IntegerArg(cx, args, 1, 0, days, failed) ||
        !WeekendArg(cx, args, 2, off, false, failed) || !fdate::HolidaysArg(cx, args, 3, holidays, failed))
        return failed;
    if (std::fabs(days) > 1e7) return Value::Fail(Error::Num);
    if (days == 0) return Value::Number(start);
    std::erase_if(holidays, [&](double h) { return off[fdate::Weekday(h)]; });
    const int perWeek = int(std::count(std::begin(off), std::end(off), false));
    const int dir = days > 0 ? 1 : -1;
    // Every holiday met on the way asks for one working day more beyond it.
    double from = start, to = StepWorkdays(start, std::fabs(days), dir, off, perWeek);
    for (;;) {
        const auto lo = dir > 0 ? std::upper_bound(holidays.begin(), holidays.end(), from)
                                : std::lower_bound(holidays.begin(), holidays.end(), to);
        const auto hi = dir > 0 ? std::upper_bound(holidays.begin(), holidays.end(), to)
                                : std::lower_bound(holidays.begin(), holidays.end(), from);
        const double met = double(hi - lo);
        if (met <= 0) break;
        from = to;
        to = StepWorkdays(to, met, dir, off, perWeek);
    }
    if (to < 0 || to > 2958465) return Value::Fail(Error::Num);
    return Value::Number(to);
}

// YEARFRAC: the years between two dates by a day-count basis.
Value FnYearFrac(Context& cx, Args& args) {
    double a = 0, b = 0;
    int basis = 0;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, a, failed) || !fdate::DayArg(cx, args, 1, b, failed) ||
        !fmoney::BasisArg(cx, args, 2, basis, failed))
        return failed;
    return Value::Number(fmoney::YearFrac(a, b, basis));
}

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kDates2Rows[] = {
    RawRow("DAYS360", 2, 3, Lifted<FnDays360>),
    RawRow("ISOWEEKNUM", 1, 1, Lifted<FnIsoWeekNum>),
    RawRow("NETWORKDAYS.INTL", 2, 4, FnNetworkDaysIntl),
    RawRow("WEEKNUM", 1, 2, Lifted<FnWeekNum>),
    RawRow("WORKDAY.INTL", 2, 4, FnWorkDayIntl),
    RawRow("YEARFRAC", 2, 3, Lifted<FnYearFrac>),
};

} // namespace

FunctionRows Dates2Rows() { return {kDates2Rows, std::size(kDates2Rows)}; }

} // namespace platform::sheet::formula::fn
