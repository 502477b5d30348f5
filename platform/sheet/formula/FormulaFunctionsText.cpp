// The text functions, by letters of the program's 8-bit form: lengths and
// parts (LEN, LEFT, MID, RIGHT), finding and replacing (FIND, SEARCH,
// SUBSTITUTE, REPLACE), building (REPT, CONCAT, CONCATENATE, TEXTJOIN),
// tidying and case (TRIM, CLEAN, UPPER, LOWER, PROPER), letters by their
// codes (CHAR and CODE in Windows-1252, as a spreadsheet on Windows has
// them; UNICHAR and UNICODE by code point) and EXACT; widths (ASC, JIS)
// and ENCODEURL.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsText.h"

#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <strings.h>
#include <vector>
#include <wctype.h>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace ftext {

bool TextOf(Context& cx, const Value& v, std::string& out, Value& fail) {
    if (v.IsText() && !cx.Charge(TextUnits(v.Text.size()))) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    Error e{};
    if (!ToText(v, out, e)) {
        fail = Value::Fail(e);
        return false;
    }
    return true;
}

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

Value Cased(Context& cx, const std::string& t, bool upper) {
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

Value Left(Context& cx, const std::string& t, double n) {
    const size_t letters = std::min(Letters(n), LetterCount(t));
    return TextResult(cx, t.substr(0, LetterOffset(t, letters)), letters);
}

Value Right(Context& cx, const std::string& t, double n) {
    const size_t count = LetterCount(t);
    const size_t letters = std::min(Letters(n), count);
    return TextResult(cx, t.substr(LetterOffset(t, count - letters)), letters);
}

Value Mid(Context& cx, const std::string& t, double start, double n) {
    const size_t count = LetterCount(t);
    const size_t from = std::min(Letters(start - 1), count);
    const size_t letters = std::min(Letters(n), count - from);
    const size_t b = LetterOffset(t, from);
    const size_t e = b + LetterOffset(std::string_view(t).substr(b), letters);
    return TextResult(cx, t.substr(b, e - b), letters);
}

// PROPER: each letter after one that is no letter in capitals, the rest in
// small letters ("2-way" is "2-Way", "o'neil" "O'Neil").
Value Proper(Context& cx, const std::string& t) {
    LetterJoin out;
    out.Reserve(t.size());
    bool inWord = false;
    size_t letters = 0;
    for (size_t i = 0; i < t.size(); ++letters) {
        size_t size = 0;
        const char32_t c = LetterAt(t, i, &size);
        const std::string_view one = std::string_view(t).substr(i, size);
        if (IsMark(c)) {
            out.Append(one);
        } else {
            const bool letter = IsWordLetter(c);
            out.Append(letter && !inWord ? UpperCaseLetters(one) : LowerCaseLetters(one));
            inWord = letter;
        }
        i += size;
    }
    return TextResult(cx, out.Take(), letters);
}

// TRIM: no spaces at either end, one between words.
Value Trim(Context& cx, const std::string& t) {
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

// CLEAN: the text without the control letters 0 to 31.
Value Clean(Context& cx, const std::string& t) {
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

// CONCATENATE: each argument's text in turn; the first that makes the text
// too long answers "#VALUE!" before the later ones are read.
Value Concatenate(Context& cx, const Argv& a) {
    LetterJoin out;
    size_t letters = 0;
    for (size_t i = 0; i < a.Count(); ++i) {
        std::string t;
        Value failed;
        if (!TextOf(cx, a.Val(i), t, failed)) return failed;
        letters += LetterCount(t);
        if (!LettersFit(double(letters))) return Value::Fail(Error::Value);
        out.Append(t);
    }
    return TextResult(cx, out.Take(), letters);
}

// CONCAT: ranges and arrays joined cell by cell, row by row.
Value Concat(Context& cx, Args& args) {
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
Value Find(const std::string& needle, const std::string& t, double start) {
    return FoundAt(t, needle, start);
}

// SEARCH: either case, with the wildcards ? * and ~.
Value Search(Context& cx, const std::string& needle, const std::string& t, double start) {
    const std::u32string text = FoldedLetters(t);
    if (start > double(text.size()) + 1) return Value::Fail(Error::Value);
    if (!cx.Charge(text.size())) return Value::Fail(Error::Calc);
    const size_t hit = WildPattern(needle, true, &cx).Search(text, size_t(start) - 1);
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    if (hit == std::u32string::npos) return Value::Fail(Error::Value);
    return Value::Number(double(hit + 1));
}

// SUBSTITUTE: every occurrence, or only the one counted by the fourth.
Value Substitute(Context& cx, const Argv& a) {
    const std::string &t = a.Text(0), &from = a.Text(1), &to = a.Text(2);
    const bool one = a.Count() > 3;
    const double instance = a.Num(3);
    const size_t count = LetterCount(t);
    if (from.empty()) return TextResult(cx, t, count);
    std::vector<size_t> hits;
    for (size_t at = 0;;) {
        const size_t p = FindAtLetter(std::string_view(t).substr(at), from);
        if (p == std::string_view::npos) break;
        hits.push_back(at + p);
        at += p + from.size();
    }
    if (one) {
        if (double(hits.size()) < instance) return TextResult(cx, t, count);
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
Value Replace(Context& cx, const std::string& t, double start, double n, const std::string& with) {
    const size_t count = LetterCount(t);
    const size_t from = std::min(Letters(start - 1), count);
    const size_t gone = std::min(Letters(n), count - from);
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
Value Rept(Context& cx, const std::string& t, double times) {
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

// CHAR: the letter of a 1252 code, 1 to 255.
Value Char(double n) {
    const std::string byte(1, char(int(n)));
    std::string out;
    AppendLetter(out, LetterAt(byte, 0));
    return Value::Str(std::move(out));
}

// CODE (its 1252 code) and UNICODE (its code point) of the first letter;
// the empty text has none.
Value Code(const std::string& t, bool unicode) {
    if (t.empty()) return Value::Fail(Error::Value);
    const char32_t cp = LetterAt(t, 0);
    return Value::Number(unicode ? double(cp) : Cp1252Code(cp));
}

// UNICHAR: the letter of a code point; a lone surrogate (no letter) "#N/A".
Value Unichar(double n) {
    if (n >= 0xD800 && n <= 0xDFFF) return Value::Fail(Error::NA);
    std::string out;
    AppendLetter(out, char32_t(n));
    return Value::Str(std::move(out));
}

// TEXTJOIN: the texts of the arguments (ranges and arrays cell by cell, row
// by row) joined by the delimiter, or by the delimiters of a range in turn;
// empty ones left out when the second argument says so.
Value TextJoin(Context& cx, Args& args) {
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
            // A text joins as it stands, uncopied (most of an array of a
            // group's rows is "").
            if (v.IsText()) {
                if (add(v.Text.Str())) return true;
                tooLong = true;
                return false;
            }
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

// The rows' parameters and bodies.
constexpr Param kText = arg::Text();
// A count of letters (LEFT's, REPT's): below 0 "#VALUE!".
constexpr Param CountParam(double dflt) { return arg::Int(dflt).AtLeast(0, Error::Value); }
// A letter's position, counted from 1.
constexpr Param PositionParam(double dflt) { return arg::Int(dflt).AtLeast(1, Error::Value); }

Value LenRow(Context&, const Argv& a) { return Value::Number(double(CountedLetters(a.Text(0)))); }
Value LeftRow(Context& cx, const Argv& a) { return Left(cx, a.Text(0), a.Num(1)); }
Value RightRow(Context& cx, const Argv& a) { return Right(cx, a.Text(0), a.Num(1)); }
Value MidRow(Context& cx, const Argv& a) { return Mid(cx, a.Text(0), a.Num(1), a.Num(2)); }
Value FindRow(Context&, const Argv& a) { return Find(a.Text(0), a.Text(1), a.Num(2)); }
Value SearchRow(Context& cx, const Argv& a) { return Search(cx, a.Text(0), a.Text(1), a.Num(2)); }
Value ReplaceRow(Context& cx, const Argv& a) { return Replace(cx, a.Text(0), a.Num(1), a.Num(2), a.Text(3)); }

// ---- Widths: ASC and JIS ----------------------------------------------------

// The half-width katakana U+FF66..U+FF9D and their full-width letters.
constexpr char16_t kHalfKana[] = u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";
constexpr char32_t kFirstHalfKana = 0xFF66;
constexpr size_t kHalfKanaCount = std::size(kHalfKana) - 1;
// The half-width punctuation U+FF61..U+FF65 and the sound marks U+FF9E, U+FF9F.
constexpr char32_t kHalfMarks[][2] = {{0xFF61, 0x3002}, {0xFF62, 0x300C}, {0xFF63, 0x300D}, {0xFF64, 0x3001},
                                      {0xFF65, 0x30FB}, {0xFF9E, 0x309B}, {0xFF9F, 0x309C}};
// The ASCII signs JIS gives their Japanese forms rather than U+FF01..U+FF5E.
constexpr char32_t kJisSigns[][2] = {{'\\', 0xFFE5}, {'\'', 0x2019}, {'"', 0x201D}, {'`', 0x2018}};

// A katakana letter with the voicing mark as one letter (カ..ト and ハ..ホ:
// the one after it; ウ ヴ, ワ ヷ), or 0 where it takes none.
char32_t Voiced(char32_t c) {
    if ((c >= 0x30AB && c <= 0x30C1 && (c - 0x30AB) % 2 == 0) ||  // カ..チ
        c == 0x30C4 || c == 0x30C6 || c == 0x30C8 ||                // ツ テ ト (ッ takes none)
        (c >= 0x30CF && c <= 0x30DB && (c - 0x30CF) % 3 == 0))      // ハ..ホ
        return c + 1;
    return c == 0x30A6 ? 0x30F4 : c == 0x30EF ? 0x30F7 : 0;
}
// ハ..ホ with the half-voicing mark (two after), or 0.
char32_t HalfVoiced(char32_t c) { return c >= 0x30CF && c <= 0x30DB && (c - 0x30CF) % 3 == 0 ? c + 2 : 0; }

// JIS: ASCII letters, digits and signs, half-width katakana and their
// punctuation in full width (a letter and its sound mark as one letter);
// everything else, spaces and Māori vowels with their macrons (composed or
// decomposed) among it, as it is.
Value Jis(Context& cx, const std::string& t) {
    std::string out;
    out.reserve(t.size() * 2);
    size_t letters = 0;
    for (size_t i = 0; i < t.size();) {
        size_t n = 0;
        char32_t c = LetterAt(t, i, &n);
        i += std::max<size_t>(n, 1);
        ++letters;
        if (c > 0x20 && c < 0x7F) {
            char32_t full = c + 0xFEE0;
            for (const auto& s : kJisSigns)
                if (s[0] == c) full = s[1];
            AppendLetter(out, full);
            continue;
        }
        if (c >= kFirstHalfKana && c < kFirstHalfKana + kHalfKanaCount) {
            char32_t full = kHalfKana[c - kFirstHalfKana];
            size_t m = 0;
            const char32_t next = i < t.size() ? LetterAt(t, i, &m) : 0;
            const char32_t marked = next == 0xFF9E ? Voiced(full) : next == 0xFF9F ? HalfVoiced(full) : 0;
            if (marked) {
                full = marked;
                i += std::max<size_t>(m, 1);
            }
            AppendLetter(out, full);
            continue;
        }
        for (const auto& s : kHalfMarks)
            if (s[0] == c) c = s[1];
        AppendLetter(out, c);
    }
    return TextResult(cx, std::move(out), letters);
}

// ASC: the full-width forms JIS makes back in half width (a voiced katakana
// letter as the letter and its mark); everything else as it is.
Value Asc(Context& cx, const std::string& t) {
    std::string out;
    out.reserve(t.size());
    size_t letters = 0;
    const auto half = [&](char32_t c) {
        AppendLetter(out, c);
        ++letters;
    };
    for (size_t i = 0; i < t.size();) {
        size_t n = 0;
        const char32_t c = LetterAt(t, i, &n);
        i += std::max<size_t>(n, 1);
        if (c >= 0xFF01 && c <= 0xFF5E) {
            half(c - 0xFEE0);
            continue;
        }
        bool done = false;
        for (const auto& s : kJisSigns)
            if (s[1] == c) half(s[0]), done = true;
        for (const auto& s : kHalfMarks)
            if (s[1] == c) half(s[0]), done = true;
        for (size_t k = 0; k < kHalfKanaCount && !done; ++k) {
            const char32_t base = kHalfKana[k];
            if (c == base) {
                half(kFirstHalfKana + char32_t(k));
            } else if (Voiced(base) && c == Voiced(base)) {
                half(kFirstHalfKana + char32_t(k));
                half(0xFF9E);
            } else if (HalfVoiced(base) && c == HalfVoiced(base)) {
                half(kFirstHalfKana + char32_t(k));
                half(0xFF9F);
            } else {
                continue;
            }
            done = true;
        }
        if (!done) half(c);
    }
    return TextResult(cx, std::move(out), letters);
}

// ENCODEURL: the text's UTF-8 with every byte but ASCII letters, digits, "-"
// and "_" written as %XX (as Calc writes it); the empty text "#VALUE!".
Value EncodeUrl(Context& cx, const std::string& t) {
    if (t.empty()) return Value::Fail(Error::Value);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out, bytes;
    for (size_t i = 0; i < t.size();) {
        size_t n = 0;
        const char32_t c = LetterAt(t, i, &n);
        i += std::max<size_t>(n, 1);
        if (c < 0x80 && (std::isalnum(int(c)) || c == '-' || c == '_')) {
            out += char(c);
            continue;
        }
        bytes.clear();
        AppendUtf8(bytes, c);
        for (const unsigned char b : bytes) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
        if (!LettersFit(double(out.size()))) return Value::Fail(Error::Value);
    }
    const size_t letters = out.size();
    return TextResult(cx, std::move(out), letters);
}

} // namespace ftext

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kTextRows[] = {
    Row("ASC", 1, [](Context& cx, const Argv& a) { return ftext::Asc(cx, a.Text(0)); }, {ftext::kText}),
    RawRow("CONCAT", 1, 255, ftext::Concat),
    Row("ENCODEURL", 1, [](Context& cx, const Argv& a) { return ftext::EncodeUrl(cx, a.Text(0)); }, {ftext::kText}),
    Row("JIS", 1, [](Context& cx, const Argv& a) { return ftext::Jis(cx, a.Text(0)); }, {ftext::kText}),
    // Each argument converted as it is reached (Any): a text already too
    // long answers before a later argument's error.
    Row("CONCATENATE", 1, ftext::Concatenate, {arg::Any()}, true),
    Row("EXACT", 2, [](Context&, const Argv& a) { return Value::Boolean(a.Text(0) == a.Text(1)); }, {ftext::kText, ftext::kText}),
    Row("FIND", 2, ftext::FindRow, {ftext::kText, ftext::kText, ftext::PositionParam(1)}),
    Row("FINDB", 2, ftext::FindRow, {ftext::kText, ftext::kText, ftext::PositionParam(1)}),
    Row("LEFT", 1, ftext::LeftRow, {ftext::kText, ftext::CountParam(1)}),
    Row("LEFTB", 1, ftext::LeftRow, {ftext::kText, ftext::CountParam(1)}),
    Row("LEN", 1, ftext::LenRow, {ftext::kText}),
    Row("LENB", 1, ftext::LenRow, {ftext::kText}),
    Row("LOWER", 1, [](Context& cx, const Argv& a) { return ftext::Cased(cx, a.Text(0), false); }, {ftext::kText}),
    Row("MID", 3, ftext::MidRow, {ftext::kText, ftext::PositionParam(0), ftext::CountParam(0)}),
    Row("MIDB", 3, ftext::MidRow, {ftext::kText, ftext::PositionParam(0), ftext::CountParam(0)}),
    Row("PROPER", 1, [](Context& cx, const Argv& a) { return ftext::Proper(cx, a.Text(0)); }, {ftext::kText}),
    Row("REPLACE", 4, ftext::ReplaceRow, {ftext::kText, ftext::PositionParam(0), ftext::CountParam(0), ftext::kText}),
    Row("REPLACEB", 4, ftext::ReplaceRow, {ftext::kText, ftext::PositionParam(0), ftext::CountParam(0), ftext::kText}),
    Row("REPT", 2, [](Context& cx, const Argv& a) { return ftext::Rept(cx, a.Text(0), a.Num(1)); }, {ftext::kText, ftext::CountParam(0)}),
    Row("RIGHT", 1, ftext::RightRow, {ftext::kText, ftext::CountParam(1)}),
    Row("RIGHTB", 1, ftext::RightRow, {ftext::kText, ftext::CountParam(1)}),
    Row("SEARCH", 2, ftext::SearchRow, {ftext::kText, ftext::kText, ftext::PositionParam(1)}),
    Row("SEARCHB", 2, ftext::SearchRow, {ftext::kText, ftext::kText, ftext::PositionParam(1)}),
    // The fourth, where written (even empty), picks one occurrence.
    Row("SUBSTITUTE", 3, ftext::Substitute, {ftext::kText, ftext::kText, ftext::kText, ftext::PositionParam(0)}),
    Row("TRIM", 1, [](Context& cx, const Argv& a) { return ftext::Trim(cx, a.Text(0)); }, {ftext::kText}),
    Row("UPPER", 1, [](Context& cx, const Argv& a) { return ftext::Cased(cx, a.Text(0), true); }, {ftext::kText}),
    Row("CLEAN", 1, [](Context& cx, const Argv& a) { return ftext::Clean(cx, a.Text(0)); }, {ftext::kText}),
    Row("CHAR", 1, [](Context&, const Argv& a) { return ftext::Char(a.Num(0)); }, {arg::Int().Between(1, 255, Error::Value)}),
    Row("CODE", 1, [](Context&, const Argv& a) { return ftext::Code(a.Text(0), false); }, {ftext::kText}),
    Row("UNICODE", 1, [](Context&, const Argv& a) { return ftext::Code(a.Text(0), true); }, {ftext::kText}),
    // 0 and past U+10FFFF "#VALUE!".
    Row("UNICHAR", 1, [](Context&, const Argv& a) { return ftext::Unichar(a.Num(0)); },
        {arg::Int().Between(1, 0x10FFFF, Error::Value)}),
    RawRow("TEXTJOIN", 3, 255, ftext::TextJoin),
};

} // namespace

FunctionRows TextRows() { return {kTextRows, std::size(kTextRows)}; }

} // namespace platform::sheet::formula::fn
