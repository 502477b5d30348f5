// Letters by their codes (CHAR and CODE in Windows-1252, as a spreadsheet on
// Windows has them; UNICODE and UNICHAR by code point), CLEAN, FIXED and
// TEXTJOIN.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include "platform/core/Letters.h"

#include <cmath>
#include <cstdio>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fletters {

// The 1252 byte of a code point; '?' (63) for a letter 1252 lacks, as a
// spreadsheet on Windows converts it.
int Cp1252Code(char32_t cp) {
    // The five bytes 1252 leaves undefined stand for the C1 controls of the
    // same value.
    if (cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D) return int(cp);
    std::string one;
    AppendLetter(one, cp);
    return one.size() == 1 ? static_cast<unsigned char>(one[0]) : '?';
}

// The first letter of argument 0 as a code point; "#VALUE!" for the empty text.
bool FirstLetter(Context& cx, Args& args, char32_t& cp, Value& failed) {
    std::string t;
    if (!TextArg(cx, args, 0, t, failed)) return false;
    if (t.empty()) {
        failed = Value::Fail(Error::Value);
        return false;
    }
    cp = LetterAt(t, 0);
    return true;
}

} // namespace fletters

// CHAR: the letter of a 1252 code, 1 to 255.
Value FnChar(Context& cx, Args& args) {
    double n = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, n, failed)) return failed;
    if (n < 1 || n > 255) return Value::Fail(Error::Value);
    const std::string byte(1, char(int(n)));
    std::string out;
    AppendLetter(out, LetterAt(byte, 0));
    return Value::Str(std::move(out));
}

// CODE: the 1252 code of the first letter.
Value FnCode(Context& cx, Args& args) {
    char32_t cp = 0;
    Value failed;
    if (!fletters::FirstLetter(cx, args, cp, failed)) return failed;
    return Value::Number(fletters::Cp1252Code(cp));
}

// UNICODE: the code point of the first letter.
Value FnUnicode(Context& cx, Args& args) {
    char32_t cp = 0;
    Value failed;
    if (!fletters::FirstLetter(cx, args, cp, failed)) return failed;
    return Value::Number(double(cp));
}

// UNICHAR: the letter of a code point; 0 and past U+10FFFF "#VALUE!",
// a lone surrogate (no letter) "#N/A".
Value FnUnichar(Context& cx, Args& args) {
    double n = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, n, failed)) return failed;
    if (n < 1 || n > 0x10FFFF) return Value::Fail(Error::Value);
    if (n >= 0xD800 && n <= 0xDFFF) return Value::Fail(Error::NA);
    std::string out;
    AppendLetter(out, char32_t(n));
    return Value::Str(std::move(out));
}

// CLEAN: the text without the control letters 0 to 31.
Value FnClean(Context& cx, Args& args) {
    std::string t;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed)) return failed;
    // The runs between control letters joined, each keeping its letters.
    LetterJoin out;
    out.Reserve(t.size());
    for (size_t i = 0; i < t.size();) {
        size_t e = i;
        while (e < t.size() && static_cast<unsigned char>(t[e]) >= 32) ++e;
        out.Append(std::string_view(t).substr(i, e - i));
        i = e;
        while (i < t.size() && static_cast<unsigned char>(t[i]) < 32) ++i;
    }
    std::string text = out.Take();
    const size_t n = LetterCount(text);
    return TextResult(cx, std::move(text), n);
}

// FIXED: the number rounded to so many decimals (2 unless told; below zero
// to tens, hundreds...) as a text, its thousands separated by commas unless
// the third argument says not.
Value FnFixed(Context& cx, Args& args) {
    double x = 0, decimals = 2;
    bool noCommas = false;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed) || !IntegerArg(cx, args, 1, 2, decimals, failed) ||
        !BooleanArg(cx, args, 2, false, noCommas, failed))
        return failed;
    if (decimals > 127) return Value::Fail(Error::Value);
    const double r = RoundDecimal(x, decimals, RoundMode::HalfUp);
    const int shown = decimals > 0 ? int(decimals) : 0;
    const std::string digits = FixedDigits(r, shown);
    const size_t dot = std::min(digits.find('.'), digits.size());
    std::string whole = digits.substr(0, dot);
    if (!noCommas)
        for (size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, 1, ',');
    std::string out = (r < 0 ? "-" : "") + whole + digits.substr(dot);
    const size_t letters = out.size();
    return TextResult(cx, std::move(out), letters);
}

// TEXTJOIN: the texts of the arguments (ranges and arrays cell by cell, row
// by row) joined by the delimiter, or by the delimiters of a range in turn;
// empty ones left out when the second argument says so.
Value FnTextJoin(Context& cx, Args& args) {
    std::vector<std::string> delimiters;
    Value failed;
    {
        const Value d = args.Get(0);
        if (d.IsRef() && !d.R.IsCell()) {
            if (d.R.Width() * d.R.Height() > int64_t(kMaxTextLetters)) return Value::Fail(Error::Value);
            for (int32_t row = d.R.Top; row <= d.R.Bottom; ++row)
                for (int32_t col = d.R.Left; col <= d.R.Right; ++col) {
                    std::string t;
                    Error e{};
                    if (!ToText(cx.CellValue(d.R.Sheet, col, row), t, e)) return Value::Fail(e);
                    delimiters.push_back(std::move(t));
                }
        } else if (d.IsArray() && d.Arr) {
            for (const Value& v : d.Arr->Cells) {
                std::string t;
                Error e{};
                if (!ToText(v, t, e)) return Value::Fail(e);
                delimiters.push_back(std::move(t));
            }
        } else {
            std::string t;
            Error e{};
            if (!ToText(ToScalar(cx, d), t, e)) return Value::Fail(e);
            delimiters.push_back(std::move(t));
        }
    }
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    bool ignoreEmpty = false;
    if (!BooleanArg(cx, args, 1, false, ignoreEmpty, failed)) return failed;
    bool anyDelimiter = false;
    for (const std::string& d : delimiters) anyDelimiter = anyDelimiter || !d.empty();
    LetterJoin out;
    size_t letters = 0, joined = 0;
    // One more piece; false once the text is past its longest.
    const auto add = [&](const std::string& piece) {
        if (ignoreEmpty && piece.empty()) return true;
        if (joined > 0) {
            const std::string& d = delimiters[(joined - 1) % delimiters.size()];
            letters += LetterCount(d);
            out.Append(d);
        }
        ++joined;
        letters += LetterCount(piece);
        out.Append(piece);
        return LettersFit(double(letters));
    };
    for (size_t i = 2; i < args.Count(); ++i) {
        const Value a = args.Get(i);
        bool tooLong = false;
        const auto text = [&](const Value& v) {
            std::string t;
            Error e{};
            if (!ToText(v, t, e)) {
                failed = Value::Fail(e);
                return false;
            }
            if (!add(t)) {
                tooLong = true;
                return false;
            }
            return true;
        };
        if (a.IsRef()) {
            // Empty cells between the stored ones count as empty texts where
            // they are not left out (only the delimiters show them).
            const Ref& r = a.R;
            const int64_t width = r.Width(), cells = width * r.Height();
            int64_t next = 0;
            const auto gaps = [&](int64_t upTo) {
                if (!ignoreEmpty && anyDelimiter)
                    for (; next < upTo; ++next)
                        if (!add({})) {
                            tooLong = true;
                            return false;
                        }
                next = upTo;
                return true;
            };
            cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
                const int64_t at = int64_t(row - r.Top) * width + (col - r.Left);
                if (!gaps(at)) return false;
                next = at + 1;
                return text(v);
            });
            if (!failed.IsError() && !tooLong && !cx.Exhausted()) gaps(cells);
        } else {
            ForEachValue(cx, a, [&](const Value& v, bool) { return text(v); });
        }
        if (failed.IsError()) return failed;
        if (tooLong) return Value::Fail(Error::Value);
        if (cx.Exhausted()) return Value::Fail(Error::Calc);
    }
    return TextResult(cx, out.Take(), letters);
}

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kLettersRows[] = {
    RawRow("CHAR", 1, 1, Lifted<FnChar>),
    RawRow("CLEAN", 1, 1, Lifted<FnClean>),
    RawRow("CODE", 1, 1, Lifted<FnCode>),
    RawRow("FIXED", 1, 3, Lifted<FnFixed>),
    RawRow("TEXTJOIN", 3, 255, FnTextJoin),
    RawRow("UNICHAR", 1, 1, Lifted<FnUnichar>),
    RawRow("UNICODE", 1, 1, Lifted<FnUnicode>),
};

} // namespace

FunctionRows LettersRows() { return {kLettersRows, std::size(kLettersRows)}; }

} // namespace platform::sheet::formula::fn
