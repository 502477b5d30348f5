// Working days: counted between two dates (NETWORKDAYS) or stepped over
// from one (WORKDAY), with Saturday and Sunday off or the weekend given
// (the .INTL forms), less the holidays given as cells or an array.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsDateParts.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fwork {

using fdate::Weekday;

// Weekdays (Monday to Friday) from day a to day b, both counted, a <= b.
double WorkdaysBetween(double a, double b) {
    const double days = b - a + 1;
    const double weeks = std::floor(days / 7);
    double n = weeks * 5;
    for (double d = a + weeks * 7; d <= b; ++d) {
        const int w = Weekday(d);
        n += w != 0 && w != 6;
    }
    return n;
}

// The days of the holidays (cells, an array or one value; blanks left out,
// a left-out argument none), sorted, each once; a truth value or a text
// that is no number is "#VALUE!".
bool Holidays(Context& cx, const Value& given, std::vector<double>& out, Value& failed) {
    const bool complete = ForEachValue(cx, given, [&](const Value& v, bool) {
        if (v.IsBlank()) return true;
        if (v.IsError()) {
            failed = v;
            return false;
        }
        double d = 0;
        Error e{};
        if (v.IsBoolean() || !ToNumber(v, d, e)) {
            failed = Value::Fail(Error::Value);
            return false;
        }
        out.push_back(std::floor(d));
        return true;
    });
    if (failed.IsError()) return false;
    if (!complete) {
        failed = Value::Fail(Error::Calc);
        return false;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// The n-th weekday after day d (before it for n < 0), d itself for n = 0;
// a weekend start counts as the Friday before (going on) or the Monday
// after (going back).
double AddWeekdays(double d, double n) {
    if (n == 0) return d;
    const int w = Weekday(d);  // 0 Sunday
    if (w == 0) d += n > 0 ? -2 : 1;
    if (w == 6) d += n > 0 ? -1 : 2;
    const double k = (Weekday(d) + 6) % 7;  // 0 Monday .. 4 Friday
    const double weeks = std::floor((k + n) / 5);
    return d - k + weeks * 7 + (k + n - weeks * 5);
}

// The weekend (left out: Saturday and Sunday) as which days of the week
// (0 Sunday .. 6 Saturday) are off: a number 1-7 (two days from Saturday
// and Sunday on), 11-17 (one day, from Sunday), or seven 0s and 1s from
// Monday to Sunday. A week with no working day is "#VALUE!" where working
// days are stepped over (WORKDAY.INTL), none to count where they are
// counted.
bool Weekend(const Value* given, bool (&off)[7], bool allOff, Value& fail) {
    std::fill(std::begin(off), std::end(off), false);
    if (!given) {
        off[0] = off[6] = true;
        return true;
    }
    const Value& v = *given;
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
        if (!off[Weekday(d)]) --left;
    }
    return d;
}

// NETWORKDAYS: Mondays to Fridays from one date to the other, both counted,
// less the holidays among them; below zero when the end comes first.
Value NetworkDays(Context& cx, const Argv& a) {
    double from = a.Num(0), to = a.Num(1);
    const double sign = from <= to ? 1 : -1;
    if (from > to) std::swap(from, to);
    double n = WorkdaysBetween(from, to);
    std::vector<double> holidays;
    Value failed;
    if (!Holidays(cx, a.Val(2), holidays, failed)) return failed;
    for (const double h : holidays) {
        const int w = Weekday(h);
        if (h >= from && h <= to && w != 0 && w != 6) --n;
    }
    return Value::Number(sign * n);
}

// WORKDAY: the date so many weekdays (Mondays to Fridays that are no
// holiday) after the start, or before it for a negative count; the start
// itself for none. The holidays are read before the count is judged.
Value WorkDay(Context& cx, const Argv& a) {
    const double start = a.Num(0), days = a.Num(1);
    std::vector<double> holidays;
    Value failed;
    if (!Holidays(cx, a.Val(2), holidays, failed)) return failed;
    if (std::fabs(days) > 1e7) return Value::Fail(Error::Num);
    std::erase_if(holidays, [](double h) {
        const int w = Weekday(h);
        return w == 0 || w == 6;
    });
    // Every holiday met on the way asks for one weekday more beyond it; each
    // round passes at least one, so there are no more rounds than holidays.
    double from = start, to = AddWeekdays(start, days);
    for (;;) {
        const auto lo = days > 0 ? std::upper_bound(holidays.begin(), holidays.end(), from)
                                 : std::lower_bound(holidays.begin(), holidays.end(), to);
        const auto hi = days > 0 ? std::upper_bound(holidays.begin(), holidays.end(), to)
                                 : std::lower_bound(holidays.begin(), holidays.end(), from);
        const double met = double(hi - lo);
        if (days == 0 || met <= 0) break;
        from = to;
        to = AddWeekdays(to, days > 0 ? met : -met);
    }
    if (to < 0 || to > 2958465) return Value::Fail(Error::Num);
    return Value::Number(to);
}

// NETWORKDAYS.INTL: the working days from one date to the other, both
// counted, for the weekend given, less the holidays among them; below zero
// when the end comes first.
Value NetworkDaysIntl(Context& cx, const Argv& a) {
    double from = a.Num(0), to = a.Num(1);
    bool off[7];
    std::vector<double> holidays;
    Value failed;
    if (!Weekend(a.Given(2) ? &a.Val(2) : nullptr, off, true, failed) || !Holidays(cx, a.Val(3), holidays, failed))
        return failed;
    const double sign = from <= to ? 1 : -1;
    if (from > to) std::swap(from, to);
    const int perWeek = int(std::count(std::begin(off), std::end(off), false));
    const double weeks = std::floor((to - from + 1) / 7);
    double n = weeks * perWeek;
    for (double d = from + weeks * 7; d <= to; ++d) n += !off[Weekday(d)];
    for (const double h : holidays)
        if (h >= from && h <= to && !off[Weekday(h)]) --n;
    return Value::Number(sign * n);
}

// WORKDAY.INTL: the date so many working days (for the weekend given, and
// not holidays) after the start, or before it for a negative count.
Value WorkDayIntl(Context& cx, const Argv& a) {
    const double start = a.Num(0), days = a.Num(1);
    bool off[7];
    std::vector<double> holidays;
    Value failed;
    if (!Weekend(a.Given(2) ? &a.Val(2) : nullptr, off, false, failed) || !Holidays(cx, a.Val(3), holidays, failed))
        return failed;
    if (std::fabs(days) > 1e7) return Value::Fail(Error::Num);
    if (days == 0) return Value::Number(start);
    std::erase_if(holidays, [&](double h) { return off[Weekday(h)]; });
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

} // namespace fwork

// ---- The rows ---------------------------------------------------------------

namespace {

// The dates lift over arrays; the holidays are cells or an array as given
// (arg::Ref), and the weekend, a number or a text, is read in the body (an
// empty one is Saturday and Sunday).
const FunctionInfo kWorkdaysRows[] = {
    Row("NETWORKDAYS", 2, fwork::NetworkDays, {arg::Day(), arg::Day(), arg::Ref()}),
    Row("NETWORKDAYS.INTL", 2, fwork::NetworkDaysIntl, {arg::Day(), arg::Day(), arg::Any().EmptyLeftOut(), arg::Ref()}),
    Row("WORKDAY", 2, fwork::WorkDay, {arg::Day(), arg::Int(), arg::Ref()}),
    Row("WORKDAY.INTL", 2, fwork::WorkDayIntl, {arg::Day(), arg::Int(), arg::Any().EmptyLeftOut(), arg::Ref()}),
};

} // namespace

FunctionRows WorkdaysRows() { return {kWorkdaysRows, std::size(kWorkdaysRows)}; }

} // namespace platform::sheet::formula::fn
