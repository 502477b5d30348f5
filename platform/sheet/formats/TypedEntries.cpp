#include "platform/sheet/formats/TypedEntries.h"
#include "platform/sheet/formats/NumberRounding.h"
#include "platform/sheet/formats/SerialDates.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace platform::sheet::formats {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

void Spaces(std::string_view s, size_t& i) {
    while (i < s.size() && s[i] == ' ') ++i;
}

// 1 to `most` digits at i; `count` says how many.
bool Number(std::string_view s, size_t& i, size_t most, int& out, size_t* count = nullptr) {
    size_t n = 0;
    out = 0;
    while (i < s.size() && Digit(s[i])) {
        if (++n > most) return false;
        out = out * 10 + (s[i++] - '0');
    }
    if (count) *count = n;
    return n > 0;
}

// A month by its English name or its first three letters, in any case.
bool MonthName(std::string_view s, size_t& i, int& month) {
    static const char* const kNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};
    size_t n = 0;
    while (i + n < s.size() && std::isalpha(static_cast<unsigned char>(s[i + n]))) ++n;
    if (n < 3) return false;
    for (int m = 0; m < 12; ++m) {
        const size_t full = std::strlen(kNames[m]);
        if ((n == 3 || n == full) && strncasecmp(s.data() + i, kNames[m], n) == 0) {
            month = m + 1;
            i += n;
            return true;
        }
    }
    return false;
}

// Two digits of a year name 1930 to 2029, as the spreadsheet's default
// century window reads them.
int FullYear(int year, size_t digits) {
    if (digits <= 2) return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

// The serial of a day of the real calendar (no 29 February 1900), from
// 1900 on; false for a day its month does not have.
bool DaySerial(int year, int month, int day, double& serial) {
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > (month == 2 && leap ? 29 : kDays[month - 1])) return false;
    return DateSerial(year, month, day, serial);
}

// A separator between the parts of a date with a month name: spaces or
// one "-".
bool NameSeparator(std::string_view s, size_t& i) {
    const size_t at = i;
    Spaces(s, i);
    if (i < s.size() && s[i] == '-' && i == at) {
        ++i;
        return true;
    }
    return i > at;
}

// A date at i: "2026-12-16" (iso), "16/12/2026", "16/12", "16 Dec 2026",
// "16-Dec-2026", "16 Dec", "Dec 16 2026", "Dec 2026".
bool ReadDate(std::string_view s, size_t& i, int thisYear, double& serial, bool& iso) {
    size_t j = i, n = 0;
    int a = 0, b = 0, c = 0, month = 0;
    iso = false;
    if (Number(s, j, 4, a, &n)) {
        if (n == 4 && j < s.size() && s[j] == '-') {
            // Year, month and day, as ISO 8601 writes them.
            ++j;
            if (!Number(s, j, 2, b) || j >= s.size() || s[j++] != '-' || !Number(s, j, 2, c)) return false;
            if (!DaySerial(a, b, c, serial)) return false;
            iso = true;
            i = j;
            return true;
        }
        if (n > 2) return false;
        if (j < s.size() && s[j] == '/') {
            // Day first, as New Zealand writes it; the year may be left out.
            ++j;
            if (!Number(s, j, 2, b)) return false;
            int year = thisYear;
            if (j < s.size() && s[j] == '/') {
                ++j;
                size_t yd = 0;
                if (!Number(s, j, 4, c, &yd)) return false;
                year = FullYear(c, yd);
            }
            if (!DaySerial(year, b, a, serial)) return false;
            i = j;
            return true;
        }
        // "16 Dec 2026", "16-Dec-26", "16 Dec".
        if (!NameSeparator(s, j) || !MonthName(s, j, month)) return false;
        int year = thisYear;
        size_t k = j;
        if (NameSeparator(s, k) && k < s.size() && Digit(s[k])) {
            size_t yd = 0;
            if (!Number(s, k, 4, c, &yd)) return false;
            year = FullYear(c, yd);
            j = k;
        }
        if (!DaySerial(year, month, a, serial)) return false;
        i = j;
        return true;
    }
    // "Dec 16 2026", "Dec 2026", "Dec 16".
    j = i;
    if (!MonthName(s, j, month) || !NameSeparator(s, j)) return false;
    size_t d1 = 0;
    if (!Number(s, j, 4, a, &d1)) return false;
    int day = 1, year = thisYear;
    size_t k = j;
    if (d1 <= 2 && NameSeparator(s, k) && k < s.size() && Digit(s[k])) {
        size_t yd = 0;
        if (!Number(s, k, 4, c, &yd)) return false;
        day = a;
        year = FullYear(c, yd);
        j = k;
    } else if (d1 > 2 || a > 31) {
        year = FullYear(a, d1);
    } else {
        day = a;
    }
    if (!DaySerial(year, month, day, serial)) return false;
    i = j;
    return true;
}

// A time at i: hours (any number of them), minutes and optional seconds
// with a fraction, and AM or PM. `fraction` tells whether the seconds had
// one; `twelve` whether AM or PM was given; `minutesFirst` whether it was
// minutes and seconds with a fraction ("12:30.5").
bool ReadTime(std::string_view s, size_t& i, double& days, bool& fraction, bool& twelve, bool& minutesFirst) {
    size_t j = i;
    int h = 0, m = 0, sec = 0;
    double part = 0;
    fraction = twelve = minutesFirst = false;
    size_t mDigits = 0, sDigits = 0;
    if (!Number(s, j, 9, h) || j >= s.size() || s[j++] != ':' || !Number(s, j, 9, m, &mDigits)) return false;
    if (j + 1 < s.size() && s[j] == '.' && Digit(s[j + 1])) {
        // Minutes, then seconds with a fraction ("12:30.5"), as a stopwatch
        // writes them; seconds past 59 after minutes of 0.
        const size_t at = j++;
        while (j < s.size() && Digit(s[j])) ++j;
        part = std::strtod(std::string(s.substr(at, j - at)).c_str(), nullptr);
        if ((m > 59 || mDigits > 2) && h != 0) return false;
        days = (double(h) * 60 + m + part) / 86400;
        fraction = minutesFirst = true;
        i = j;
        return true;
    }
    if (j < s.size() && s[j] == ':') {
        ++j;
        if (!Number(s, j, 9, sec, &sDigits)) return false;
        if (j < s.size() && s[j] == '.') {
            const size_t at = j++;
            while (j < s.size() && Digit(s[j])) ++j;
            if (j == at + 1) return false;
            part = std::strtod(std::string(s.substr(at, j - at)).c_str(), nullptr);
            fraction = true;
        }
    }
    size_t k = j;
    Spaces(s, k);
    if (k + 2 <= s.size() && (strncasecmp(s.data() + k, "AM", 2) == 0 || strncasecmp(s.data() + k, "PM", 2) == 0)) {
        if (h > 12) return false;
        h = h % 12 + ((s[k] | 0x20) == 'p' ? 12 : 0);
        j = k + 2;
        twelve = true;
    }
    // The first part after hours of 0 may run over ("0:90" is 1:30), as
    // a spreadsheet reads minutes or seconds alone; later ones may not.
    const bool minutesOver = m > 59 || mDigits > 2, secondsOver = sec > 59 || sDigits > 2;
    if ((minutesOver && (h != 0 || twelve)) || (secondsOver && (h != 0 || m != 0 || twelve))) return false;
    days = (double(h) * 3600 + m * 60 + sec + part) / 86400;
    i = j;
    return true;
}

// An amount at i: digits grouped in threes by commas or not, a point and
// decimals, an exponent. Its value, and whether it had an exponent.
bool ReadAmount(std::string_view s, size_t& i, double& value, bool& exponent) {
    std::string plain;
    size_t j = i, group = 0;
    bool grouped = false, digits = false;
    exponent = false;
    while (j < s.size() && (Digit(s[j]) || s[j] == ',')) {
        if (s[j] == ',') {
            // Before a comma one to three digits, or a whole group of three;
            // after the last one three more.
            if (group == 0 || group > 3 || (grouped && group != 3)) return false;
            grouped = true;
            group = 0;
        } else {
            plain += s[j];
            ++group;
            digits = true;
        }
        ++j;
    }
    if (grouped && group != 3) return false;
    if (j < s.size() && s[j] == '.') {
        plain += s[j++];
        while (j < s.size() && Digit(s[j])) plain += s[j++], digits = true;
    }
    if (!digits) return false;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E') && !grouped) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && Digit(s[k])) {
            plain += 'e';
            plain.append(s.substr(j + 1, k - j - 1));
            while (k < s.size() && Digit(s[k])) plain += s[k++];
            j = k;
            exponent = true;
        }
    }
    value = std::strtod(plain.c_str(), nullptr);
    if (!std::isfinite(value)) return false;
    i = j;
    return true;
}

// A number with its signs: "-5", "(5)", "$1,234.50", "-$5", "$-5", "5$",
// "25%", "25 %", "1e3".
bool ReadNumber(std::string_view s, TypedEntry& e) {
    size_t i = 0, end = s.size();
    bool negative = false, paren = false, currency = false, percent = false, exponent = false;
    if (end >= 2 && s[0] == '(' && s[end - 1] == ')') {
        paren = negative = true;
        ++i, --end;
    }
    const std::string_view t = s.substr(0, end);
    auto sign = [&] {
        if (i < t.size() && (t[i] == '-' || t[i] == '+') && !paren) {
            negative = t[i] == '-';
            ++i;
            return true;
        }
        return false;
    };
    const bool signFirst = sign();
    bool hadSign = signFirst;
    if (i < t.size() && t[i] == '$') {
        currency = true;
        ++i;
        Spaces(t, i);
        if (!signFirst) hadSign = sign();
    }
    double v = 0;
    if (!ReadAmount(t, i, v, exponent)) return false;
    size_t k = i;
    Spaces(t, k);
    // A minus after the number ("12-", "$12-", "12-%"), as accounts write it.
    if (k < t.size() && t[k] == '-' && !hadSign && !paren) {
        negative = true;
        i = ++k;
        Spaces(t, k);
    }
    if (k < t.size() && t[k] == '%' && !currency && !paren && !exponent) {
        percent = true;
        i = k + 1;
    } else if (k < t.size() && t[k] == '$' && !currency && !exponent) {
        currency = true;
        i = k + 1;
    }
    if (i != t.size()) return false;
    if (currency && exponent) return false;
    if (percent) v /= 100;
    // "-0" is 0.
    e.Value = (negative ? -v : v) + 0.0;
    e.Kind = currency ? EntryKind::Currency : percent ? EntryKind::Percent
           : exponent ? EntryKind::Scientific : EntryKind::Number;
    return true;
}

// A mixed number: "1 1/4", "-1 1/4", "(1 1/4)", "0 3/8", a whole number
// and a fraction after spaces. A fraction alone ("1/4") is a date.
bool ReadFraction(std::string_view s, TypedEntry& e) {
    size_t i = 0, end = s.size();
    bool negative = false;
    if (end >= 2 && s[0] == '(' && s[end - 1] == ')') {
        negative = true;
        ++i, --end;
    } else if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        ++i;
    }
    const auto digits = [&](double& out) {
        const size_t at = i;
        out = 0;
        while (i < end && Digit(s[i])) out = out * 10 + (s[i++] - '0');
        return i > at && i - at <= 15;
    };
    double whole = 0, num = 0, den = 0;
    if (!digits(whole) || i >= end || s[i] != ' ') return false;
    Spaces(s, i);
    if (!digits(num) || i >= end || s[i++] != '/' || !digits(den) || i != end || den == 0) return false;
    const double v = whole + num / den;
    e.Value = (negative ? -v : v) + 0.0;
    e.Kind = EntryKind::Fraction;
    return true;
}

// A day's name before a date ("Wed 16 Dec 2026", "Wednesday 16/12/2026",
// "Wed. 16 Dec"): skipped, as the date says the day; false when there is
// none, or no space after it.
bool SkipWeekday(std::string_view s, size_t& i) {
    static const char* const kDays[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    size_t n = 0;
    while (n < s.size() && std::isalpha(static_cast<unsigned char>(s[n]))) ++n;
    bool named = false;
    for (const char* d : kDays)
        if ((n == 3 || n == std::strlen(d)) && strncasecmp(s.data(), d, n) == 0) named = true;
    if (!named) return false;
    size_t j = n;
    if (j < s.size() && s[j] == '.') ++j;
    if (j >= s.size() || s[j] != ' ') return false;
    Spaces(s, j);
    i = j;
    return true;
}

} // namespace

bool ReadTypedEntry(std::string_view text, int thisYear, TypedEntry& e) {
    size_t b = 0, z = text.size();
    while (b < z && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (z > b && (text[z - 1] == ' ' || text[z - 1] == '\t')) --z;
    const std::string_view s = text.substr(b, z - b);
    if (s.empty()) return false;
    e = TypedEntry{};
    if (ReadNumber(s, e) || ReadFraction(s, e)) return true;
    // A date, a time or both; a day's name may come first.
    size_t i = 0;
    double date = 0, time = 0;
    bool iso = false, fraction = false, twelve = false, tee = false, minutesFirst = false;
    const bool weekday = SkipWeekday(s, i);
    if (ReadDate(s, i, thisYear, date, iso)) {
        e.HasDate = true;
        if (i < s.size()) {
            // A time after one space, or after "T" in the ISO form.
            tee = iso && s[i] == 'T';
            if (!tee && s[i] != ' ') return false;
            ++i;
            if (!tee) Spaces(s, i);
            if (!ReadTime(s, i, time, fraction, twelve, minutesFirst) || i != s.size()) return false;
            e.HasTime = true;
        }
        e.Value = date + time;
        e.Kind = !e.HasTime ? (iso ? EntryKind::IsoDate : EntryKind::Date)
                 : iso      ? (tee ? EntryKind::IsoDateTTime : EntryKind::IsoDateTime)
                            : EntryKind::DateTime;
        return true;
    }
    if (weekday) return false;
    // A time alone, below zero too (a duration).
    i = 0;
    const bool negative = s[0] == '-';
    if (negative) ++i;
    if (!ReadTime(s, i, time, fraction, twelve, minutesFirst) || i != s.size() || (negative && twelve)) return false;
    e.HasTime = true;
    e.Value = negative ? -time : time;
    e.Kind = minutesFirst && !negative ? EntryKind::MinuteTime
           : fraction              ? EntryKind::FineTime : (e.Value >= 1 || e.Value < 0) ? EntryKind::Duration : EntryKind::Time;
    return true;
}

std::string EntryFormat(EntryKind kind) {
    // The codes Calc in the New Zealand locale gives typed entries; the
    // currency with its symbol written out, as it shows.
    switch (kind) {
    case EntryKind::Number: return {};
    case EntryKind::Percent: return "0.00%";
    case EntryKind::Currency: return "$#,##0.00;[RED]-$#,##0.00";
    case EntryKind::Scientific: return "0.00E+00";
    case EntryKind::Fraction: return "# ?/?";
    case EntryKind::Date: return "DD/MM/YY";
    case EntryKind::IsoDate: return "YYYY-MM-DD";
    case EntryKind::Time: return "HH:MM:SS";
    case EntryKind::FineTime: return "[HH]:MM:SS.00";
    case EntryKind::MinuteTime: return "MM:SS.00";
    case EntryKind::Duration: return "[HH]:MM:SS";
    case EntryKind::DateTime: return "DD/MM/YY HH:MM";
    case EntryKind::IsoDateTime: return "YYYY-MM-DD HH:MM:SS";
    case EntryKind::IsoDateTTime: return "YYYY-MM-DD\"T\"HH:MM:SS";
    }
    return {};
}

int ThisYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

} // namespace platform::sheet::formats
