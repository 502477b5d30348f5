// Dates and times of day: serial dates of the 1900 system (its 29 February
// 1900 included), times as the day's fraction. Dates made and taken apart
// (DATE, YEAR, TIME, HOUR...), read from texts (DATEVALUE, TIMEVALUE),
// moved by months (EDATE, EOMONTH), weeks (WEEKDAY, WEEKNUM, ISOWEEKNUM),
// and days between dates (DAYS, DAYS360, DATEDIF, YEARFRAC); the date
// readers the other families share. Working days have a file of their own.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/WorkbookEntries.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsDateParts.h"
#include "platform/sheet/formula/FormulaFunctionsFinance.h"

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
Value TimePart(double serial, int part) {
    int h = 0, m = 0, s = 0;
    double fraction = 0;
    Clock(serial, h, m, s, fraction);
    if (part == 2 && fraction >= 0.5) s = (s + 1) % 60;
    return Value::Number(double(part == 0 ? h : part == 1 ? m : s));
}

// YEAR, MONTH and DAY of a serial date.
Value DatePart(double serial, int part) {
    int y = 0, m = 0, d = 0;
    if (!SerialDate(serial, y, m, d)) return Value::Fail(Error::Num);
    return Value::Number(part == 0 ? y : (part == 1 ? m : d));
}

// DATE: the serial date of a year, month and day (months and days past
// their ends carried over).
Value DateOf(double y, double m, double d) {
    double serial = 0;
    if (!DateSerial(y, m, d, serial)) return Value::Fail(Error::Num);
    return Value::Number(serial);
}

// TIME: hours, minutes and seconds (carried over) as the day's fraction;
// a whole day and more wraps around.
Value TimeOf(double h, double m, double s) {
    const double total = h * 3600 + m * 60 + s;
    if (total < 0) return Value::Fail(Error::Num);
    return Value::Number(std::fmod(total, kSecondsPerDay) / kSecondsPerDay);
}

// WEEKDAY: the day of the week, numbered as the type says (1 or 17 from
// Sunday 1, 2 or 11 from Monday 1, 3 from Monday 0, 12-16 from Tuesday to
// Saturday 1).
Value WeekdayOf(double day, double type) {
    const int w = Weekday(day);  // 0 Sunday
    const int t = int(type);
    if (t == 1 || t == 17) return Value::Number(w + 1);
    if (t == 2 || t == 11) return Value::Number((w + 6) % 7 + 1);
    if (t == 3) return Value::Number((w + 6) % 7);
    return Value::Number((w + 7 - (t - 10)) % 7 + 1);
}

// EOMONTH: the last day of the month so many months on.
Value EoMonth(double day, double months) {
    double serial = 0;
    int y = 0, m = 0, d = 0;
    if (!SerialDate(day, y, m, d) || !DateSerial(y, m + months + 1, 0, serial)) return Value::Fail(Error::Num);
    return Value::Number(serial);
}

// EDATE: the same day so many months on, or that month's last day.
Value EDate(double day, double months) {
    double serial = 0;
    int y = 0, m = 0, d = 0;
    if (!SerialDate(day, y, m, d) || std::fabs(months) > 120000) return Value::Fail(Error::Num);
    const double index = double(y) * 12 + (m - 1) + months;
    const double ny = std::floor(index / 12);
    const int nm = int(index - ny * 12) + 1;
    if (ny < 1900 || ny > 9999) return Value::Fail(Error::Num);
    const int nd = std::min(d, DaysInMonth(int(ny), nm));
    if (!DateSerial(ny, nm, nd, serial)) return Value::Fail(Error::Num);
    return Value::Number(serial);
}

// DATEVALUE: the serial date of a text of a date (its time left aside).
Value DateValue(Context& cx, const Value& v) {
    if (v.IsError()) return v;
    double serial = 0;
    bool hasDate = false;
    bool hasTime = false;
    if (!v.IsText() || !ReadDateTime(cx, v.Text, serial, hasDate, hasTime) || !hasDate)
        return Value::Fail(Error::Value);
    return Value::Number(std::floor(serial));
}

// TIMEVALUE: the time of day of a text, as the day's fraction.
Value TimeValue(Context& cx, const Value& v) {
    if (v.IsError()) return v;
    double serial = 0;
    bool hasDate = false;
    bool hasTime = false;
    // Hours past a day wrap around ("25:00" is 1:00), as in Calc.
    if (!v.IsText() || !ReadDateTime(cx, v.Text, serial, hasDate, hasTime) || !hasTime)
        return Value::Fail(Error::Value);
    return Value::Number(serial - std::floor(serial));
}

// DAYS: the days from the second date to the first; numbers as they are
// (their times too), a text its date's whole day. Each date is read and
// checked before the next.
Value Days(Context& cx, const Argv& a) {
    double d[2] = {0, 0};
    for (size_t i = 0; i < 2; ++i) {
        const Value& v = a.Val(i);
        Value failed;
        if (!SerialOf(cx, v, d[i], failed)) return failed;
        if (v.IsText()) d[i] = std::floor(d[i]);
        if (d[i] < 0 || d[i] >= 2958466) return Value::Fail(Error::Num);
    }
    return Value::Number(d[0] - d[1]);
}

// DATEDIF: whole years ("Y"), months ("M") or days ("D") from the first
// date to the second, or what is left of them past the whole years ("YM",
// "YD") or months ("MD"), as Calc counts them; a start after the end is
// "#NUM!".
Value DateDif(double a, double b, std::string unit) {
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

// DAYS360: the days between two dates counted in months of 30 days, by the
// US method (the end of February counts as its 30th when the period starts
// there; an end on a 31st counts whole unless the start is a 30th or 31st)
// or, with TRUE, the European (every 31st a 30th).
Value Days360(double a, double b, bool european) {
    double sign = 1;
    if (european && b < a) {
        std::swap(a, b);
        sign = -1;
    }
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    if (!SerialDate(a, y1, m1, d1) || !SerialDate(b, y2, m2, d2)) return Value::Fail(Error::Num);
    if (d1 == 31)
        d1 = 30;
    else if (!european && m1 == 2 && d1 == DaysInMonth(y1, 2))
        d1 = 30;
    if (d2 == 31 && (european || d1 == 30)) d2 = 30;
    return Value::Number(sign * ((y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (d2 - d1)));
}

// The ISO week of a day (weeks from Monday, week 1 the one that holds the
// year's first Thursday), "#NUM!" where it is no date.
Value IsoWeek(double d) {
    const double thursday = d - (Weekday(d) + 6) % 7 + 3;
    int y = 0, m = 0, day = 0;
    double jan1 = 0;
    if (!SerialDate(std::max(thursday, 1.0), y, m, day) || !DateSerial(y, 1, 1, jan1)) return Value::Fail(Error::Num);
    const double week = std::floor((thursday - jan1) / 7) + 1;
    return week > 0 ? Value::Number(week) : Value::Fail(Error::Num);
}

// WEEKNUM: the week of the year, week 1 the one that holds 1 January, weeks
// starting on the day the type names (1 or 17 Sunday, 2 or 11 Monday, 12-16
// Tuesday to Saturday); type 21 the ISO week.
Value WeekNum(double d, double type) {
    const int t = int(type);
    if (t == 21) return IsoWeek(d);
    int start = -1;
    if (t == 1 || t == 17) start = 0;
    if (t == 2 || t == 11) start = 1;
    if (t >= 12 && t <= 16) start = t - 10;
    if (start < 0 || type != t) return Value::Fail(Error::Num);
    int y = 0, m = 0, day = 0;
    double jan1 = 0;
    if (!SerialDate(d, y, m, day) || !DateSerial(y, 1, 1, jan1)) return Value::Fail(Error::Num);
    const int offset = (Weekday(jan1) - start + 7) % 7;
    return Value::Number(std::floor((d - jan1 + offset) / 7) + 1);
}

// The kinds of WEEKDAY's numbering.
constexpr Param WeekdayTypeParam() { return arg::Int(1).OneOf({1, 2, 3, 11, 12, 13, 14, 15, 16, 17}); }
// An hour, minute or second count of TIME: past 32767 "#NUM!".
constexpr Param ClockParam() { return arg::Int().AtMost(32767); }

} // namespace fdate

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kDatesRows[] = {
    Row("DATE", 3, [](Context&, const Argv& a) { return fdate::DateOf(a.Num(0), a.Num(1), a.Num(2)); },
        {arg::Num(), arg::Num(), arg::Num()}),
    Row("DATEDIF", 3, [](Context&, const Argv& a) { return fdate::DateDif(a.Num(0), a.Num(1), a.Text(2)); },
        {arg::Day(), arg::Day(), arg::Text()}),
    // Its text read in the body: a number is no date's text.
    Row("DATEVALUE", 1, [](Context& cx, const Argv& a) { return fdate::DateValue(cx, a.Val(0)); }, {arg::Any()}),
    // YEAR, MONTH and DAY read a number (a text of a date is no number here).
    Row("DAY", 1, [](Context&, const Argv& a) { return fdate::DatePart(a.Num(0), 2); }, {arg::Num()}),
    // Each date read and checked in turn, its kind deciding its day.
    Row("DAYS", 2, fdate::Days, {arg::Any(), arg::Any()}),
    Row("DAYS360", 2, [](Context&, const Argv& a) { return fdate::Days360(a.Num(0), a.Num(1), a.Bool(2)); },
        {arg::Day(), arg::Day(), arg::Bool(false)}),
    Row("EDATE", 2, [](Context&, const Argv& a) { return fdate::EDate(a.Num(0), a.Num(1)); }, {arg::Day(), arg::Int()}),
    Row("EOMONTH", 2, [](Context&, const Argv& a) { return fdate::EoMonth(a.Num(0), a.Num(1)); }, {arg::Day(), arg::Int()}),
    Row("HOUR", 1, [](Context&, const Argv& a) { return fdate::TimePart(a.Num(0), 0); }, {arg::Date().AtLeast(0)}),
    Row("ISOWEEKNUM", 1, [](Context&, const Argv& a) { return fdate::IsoWeek(a.Num(0)); }, {arg::Day()}),
    Row("MINUTE", 1, [](Context&, const Argv& a) { return fdate::TimePart(a.Num(0), 1); }, {arg::Date().AtLeast(0)}),
    Row("MONTH", 1, [](Context&, const Argv& a) { return fdate::DatePart(a.Num(0), 1); }, {arg::Num()}),
    RawRow("NOW", 0, 0, [](Context& cx, Args&) { return Value::Number(cx.Now()); }, true),
    Row("SECOND", 1, [](Context&, const Argv& a) { return fdate::TimePart(a.Num(0), 2); }, {arg::Date().AtLeast(0)}),
    Row("TIME", 3, [](Context&, const Argv& a) { return fdate::TimeOf(a.Num(0), a.Num(1), a.Num(2)); },
        {fdate::ClockParam(), fdate::ClockParam(), fdate::ClockParam()}),
    Row("TIMEVALUE", 1, [](Context& cx, const Argv& a) { return fdate::TimeValue(cx, a.Val(0)); }, {arg::Any()}),
    RawRow("TODAY", 0, 0, [](Context& cx, Args&) { return Value::Number(std::floor(cx.Now())); }, true),
    Row("WEEKDAY", 1, [](Context&, const Argv& a) { return fdate::WeekdayOf(a.Num(0), a.Num(1)); },
        {arg::Day(), fdate::WeekdayTypeParam()}),
    Row("WEEKNUM", 1, [](Context&, const Argv& a) { return fdate::WeekNum(a.Num(0), a.Num(1)); }, {arg::Day(), arg::Int(1)}),
    Row("YEAR", 1, [](Context&, const Argv& a) { return fdate::DatePart(a.Num(0), 0); }, {arg::Num()}),
    // The years between two dates by a day-count basis (0..4).
    Row("YEARFRAC", 2, [](Context&, const Argv& a) { return Value::Number(fmoney::YearFrac(a.Num(0), a.Num(1), int(a.Num(2)))); },
        {arg::Day(), arg::Day(), arg::Int(0).Between(0, 4)}),
};

} // namespace

FunctionRows DatesRows() { return {kDatesRows, std::size(kDatesRows)}; }

} // namespace platform::sheet::formula::fn
