// Numbers as texts and back: ROMAN and ARABIC, BASE and DECIMAL, DOLLAR in
// the book's (New Zealand) money form, NUMBERVALUE with separators given.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsNumberTexts.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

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

} // namespace fnumtext

// ROMAN: 0..3999 (cut toward zero); the form 0..4, TRUE the classic one and
// FALSE the most concise.
Value FnRoman(Context& cx, Args& args) {
    double x = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    double form = 0;
    if (args.Count() > 1) {
        const Value f = ScalarArg(cx, args, 1);
        Error e{};
        if (f.IsBoolean()) {
            form = f.Num != 0 ? 0 : 4;
        } else if (!ToNumber(f, form, e)) {
            return Value::Fail(e);
        }
        form = std::trunc(Approx15(form));
    }
    x = std::trunc(Approx15(x));
    if (x < 0 || x > 3999 || form < 0 || form > 4) return Value::Fail(Error::Value);
    std::string out = fnumtext::RomanText(int(x), int(form));
    const size_t n = out.size();
    return TextResult(cx, std::move(out), n);
}

// ARABIC: a Roman numeral in any case, a letter before a greater one taken
// from it ("MCMXC", and looser forms such as "IM"); spaces around it and a
// leading "-" allowed, "" 0.
Value FnArabic(Context& cx, Args& args) {
    std::string t;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed)) return failed;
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
        const int v = fnumtext::RomanValue(s[i]);
        if (v == 0) return Value::Fail(Error::Value);
        const int next = i + 1 < e ? fnumtext::RomanValue(s[i + 1]) : 0;
        total += v < next ? -v : v;
    }
    return Value::Number(negative ? -total : total);
}

// BASE: a whole number from 0 to below 2^53 in the digits of radix 2..36,
// padded with zeros to the length asked (up to 255).
Value FnBase(Context& cx, Args& args) {
    double x = 0, radix = 0, length = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed) || !IntegerArg(cx, args, 1, 0, radix, failed) ||
        !IntegerArg(cx, args, 2, 0, length, failed))
        return failed;
    x = std::trunc(x);
    if (x < 0 || x >= fnumtext::kExactWhole || radix < 2 || radix > 36 || length < 0 || length > 255)
        return Value::Fail(Error::Num);
    auto n = uint64_t(x);
    const auto r = uint64_t(radix);
    std::string out;
    do {
        out.insert(out.begin(), fnumtext::kDigits[n % r]);
        n /= r;
    } while (n);
    if (out.size() < size_t(length)) out.insert(0, size_t(length) - out.size(), '0');
    const size_t letters = out.size();
    return TextResult(cx, std::move(out), letters);
}

// DECIMAL: the digits of radix 2..36 (either case) as a number.
Value FnDecimal(Context& cx, Args& args) {
    std::string t;
    double radix = 0;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed) || !IntegerArg(cx, args, 1, 0, radix, failed)) return failed;
    if (radix < 2 || radix > 36) return Value::Fail(Error::Num);
    const std::u32string s = LettersOf(t);
    if (s.size() > 255) return Value::Fail(Error::Value);
    double total = 0;
    for (const char32_t c : s) {
        const int d = fnumtext::DigitValue(c);
        if (d < 0 || d >= int(radix)) return Value::Fail(Error::Num);
        total = total * radix + d;
    }
    return Value::Number(total);
}

// DOLLAR: the number rounded to its decimals (2 by default; fewer than
// none rounds to tens, hundreds...), digits grouped by commas, the dollar
// sign after any minus: "$1,234.57", "-$1,234.57".
Value FnDollar(Context& cx, Args& args) {
    double x = 0, decimals = 2;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed) || !IntegerArg(cx, args, 1, 2, decimals, failed)) return failed;
    if (decimals > 127) return Value::Fail(Error::Value);
    const double r = RoundDecimal(x, decimals, RoundMode::HalfUp);
    const std::string digits = FixedDigits(r, decimals > 0 ? int(decimals) : 0);
    const size_t dot = std::min(digits.find('.'), digits.size());
    std::string whole = digits.substr(0, dot);
    for (size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, 1, ',');
    std::string out = (r < 0 ? "-$" : "$") + whole + digits.substr(dot);
    const size_t letters = out.size();
    return TextResult(cx, std::move(out), letters);
}

// NUMBERVALUE: a number written with the decimal and group separators given
// (the first letter of each; "." and "," by default). Spaces anywhere are
// left out, group separators before the decimal one too; one after it, or
// a second decimal separator, is "#VALUE!". Each "%" at the end divides by
// 100; "" is 0.
Value FnNumberValue(Context& cx, Args& args) {
    std::string t, decText, groupText;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed) || !TextArg(cx, args, 1, decText, failed, ".") ||
        !TextArg(cx, args, 2, groupText, failed, ","))
        return failed;
    const std::u32string dec = LettersOf(decText), group = LettersOf(groupText);
    if (dec.empty() || group.empty() || dec[0] == group[0]) return Value::Fail(Error::Value);
    std::u32string s;
    for (const char32_t c : LettersOf(t))
        if (!fnumtext::IsSpace(c)) s += c;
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
        } else if (c == group[0] && !inExponent) {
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

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kNumberTextsRows[] = {
    RawRow("ARABIC", 1, 1, Lifted<FnArabic>),
    RawRow("BASE", 2, 3, Lifted<FnBase>),
    RawRow("DECIMAL", 2, 2, Lifted<FnDecimal>),
    RawRow("DOLLAR", 1, 2, Lifted<FnDollar>),
    RawRow("NUMBERVALUE", 1, 3, Lifted<FnNumberValue>),
    RawRow("ROMAN", 1, 2, Lifted<FnRoman>),
};

} // namespace

FunctionRows NumberTextsRows() { return {kNumberTextsRows, std::size(kNumberTextsRows)}; }

} // namespace platform::sheet::formula::fn
