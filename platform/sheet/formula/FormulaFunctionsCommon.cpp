/*
 * Turns the arguments of a formula call into scalars, numbers and elements, and compiles search
 * criteria into objects that are tested against cells. A criterion comes from Criterion::Parse,
 * Lookup or NumberOrder, and Criterion::Matches then asks Holds, which for text equality hands the
 * folded cell to a WildPattern. LiftCriteria sits above that: given arrays of criteria, it runs a
 * function body once per element and gathers the answers into an array. Work is charged to the
 * Context as it goes, and a spent budget mostly surfaces as Error::Calc. Where a function returns
 * bool or a position instead, the caller has to look at the Context or at `fail`.
 */
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaCollation.h"

#include "platform/core/Letters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <strings.h>

namespace platform::sheet::formula::fn {

namespace fcommon {

// A letter of a pattern that stands for any one letter.
constexpr char32_t kAnyOne = 0xFFFFFFFF;

// The bounds test comes first so that text[pos + i] stays inside the text. An empty segment fits
// at any position up to and including the end.
bool SegmentAt(std::u32string_view seg, std::u32string_view text, size_t pos) {
    if (pos + seg.size() > text.size()) return false;
    for (size_t i = 0; i < seg.size(); ++i)
        if (seg[i] != kAnyOne && seg[i] != text[pos + i]) return false;
    return true;
}

} // namespace fcommon

// ---- Arguments -------------------------------------------------------------

Value ScalarArg(Context& cx, Args& args, size_t i) {
    // An argument left off the end of the call reads as blank instead of failing, so optional
    // arguments need no test before this.
    if (i >= args.Count()) return Value::Blank();
    return ToScalar(cx, args.Get(i));
}

// `dflt` stands in only for an argument beyond the count; one that is present but blank goes
// through ToNumber. `fail` is written only when the result is false, and the caller should then
// return it.
bool NumberArg(Context& cx, Args& args, size_t i, double dflt, double& out, Value& fail) {
    if (i >= args.Count()) {
        out = dflt;
        return true;
    }
    Error e{};
    if (ToNumber(ScalarArg(cx, args, i), out, e)) return true;
    fail = Value::Fail(e);
    return false;
}

// Cuts toward zero, so -2.5 gives -2, and the default takes the same path. The result stays a
// double: a caller that casts it to an integer type has to check its range first.
bool IntegerArg(Context& cx, Args& args, size_t i, double dflt, double& out, Value& fail) {
    if (!NumberArg(cx, args, i, dflt, out, fail)) return false;
    // 2.9999999999999996 reads as 3, as a spreadsheet shows it.
    out = std::trunc(Approx15(out));
    return true;
}


// Keeps the contract of NumberArg: true with `out` set, or false with `fail` holding the error of
// the conversion.
bool BooleanArg(Context& cx, Args& args, size_t i, bool dflt, bool& out, Value& fail) {
    if (i >= args.Count()) {
        out = dflt;
        return true;
    }
    Error e{};
    if (ToBoolean(ScalarArg(cx, args, i), out, e)) return true;
    fail = Value::Fail(e);
    return false;
}

Value TextResult(Context& cx, std::string text, size_t letters) {
    // `letters` is the caller's count of letters, not the byte length of `text`. The limit is
    // tested before the charge, so a text that is too long costs no budget and gives Error::Value,
    // not Error::Calc.
    if (letters > kMaxTextLetters) return Value::Fail(Error::Value);
    if (!cx.Charge(letters)) return Value::Fail(Error::Calc);
    return Value::Str(std::move(text));
}

namespace fcommon {

// Arguments already evaluated.
class ReadyArgs final : public Args {
public:
    // The two vectors run in parallel and are indexed without a check, so they must have the same
    // length.
    ReadyArgs(std::vector<Value> values, std::vector<bool> empty) : Values(std::move(values)), Empty(std::move(empty)) {}
    std::vector<Value> Values;
    std::vector<bool> Empty;
    size_t Count() const override { return Values.size(); }
    bool IsEmpty(size_t i) const override { return Empty[i]; }
    Value Get(size_t i) override { return Values[i]; }
    // Nothing is converted here: a range stays a range even when asked for as an array.
    Value GetArray(size_t i) override { return Values[i]; }
};

// The element of an argument for the answer at (col, row).
Value ElementAt(const Value& v, int32_t col, int32_t row) {
    // A value that is not an array is the same for every position, which is how a plain argument
    // is repeated across a lift.
    if (!v.IsArray() || !v.Arr) return v;
    const Array& a = *v.Arr;
    if (a.Cells.empty()) return Value::Fail(Error::Value);
    // A single column or row is repeated along its short side: an array 1 wide and 3 high, asked
    // for (2, 1), reads its cell (0, 1).
    const int32_t c = a.Cols == 1 ? 0 : col, r = a.Rows == 1 ? 0 : row;
    if (c >= a.Cols || r >= a.Rows) return Value::Fail(Error::NA);
    return a.At(c, r);
}

// A range's cells as an array, for a function evaluated for its elements;
// false (with `fail` set) when too large or past the budget.
bool RangeArray(Context& cx, const Ref& r, Value& out, Value& fail) {
    // Size and budget are settled before the allocation, so a huge range is refused without taking
    // memory for it.
    const int64_t cells = r.Width() * r.Height();
    if (cells > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(cells)))) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    auto a = std::make_shared<Array>();
    a->Cols = int32_t(r.Width());
    a->Rows = int32_t(r.Height());
    // ForEachStored reports stored cells only, so the gaps have to be blank beforehand.
    a->Cells.assign(size_t(cells), Value::Blank());
    cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
        // Row by row, counted from the range's own corner: with Left 2, Top 5 and 3 columns, the
        // cell at column 3, row 6 lands at 1 * 3 + 1 = 4.
        a->Cells[size_t(row - r.Top) * size_t(a->Cols) + size_t(col - r.Left)] = v;
        return true;
    });
    // A walk cut short leaves blanks that look like empty cells, so the partly filled array is
    // dropped.
    if (cx.Exhausted()) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    out = Value::Of(std::move(a));
    return true;
}

// The answers of `body` at each element of a cols × rows lift, the
// arguments of each made by `make` (false: "#N/A" there).
template <class Make>
Value EachElement(Context& cx, int32_t cols, int32_t rows, const std::vector<bool>& empty, FunctionBody body,
                  Make&& make) {
    // Widened before multiplying, as the product of two 32-bit sizes can overflow 32 bits.
    const int64_t cells = int64_t(cols) * rows;
    // Each element is a call of its own besides the value made.
    if (cells > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(cells)))) return Value::Fail(Error::Calc);
    auto out = std::make_shared<Array>();
    out->Cols = cols, out->Rows = rows;
    out->Cells.reserve(size_t(cells));
    ArrayTexts held;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            // Past the budget the rest is not worked out.
            if (cx.Exhausted()) return Value::Fail(Error::Calc);
            std::vector<Value> element;
            if (!make(c, r, element)) {
                out->Cells.push_back(Value::Fail(Error::NA));
                continue;
            }
            ReadyArgs ready(std::move(element), empty);
            const Value answer = body(cx, ready);
            // An element holds one value, so a body that answers with an array or a range is
            // narrowed to a scalar.
            out->Cells.push_back(answer.IsArray() || answer.IsRef() ? ToScalar(cx, answer) : answer);
            // The answers are also added to a running account of the array; when it refuses one,
            // the whole result is given up.
            if (!held.Add(out->Cells.back())) return Value::Fail(Error::Calc);
        }
    return Value::Of(std::move(out));
}

} // namespace fcommon


namespace {
// A count and not a flag: when a lifted body starts another lift, the end of the inner one leaves
// the outer still marked. Each thread has its own, so lifts on other threads do not show in
// LiftingCriteria.
thread_local int tLifting = 0;
}

bool LiftingCriteria() { return tLifting > 0; }

// Criteria stand at `first`, first + step and so on: with 1 and 2, arguments 1, 3 and 5. `step`
// must not be zero, as it divides below. Without an array among the criteria the body runs once
// and its answer is returned unchanged.
Value LiftCriteria(Context& cx, Args& args, FunctionBody body, size_t first, size_t step) {
    std::vector<Value> values;
    std::vector<bool> empty;
    int32_t cols = 0, rows = 0;
    for (size_t i = 0; i < args.Count(); ++i) {
        empty.push_back(args.IsEmpty(i));
        values.push_back(args.Get(i));
        Value& v = values.back();
        // Testing i >= first beforehand keeps the unsigned subtraction from wrapping round.
        const bool criterion = i >= first && (i - first) % step == 0;
        // A range of criteria where the call is evaluated for its elements
        // (SUMPRODUCT(1/COUNTIF(r,r))) gives one criterion a cell; the
        // searched ranges stay ranges.
        if (criterion && v.IsRef() && !v.R.IsCell() && args.ForElements()) {
            Value cells, fail;
            if (!fcommon::RangeArray(cx, v.R, cells, fail)) return fail;
            v = std::move(cells);
        }
        if (criterion && v.IsArray() && v.Arr && !v.Arr->Cells.empty()) {
            // Width and height grow separately: criteria of 3 columns by 1 row and 1 column by 4
            // rows give an answer of 3 columns by 4 rows.
            cols = std::max(cols, v.Arr->Cols);
            rows = std::max(rows, v.Arr->Rows);
        }
    }
    if (cols == 0) {
        fcommon::ReadyArgs ready(std::move(values), std::move(empty));
        return body(cx, ready);
    }
    // Counted by an object so that every way out of the lift, an exception included, lowers the
    // count again. It starts after the plain call above, which therefore does not count as
    // lifting.
    struct Lifting {
        Lifting() { ++tLifting; }
        ~Lifting() { --tLifting; }
    } lifting;
    return fcommon::EachElement(cx, cols, rows, empty, body, [&](int32_t c, int32_t r, std::vector<Value>& element) {
        // Starts from a copy of the whole argument list; only the criterion places are then
        // replaced, so searched ranges reach the body untouched.
        element = values;
        bool missing = false;  // past a smaller array of criteria: "#N/A"
        for (size_t i = first; i < element.size(); i += step) {
            const Value& v = values[i];
            // Sides of length 1 repeat and are never missing. A criterion 2 columns wide in a lift
            // of 3 has nothing for column 2, and that element becomes "#N/A".
            if (v.IsArray() && v.Arr && ((v.Arr->Cols > 1 && c >= v.Arr->Cols) || (v.Arr->Rows > 1 && r >= v.Arr->Rows)))
                missing = true;
            element[i] = fcommon::ElementAt(v, c, r);
        }
        return !missing;
    });
}

// ---- Values of statistic arguments ------------------------------------------

bool ForEachValue(Context& cx, const Value& a, const std::function<bool(const Value& v, bool fromRange)>& visit) {
    // False means just one thing: the walk over a range ran out of budget. A visitor that stops
    // early still gets true, so it has to remember its own reason, as EachNumber does with
    // `failed`.
    if (a.IsRef()) {
        // Tells a stop asked for by the visitor from one forced by the budget.
        bool stopped = false;
        cx.ForEachStored(a.R, [&](int32_t, int32_t, const Value& v) {
            if (visit(v, true)) return true;
            stopped = true;
            return false;
        });
        return stopped || !cx.Exhausted();
    }
    if (a.IsArray()) {
        if (!a.Arr) return true;
        for (const Value& v : a.Arr->Cells)
            if (!visit(v, true)) break;
        return true;
    }
    visit(a, false);
    return true;
}


// Returns blank on success and an error otherwise. Numbers met before the error have already gone
// to `add`, so the caller must discard its running total on failure.
Value EachNumber(Context& cx, const Value& a, Within within, const std::function<void(double)>& add) {
    Value failed;
    const bool complete = ForEachValue(cx, a, [&](const Value& v, bool fromRange) {
        if (v.IsError()) {
            failed = v;
            return false;
        }
        // Cells are not converted as direct arguments are. For 5, "x" and TRUE, NumbersOnly adds
        // just 5, while the other mode adds 5, 0 and 1; blanks are skipped in both.
        if (fromRange) {
            if (within == Within::NumbersOnly) {
                if (v.IsNumber()) add(v.Num);
            } else if (!v.IsBlank()) {
                add(v.IsText() ? 0 : v.Num);
            }
            return true;
        }
        // A value written directly in the call is converted, and one that cannot be read as a
        // number fails the call instead of being skipped.
        double d = 0;
        Error e{};
        if (!ToNumber(v, d, e)) {
            failed = Value::Fail(e);
            return false;
        }
        add(d);
        return true;
    });
    if (failed.IsError()) return failed;
    if (!complete) return Value::Fail(Error::Calc);
    return Value::Blank();
}

// Arguments are taken from left to right and the first failure ends the walk, so the leftmost
// error is the one reported.
Value ForEachNumber(Context& cx, Args& args, size_t first, const std::function<void(double)>& add) {
    for (size_t i = first; i < args.Count(); ++i) {
        const Value failed = EachNumber(cx, args.Get(i), Within::NumbersOnly, add);
        if (failed.IsError()) return failed;
    }
    return Value::Blank();
}

// ---- Numbers --------------------------------------------------------------

// ---- Letters --------------------------------------------------------------

std::u32string LettersOf(std::string_view text) {
    std::u32string out;
    // The byte length is enough room, as a letter takes at least one byte.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t size = 0;
        out += LetterAt(text, i, &size);
        i += size;
    }
    return out;
}

// Patterns and cell texts both pass through here, which is what makes matching ignore case;
// folding just one side would break it.
std::u32string FoldedLetters(std::string_view text) { return LettersOf(LowerCaseLetters(text)); }

int CompareFolded(std::string_view a, std::string_view b, uint64_t* collated) { return CompareTexts(a, b, collated); }

// Splits the folded pattern at each star: "a?c*d" becomes the segments "a?c" and "d", with the
// question mark held as kAnyOne. No star leaves one segment, and a lone "*" leaves two empty ones.
// Without `wildcards` the whole pattern is one literal segment.
WildPattern::WildPattern(std::string_view pattern, bool wildcards, Context* cx) : Cx_(cx) {
    const std::u32string p = FoldedLetters(pattern);
    Segments_.emplace_back();
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (!wildcards) {
            Segments_.back() += c;
        } else if (c == U'~' && i + 1 < p.size() && (p[i + 1] == U'?' || p[i + 1] == U'*' || p[i + 1] == U'~')) {
            Segments_.back() += p[++i];
        } else if (c == U'*') {
            Segments_.emplace_back();
        } else if (c == U'?') {
            Segments_.back() += fcommon::kAnyOne;
            HasAnyOne_ = true;
        } else {
            Segments_.back() += c;
        }
    }
    for (const std::u32string& seg : Segments_) {
        std::vector<uint32_t> fail;
        // Builds the Knuth-Morris-Pratt table: entry i is the length of the longest proper prefix
        // that also ends at i, so "abab" gives 0, 0, 1, 2. Segments with kAnyOne get an empty
        // table, because the method relies on plain equality between letters. The empty entry
        // still goes in, keeping Fail_ in step with Segments_.
        if (seg.find(fcommon::kAnyOne) == std::u32string::npos) {
            fail.assign(seg.size(), 0);
            for (size_t i = 1, k = 0; i < seg.size(); ++i) {
                while (k > 0 && seg[i] != seg[k]) k = fail[k - 1];
                if (seg[i] == seg[k]) ++k;
                fail[i] = uint32_t(k);
            }
        }
        Fail_.push_back(std::move(fail));
    }
}

// The first place at or after `from` where segment s matches, ending by `end`.
size_t WildPattern::Find(size_t s, std::u32string_view text, size_t from, size_t end) const {
    const std::u32string& seg = Segments_[s];
    // Comparing `from` with `end` first keeps the unsigned subtraction from wrapping.
    if (from > end || end - from < seg.size()) return std::u32string::npos;
    // Once empty segments are gone, an empty table can only mean that the segment holds kAnyOne.
    if (seg.empty()) return from;
    const std::vector<uint32_t>& fail = Fail_[s];
    if (!fail.empty()) {
        for (size_t i = from, k = 0; i < end; ++i) {
            while (k > 0 && text[i] != seg[k]) k = fail[k - 1];
            if (text[i] == seg[k]) ++k;
            if (k == seg.size()) return i + 1 - k;
        }
        return std::u32string::npos;
    }
    // Tries each start in turn, which can cost text length times segment length, so the work is
    // charged in lots of at least 65536 letters. A refused charge returns npos just like no match;
    // only the Context tells them apart.
    uint64_t work = 0;
    for (size_t p = from; p + seg.size() <= end; ++p) {
        if (fcommon::SegmentAt(seg, text, p)) return p;
        work += seg.size();
        if (work >= 1 << 16) {
            if (Cx_ && !Cx_->Charge(work)) return std::u32string::npos;
            work = 0;
        }
    }
    return std::u32string::npos;
}

// The whole text has to match: the first segment is pinned to the start, the last to the end, and
// those between are looked for in order. `text` must already be folded as the pattern was.
bool WildPattern::Matches(std::u32string_view text) const {
    using namespace fcommon;
    if (Segments_.empty()) return text.empty();
    const std::u32string& first = Segments_.front();
    if (Segments_.size() == 1) return text.size() == first.size() && SegmentAt(first, text, 0);
    const std::u32string& last = Segments_.back();
    // Keeps the two ends from sharing letters: "ab*ba" must not match "aba", whose 3 letters are
    // fewer than 4.
    if (text.size() < first.size() + last.size()) return false;
    if (!SegmentAt(first, text, 0) || !SegmentAt(last, text, text.size() - last.size())) return false;
    size_t pos = first.size();
    const size_t end = text.size() - last.size();
    // Taking the earliest place for each middle segment leaves the most room for the next, so no
    // going back is needed.
    for (size_t s = 1; s + 1 < Segments_.size(); ++s) {
        const size_t p = Find(s, text, pos, end);
        if (p == std::u32string::npos) return false;
        pos = p + Segments_[s].size();
    }
    return true;
}

// Unlike Matches, neither end is pinned. The result counts letters, not bytes, and `text` is
// expected folded.
size_t WildPattern::Search(const std::u32string& text, size_t from) const {
    using namespace fcommon;
    if (Segments_.empty()) return from <= text.size() ? from : std::u32string::npos;
    const size_t start = Find(0, text, from, text.size());
    if (start == std::u32string::npos) return start;
    // Later starts leave the rest less room, so the first start decides.
    size_t pos = start + Segments_[0].size();
    for (size_t s = 1; s < Segments_.size(); ++s) {
        const size_t p = Find(s, text, pos, text.size());
        if (p == std::u32string::npos) return p;
        pos = p + Segments_[s].size();
    }
    return start;
}

Criterion Criterion::NumberOrder(bool above, bool orEqual, double y, Context* cx) {
    Criterion k;
    k.Cx_ = cx;
    k.Op_ = above ? (orEqual ? Op::Ge : Op::Gt) : (orEqual ? Op::Le : Op::Lt);
    k.On_ = On::Number;
    k.Num_ = y;
    k.TextsAsNumbers_ = true;
    return k;
}

// A text is read in a fixed order: operator, then empty, number, TRUE or FALSE, error name, and
// last a pattern. ">=5" thus becomes an order on the number 5, and "a*" a pattern.
Criterion Criterion::Parse(const Value& c, Context* cx) {
    Criterion k;
    k.Cx_ = cx;
    switch (c.K) {
    case Value::Kind::Number:
    case Value::Kind::Blank:  // an empty criterion cell reads as 0
        k.On_ = On::Number;
        k.Num_ = c.Num;
        k.TextsAsNumbers_ = true;
        return k;
    case Value::Kind::Boolean:
        k.On_ = On::Boolean;
        k.Num_ = c.Num;
        return k;
    case Value::Kind::Error:
        k.On_ = On::Error;
        k.Err_ = c.Err;
        return k;
    case Value::Kind::Text: break;
    default: return k;
    }
    std::string_view t = c.Text;
    static constexpr struct {
        const char* Text;
        // The two-letter operators must come first, as the first hit ends the search: otherwise
        // ">=5" would read as ">" followed by "=5".
        Op O;
    } kOps[] = {{"<=", Op::Le}, {">=", Op::Ge}, {"<>", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt}, {"=", Op::Eq}};
    bool hasOp = false;
    for (const auto& o : kOps)
        if (t.substr(0, std::strlen(o.Text)) == o.Text) {
            k.Op_ = o.O;
            t.remove_prefix(std::strlen(o.Text));
            hasOp = true;
            break;
        }
    if (t.empty() && (k.Op_ == Op::Eq || k.Op_ == Op::Ne)) {
        // "" matches empty cells and empty texts, "=" empty cells only,
        // "<>" every cell that is not empty.
        k.On_ = On::Empty;
        k.TextsAsNumbers_ = !hasOp;  // here: an empty text counts as empty
        return k;
    }
    double d = 0;
    Error e{};
    if (ToNumber(Value::Str(std::string(t)), d, e)) {
        k.On_ = On::Number;
        k.Num_ = d;
        k.TextsAsNumbers_ = true;
        return k;
    }
    // The length is tested first because a string_view need not end in a zero byte.
    if (t.size() == 4 && strncasecmp(t.data(), "TRUE", 4) == 0) {
        k.On_ = On::Boolean;
        k.Num_ = 1;
        return k;
    }
    if (t.size() == 5 && strncasecmp(t.data(), "FALSE", 5) == 0) {
        k.On_ = On::Boolean;
        k.Num_ = 0;
        return k;
    }
    if (ParseErrorText(t, k.Err_)) {
        k.On_ = On::Error;
        return k;
    }
    k.On_ = On::Text;
    k.Text_ = std::string(t);
    // Folded into a pattern.
    if (cx) cx->Charge(kFoldedTextUnits + t.size() / 4);
    k.Pattern_ = WildPattern(t, true, cx);
    return k;
}

// Reads no operators, numbers or error names out of a text: ">5" is looked for as those two
// letters, though wildcards still count. Blanks and errors become On::Nothing, which no cell
// meets.
Criterion Criterion::Lookup(const Value& v, Context* cx) {
    Criterion k;
    k.Cx_ = cx;
    switch (v.K) {
    case Value::Kind::Number: k.On_ = On::Number; break;
    case Value::Kind::Boolean: k.On_ = On::Boolean; break;
    case Value::Kind::Text:
        k.On_ = On::Text;
        k.Text_ = v.Text;
        if (cx) cx->Charge(kFoldedTextUnits + v.Text.size() / 4);
        k.Pattern_ = WildPattern(v.Text, true, cx);
        break;
    default: k.On_ = On::Nothing; break;
    }
    k.Num_ = v.Num;
    return k;
}

// A text read letter by letter (folded, or as a number) costs a share of
// its bytes: a long text in every cell of a range costs its length; `more`
// what was done with it beside (folded, compared).
void Criterion::ChargeText(const Value& cell, uint64_t more) const {
    if (Cx_ && cell.IsText()) Cx_->Charge(cell.Text.size() / 4 + more);
}

// For Op::Ne this answers whether the cell is equal, and Matches turns it round. Calling it
// directly for "<>" gives the opposite of what is meant.
bool Criterion::Holds(const Value& cell) const {
    auto order = [&](int c) {
        switch (Op_) {
        case Op::Lt: return c < 0;
        case Op::Le: return c <= 0;
        case Op::Gt: return c > 0;
        case Op::Ge: return c >= 0;
        default: return c == 0;
        }
    };
    switch (On_) {
    case On::Nothing: return false;
    case On::Empty: return cell.IsBlank() || (TextsAsNumbers_ && cell.IsText() && cell.Text.empty());
    case On::Number: {
        // Only equality reads number-like texts as numbers; the orders below pass over every cell
        // that is not a number, so ">5" does not hold for the text "7".
        if (Op_ == Op::Eq || Op_ == Op::Ne) {
            double d = 0;
            Error e{};
            if (cell.IsNumber()) return NearlyEqual(cell.Num, Num_);
            if (TextsAsNumbers_) ChargeText(cell);
            return TextsAsNumbers_ && cell.IsText() && ToNumber(cell, d, e) && NearlyEqual(d, Num_);
        }
        if (!cell.IsNumber()) return false;
        // Near equality is tested first, so a rounding error next to the bound cannot count as
        // above or below it.
        return order(NearlyEqual(cell.Num, Num_) ? 0 : (cell.Num < Num_ ? -1 : 1));
    }
    case On::Boolean:
        if (!cell.IsBoolean()) return false;
        return order(cell.Num == Num_ ? 0 : (cell.Num < Num_ ? -1 : 1));
    case On::Error: return cell.IsError() && cell.Err == Err_ && (Op_ == Op::Eq || Op_ == Op::Ne);
    case On::Text:
        if (!cell.IsText()) return false;
        // Equality uses the pattern, while the orders compare with Text_ as written, where a star
        // is just a letter.
        if (Op_ == Op::Eq || Op_ == Op::Ne) {
            ChargeText(cell, kFoldedTextUnits);
            return Pattern_.Matches(FoldedLetters(cell.Text));
        }
        uint64_t collated = 0;
        const int c = CompareFolded(cell.Text, Text_, &collated);
        // Charged afterwards, since the comparison itself reports how much collating it did.
        ChargeText(cell, collated * kCollatedCompareUnits);
        return order(c);
    }
    return false;
}

// Offers a single value to look up in place of testing cells one by one, and declines when one
// value cannot stand for the criterion.
bool Criterion::EqualTo(Value& probe) const {
    if (Op_ != Op::Eq || MatchesBlank()) return false;
    switch (On_) {
    case On::Nothing: probe = Value::Blank(); return true;
    case On::Number: probe = Value::Number(Num_); return true;
    case On::Boolean: probe = Value::Boolean(Num_ != 0); return true;
    case On::Error: probe = Value::Fail(Err_); return true;
    case On::Text:
        // Text_ keeps its escapes, so "~*" would be looked up as two letters although the pattern
        // means a star. Any tilde is declined, even one that escapes nothing.
        if (Pattern_.HasWildcards() || Text_.find('~') != std::string::npos) return false;
        probe = Value::Str(Text_);
        return true;
    default: return false;
    }
}

std::u32string WildPattern::Leading() const {
    const std::u32string& first = Segments_.front();
    // "ab?c*" gives "ab" and "*x" gives an empty text. Without kAnyOne, find returns npos and the
    // minimum keeps the whole segment.
    return first.substr(0, std::min(first.size(), first.find(fcommon::kAnyOne)));
}

// The stretches free of wildcards, in order: "ab?c*d" gives "ab", "c" and "d". They are views into
// Segments_, so they must not outlive the pattern.
std::vector<std::u32string_view> WildPattern::Literals() const {
    std::vector<std::u32string_view> runs;
    for (const std::u32string& seg : Segments_) {
        const std::u32string_view s = seg;
        for (size_t from = 0; from < s.size();) {
            const size_t to = std::min(s.size(), s.find(fcommon::kAnyOne, from));
            // Neighbouring question marks leave nothing between them, and no empty run is
            // reported.
            if (to > from) runs.push_back(s.substr(from, to - from));
            from = to + 1;
        }
    }
    return runs;
}

// The pointer refers into this criterion and is valid no longer than it.
const WildPattern* Criterion::PatternOf() const {
    std::u32string leading;
    return Pattern(leading) ? &Pattern_ : nullptr;
}

bool Criterion::Pattern(std::u32string& leading) const {
    // "<>a*" is declined too: the cells it wants are those the pattern does not match, so a
    // leading text would not narrow them down.
    if (Op_ != Op::Eq || On_ != On::Text || !Pattern_.HasWildcards() || MatchesBlank()) return false;
    leading = Pattern_.Leading();
    return true;
}

// `kind` is 0 for numbers, 1 for texts and 2 for booleans. When the result is false, neither
// output is written.
bool Criterion::OrderOn(int& kind, bool& above) const {
    if (Op_ == Op::Eq || Op_ == Op::Ne) return false;
    switch (On_) {
    case On::Number: kind = 0; break;
    case On::Text: kind = 1; break;
    case On::Boolean: kind = 2; break;
    default: return false;
    }
    above = Op_ == Op::Gt || Op_ == Op::Ge;
    return true;
}

// Takes apart what NumberOrder puts together: ">=5" gives 5 with `above` and `orEqual` both true.
bool Criterion::NumberBound(double& y, bool& above, bool& orEqual) const {
    if (On_ != On::Number || Op_ == Op::Eq || Op_ == Op::Ne) return false;
    y = Num_;
    above = Op_ == Op::Gt || Op_ == Op::Ge;
    orEqual = Op_ == Op::Ge || Op_ == Op::Le;
    return true;
}

bool Criterion::Matches(const Value& cell) const {
    const bool holds = Holds(cell);
    // Turning the answer round makes "<>5" accept blanks, errors and ordinary texts as well, since
    // none of them equals 5.
    return Op_ == Op::Ne ? !holds : holds;
}

int CompareSameKind(const Value& a, const Value& b, uint64_t* collated) {
    // 2 means the values have no order: their kinds differ, or they are of a kind not compared
    // here, such as errors and blanks. Callers must test for it before reading the sign, or it
    // passes for "greater".
    if (a.K != b.K) return 2;
    switch (a.K) {
    case Value::Kind::Number:
    case Value::Kind::Boolean:
        if (NearlyEqual(a.Num, b.Num)) return 0;
        return a.Num < b.Num ? -1 : 1;
    case Value::Kind::Text: return CompareFolded(a.Text, b.Text, collated);
    default: return 2;
    }
}

} // namespace platform::sheet::formula::fn
