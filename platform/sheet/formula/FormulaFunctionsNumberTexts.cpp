// Numbers as texts and back: FIXED, DOLLAR in the book's (New Zealand)
// money form, ROMAN and ARABIC, BASE and DECIMAL, VALUE as the cells read
// what is typed, NUMBERVALUE with separators given, BAHTTEXT's Thai words.
// TEXT, with its number format codes, has a file of its own.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsText.h"
#include "platform/sheet/formats/NumberFormatCodes.h"

#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fnumtext {

// Whole numbers a double holds exactly: BASE and DECIMAL stay below.
constexpr double kExactWhole = 9007199254740992.0;  // 2^53

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

int DigitValue(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'A' && c <= 'Z') return int(c - 'A') + 10;
    if (c >= 'a' && c <= 'z') return int(c - 'a') + 10;
    return -1;
}

int RomanValue(char32_t c) {
    switch (c) {
    case 'I': case 'i': return 1;
    case 'V': case 'v': return 5;
    case 'X': case 'x': return 10;
    case 'L': case 'l': return 50;
    case 'C': case 'c': return 100;
    case 'D': case 'd': return 500;
    case 'M': case 'm': return 1000;
    default: return 0;
    }
}

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x202F; }

// The Roman numeral of n (0..3999) in one of the five forms: 0 classic,
// 1..4 more concise, each letting a subtracted letter stand further below
// the one it is taken from ("CDXCIX", "LDVLIV", "XDIX", "VDIV", "ID").
std::string RomanText(int n, int form) {
    static const char kLetters[] = "MDCLXVI";
    static const int kValues[] = {1000, 500, 100, 50, 10, 5, 1};
    constexpr int kLast = 6;
    std::string out;
    for (int at = 0; at <= kLast; at += 2) {
        const int digit = n / kValues[at];
        if (digit % 5 == 4) {
            // 4 or 9 of this power: a letter taken from the next five or ten.
            const int big = digit == 4 ? at - 1 : at - 2;
            int small = at;
            for (int step = 0; step < form && small < kLast; ++step) {
                if (kValues[big] - kValues[small + 1] > n) break;
                ++small;
            }
            out += kLetters[small];
            out += kLetters[big];
            n -= kValues[big] - kValues[small];
        } else {
            if (digit > 4) out += kLetters[at - 1];
            out.append(size_t(digit % 5), kLetters[at]);
            n %= kValues[at];
        }
    }
    return out;
}


// FIXED and DOLLAR: x rounded to so many decimals (below zero to tens,
// hundreds...) as a text, its thousands separated by commas unless told
// not, after `sign` ("-" or "-$") or `plain` ("" or "$").
Value Grouped(Context& cx, double x, double decimals, bool commas, const char* sign, const char* plain) {
    const double r = RoundDecimal(x, decimals, RoundMode::HalfUp);
    const std::string digits = FixedDigits(r, decimals > 0 ? int(decimals) : 0);
    const size_t dot = std::min(digits.find('.'), digits.size());
    std::string whole = digits.substr(0, dot);
    if (commas)
        for (size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, 1, ',');
    std::string out = (r < 0 ? sign : plain) + whole + digits.substr(dot);
    const size_t letters = out.size();
    return TextResult(cx, std::move(out), letters);
}

// ROMAN: 0..3999 (cut toward zero); the form 0..4, TRUE the classic one and
// FALSE the most concise.
Value Roman(Context& cx, const Argv& a) {
    double form = 0;
    if (a.Count() > 1) {
        const Value& f = a.Val(1);
        Error e{};
        if (f.IsBoolean()) {
            form = f.Num != 0 ? 0 : 4;
        } else if (!ToNumber(f, form, e)) {
            return Value::Fail(e);
        }
        form = std::trunc(Approx15(form));
    }
    const double x = std::trunc(Approx15(a.Num(0)));
    if (x < 0 || x > 3999 || form < 0 || form > 4) return Value::Fail(Error::Value);
    std::string out = RomanText(int(x), int(form));
    const size_t n = out.size();
    return TextResult(cx, std::move(out), n);
}

// ARABIC: a Roman numeral in any case, a letter before a greater one taken
// from it ("MCMXC", and looser forms such as "IM"); spaces around it and a
// leading "-" allowed, "" 0.
Value Arabic(const std::string& t) {
    std::u32string s = LettersOf(t);
    if (s.size() > 255) return Value::Fail(Error::Value);
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    bool negative = false;
    if (b < e && s[b] == '-') {
        negative = true;
        ++b;
    }
    double total = 0;
    for (size_t i = b; i < e; ++i) {
        const int v = RomanValue(s[i]);
        if (v == 0) return Value::Fail(Error::Value);
        const int next = i + 1 < e ? RomanValue(s[i + 1]) : 0;
        total += v < next ? -v : v;
    }
    return Value::Number(negative ? -total : total);
}

// BASE: a whole number from 0 to below 2^53 in the digits of radix 2..36,
// padded with zeros to the length asked (up to 255).
Value Base(Context& cx, double x, double radix, double length) {
    x = std::trunc(x);
    if (x < 0 || x >= kExactWhole) return Value::Fail(Error::Num);
    auto n = uint64_t(x);
    const auto r = uint64_t(radix);
    std::string out;
    do {
        out.insert(out.begin(), kDigits[n % r]);
        n /= r;
    } while (n);
    if (out.size() < size_t(length)) out.insert(0, size_t(length) - out.size(), '0');
    const size_t letters = out.size();
    return TextResult(cx, std::move(out), letters);
}

// DECIMAL: the digits of radix 2..36 (either case) as a number.
Value Decimal(const std::string& t, double radix) {
    const std::u32string s = LettersOf(t);
    if (s.size() > 255) return Value::Fail(Error::Value);
    double total = 0;
    for (const char32_t c : s) {
        const int d = DigitValue(c);
        if (d < 0 || d >= int(radix)) return Value::Fail(Error::Num);
        total = total * radix + d;
    }
    return Value::Number(total);
}

// VALUE: a text that reads as a number, as the cells read what is typed
// (amounts, percentages, fractions, dates, times); a truth value is no
// number here.
Value ValueOf(Context& cx, const Value& v) {
    if (v.IsBoolean()) return Value::Fail(Error::Value);
    double d = 0;
    if (v.IsText() && TypedTextNumber(cx, v.Text, d)) return Value::Number(d);
    Error e{};
    if (!ToNumber(v, d, e)) return Value::Fail(e);
    return Value::Number(d);
}

// NUMBERVALUE: a number written with the decimal and group separators given
// (the first letter of each; "." and "," by default, none where the group
// separator is left out and the decimal one is a comma). Spaces anywhere are
// left out, group separators before the decimal one too; one after it, or
// a second decimal separator, is "#VALUE!". Each "%" at the end divides by
// 100; "" is 0.
Value NumberValue(const std::string& t, const std::string& decText, const std::string& groupText, bool noGroup) {
    const std::u32string dec = LettersOf(decText), group = noGroup ? std::u32string() : LettersOf(groupText);
    if (dec.empty() || (!noGroup && (group.empty() || dec[0] == group[0]))) return Value::Fail(Error::Value);
    std::u32string s;
    for (const char32_t c : LettersOf(t))
        if (!IsSpace(c)) s += c;
    int percents = 0;
    while (!s.empty() && s.back() == '%') {
        s.pop_back();
        ++percents;
    }
    if (s.empty()) return Value::Number(0);
    std::string plain;
    bool seenDecimal = false, inExponent = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c == dec[0] && !inExponent) {
            if (seenDecimal) return Value::Fail(Error::Value);
            seenDecimal = true;
            plain += '.';
        } else if (!group.empty() && c == group[0] && !inExponent) {
            if (seenDecimal) return Value::Fail(Error::Value);
        } else if (c >= '0' && c <= '9') {
            plain += char(c);
        } else if ((c == 'e' || c == 'E') && !inExponent && !plain.empty()) {
            inExponent = true;
            plain += 'E';
        } else if ((c == '+' || c == '-') && (plain.empty() || plain.back() == 'E')) {
            plain += char(c);
        } else {
            return Value::Fail(Error::Value);
        }
    }
    const char* first = plain.data();
    if (*first == '+') ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, plain.data() + plain.size(), v);
    if (ec != std::errc() || end != plain.data() + plain.size()) return Value::Fail(Error::Value);
    for (int i = 0; i < percents; ++i) v /= 100;
    return Value::Number(v);
}

// Decimals of FIXED and DOLLAR: 2 unless told; past 127 "#VALUE!".
constexpr Param DecimalsParam() { return arg::Int(2).AtMost(127, Error::Value); }

// ---- BAHTTEXT -----------------------------------------------------------------

// Thai words of a whole number's decimal digits, by groups of six: each
// group's digits with their places (ten, hundred ... hundred thousand),
// "ล้าน" (million) between groups. A one in the tens is "สิบ", a two
// "ยี่สิบ"; a one in the units after tens of its group "เอ็ด". A group of
// zeros says nothing.
std::string ThaiWords(std::string_view digits) {
    static const char* const kDigit[] = {"", "หนึ่ง", "สอง", "สาม", "สี่", "ห้า", "หก", "เจ็ด", "แปด", "เก้า"};
    static const char* const kPlace[] = {"", "สิบ", "ร้อย", "พัน", "หมื่น", "แสน"};
    std::string out;
    if (digits.size() > 6) {
        out = ThaiWords(digits.substr(0, digits.size() - 6)) + "ล้าน";
        digits.remove_prefix(digits.size() - 6);
    }
    const size_t n = digits.size();
    const bool tens = n >= 2 && digits[n - 2] != '0';
    for (size_t i = 0; i < n; ++i) {
        const int d = digits[i] - '0';
        const size_t place = n - 1 - i;
        if (d <= 0 || d > 9) continue;
        if (place == 1)
            out += d == 1 ? "สิบ" : d == 2 ? "ยี่สิบ" : std::string(kDigit[d]) + "สิบ";
        else if (place == 0)
            out += d == 1 && tens ? "เอ็ด" : kDigit[d];
        else
            out += std::string(kDigit[d]) + kPlace[place];
    }
    return out;
}

// BAHTTEXT: a sum of money in Thai words, rounded to the satang (a
// hundredth): "…บาท" and "…สตางค์", "ถ้วน" (even) where no satang;
// "ลบ" before a negative one (rounded to nothing, too, as Calc writes it).
Value BahtText(Context& cx, double x) {
    const double r = RoundDecimal(std::fabs(x), 2, RoundMode::HalfUp);
    const std::string digits = FixedDigits(r, 2);
    const size_t dot = std::min(digits.find('.'), digits.size());
    const std::string_view whole = std::string_view(digits).substr(0, dot);
    const std::string_view satang = dot + 3 <= digits.size() ? std::string_view(digits).substr(dot + 1, 2) : "00";
    const bool noBaht = whole.find_first_not_of('0') == std::string_view::npos;
    const bool noSatang = satang == "00";
    std::string out = x < 0 ? "ลบ" : "";
    if (noBaht && noSatang) {
        out += "ศูนย์บาทถ้วน";
    } else {
        if (!noBaht) out += ThaiWords(whole) + "บาท";
        out += noSatang ? "ถ้วน" : ThaiWords(satang) + "สตางค์";
    }
    std::string held = Utf8ToCp1252(out);
    const size_t letters = LetterCount(held);
    return TextResult(cx, std::move(held), letters);
}

} // namespace fnumtext

namespace fnumtext {

// TEXT: a number through the format's codes; a text (or a truth value as
// its text) through its text section, or as it is where there is none.
Value TextOfValue(Context& cx, const Value& v, const Value& code) {
    if (v.IsError()) return v;
    std::string fmt;
    Value failed;
    if (!ftext::TextOf(cx, code, fmt, failed)) return failed;
    formats::FormatCode format;
    if (!format.Read(fmt)) return Value::Fail(Error::Value);
    std::string out;
    Error e{};
    double x = 0;
    if (v.IsBoolean() || (v.IsText() && !ToNumber(v, x, e))) {
        std::string text;
        if (!ToText(v, text, e)) return Value::Fail(e);
        // A text goes into the fourth section, or a lone one that shows it;
        // otherwise it stays as it is.
        if (v.IsBoolean() || !format.HasTextSection()) return TextResult(cx, text, LetterCount(text));
        if (!format.ShowText(text, out)) return Value::Fail(Error::Value);
        const size_t letters = LetterCount(out);
        return TextResult(cx, std::move(out), letters);
    }
    if (!ToNumber(v, x, e)) return Value::Fail(e);
    uint32_t colour = 0;
    if (!format.ShowNumber(x, out, colour, nullptr)) return Value::Fail(Error::Value);
    const size_t letters = LetterCount(out);
    return TextResult(cx, std::move(out), letters);
}

} // namespace fnumtext

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kNumberTextsRows[] = {
    // The value's error answers before the format is read: both unconverted.
    Row("TEXT", 2, [](Context& cx, const Argv& a) { return fnumtext::TextOfValue(cx, a.Val(0), a.Val(1)); },
        {arg::Any(), arg::Any()}),
    Row("ARABIC", 1, [](Context&, const Argv& a) { return fnumtext::Arabic(a.Text(0)); }, {arg::Text()}),
    Row("BAHTTEXT", 1, [](Context& cx, const Argv& a) { return fnumtext::BahtText(cx, a.Num(0)); }, {arg::Num()}),
    Row("BASE", 2, [](Context& cx, const Argv& a) { return fnumtext::Base(cx, a.Num(0), a.Num(1), a.Num(2)); },
        {arg::Num(), arg::Int().Between(2, 36), arg::Int(0).Between(0, 255)}),
    Row("DECIMAL", 2, [](Context&, const Argv& a) { return fnumtext::Decimal(a.Text(0), a.Num(1)); },
        {arg::Text(), arg::Int().Between(2, 36)}),
    // The dollar sign after any minus: "$1,234.57", "-$1,234.57".
    Row("DOLLAR", 1, [](Context& cx, const Argv& a) { return fnumtext::Grouped(cx, a.Num(0), a.Num(1), true, "-$", "$"); },
        {arg::Num(), fnumtext::DecimalsParam()}),
    // TRUE as the third: no commas. Empty decimals count as left out (2), as
    // Calc reads them and the .xlsx format writes FIXED(number,,TRUE).
    Row("FIXED", 1, [](Context& cx, const Argv& a) { return fnumtext::Grouped(cx, a.Num(0), a.Num(1), !a.Bool(2), "-", ""); },
        {arg::Num(), fnumtext::DecimalsParam().EmptyLeftOut(), arg::Bool(false)}),
    Row("NUMBERVALUE", 1, [](Context&, const Argv& a) {
        const std::string dec = a.Given(1) ? a.Text(1) : ".";
        // A comma given as the decimal separator leaves the default group
        // separator out rather than clashing with it ("1,5" is 1.5).
        const bool noGroup = !a.Given(2) && dec.rfind(',', 0) == 0;
        return fnumtext::NumberValue(a.Text(0), dec, a.Given(2) ? a.Text(2) : ",", noGroup);
    }, {arg::Text(), arg::Text(), arg::Text()}),
    // The form a number or a truth value, read in the body.
    Row("ROMAN", 1, fnumtext::Roman, {arg::Num(), arg::Any()}),
    Row("VALUE", 1, [](Context& cx, const Argv& a) { return fnumtext::ValueOf(cx, a.Val(0)); }, {arg::Any()}),
};

} // namespace

FunctionRows NumberTextsRows() { return {kNumberTextsRows, std::size(kNumberTextsRows)}; }

} // namespace platform::sheet::formula::fn
