// The text functions, by letters of the program's 8-bit form.
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include "platform/core/Letters.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <strings.h>
#include <wctype.h>

namespace platform::sheet::formula::fn {

namespace ftext {

// Counts and positions past any text's length read as that length.
size_t Letters(double n) { return n >= double(kMaxTextLetters) * 4 ? kMaxTextLetters * 4 : size_t(n); }

locale_t LetterLocale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

// Combining marks belong to the letter before them (a decomposed "Ō").
bool IsMark(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool IsWordLetter(char32_t c) { return c <= 0x10FFFF && iswalpha_l(wint_t(c), LetterLocale()); }

Value Cased(Context& cx, Args& args, bool upper) {
    std::string t;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed)) return failed;
    std::string out = upper ? UpperCaseLetters(t) : LowerCaseLetters(t);
    const size_t n = LetterCount(out);
    return TextResult(cx, std::move(out), n);
}

// The letters of a text an array's elements hand over again and again (a
// long text in every element, LEN of each): counted once while the same
// letters come back, compared by their bytes, far quicker than a count.
size_t CountedLetters(std::string_view t) {
    constexpr size_t kRemembered = 4096;
    if (t.size() < kRemembered) return LetterCount(t);
    thread_local std::string last;
    thread_local size_t lastCount = 0;
    if (t.size() == last.size() && t == last) return lastCount;
    last.assign(t);
    lastCount = LetterCount(t);
    return lastCount;
}

// FIND's answer: where needle first stands in t from letter `start` (from
// 1), "#VALUE!" where it does not or start lies past the text. Only the
// letters up to the hit are walked: an empty needle, or one found near the
// start, costs nothing of a long text.
Value FoundAt(std::string_view t, std::string_view needle, double start) {
    // A text holds no more letters than bytes.
    if (start < 1 || start > double(t.size()) + 1) return Value::Fail(Error::Value);
    const auto from = size_t(start) - 1;
    const size_t offset = LetterOffset(t, from);
    // Past the end: fewer letters than from (the end itself is a place).
    if (offset == t.size() && from > 0 && LetterCount(t) < from) return Value::Fail(Error::Value);
    size_t before = 0;
    const size_t hit = FindAtLetter(t.substr(offset), needle, &before);
    if (hit == std::string_view::npos) return Value::Fail(Error::Value);
    return Value::Number(double(from + (needle.empty() ? 0 : before) + 1));
}

} // namespace ftext

Value FnLen(Context& cx, Args& args) {
    std::string t;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed)) return failed;
    return Value::Number(double(ftext::CountedLetters(t)));
}

Value FnLeft(Context& cx, Args& args) {
    std::string t;
    double n = 0;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed) || !IntegerArg(cx, args, 1, 1, n, failed)) return failed;
    if (n < 0) return Value::Fail(Error::Value);
    const size_t letters = std::min(ftext::Letters(n), LetterCount(t));
    return TextResult(cx, t.substr(0, LetterOffset(t, letters)), letters);
}

Value FnRight(Context& cx, Args& args) {
    std::string t;
    double n = 0;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed) || !IntegerArg(cx, args, 1, 1, n, failed)) return failed;
    if (n < 0) return Value::Fail(Error::Value);
    const size_t count = LetterCount(t);
    const size_t letters = std::min(ftext::Letters(n), count);
    return TextResult(cx, t.substr(LetterOffset(t, count - letters)), letters);
}

Value FnMid(Context& cx, Args& args) {
    std::string t;
    double start = 0, n = 0;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed) || !IntegerArg(cx, args, 1, 0, start, failed) ||
        !IntegerArg(cx, args, 2, 0, n, failed))
        return failed;
    if (start < 1 || n < 0) return Value::Fail(Error::Value);
    const size_t count = LetterCount(t);
    const size_t from = std::min(ftext::Letters(start - 1), count);
    const size_t letters = std::min(ftext::Letters(n), count - from);
    const size_t b = LetterOffset(t, from);
    const size_t e = b + LetterOffset(std::string_view(t).substr(b), letters);
    return TextResult(cx, t.substr(b, e - b), letters);
}

Value FnUpper(Context& cx, Args& args) { return ftext::Cased(cx, args, true); }
Value FnLower(Context& cx, Args& args) { return ftext::Cased(cx, args, false); }

// PROPER: each letter after one that is no letter in capitals, the rest in
// small letters ("2-way" is "2-Way", "o'neil" "O'Neil").
Value FnProper(Context& cx, Args& args) {
    std::string t;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed)) return failed;
    LetterJoin out;
    out.Reserve(t.size());
    bool inWord = false;
    size_t letters = 0;
    for (size_t i = 0; i < t.size(); ++letters) {
        size_t size = 0;
        const char32_t c = LetterAt(t, i, &size);
        const std::string_view one = std::string_view(t).substr(i, size);
        if (ftext::IsMark(c)) {
            out.Append(one);
        } else {
            const bool letter = ftext::IsWordLetter(c);
            out.Append(letter && !inWord ? UpperCaseLetters(one) : LowerCaseLetters(one));
            inWord = letter;
        }
        i += size;
    }
    return TextResult(cx, out.Take(), letters);
}

// TRIM: no spaces at either end, one between words.
Value FnTrim(Context& cx, Args& args) {
    std::string t;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed)) return failed;
    std::string out;
    out.reserve(t.size());
    bool gap = false;
    for (const char c : t) {
        if (c == ' ') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    const size_t n = LetterCount(out);
    return TextResult(cx, std::move(out), n);
}

Value FnConcatenate(Context& cx, Args& args) {
    LetterJoin out;
    size_t letters = 0;
    for (size_t i = 0; i < args.Count(); ++i) {
        std::string t;
        Value failed;
        if (!TextArg(cx, args, i, t, failed)) return failed;
        letters += LetterCount(t);
        if (!LettersFit(double(letters))) return Value::Fail(Error::Value);
        out.Append(t);
    }
    return TextResult(cx, out.Take(), letters);
}

// CONCAT: ranges and arrays joined cell by cell, row by row.
Value FnConcat(Context& cx, Args& args) {
    LetterJoin out;
    size_t letters = 0;
    for (size_t i = 0; i < args.Count(); ++i) {
        Value failed;
        const bool complete = ForEachValue(cx, args.Get(i), [&](const Value& v, bool) {
            std::string t;
            Error e{};
            if (!ToText(v, t, e)) {
                failed = Value::Fail(e);
                return false;
            }
            letters += LetterCount(t);
            if (!LettersFit(double(letters))) {
                failed = Value::Fail(Error::Value);
                return false;
            }
            out.Append(t);
            return true;
        });
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
    }
    return TextResult(cx, out.Take(), letters);
}

// FIND: case by case, no wildcards; the letter where it starts.
Value FnFind(Context& cx, Args& args) {
    std::string needle, t;
    double start = 1;
    Value failed;
    if (!TextArg(cx, args, 0, needle, failed) || !TextArg(cx, args, 1, t, failed) ||
        !IntegerArg(cx, args, 2, 1, start, failed))
        return failed;
    return ftext::FoundAt(t, needle, start);
}

// SEARCH: either case, with the wildcards ? * and ~.
Value FnSearch(Context& cx, Args& args) {
    std::string needle, t;
    double start = 1;
    Value failed;
    if (!TextArg(cx, args, 0, needle, failed) || !TextArg(cx, args, 1, t, failed) ||
        !IntegerArg(cx, args, 2, 1, start, failed))
        return failed;
    const std::u32string text = FoldedLetters(t);
    if (start < 1 || start > double(text.size()) + 1) return Value::Fail(Error::Value);
    if (!cx.Charge(text.size())) return Value::Fail(Error::Calc);
    const size_t hit = WildPattern(needle, true, &cx).Search(text, size_t(start) - 1);
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    if (hit == std::u32string::npos) return Value::Fail(Error::Value);
    return Value::Number(double(hit + 1));
}

// SUBSTITUTE: every occurrence, or only the one counted by the fourth.
Value FnSubstitute(Context& cx, Args& args) {
    std::string t, from, to;
    double instance = 0;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed) || !TextArg(cx, args, 1, from, failed) || !TextArg(cx, args, 2, to, failed) ||
        !IntegerArg(cx, args, 3, 0, instance, failed))
        return failed;
    const bool one = args.Count() > 3;
    if (one && instance < 1) return Value::Fail(Error::Value);
    const size_t count = LetterCount(t);
    if (from.empty()) return TextResult(cx, std::move(t), count);
    std::vector<size_t> hits;
    for (size_t at = 0;;) {
        const size_t p = FindAtLetter(std::string_view(t).substr(at), from);
        if (p == std::string_view::npos) break;
        hits.push_back(at + p);
        at += p + from.size();
    }
    if (one) {
        if (double(hits.size()) < instance) return TextResult(cx, std::move(t), count);
        hits = {hits[size_t(instance) - 1]};
    }
    const double letters = double(count) + double(hits.size()) * (double(LetterCount(to)) - double(LetterCount(from)));
    if (!LettersFit(letters)) return Value::Fail(Error::Value);
    LetterJoin out;
    size_t at = 0;
    for (const size_t h : hits) {
        out.Append(std::string_view(t).substr(at, h - at));
        out.Append(to);
        at = h + from.size();
    }
    out.Append(std::string_view(t).substr(at));
    return TextResult(cx, out.Take(), size_t(letters));
}

// REPLACE: letters start.. (as many as the third says) give way to the fourth.
Value FnReplace(Context& cx, Args& args) {
    std::string t, with;
    double start = 0, n = 0;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed) || !IntegerArg(cx, args, 1, 0, start, failed) ||
        !IntegerArg(cx, args, 2, 0, n, failed) || !TextArg(cx, args, 3, with, failed))
        return failed;
    if (start < 1 || n < 0) return Value::Fail(Error::Value);
    const size_t count = LetterCount(t);
    const size_t from = std::min(ftext::Letters(start - 1), count);
    const size_t gone = std::min(ftext::Letters(n), count - from);
    const size_t letters = count - gone + LetterCount(with);
    if (!LettersFit(double(letters))) return Value::Fail(Error::Value);
    const size_t b = LetterOffset(t, from);
    const size_t e = b + LetterOffset(std::string_view(t).substr(b), gone);
    LetterJoin out;
    out.Append(std::string_view(t).substr(0, b));
    out.Append(with);
    out.Append(std::string_view(t).substr(e));
    return TextResult(cx, out.Take(), letters);
}

// REPT: refused by its length before anything is built.
Value FnRept(Context& cx, Args& args) {
    std::string t;
    double times = 0;
    Value failed;
    if (!TextArg(cx, args, 0, t, failed) || !IntegerArg(cx, args, 1, 0, times, failed)) return failed;
    if (times < 0) return Value::Fail(Error::Value);
    const size_t count = LetterCount(t);
    if (count == 0 || times == 0) return Value::Str("");
    if (!LettersFit(double(count) * times)) return Value::Fail(Error::Value);
    const auto n = size_t(times);
    if (!cx.Charge(count * n)) return Value::Fail(Error::Calc);
    LetterJoin out;
    out.Reserve(t.size() * n);
    for (size_t i = 0; i < n; ++i) out.Append(t);
    return Value::Str(out.Take());
}

Value FnExact(Context& cx, Args& args) {
    std::string a, b;
    Value failed;
    if (!TextArg(cx, args, 0, a, failed) || !TextArg(cx, args, 1, b, failed)) return failed;
    return Value::Boolean(a == b);
}

// VALUE: a text that reads as a number, as the cells read what is typed
// (amounts, percentages, fractions, dates, times); a truth value is no
// number here.
Value FnValueOf(Context& cx, Args& args) {
    const Value v = ScalarArg(cx, args, 0);
    if (v.IsBoolean()) return Value::Fail(Error::Value);
    double d = 0;
    if (v.IsText() && TypedTextNumber(cx, v.Text, d)) return Value::Number(d);
    Error e{};
    if (!ToNumber(v, d, e)) return Value::Fail(e);
    return Value::Number(d);
}

} // namespace platform::sheet::formula::fn
