#include "platform/sheet/WorkbookFormats.h"

#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <cmath>
#include <cstdio>
#include <cstring>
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

bool NfIsDate(const std::vector<NfPart>& parts) {
    for (const auto& p : parts)
        if (p.K >= NfPart::Year && p.K <= NfPart::Elapsed) return true;
    return false;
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
    formula::fn::CivilFromDays(formula::fn::DaysFromCivil(1899, 12, days < 60 ? 31 : 30) + days, y, m, d);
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
                const int64_t weekday = ((formula::fn::DaysFromCivil(y, unsigned(m), unsigned(d)) % 7) + 11) %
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
            out += p.Text.size() == 5 ? (pm ? "PM" : "AM") : (pm ? "P" : "A");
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

std::string NfNumber(double value, const std::vector<NfPart>& parts, bool sign) {
    int percents = 0, intZeros = 0, intPlaces = 0, decimals = 0, minDecimals = 0, expZeros = 0,
        scale = 0;
    bool intHash = false;
    bool point = false, grouping = false, exp = false, seenDigit = false;
    size_t firstDigit = parts.size(), lastDigit = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const NfPart& p = parts[i];
        if (p.K == NfPart::Percent) ++percents;
        if (p.K == NfPart::Exp) exp = true;
        if (p.K == NfPart::Point && !exp) point = true;
        if (p.K == NfPart::Digit) {
            firstDigit = std::min(firstDigit, i);
            lastDigit = i;
            seenDigit = true;
            if (exp)
                ++expZeros;
            else if (point)
                ++decimals, minDecimals += p.Text == "0" ? 1 : 0;
            else
                intZeros += p.Text == "0" ? 1 : 0, ++intPlaces, intHash = intHash || p.Text == "#";
        }
        if (p.K == NfPart::Comma && seenDigit && !point && !exp) {
            // A comma between digit signs groups thousands; after the last scales by a thousand.
            bool digitFollows = false;
            for (size_t k = i + 1; k < parts.size() && parts[k].K != NfPart::Literal; ++k)
                if (parts[k].K == NfPart::Digit) digitFollows = true;
            if (digitFollows)
                grouping = true;
            else
                ++scale;
        }
    }
    if (!seenDigit) {
        // No digits at all: the literal texts only (a "-" section etc.).
        std::string out = sign ? "-" : "";
        for (const auto& p : parts)
            if (p.K == NfPart::Literal) out += p.Text;
        return out;
    }
    double v = std::fabs(value) * std::pow(100.0, percents) / std::pow(1000.0, scale);
    std::string digits;
    int exponent = 0;
    // "##0.0E+0": the exponent a multiple of the integer places.
    const int step = exp && intHash && intPlaces > 1 ? intPlaces : 1;
    if (exp && v != 0) {
        exponent = int(std::floor(std::floor(std::log10(v)) / step)) * step;
        v /= std::pow(10.0, exponent);
        if (std::round(v * std::pow(10, decimals)) >= std::pow(10, step + decimals))
            v /= std::pow(10, step), exponent += step;
    }
    // Halves away from zero, as spreadsheets round.
    const double scaled = std::pow(10.0, decimals);
    if (v * scaled < 1e15) v = std::round(v * scaled) / scaled;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string text = buf;
    std::string whole = text.substr(0, text.find('.'));
    std::string frac = point && decimals > 0 ? text.substr(text.find('.') + 1) : "";
    while (int(frac.size()) > minDecimals && !frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (whole == "0" && intZeros == 0) whole.clear();
    while (int(whole.size()) < intZeros)
        whole.insert(whole.begin(), '0');
    if (grouping)
        for (int k = int(whole.size()) - 3; k > 0; k -= 3)
            whole.insert(size_t(k), ",");
    std::string number = point && !frac.empty() ? whole + "." + frac : whole;
    if (exp) {
        std::string e = NfTwo(std::abs(exponent), std::max(expZeros, 1));
        number += std::string("E") + (exponent < 0 ? "-" : "+") + e;
    }
    std::string out = sign ? "-" : "";
    bool placed = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const NfPart& p = parts[i];
        if (p.K == NfPart::Literal && (i < firstDigit || i > lastDigit))
            out += p.Text;
        else if (p.K == NfPart::Percent)
            out += '%';
        else if (i >= firstDigit && i <= lastDigit && !placed)
            out += number, placed = true;
    }
    return out;
}

std::vector<std::string_view> NfSections(std::string_view code) {
    std::vector<std::string_view> out;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"')
            quoted = !quoted;
        else if (code[i] == '\\')
            ++i;
        else if (code[i] == ';' && !quoted)
            out.push_back(code.substr(start, i - start)), start = i + 1;
    }
    out.push_back(code.substr(start));
    return out;
}

} // namespace

std::string FormatNumber(double value, std::string_view code) {
    if (!std::isfinite(value)) return NumberText(value);
    const auto sections = NfSections(code);
    std::string_view section = sections[0];
    bool sign = value < 0;
    if (value < 0 && sections.size() >= 2 && !sections[1].empty())
        section = sections[1], sign = false;
    if (value == 0 && sections.size() >= 3) section = sections[2];
    if (section.empty() || NfIs(section, 0, "General")) {
        if (sections.size() >= 2 && value < 0 && !sign) return NumberText(-value);
        return NumberText(value);
    }
    const auto parts = NfParts(section);
    if (parts.size() == 1 && parts[0].K == NfPart::TextAt) return NumberText(value);
    if (NfIsDate(parts)) return NfDate(value, parts);
    return NfNumber(value, parts, sign);
}

std::string ImpliedNumberFormat(std::string_view formula) {
    switch (formula::FormulaShownAs(formula)) {
    case formula::ShownAs::Date:
        return "dd/mm/yyyy";
    case formula::ShownAs::Time:
        return "hh:mm:ss";
    case formula::ShownAs::DateTime:
        return "dd/mm/yyyy hh:mm";
    default:
        return {};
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
