// Dates and times of day: serial dates of the 1900 system (its 29 February
// 1900 included), times as the day's fraction.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/WorkbookEntries.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fdate {

constexpr double kSecondsPerDay = 86400;

// A text of a date, a time or both, read as the cells read what is typed;
// a date typed without its year falls in the calculation's year.
bool ReadDateTime(Context& cx, std::string_view t, double& serial, bool& hasDate, bool& hasTime) {
    int year = 0, month = 0, day = 0;
    if (!SerialDate(std::floor(cx.Now()), year, month, day)) year = sheet::ThisYear();
    sheet::TypedEntry e;
    if (!sheet::ReadTypedEntry(t, year, e) || !(e.HasDate || e.HasTime)) return false;
    serial = e.Value;
    hasDate = e.HasDate;
    hasTime = e.HasTime;
    return true;
}

} // namespace fdate

bool TypedTextNumber(Context& cx, std::string_view text, double& out) {
    int year = 0, month = 0, day = 0;
    if (!SerialDate(std::floor(cx.Now()), year, month, day)) year = sheet::ThisYear();
    sheet::TypedEntry e;
    if (!sheet::ReadTypedEntry(text, year, e)) return false;
    out = e.Value;
    return true;
}

namespace fdate {

// A value read as a serial date: a number, or a text of a number, a date
// or a time.
bool SerialOf(Context& cx, const Value& v, double& out, Value& fail) {
    Error e{};
    if (ToNumber(v, out, e)) return true;
    bool hasDate = false, hasTime = false;
    if (v.IsText() && ReadDateTime(cx, v.Text, out, hasDate, hasTime)) return true;
    fail = Value::Fail(e);
    return false;
}

bool SerialArg(Context& cx, Args& args, size_t i, double dflt, double& out, Value& fail) {
    if (i >= args.Count()) {
        out = dflt;
        return true;
    }
    return SerialOf(cx, ScalarArg(cx, args, i), out, fail);
}

// The serial's whole day, "#NUM!" where it is no date.
bool DayArg(Context& cx, Args& args, size_t i, double& day, Value& fail) {
    if (!SerialArg(cx, args, i, 0, day, fail)) return false;
    day = std::floor(day);
    if (day < 0 || day > 2958465) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    return true;
}

// 0 Sunday .. 6 Saturday, counted from the serial (serial 1 a Sunday).
int Weekday(double day) { return int(std::fmod(day + 6, 7)); }

// The 1900 system's months: its February 1900 has a 29th.
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 || y == 1900;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// The floor of a value taken to 15 significant digits, so that a serial a
// hair below a whole day counts as that day.
double ApproxFloor(double v) {
    if (v == 0 || !std::isfinite(v)) return std::floor(v);
    const double scale = std::pow(10.0, 14 - std::floor(std::log10(std::fabs(v))));
    return std::floor(std::round(v * scale) / scale);
}

// The time of day of a serial as the clock of Calc reads it: the seconds
// rounded to the nanosecond (to fewer digits when the serial carries a
// date), then hours, minutes and seconds cut, not rounded, so that
// 23:59:59.99 is still 23:59:59 and not the next day; `fraction` is what
// is left of the second.
void Clock(double serial, int& hour, int& minute, int& second, double& fraction) {
    hour = minute = second = 0;
    fraction = 0;
    const double time = serial - ApproxFloor(serial);
    if (time <= 0 || time >= 1) return;
    const double raw = time * kSecondsPerDay;
    int decimals = 9;
    if (std::fabs(serial) >= 1)
        decimals = std::clamp(10 - int(std::ceil(std::log10(std::fabs(serial)))), 2, 9);
    const double scale = std::pow(10.0, decimals);
    double s = std::round(raw * scale) / scale;
    if (s >= kSecondsPerDay) s = raw;
    hour = int(s / 3600);
    s -= hour * 3600.0;
    minute = int(s / 60);
    s -= minute * 60.0;
    second = int(s);
    fraction = s - second;
}

// HOUR and MINUTE cut; SECOND rounds its fraction, within the minute.
Value TimePart(Context& cx, Args& args, int part) {
    double serial = 0;
    Value failed;
    if (!SerialArg(cx, args, 0, 0, serial, failed)) return failed;
    if (serial < 0) return Value::Fail(Error::Num);
    int h = 0, m = 0, s = 0;
    double fraction = 0;
    Clock(serial, h, m, s, fraction);
    if (part == 2 && fraction >= 0.5) s = (s + 1) % 60;
    return Value::Number(double(part == 0 ? h : part == 1 ? m : s));
}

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

// The days of the holidays argument i (cells, an array or one value;
// blanks left out), sorted, each once; a truth value or a text that is no
// number is "#VALUE!".
bool HolidaysArg(Context& cx, Args& args, size_t i, std::vector<double>& out, Value& failed) {
    if (args.Count() <= i || args.IsEmpty(i)) return true;
    const bool complete = ForEachValue(cx, args.Get(i), [&](const Value& v, bool) {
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

} // namespace fdate

// WEEKDAY: the day of the week, numbered as the second argument says.
Value FnWeekday(Context& cx, Args& args) {
    double day = 0, type = 1;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, day, failed) || !IntegerArg(cx, args, 1, 1, type, failed)) return failed;
    const int w = fdate::Weekday(day);  // 0 Sunday
    const int t = int(type);
    if (t == 1 || t == 17) return Value::Number(w + 1);
    if (t == 2 || t == 11) return Value::Number((w + 6) % 7 + 1);
    if (t == 3) return Value::Number((w + 6) % 7);
    if (t >= 12 && t <= 16) return Value::Number((w + 7 - (t - 10)) % 7 + 1);
    return Value::Fail(Error::Num);
}

// EOMONTH: the last day of the month so many months on.
Value FnEoMonth(Context& cx, Args& args) {
    double day = 0, months = 0, serial = 0;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, day, failed) || !IntegerArg(cx, args, 1, 0, months, failed)) return failed;
    int y = 0, m = 0, d = 0;
    if (!SerialDate(day, y, m, d) || !DateSerial(y, m + months + 1, 0, serial)) return Value::Fail(Error::Num);
    return Value::Number(serial);
}

// EDATE: the same day so many months on, or that month's last day.
Value FnEDate(Context& cx, Args& args) {
    double day = 0, months = 0, serial = 0;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, day, failed) || !IntegerArg(cx, args, 1, 0, months, failed)) return failed;
    int y = 0, m = 0, d = 0;
    if (!SerialDate(day, y, m, d) || std::fabs(months) > 120000) return Value::Fail(Error::Num);
    const double index = double(y) * 12 + (m - 1) + months;
    const double ny = std::floor(index / 12);
    const int nm = int(index - ny * 12) + 1;
    if (ny < 1900 || ny > 9999) return Value::Fail(Error::Num);
    const int nd = std::min(d, fdate::DaysInMonth(int(ny), nm));
    if (!DateSerial(ny, nm, nd, serial)) return Value::Fail(Error::Num);
    return Value::Number(serial);
}

// DATEVALUE: the serial date of a text of a date (its time left aside).
Value FnDateValue(Context& cx, Args& args) {
    const Value v = ScalarArg(cx, args, 0);
    if (v.IsError()) return v;
    double serial = 0;
    bool hasDate = false;
    bool hasTime = false;
    if (!v.IsText() || !fdate::ReadDateTime(cx, v.Text, serial, hasDate, hasTime) || !hasDate)
        return Value::Fail(Error::Value);
    return Value::Number(std::floor(serial));
}

// TIMEVALUE: the time of day of a text, as the day's fraction.
Value FnTimeValue(Context& cx, Args& args) {
    const Value v = ScalarArg(cx, args, 0);
    if (v.IsError()) return v;
    double serial = 0;
    bool hasDate = false;
    bool hasTime = false;
    // Hours past a day wrap around ("25:00" is 1:00), as in Calc.
    if (!v.IsText() || !fdate::ReadDateTime(cx, v.Text, serial, hasDate, hasTime) || !hasTime)
        return Value::Fail(Error::Value);
    return Value::Number(serial - std::floor(serial));
}

// TIME: hours, minutes and seconds (carried over) as the day's fraction;
// a whole day and more wraps around.
Value FnTime(Context& cx, Args& args) {
    double h = 0, m = 0, s = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, h, failed) || !IntegerArg(cx, args, 1, 0, m, failed) ||
        !IntegerArg(cx, args, 2, 0, s, failed))
        return failed;
    if (h > 32767 || m > 32767 || s > 32767) return Value::Fail(Error::Num);
    const double total = h * 3600 + m * 60 + s;
    if (total < 0) return Value::Fail(Error::Num);
    return Value::Number(std::fmod(total, fdate::kSecondsPerDay) / fdate::kSecondsPerDay);
}

Value FnHour(Context& cx, Args& args) { return fdate::TimePart(cx, args, 0); }
Value FnMinute(Context& cx, Args& args) { return fdate::TimePart(cx, args, 1); }
Value FnSecond(Context& cx, Args& args) { return fdate::TimePart(cx, args, 2); }

// DAYS: the days from the second date to the first; numbers as they are
// (their times too), a text its date's whole day.
Value FnDays(Context& cx, Args& args) {
    double d[2] = {0, 0};
    for (size_t i = 0; i < 2; ++i) {
        const Value v = ScalarArg(cx, args, i);
        Value failed;
        if (!fdate::SerialOf(cx, v, d[i], failed)) return failed;
        if (v.IsText()) d[i] = std::floor(d[i]);
        if (d[i] < 0 || d[i] >= 2958466) return Value::Fail(Error::Num);
    }
    return Value::Number(d[0] - d[1]);
}

// NETWORKDAYS: Mondays to Fridays from one date to the other, both counted,
// less the holidays among them; below zero when the end comes first.
Value FnNetworkDays(Context& cx, Args& args) {
    double a = 0, b = 0;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, a, failed) || !fdate::DayArg(cx, args, 1, b, failed)) return failed;
    const double sign = a <= b ? 1 : -1;
    if (a > b) std::swap(a, b);
    double n = fdate::WorkdaysBetween(a, b);
    std::vector<double> holidays;
    if (!fdate::HolidaysArg(cx, args, 2, holidays, failed)) return failed;
    for (const double h : holidays) {
        const int w = fdate::Weekday(h);
        if (h >= a && h <= b && w != 0 && w != 6) --n;
    }
    return Value::Number(sign * n);
}

// WORKDAY: the date so many weekdays (Mondays to Fridays that are no
// holiday) after the start, or before it for a negative count; the start
// itself for none.
Value FnWorkDay(Context& cx, Args& args) {
    double start = 0, days = 0;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, start, failed) || !IntegerArg(cx, args, 1, 0, days, failed)) return failed;
    std::vector<double> holidays;
    if (!fdate::HolidaysArg(cx, args, 2, holidays, failed)) return failed;
    if (std::fabs(days) > 1e7) return Value::Fail(Error::Num);
    std::erase_if(holidays, [](double h) {
        const int w = fdate::Weekday(h);
        return w == 0 || w == 6;
    });
    // Every holiday met on the way asks for one weekday more beyond it; each
    // round passes at least one, so there are no more rounds than holidays.
    double from = start, to = fdate::AddWeekdays(start, days);
    for (;;) {
        const auto lo = days > 0 ? std::upper_bound(holidays.begin(), holidays.end(), from)
                                 : std::lower_bound(holidays.begin(), holidays.end(), to);
        const auto hi = days > 0 ? std::upper_bound(holidays.begin(), holidays.end(), to)
                                 : std::lower_bound(holidays.begin(), holidays.end(), from);
        const double met = double(hi - lo);
        if (days == 0 || met <= 0) break;
        from = to;
        to = fdate::AddWeekdays(to, days > 0 ? met : -met);
    }
    if (to < 0 || to > 2958465) return Value::Fail(Error::Num);
    return Value::Number(to);
}

// DATEDIF: whole years ("Y"), months ("M") or days ("D") from the first
// date to the second, or what is left of them past the whole years ("YM",
// "YD") or months ("MD"), as Calc counts them; a start after the end is
// "#NUM!".
Value FnDateDif(Context& cx, Args& args) {
    double a = 0, b = 0;
    std::string unit;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, a, failed) || !fdate::DayArg(cx, args, 1, b, failed) ||
        !TextArg(cx, args, 2, unit, failed))
        return failed;
    if (a > b) return Value::Fail(Error::Num);
    for (char& c : unit) c = char(std::toupper(static_cast<unsigned char>(c)));
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    if (!SerialDate(a, y1, m1, d1) || !SerialDate(b, y2, m2, d2)) return Value::Fail(Error::Num);
    const int months = (m2 - m1 + 12 * (y2 - y1)) - (d1 > d2 ? 1 : 0);
    // Whether the end has reached the start's day of the year.
    const bool yearDone = m2 > m1 || (m2 == m1 && d2 >= d1);
    double from = 0;
    if (unit == "D") return Value::Number(b - a);
    if (unit == "M") return Value::Number(months);
    if (unit == "YM") return Value::Number(months % 12);
    if (unit == "Y") return Value::Number(y2 > y1 ? y2 - y1 - (yearDone ? 0 : 1) : 0);
    if (unit == "MD") {
        if (d1 <= d2) return Value::Number(d2 - d1);
        // The start's day in the month before the end's (carried over past
        // a short month's end).
        if (!DateSerial(m2 == 1 ? y2 - 1 : y2, m2 == 1 ? 12 : m2 - 1, d1, from)) return Value::Fail(Error::Num);
        return Value::Number(b - from);
    }
    if (unit == "YD") {
        if (!DateSerial(yearDone ? y2 : y2 - 1, m1, d1, from)) return Value::Fail(Error::Num);
        return Value::Number(b - from);
    }
    return Value::Fail(Error::Num);
}

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kDateRows[] = {
    RawRow("DATEDIF", 3, 3, Lifted<FnDateDif>),
    RawRow("DATEVALUE", 1, 1, Lifted<FnDateValue>),
    RawRow("DAYS", 2, 2, Lifted<FnDays>),
    RawRow("EDATE", 2, 2, Lifted<FnEDate>),
    RawRow("EOMONTH", 2, 2, Lifted<FnEoMonth>),
    RawRow("HOUR", 1, 1, Lifted<FnHour>),
    RawRow("MINUTE", 1, 1, Lifted<FnMinute>),
    RawRow("NETWORKDAYS", 2, 3, FnNetworkDays),
    RawRow("SECOND", 1, 1, Lifted<FnSecond>),
    RawRow("TIME", 3, 3, Lifted<FnTime>),
    RawRow("TIMEVALUE", 1, 1, Lifted<FnTimeValue>),
    RawRow("WEEKDAY", 1, 2, Lifted<FnWeekday>),
    RawRow("WORKDAY", 2, 3, FnWorkDay),
};

} // namespace

FunctionRows DateRows() { return {kDateRows, std::size(kDateRows)}; }

} // namespace platform::sheet::formula::fn
