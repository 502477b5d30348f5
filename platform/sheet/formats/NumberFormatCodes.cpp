// Number format codes, as TEXT and the cells show through them: up to four
// sections (positive;negative;zero;text, or chosen by conditions such as
// [>=1000]), digits (0 # ?), the point, thousands and scaling commas,
// percent, E+ exponents, fractions (# ?/?, ?/8), days, months, years,
// hours, minutes, seconds, AM/PM, elapsed [h] [m] [s], colours ([Red]),
// locale and currency tags ([$-1409], [$$-1409]), spacers (_) and fills
// (*, shown as nothing, as Calc's text of a cell has them), and literal
// text quoted or after a backslash. Anything else is refused with
// "#VALUE!" rather than shown wrongly.
#include "platform/sheet/formats/NumberFormatCodes.h"
#include "platform/sheet/formats/GeneralNumbers.h"
#include "platform/sheet/formats/NumberRounding.h"
#include "platform/sheet/formats/SerialDates.h"

#include "platform/core/Letters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace platform::sheet::formats {

namespace fformat {

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct Token {
    enum class K : uint8_t {
        Literal,    // Text as it stands
        Digit,      // Ch: '0', '#' or '?'
        Point,      // the decimal point (or, after seconds, their fraction)
        Comma,      // thousands separator or a scale by 1000, told by its place
        Percent,    // shown, and the number times 100
        Exponent,   // Ch '+' or '-': E+ always signs the exponent, E- only below zero
        At,         // the text itself
        General,    // the number in its general form
        Year, Month, Day, Hour, Minute, Second, AmPm,
        Elapsed,    // Ch 'h', 'm' or 's': [h] [mm] [ss]
    };
    K Kind = K::Literal;
    std::string Text;  // Literal; AmPm: the code as typed ("AM/PM", "a/p")
    char Ch = 0;
    int Count = 1;  // letters of a date code ("mmm" 3)
};

struct Section {
    std::vector<Token> Tokens;
    bool Date = false, Text = false, Number = false;
    std::string_view Code;  // as written, for a date shown by the cell's calendar
    uint32_t Colour = 0;    // 0xFF000000 and the colour's RGB; 0 none
    // A condition ([>=1000]): its operator ("<", "<=", ">", ">=", "=", "<>").
    std::string Op;
    double Limit = 0;
};

bool StartsWithNoCase(std::string_view s, size_t at, const char* word);

struct NamedColour {
    const char* Name;
    uint32_t Rgb;
};
constexpr NamedColour kColours[] = {{"black", 0x000000}, {"blue", 0x0000FF},    {"cyan", 0x00FFFF},
                                    {"green", 0x00FF00}, {"magenta", 0xFF00FF}, {"red", 0xFF0000},
                                    {"white", 0xFFFFFF}, {"yellow", 0xFFFF00}};

bool ConditionHolds(const Section& s, double x) {
    if (s.Op == "<") return x < s.Limit;
    if (s.Op == "<=") return x <= s.Limit;
    if (s.Op == ">") return x > s.Limit;
    if (s.Op == ">=") return x >= s.Limit;
    if (s.Op == "=") return x == s.Limit;
    return x != s.Limit;
}

// Reads a tag in brackets other than an elapsed time: a colour, a
// condition, a locale or currency, a numeral system; false for others.
bool ParseTag(std::string_view inside, Section& out, std::string& currency) {
    if (inside[0] == '$') {
        // [$sym-1409]: the symbol shows; [$-1409]: the locale only.
        currency = std::string(inside.substr(1, inside.find('-') == std::string_view::npos ? std::string_view::npos
                                                                                        : inside.find('-') - 1));
        return true;
    }
    if (inside[0] == '<' || inside[0] == '>' || inside[0] == '=') {
        if (!out.Op.empty()) return false;
        size_t n = 1;
        if (inside.size() > 1 && (inside[1] == '=' || (inside[0] == '<' && inside[1] == '>'))) n = 2;
        out.Op = std::string(inside.substr(0, n));
        const std::string limit(inside.substr(n));
        char* end = nullptr;
        out.Limit = std::strtod(limit.c_str(), &end);
        return !limit.empty() && end == limit.c_str() + limit.size() && std::isfinite(out.Limit);
    }
    for (const auto& c : kColours)
        if (inside.size() == std::strlen(c.Name) && strncasecmp(inside.data(), c.Name, inside.size()) == 0) {
            out.Colour = 0xFF000000u | c.Rgb;
            return true;
        }
    // Numbered colours of a palette and other numeral systems show the
    // number plainly.
    return StartsWithNoCase(inside, 0, "color") || StartsWithNoCase(inside, 0, "natnum") ||
           StartsWithNoCase(inside, 0, "dbnum");
}

bool IsBareLiteral(char c) {
    // Shown as they stand without quotes, as a spreadsheet does.
    return std::strchr("$-+/():!^&'~{}<>= ", c) != nullptr && c != '\0';
}

bool StartsWithNoCase(std::string_view s, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    return s.size() - at >= n && strncasecmp(s.data() + at, word, n) == 0;
}

// Reads one section's codes; false for a code not offered.
bool ParseSection(std::string_view s, Section& out) {
    out.Code = s;
    auto literal = [&](std::string_view text) {
        if (!out.Tokens.empty() && out.Tokens.back().Kind == Token::K::Literal)
            out.Tokens.back().Text.append(text);
        else
            out.Tokens.push_back({Token::K::Literal, std::string(text)});
    };
    auto code = [&](Token::K kind, char ch = 0, int count = 1) { out.Tokens.push_back({kind, {}, ch, count}); };
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        const char lower = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (c == '"') {
            const size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            literal(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\\') {
            if (i + 1 >= s.size()) return false;
            const size_t n = LetterSize(s, i + 1);
            literal(s.substr(i + 1, n));
            i += 1 + n;
        } else if (c == '[') {
            const size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos || close == i + 1) return false;
            const std::string_view inside = s.substr(i + 1, close - i - 1);
            const char first = char(inside[0] | 0x20);
            bool elapsed = first == 'h' || first == 'm' || first == 's';
            for (const char x : inside)
                elapsed = elapsed && char(x | 0x20) == first;
            if (elapsed) {
                code(Token::K::Elapsed, first, int(std::min<size_t>(inside.size(), 99)));
                out.Date = true;
            } else {
                std::string currency;
                if (!ParseTag(inside, out, currency)) return false;
                if (!currency.empty()) literal(currency);
            }
            i = close + 1;
        } else if ((c == '_' || c == '*') && i + 1 < s.size()) {
            // A space as wide as the letter after "_"; a fill is no letter in
            // the text shown.
            const size_t n = LetterSize(s, i + 1);
            if (c == '_') literal(" ");
            i += 1 + n;
        } else if (StartsWithNoCase(s, i, "General")) {
            code(Token::K::General);
            out.Number = true;
            i += 7;
        } else if (StartsWithNoCase(s, i, "AM/PM") || StartsWithNoCase(s, i, "A/P")) {
            const size_t n = StartsWithNoCase(s, i, "AM/PM") ? 5 : 3;
            out.Tokens.push_back({Token::K::AmPm, std::string(s.substr(i, n))});
            out.Date = true;
            i += n;
        } else if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') {
            size_t run = 1;
            while (i + run < s.size() && char(s[i + run] | 0x20) == lower) ++run;
            static constexpr struct {
                char C;
                Token::K Kind;
            } kCodes[] = {{'y', Token::K::Year},
                          {'m', Token::K::Month},
                          {'d', Token::K::Day},
                          {'h', Token::K::Hour},
                          {'s', Token::K::Second}};
            for (const auto& k : kCodes)
                if (k.C == lower) code(k.Kind, lower, int(std::min<size_t>(run, 99)));
            out.Date = true;
            i += run;
        } else if (c == '0' || c == '#' || c == '?') {
            code(Token::K::Digit, c);
            ++i;
        } else if (c == '.') {
            code(Token::K::Point);
            ++i;
        } else if (c == ',') {
            code(Token::K::Comma);
            ++i;
        } else if (c == '%') {
            code(Token::K::Percent);
            out.Number = true;
            ++i;
        } else if (lower == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            code(Token::K::Exponent, s[i + 1]);
            out.Number = true;
            i += 2;
        } else if (c == '@') {
            code(Token::K::At);
            out.Text = true;
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] >= '1' && s[i + 1] <= '9' && !out.Tokens.empty() &&
                   out.Tokens.back().Kind == Token::K::Digit) {
            // A fixed denominator ("?/100"): its digits are no digit places.
            size_t e = i + 1;
            while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
            literal(s.substr(i, e - i));
            i = e;
        } else if (IsBareLiteral(c) || static_cast<unsigned char>(c) >= 0x80 || (c >= '1' && c <= '9')) {
            const size_t n = LetterSize(s, i);
            literal(s.substr(i, n));
            i += n;
        } else {
            return false;  // other letters
        }
    }
    for (const Token& t : out.Tokens)
        if (t.Kind == Token::K::Digit) out.Number = true;
    if (out.Text && (out.Number || out.Date)) return false;
    if (!out.Date) return true;
    // A date section: digits only as a fraction of seconds; commas and
    // points shown as they stand otherwise; no number codes.
    std::vector<Token> tokens;
    for (size_t i = 0; i < out.Tokens.size(); ++i) {
        Token t = out.Tokens[i];
        if (t.Kind == Token::K::Point && i + 1 < out.Tokens.size() && out.Tokens[i + 1].Kind == Token::K::Digit) {
            int n = 0;
            while (i + 1 < out.Tokens.size() && out.Tokens[i + 1].Kind == Token::K::Digit && out.Tokens[i + 1].Ch == '0')
                ++i, ++n;
            if (n == 0 || n > 3) return false;
            tokens.push_back({Token::K::Point, {}, 0, n});
            continue;
        }
        if (t.Kind == Token::K::Point || t.Kind == Token::K::Comma) {
            t = {Token::K::Literal, t.Kind == Token::K::Point ? "." : ","};
        } else if (t.Kind == Token::K::Digit || t.Kind == Token::K::Percent || t.Kind == Token::K::Exponent ||
                   t.Kind == Token::K::General) {
            return false;
        }
        tokens.push_back(std::move(t));
    }
    // "m" after hours or before seconds is minutes.
    auto isCode = [](const Token& t) { return t.Kind != Token::K::Literal && t.Kind != Token::K::Point; };
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].Kind != Token::K::Month || tokens[i].Count > 2) continue;
        size_t p = i, n = i + 1;
        while (p > 0 && !isCode(tokens[p - 1])) --p;
        while (n < tokens.size() && !isCode(tokens[n])) ++n;
        const bool afterHours = p > 0 && (tokens[p - 1].Kind == Token::K::Hour ||
                                          (tokens[p - 1].Kind == Token::K::Elapsed && tokens[p - 1].Ch == 'h'));
        const bool beforeSeconds = n < tokens.size() && (tokens[n].Kind == Token::K::Second ||
                                                         (tokens[n].Kind == Token::K::Elapsed && tokens[n].Ch == 's'));
        if (afterHours || beforeSeconds) tokens[i].Kind = Token::K::Minute;
    }
    out.Tokens = std::move(tokens);
    return true;
}

// The format's sections, split at semicolons outside quotes and escapes.
bool ParseFormat(std::string_view fmt, std::vector<Section>& out) {
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= fmt.size(); ++i) {
        if (i < fmt.size()) {
            if (fmt[i] == '"') quoted = !quoted;
            if (!quoted && fmt[i] == '\\') {
                if (i + 1 < fmt.size()) ++i;  // the letter after it is no separator
                continue;
            }
            if (quoted || fmt[i] != ';') continue;
        }
        Section s;
        if (!ParseSection(fmt.substr(start, i - start), s)) return false;
        out.push_back(std::move(s));
        start = i + 1;
        if (out.size() > 4) return false;
    }
    return !quoted && !out.empty();
}

void AppendNumber(std::string& out, int n, int width) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*d", width, n);
    out += buf;
}

// A serial date and time (never below zero) in a date section.
bool FormatDate(double x, const Section& sec, std::string& out) {
    int fracDigits = 0;
    bool ampm = false;
    for (const Token& t : sec.Tokens) {
        if (t.Kind == Token::K::Point) fracDigits = t.Count;
        ampm = ampm || t.Kind == Token::K::AmPm;
    }
    if (x < 0 || !std::isfinite(x)) return false;
    // Rounded to the shown part of a second; a time that rounds up to
    // midnight is the next day.
    const double unitsPerSecond = std::pow(10.0, fracDigits);
    const double units = std::round(x * 86400.0 * unitsPerSecond);
    if (units > 2958466.0 * 86400.0 * unitsPerSecond) return false;
    const double totalSeconds = std::floor(units / unitsPerSecond);
    const double fraction = units - totalSeconds * unitsPerSecond;
    const double days = std::floor(totalSeconds / 86400.0);
    const auto inDay = int64_t(totalSeconds - days * 86400.0);
    int y = 0, m = 0, d = 0;
    if (!SerialDate(days, y, m, d)) return false;
    const int hour = int(inDay / 3600), minute = int(inDay / 60 % 60), second = int(inDay % 60);
    for (const Token& t : sec.Tokens) {
        switch (t.Kind) {
        case Token::K::Literal: out += t.Text; break;
        case Token::K::Year:
            if (t.Count <= 2)
                AppendNumber(out, y % 100, 2);
            else
                AppendNumber(out, y, 4);
            break;
        case Token::K::Month:
            if (t.Count <= 2)
                AppendNumber(out, m, t.Count);
            else if (t.Count == 3)
                out.append(kMonthNames[m - 1], 3);
            else if (t.Count == 5)
                out += kMonthNames[m - 1][0];
            else
                out += kMonthNames[m - 1];
            break;
        case Token::K::Day:
            if (t.Count <= 2) {
                AppendNumber(out, d, t.Count);
            } else {
                // Weekdays counted from the serial, 1 a Sunday, as the 1900
                // system has it (its 29 February included).
                const char* name = kDayNames[int64_t(days + 6) % 7];
                if (t.Count == 3)
                    out.append(name, 3);
                else
                    out += name;
            }
            break;
        case Token::K::Hour: {
            int h = hour;
            if (ampm) h = h % 12 == 0 ? 12 : h % 12;
            AppendNumber(out, h, std::min(t.Count, 2));
            break;
        }
        case Token::K::Minute: AppendNumber(out, minute, std::min(t.Count, 2)); break;
        case Token::K::Second: AppendNumber(out, second, std::min(t.Count, 2)); break;
        case Token::K::AmPm: {
            const bool pm = hour >= 12;
            if (t.Text.size() == 5) {
                out += pm ? "PM" : "AM";
            } else {
                // "A/P" keeps the case typed of the letter shown.
                out += pm ? t.Text[2] : t.Text[0];
            }
            break;
        }
        case Token::K::Elapsed: {
            const double whole = t.Ch == 'h' ? std::floor(totalSeconds / 3600) :
                                 t.Ch == 'm' ? std::floor(totalSeconds / 60) : totalSeconds;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%0*.0f", std::min(t.Count, 20), whole);
            out += buf;
            break;
        }
        case Token::K::Point: {
            out += '.';
            AppendNumber(out, int(fraction), t.Count);
            break;
        }
        default: return false;
        }
    }
    return true;
}

// x (its sign already dealt with) in a number section.
bool FormatNumber(double x, const Section& sec, std::string& out) {
    const std::vector<Token>& ts = sec.Tokens;
    // Where the parts are: integer digits, fraction digits, exponent digits.
    size_t point = ts.size(), exponent = ts.size();
    for (size_t i = 0; i < ts.size(); ++i) {
        if (ts[i].Kind == Token::K::Exponent && exponent == ts.size()) exponent = i;
        if (ts[i].Kind == Token::K::Point && point == ts.size() && i < exponent) point = i;
    }
    const size_t intEnd = std::min(point, exponent);
    std::vector<size_t> intDigits, fracDigits, expDigits;
    for (size_t i = 0; i < ts.size(); ++i) {
        if (ts[i].Kind != Token::K::Digit) continue;
        (i < intEnd ? intDigits : i < exponent ? fracDigits : expDigits).push_back(i);
    }
    // Commas: between integer digits a thousands separator; right after the
    // last digits of the number a scale by 1000 each; elsewhere shown.
    bool thousands = false;
    int scale = 0, percents = 0;
    std::vector<bool> shownComma(ts.size(), false);
    size_t b = 0;  // where the run of commas at i starts
    for (size_t i = 0; i < ts.size(); ++i) {
        if (ts[i].Kind == Token::K::Percent) ++percents;
        if (ts[i].Kind != Token::K::Comma) continue;
        if (i == 0 || ts[i - 1].Kind != Token::K::Comma) b = i;
        const bool afterDigit = b > 0 && ts[b - 1].Kind == Token::K::Digit && b - 1 < exponent;
        const bool digitFollows = !intDigits.empty() && i < intDigits.back();
        if (afterDigit && digitFollows)
            thousands = true;
        else if (afterDigit)
            ++scale;
        else
            shownComma[i] = true;
    }
    for (int k = 0; k < percents; ++k) x *= 100;
    for (int k = 0; k < scale; ++k) x /= 1000;
    if (!std::isfinite(x)) return false;
    std::string general;
    if (std::any_of(ts.begin(), ts.end(), [](const Token& t) { return t.Kind == Token::K::General; })) {
        general = GeneralNumberText(x);
    }
    int exp10 = 0;
    const size_t decimals = fracDigits.size();
    if (decimals > 30) return false;
    if (exponent < ts.size() && x != 0) {
        const auto n = int(std::max<size_t>(intDigits.size(), 1));
        bool optional = false;
        for (size_t i : intDigits) optional = optional || ts[i].Ch != '0';
        const int mag = int(std::floor(std::log10(x)));
        exp10 = optional && n > 1 ? int(std::floor(double(mag) / n)) * n : mag - (n - 1);
        // x over 10 to the exponent, in two steps where 10 to it is past
        // the doubles (the smallest numbers).
        const auto scaled = [&](int e) {
            const double m = e < -300 ? (x * 1e300) / std::pow(10.0, e + 300) : x / std::pow(10.0, e);
            return RoundDecimal(m, double(decimals), RoundMode::HalfUp);
        };
        double mant = scaled(exp10);
        // Rounding may carry into one more digit (9.99 as 1.0E+1).
        const double limit = std::pow(10.0, n);
        if (mant >= limit) {
            exp10 += optional && n > 1 ? n : 1;
            mant = scaled(exp10);
        }
        x = mant;
    } else {
        x = RoundDecimal(x, double(decimals), RoundMode::HalfUp);
    }
    const std::string digits = FixedDigits(x, int(decimals));
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot), frac = dot == std::string::npos ? "" : digits.substr(dot + 1);
    if (whole == "0") whole.clear();
    // Integer digits fill their places from the right; the first place takes
    // what is left over.
    std::vector<std::string> intShown(intDigits.size());
    {
        size_t left = whole.size();
        for (size_t k = intDigits.size(); k-- > 0;) {
            const char ch = ts[intDigits[k]].Ch;
            if (k == 0 && left > 0) {
                intShown[k] = whole.substr(0, left);
                left = 0;
            } else if (left > 0) {
                intShown[k] = whole[--left];
            } else {
                intShown[k] = ch == '0' ? "0" : ch == '?' ? " " : "";
            }
        }
    }
    size_t lastSignificant = 0;
    for (size_t k = 0; k < frac.size(); ++k)
        if (frac[k] != '0') lastSignificant = k + 1;
    std::string expText;
    if (exponent < ts.size()) {
        const auto minDigits = int(std::min<size_t>(expDigits.size(), 9));
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*d", std::max(minDigits, 1), std::abs(exp10));
        expText = (exp10 < 0 ? "-" : (ts[exponent].Ch == '+' ? "+" : "")) + std::string(buf);
    }
    std::string body;
    size_t intIndex = 0, fracIndex = 0, intEndsAt = std::string::npos;
    for (size_t i = 0; i < ts.size(); ++i) {
        const Token& t = ts[i];
        if (i == intEnd) intEndsAt = body.size();
        switch (t.Kind) {
        case Token::K::Literal: body += t.Text; break;
        case Token::K::Comma:
            if (shownComma[i]) body += ',';
            break;
        case Token::K::Percent: body += '%'; break;
        case Token::K::General: body += general; break;
        case Token::K::Point:
            // With no integer digits the whole part still shows (".00").
            if (i == point && intDigits.empty()) body += whole;
            // A point with no decimals shown after it goes too ("#.##" of 5).
            if (i == point && lastSignificant == 0 &&
                std::all_of(fracDigits.begin(), fracDigits.end(), [&](size_t k) { return ts[k].Ch == '#'; }))
                break;
            body += '.';
            break;
        case Token::K::Exponent:
            body += 'E';
            body += expText;
            break;
        case Token::K::Digit:
            if (i < intEnd) {
                body += intShown[intIndex++];
            } else if (i < exponent) {
                const size_t k = fracIndex++;
                if (t.Ch == '0' || k < lastSignificant)
                    body += frac[k];
                else if (t.Ch == '?')
                    body += ' ';
            }
            // Exponent digits were written with the exponent.
            break;
        default: return false;
        }
    }
    if (intEndsAt == std::string::npos) intEndsAt = body.size();
    if (thousands) {
        // A comma before each three digits of the integer part, counted from
        // where it ends.
        std::string grouped;
        int run = 0;
        for (size_t k = intEndsAt; k-- > 0;) {
            const char c = body[k];
            if (c >= '0' && c <= '9') {
                if (run == 3) grouped += ',';
                run = run == 3 ? 1 : run + 1;
            }
            grouped += c;
        }
        body = std::string(grouped.rbegin(), grouped.rend()) + body.substr(intEndsAt);
    }
    out += body;
    return true;
}

// Where a section's fraction is: the literal with its slash, after the
// numerator's digits (none: no fraction).
size_t FractionSlash(const Section& sec) {
    const auto& ts = sec.Tokens;
    for (size_t i = 1; i < ts.size(); ++i)
        if (ts[i].Kind == Token::K::Literal && !ts[i].Text.empty() && ts[i].Text[0] == '/' &&
            ts[i - 1].Kind == Token::K::Digit &&
            ((ts[i].Text.size() == 1 && i + 1 < ts.size() && ts[i + 1].Kind == Token::K::Digit) ||
             (ts[i].Text.size() > 1 && ts[i].Text[1] >= '1' && ts[i].Text[1] <= '9')))
            return i;
    return ts.size();
}

// x (its sign already dealt with) as a fraction: "# ?/?" a whole number and
// the nearest fraction with denominators of as many digits, "?/?" an
// improper one, "?/8" eighths. A fraction of 0 beside a whole number shows
// as spaces.
bool FormatFraction(double x, const Section& sec, size_t slash, std::string& out) {
    const auto& ts = sec.Tokens;
    size_t numFirst = slash;
    while (numFirst > 0 && ts[numFirst - 1].Kind == Token::K::Digit) --numFirst;
    std::vector<size_t> intDigits, denDigits;
    for (size_t i = 0; i < numFirst; ++i)
        if (ts[i].Kind == Token::K::Digit) intDigits.push_back(i);
    int64_t fixed = 0;
    std::string afterFixed;
    if (ts[slash].Text.size() > 1) {
        size_t k = 1;
        while (k < ts[slash].Text.size() && ts[slash].Text[k] >= '0' && ts[slash].Text[k] <= '9' && k < 10) ++k;
        fixed = std::atoll(ts[slash].Text.substr(1, k - 1).c_str());
        afterFixed = ts[slash].Text.substr(k);
    } else {
        for (size_t i = slash + 1; i < ts.size() && ts[i].Kind == Token::K::Digit; ++i) denDigits.push_back(i);
    }
    if (!std::isfinite(x) || x >= 1e15 || (fixed == 0 && denDigits.size() > 7)) return false;
    const bool hasWhole = !intDigits.empty();
    double whole = hasWhole ? std::floor(x) : 0;
    const double part = x - whole;
    int64_t num = 0, den = 1;
    if (fixed > 0) {
        den = fixed;
        num = int64_t(std::llround(part * double(den)));
    } else {
        // The nearest fraction of denominators up to 9, 99, ...: from the
        // continued fraction of the part, its last convergent within the
        // bound or the nearer fraction between it and the one before.
        int64_t most = 1;
        for (size_t k = 0; k < denDigits.size(); ++k) most *= 10;
        most -= 1;
        int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
        double r = part;
        for (int step = 0; step < 64; ++step) {
            const double a = std::floor(r);
            if (step > 0 && a > double(most)) break;  // the next denominator is past the bound
            const auto ai = int64_t(a);
            const int64_t q2 = q0 + ai * q1;
            if (q2 > most) break;
            const int64_t p2 = p0 + ai * p1;
            p0 = p1, q0 = q1, p1 = p2, q1 = q2;
            const double rest = r - a;
            if (rest < 1e-12) break;
            r = 1 / rest;
        }
        num = p1, den = q1;
        if (q1 > 0) {
            const int64_t k = (most - q0) / q1;
            const int64_t pb = p0 + k * p1, qb = q0 + k * q1;
            if (qb > 0 && std::fabs(part - double(pb) / double(qb)) < std::fabs(part - double(p1) / double(q1)))
                num = pb, den = qb;
        } else {
            num = 0, den = 1;
        }
    }
    if (hasWhole && num == den) whole += 1, num = 0;
    const bool blank = hasWhole && num == 0;
    auto digitsInto = [&](const std::string& shown, const std::vector<size_t>& places, bool left) {
        // The shown digits and a pad for each place they leave: "?" a space,
        // "0" a zero, "#" nothing; to the left of a number, to the right of
        // a denominator.
        std::string pad;
        for (size_t k = shown.size(); k < places.size(); ++k) {
            const char ch = ts[places[left ? k - shown.size() : k]].Ch;
            pad += ch == '0' ? (left ? "0" : " ") : ch == '?' ? " " : "";
        }
        return left ? pad + shown : shown + pad;
    };
    std::vector<size_t> numDigits;
    for (size_t i = numFirst; i < slash; ++i) numDigits.push_back(i);
    const std::string wholeText = whole == 0 ? (blank ? "0" : "") : FixedDigits(whole, 0);
    for (size_t i = 0; i < ts.size(); ++i) {
        const Token& t = ts[i];
        if (i == slash) {
            if (blank)
                out += std::string(1 + (fixed > 0 ? std::to_string(fixed).size() : 0), ' ');
            else
                out += '/' + (fixed > 0 ? std::to_string(fixed) : std::string());
            if (fixed > 0) out += afterFixed;
        } else if (t.Kind == Token::K::Literal) {
            out += t.Text;
        } else if (t.Kind == Token::K::Digit) {
            if (!intDigits.empty() && i == intDigits.front())
                out += digitsInto(wholeText, intDigits, true);
            else if (i == numFirst)
                out += blank ? std::string(numDigits.size(), ' ') : digitsInto(std::to_string(num), numDigits, true);
            else if (!denDigits.empty() && i == denDigits.front())
                out += blank ? std::string(denDigits.size(), ' ') : digitsInto(std::to_string(den), denDigits, false);
        } else {
            return false;  // percent, exponents, points: not offered beside a fraction
        }
    }
    return true;
}

// The text in a text section ("@" the text itself), joined once: a code
// of 20,000 "@" costs the text it shows, not its square. A text longer
// than a cell may hold (32,767 letters) is none the section can show.
bool FormatText(const std::string& text, const Section& sec, std::string& out) {
    constexpr size_t kMostLetters = 32767, kMostBytes = kMostLetters * 5;  // a held letter: at most five bytes
    LetterJoin j;
    j.Append(out);
    for (const Token& t : sec.Tokens) {
        if (t.Kind == Token::K::Literal)
            j.Append(t.Text);
        else if (t.Kind == Token::K::At)
            j.Append(text);
        else
            return false;
        if (j.Text().size() > kMostBytes) return false;
    }
    if (j.Text().size() > kMostLetters && LetterCount(j.Text()) > kMostLetters) return false;
    out = j.Take();
    return true;
}

// Whether a condition picks out negative numbers ([<0]): their section
// shows them without a minus sign.
bool ForNegatives(const Section& s) { return (s.Op == "<" || s.Op == "<=") && s.Limit == 0; }

// The section a number shows in, and whether a minus sign goes before it:
// one section for all; two for zero and above, below zero; three for
// above, below, zero; or the first whose condition holds, the next without
// one for the rest. Only the first section shows a minus sign, and not when
// its condition is for negatives ([<0]).
const Section& ChooseSection(double x, const std::vector<Section>& secs, bool& minus) {
    const size_t numeric = std::min<size_t>(secs.size(), 3);
    minus = false;
    if (secs[0].Op.empty() && (numeric < 2 || secs[1].Op.empty())) {
        if (numeric >= 2 && x < 0) return secs[1];
        if (numeric == 3 && x == 0) return secs[2];
        minus = x < 0;
        return secs[0];
    }
    const bool first = secs[0].Op.empty() ? x >= 0 : ConditionHolds(secs[0], x);
    if (first || numeric == 1) {
        minus = x < 0 && !ForNegatives(secs[0]);
        return secs[0];
    }
    // With conditions, the sections after the first show no minus sign.
    const bool second = secs[1].Op.empty() ? numeric == 2 || x < 0 : ConditionHolds(secs[1], x);
    return second || numeric == 2 ? secs[1] : secs[2];
}

// x in its section: a text section shows its general form, a date section
// a date or time (an elapsed time with its minus sign), others digits or a
// fraction; `colour` the section's.
bool ShowNumber(double x, const std::vector<Section>& sections, std::string& out, uint32_t& colour,
                DateSectionText date) {
    bool minus = false;
    const Section& sec = ChooseSection(x, sections, minus);
    colour = sec.Colour;
    x = std::fabs(x);
    if (sec.Text) {
        // "@" for a number: its general form.
        std::string general;
        general = GeneralNumberText(minus ? -x : x);
        return FormatText(general, sec, out);
    }
    if (sec.Date) {
        bool elapsed = false;
        for (const Token& t : sec.Tokens) elapsed = elapsed || t.Kind == Token::K::Elapsed;
        if (minus && elapsed) out += '-';
        // Below zero a clock time or a date counts back from the day.
        const double shown = minus && !elapsed ? -x : x;
        if (date) return date(shown, sec.Code, out);
        if (!(minus && !elapsed)) return FormatDate(shown, sec, out);
        // A clock time alone below zero: the time of its day.
        for (const Token& t : sec.Tokens)
            if (t.Kind == Token::K::Year || t.Kind == Token::K::Month || t.Kind == Token::K::Day) return false;
        return FormatDate(shown - std::floor(shown), sec, out);
    }
    if (minus) out += '-';
    const size_t slash = FractionSlash(sec);
    if (slash < sec.Tokens.size()) return FormatFraction(x, sec, slash, out);
    return FormatNumber(x, sec, out);
}

} // namespace fformat

bool FormatCodeNumber(double x, std::string_view code, std::string& out, uint32_t& colour, DateSectionText date) {
    std::vector<fformat::Section> sections;
    colour = 0;
    return std::isfinite(x) && fformat::ParseFormat(code, sections) && fformat::ShowNumber(x, sections, out, colour, date);
}

bool FormatCodeText(const std::string& text, std::string_view code, std::string& out) {
    std::vector<fformat::Section> sections;
    if (!fformat::ParseFormat(code, sections)) return false;
    const fformat::Section* sec = sections.size() == 4                         ? &sections[3]
                                  : sections.size() == 1 && sections[0].Text ? &sections[0]
                                                                             : nullptr;
    return sec && fformat::FormatText(text, *sec, out);
}

namespace {

CodeKind ParsedCodeKind(std::string_view code) {
    std::vector<fformat::Section> sections;
    if (code.empty() || !fformat::ParseFormat(code, sections) || sections.empty()) return CodeKind::Number;
    using K = fformat::Token::K;
    bool date = false, time = false, elapsed = false, percent = false, money = false;
    for (const fformat::Token& t : sections[0].Tokens) {
        switch (t.Kind) {
        case K::Year:
        case K::Month:
        case K::Day: date = true; break;
        case K::Hour:
        case K::Minute:
        case K::Second:
        case K::AmPm: time = true; break;
        case K::Elapsed: elapsed = true; break;
        case K::Percent: percent = true; break;
        case K::Literal:
            // A currency's symbol, written or from a [$...] tag: "$", the euro,
            // the pound and the yen of Windows-1252.
            for (const char c : t.Text)
                money = money || c == '$' || c == '\x80' || c == '\xA3' || c == '\xA5';
            break;
        default: break;
        }
    }
    if (elapsed) return CodeKind::Duration;
    if (date) return time ? CodeKind::DateTime : CodeKind::Date;
    if (time) return CodeKind::Time;
    if (money) return CodeKind::Currency;
    return percent ? CodeKind::Percent : CodeKind::Number;
}

} // namespace

CodeKind FormatCodeKind(std::string_view code) {
    if (code.empty()) return CodeKind::Number;
    // Asked cell after cell of a column in one format (the format a formula
    // implies, found for each of its cells): the last answer is kept, a
    // thread's own.
    thread_local std::string lastCode;
    thread_local CodeKind lastKind = CodeKind::Number;
    if (code != lastCode) {
        lastKind = ParsedCodeKind(code);
        lastCode.assign(code);
    }
    return lastKind;
}

FormatCode::FormatCode() = default;
FormatCode::~FormatCode() = default;

bool FormatCode::Read(std::string_view code) {
    Sections_.clear();
    return fformat::ParseFormat(code, Sections_);
}

bool FormatCode::ShowNumber(double x, std::string& out, uint32_t& colour, DateSectionText date) const {
    colour = 0;
    return fformat::ShowNumber(x, Sections_, out, colour, date);
}

const fformat::Section* FormatCode::TextSection() const {
    return Sections_.size() == 4 ? &Sections_[3] : Sections_.size() == 1 && Sections_[0].Text ? &Sections_[0] : nullptr;
}

bool FormatCode::ShowText(const std::string& text, std::string& out) const {
    const fformat::Section* sec = TextSection();
    return sec && fformat::FormatText(text, *sec, out);
}

} // namespace platform::sheet::formats
