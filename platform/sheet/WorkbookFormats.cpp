#include "platform/sheet/WorkbookFormats.h"

#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formats/NumberFormatCodes.h"
#include "platform/sheet/formats/NumberRounding.h"
#include "platform/sheet/formats/SerialDates.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <vector>

namespace platform::sheet {

namespace {

const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

bool NfIs(std::string_view code, size_t i, const char* word) {
    const size_t n = std::strlen(word);
    if (i + n > code.size()) return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(code[i + k])) !=
            std::tolower(static_cast<unsigned char>(word[k])))
            return false;
    return true;
}

// One piece of a section: a literal text, or a run of one date/time letter
// ("yyyy", "mm", "AM/PM", "[h]"), or one sign of a number pattern.
struct NfPart {
    enum Kind {
        Literal,
        Year,
        Month,
        Minute,
        Day,
        Hour,
        Second,
        AmPm,
        Elapsed,
        Digit,
        Point,
        Comma,
        Percent,
        Exp,
        TextAt
    } K;
    std::string Text; // a literal; "AM/PM" as written; the digit sign
    int Count = 0;
};

std::vector<NfPart> NfParts(std::string_view code) {
    std::vector<NfPart> out;
    const auto literal = [&](std::string_view t) {
        if (!out.empty() && out.back().K == NfPart::Literal)
            out.back().Text.append(t);
        else
            out.push_back({NfPart::Literal, std::string(t)});
    };
    for (size_t i = 0; i < code.size();) {
        const char c = code[i];
        const char lc = char(std::tolower(static_cast<unsigned char>(c)));
        if (c == '"') {
            size_t e = code.find('"', i + 1);
            if (e == std::string_view::npos) e = code.size();
            literal(code.substr(i + 1, e - i - 1));
            i = e + 1;
        } else if (c == '\\' && i + 1 < code.size()) {
            literal(code.substr(i + 1, 1));
            i += 2;
        } else if (c == '_' && i + 1 < code.size()) {
            literal(" ");
            i += 2;
        } else if (c == '*' && i + 1 < code.size()) {
            i += 2;
        } else if (c == '[') {
            size_t e = code.find(']', i);
            if (e == std::string_view::npos) e = code.size();
            const std::string_view in = code.substr(i + 1, e - i - 1);
            if (!in.empty() && (std::tolower(static_cast<unsigned char>(in[0])) == 'h' ||
                                std::tolower(static_cast<unsigned char>(in[0])) == 'm' ||
                                std::tolower(static_cast<unsigned char>(in[0])) == 's'))
                out.push_back(
                    {NfPart::Elapsed,
                     std::string(1, char(std::tolower(static_cast<unsigned char>(in[0])))),
                     int(in.size())});
            i = e + 1; // colours, locales and conditions show nothing
        } else if (NfIs(code, i, "AM/PM") || NfIs(code, i, "A/P")) {
            const size_t n = NfIs(code, i, "AM/PM") ? 5 : 3;
            out.push_back({NfPart::AmPm, std::string(code.substr(i, n))});
            i += n;
        } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
            size_t e = i;
            while (e < code.size() && std::tolower(static_cast<unsigned char>(code[e])) == lc)
                ++e;
            const NfPart::Kind k = lc == 'y'   ? NfPart::Year
                                   : lc == 'm' ? NfPart::Month
                                   : lc == 'd' ? NfPart::Day
                                   : lc == 'h' ? NfPart::Hour
                                               : NfPart::Second;
            out.push_back({k, {}, int(e - i)});
            i = e;
        } else if (c == '0' || c == '#' || c == '?') {
            out.push_back({NfPart::Digit, std::string(1, c)});
            ++i;
        } else if (c == '.') {
            out.push_back({NfPart::Point});
            ++i;
        } else if (c == ',') {
            out.push_back({NfPart::Comma});
            ++i;
        } else if (c == '%') {
            out.push_back({NfPart::Percent});
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < code.size() &&
                   (code[i + 1] == '+' || code[i + 1] == '-')) {
            out.push_back({NfPart::Exp, std::string(1, code[i + 1])});
            i += 2;
        } else if (c == '@') {
            out.push_back({NfPart::TextAt});
            ++i;
        } else {
            literal(code.substr(i, 1));
            ++i;
        }
    }
    // "m" after an hour or before seconds counts minutes.
    int lastTime = -1;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i].K == NfPart::Hour || (out[i].K == NfPart::Elapsed && out[i].Text == "h"))
            lastTime = int(i);
        if (out[i].K != NfPart::Month) continue;
        bool minute = lastTime >= 0;
        for (size_t k = i + 1; k < out.size() && !minute; ++k) {
            if (out[k].K == NfPart::Second) minute = true;
            if (out[k].K != NfPart::Literal) break;
        }
        if (minute) out[i].K = NfPart::Minute;
        lastTime = -1;
    }
    return out;
}

std::string NfTwo(int64_t v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
    return buf;
}

// The date of a serial by the book's own calendar, the one its date
// functions count in: day 1 is 1 January 1900 and day 60 the 29 February
// 1900 of the 1900 date system; from day 61 (1 March 1900) on it is the
// real calendar. Days below 1 go on backwards (0 is 31 December 1899).
void BookCalendarDate(int64_t days, int& y, int& m, int& d) {
    if (days == 60) {
        y = 1900, m = 2, d = 29;
        return;
    }
    formats::CivilFromDays(formats::DaysFromCivil(1899, 12, days < 60 ? 31 : 30) + days, y, m, d);
}

std::string NfDate(double value, const std::vector<NfPart>& parts) {
    // Outside the years 1 to 9999: the plain number.
    if (!(value > -693594 && value < 2958466)) return NumberText(value);
    bool showsFraction = false;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        if (parts[i].K == NfPart::Second && parts[i + 1].K == NfPart::Point) showsFraction = true;
    int64_t days = int64_t(std::floor(value));
    // To the millisecond, so that a time computed as 14:30:04.99999 shows
    // 14:30:05; a time of day alone then cuts its seconds (23:59:59.9 stays
    // 23:59:59), as Calc shows them.
    double seconds = std::round((value - double(days)) * 86400000) / 1000;
    // With a date and a time, or an elapsed time, to the nearest second.
    bool date = false, time = false, elapsed = false;
    for (const auto& p : parts) {
        date = date || p.K == NfPart::Year || p.K == NfPart::Month || p.K == NfPart::Day;
        time = time || p.K == NfPart::Hour || p.K == NfPart::Minute || p.K == NfPart::Second;
        elapsed = elapsed || p.K == NfPart::Elapsed;
    }
    const bool rounds = elapsed || (date && time);
    if (rounds && !showsFraction) seconds = std::round(seconds);
    if (seconds >= 86400) ++days, seconds -= 86400;
    int y = 1899, m = 12, d = 30;
    BookCalendarDate(days, y, m, d);
    const int64_t whole = int64_t(std::floor(seconds));
    const int hour = int(whole / 3600), minute = int(whole / 60 % 60), second = int(whole % 60);
    bool twelve = false;
    for (const auto& p : parts)
        twelve = twelve || p.K == NfPart::AmPm;
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        const NfPart& p = parts[i];
        switch (p.K) {
        case NfPart::Literal:
            out += p.Text;
            break;
        case NfPart::Year:
            out += p.Count <= 2 ? NfTwo(y % 100, 2) : NfTwo(y, 4);
            break;
        case NfPart::Month:
            if (p.Count <= 2)
                out += NfTwo(m, p.Count);
            else if (p.Count == 3)
                out += std::string(kMonthNames[m - 1]).substr(0, 3);
            else if (p.Count == 4)
                out += kMonthNames[m - 1];
            else
                out += kMonthNames[m - 1][0];
            break;
        case NfPart::Day:
            if (p.Count <= 2) {
                out += NfTwo(d, p.Count);
            } else {
                const int64_t weekday = ((formats::DaysFromCivil(y, unsigned(m), unsigned(d)) % 7) + 11) %
                                        7; // 1970-01-01 a Thursday
                out += p.Count == 3 ? std::string(kDayNames[weekday]).substr(0, 3)
                                    : std::string(kDayNames[weekday]);
            }
            break;
        case NfPart::Hour:
            out += NfTwo(twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour, std::min(p.Count, 2));
            break;
        case NfPart::Minute:
            out += NfTwo(minute, std::min(p.Count, 2));
            break;
        case NfPart::Second:
            out += NfTwo(second, std::min(p.Count, 2));
            break;
        case NfPart::Elapsed: {
            const int64_t total = days * 86400 + whole;
            const int64_t v = p.Text == "h" ? total / 3600 : p.Text == "m" ? total / 60 : total;
            out += NfTwo(v, p.Count);
            break;
        }
        case NfPart::AmPm: {
            const bool pm = hour >= 12;
            // "A/P" shows its letters in the case typed ("a/p": "a", "p").
            if (p.Text.size() == 5)
                out += pm ? "PM" : "AM";
            else
                out += pm ? p.Text[2] : p.Text[0];
            break;
        }
        case NfPart::Point:
            // Fractions of a second after "ss".
            if (showsFraction && i > 0 && parts[i - 1].K == NfPart::Second) {
                int n = 0;
                while (i + 1 + size_t(n) < parts.size() &&
                       parts[i + 1 + size_t(n)].K == NfPart::Digit)
                    ++n;
                const double frac = seconds - std::floor(seconds);
                const int64_t shown =
                    std::min<int64_t>(int64_t(std::floor(frac * std::pow(10, n) + 1e-6)),
                                      int64_t(std::pow(10, n)) - 1);
                out += "." + NfTwo(shown, n);
                i += size_t(n);
            } else {
                out += '.';
            }
            break;
        case NfPart::Comma:
            out += ',';
            break;
        case NfPart::Digit:
            out += p.Text == "0" ? "0" : "";
            break;
        default:
            break;
        }
    }
    return out;
}

bool NfDateSection(double value, std::string_view section, std::string& out) {
    out += NfDate(value, NfParts(section));
    return true;
}

} // namespace

std::string FormatNumber(double value, std::string_view code) {
    uint32_t colour = 0;
    return FormatNumber(value, code, colour);
}

std::string FormatNumber(double value, std::string_view code, uint32_t& colour) {
    std::string out;
    if (!std::isfinite(value)) return NumberText(value);
    // General, also after a locale's tag alone ("[$-1409]General", as a
    // writer in New Zealand English saves General), shows as General does
    // in a cell: "1E-10", not the decimals TEXT() gives.
    std::string_view bare = code;
    while (bare.size() > 3 && bare.substr(0, 3) == "[$-" && bare.find(']') != std::string_view::npos)
        bare.remove_prefix(bare.find(']') + 1);
    if (bare.size() == 7 && strncasecmp(bare.data(), "General", 7) == 0) {
        colour = 0;
        return GeneralShownText(value);
    }
    // A code not read shows the number as General does.
    if (!formats::FormatCodeNumber(value, code, out, colour, NfDateSection)) return NumberText(value);
    return out;
}

std::string GeneralShownText(double value) {
    if (!std::isfinite(value) || value == 0) return NumberText(value);
    const double a = std::fabs(value);
    const std::string sign = value < 0 ? "-" : "";
    char buf[64];
    if (a < 9007199254740992.0 && value == std::floor(value)) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    // Fifteen significant digits, a tie rounded away from zero (as the
    // spreadsheet rounds them, where printf rounds to even), and the power
    // of ten of the first.
    std::snprintf(buf, sizeof buf, "%.30e", a);
    const char* e = std::strchr(buf, 'e');
    int exponent = std::atoi(e + 1);
    std::string digits;
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') digits += *p;
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up) {
        int i = 14;
        for (; i >= 0 && digits[size_t(i)] == '9'; --i) digits[size_t(i)] = '0';
        if (i >= 0) {
            ++digits[size_t(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const auto scientific = [&](int width) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        std::snprintf(buf, sizeof buf, "E%c%0*d", exponent < 0 ? '-' : '+', width, std::abs(exponent));
        return out + buf;
    };
    // From 1E+15 up an exponent of three digits; one rounded up to 1E+15
    // shows whole.
    if (a >= 1e15) return scientific(3);
    if (exponent >= 0) {
        if (digits.size() <= size_t(exponent) + 1) return sign + digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
        return sign + digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    // Below 1E-4 the exponent form where the plain one would be long.
    const int decimals = int(digits.size()) - 1 - exponent;
    if (exponent < -4 && (exponent <= -10 || decimals > 16)) return scientific(2);
    return sign + "0." + std::string(size_t(-exponent - 1), '0') + digits;
}

std::string FormatText(const std::string& text, std::string_view code) {
    std::string out;
    return formats::FormatCodeText(text, code, out) ? out : text;
}

std::string ImpliedNumberFormat(formats::CodeKind kind) {
    // Dates and times as New Zealand writes them in full; an elapsed time
    // in hours; percentages with two decimals, as Calc's standard ones.
    switch (kind) {
    case formats::CodeKind::Date: return "dd/mm/yyyy";
    case formats::CodeKind::Time: return "hh:mm:ss";
    case formats::CodeKind::DateTime: return "dd/mm/yyyy hh:mm";
    case formats::CodeKind::Duration: return "[hh]:mm:ss";
    case formats::CodeKind::Percent: return "0.00%";
    default: return {};
    }
}

std::string BuiltInNumberFormat(size_t id) {
    // The codes of the numbers .xlsx files leave unnamed; the date ones in
    // the day-first order of New Zealand.
    switch (id) {
    case 0:
        return {};
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 11:
        return "0.00E+00";
    case 12:
        return "# ?/?";
    case 13:
        return "# ??/??";
    case 14:
        return "dd/mm/yyyy";
    case 15:
        return "d-mmm-yy";
    case 16:
        return "d-mmm";
    case 17:
        return "mmm-yy";
    case 18:
        return "h:mm AM/PM";
    case 19:
        return "h:mm:ss AM/PM";
    case 20:
        return "h:mm";
    case 21:
        return "h:mm:ss";
    case 22:
        return "dd/mm/yyyy h:mm";
    case 37:
        return "#,##0 ;(#,##0)";
    case 38:
        return "#,##0 ;[Red](#,##0)";
    case 39:
        return "#,##0.00;(#,##0.00)";
    case 40:
        return "#,##0.00;[Red](#,##0.00)";
    case 45:
        return "mm:ss";
    case 46:
        return "[h]:mm:ss";
    case 47:
        return "mmss.0";
    case 48:
        return "##0.0E+0";
    case 49:
        return "@";
    default:
        return {};
    }
}

} // namespace platform::sheet
