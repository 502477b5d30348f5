#pragma once
// What the function bodies share: the readers of raw arguments for the
// bodies that read their own (a row's typed parameters are read by
// FormulaArguments), walking the values of statistic arguments, letters
// folded for comparison, wildcard patterns and criteria; the rounding,
// serial dates and format codes of the number formats module. Internal to
// the formula engine's function files.
#include "platform/sheet/formats/NumberFormatCodes.h"
#include "platform/sheet/formats/NumberRounding.h"
#include "platform/sheet/formats/SerialDates.h"
#include "platform/sheet/formula/FormulaFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet::formula::fn {

using formats::CivilFromDays;
using formats::DateSerial;
using formats::DaysFromCivil;
using formats::SerialDate;

// ---- Raw arguments ---------------------------------------------------------

// For bodies that read their own arguments (a row names its parameters
// otherwise). Argument i as one value (a range meets the formula's row or column).
Value ScalarArg(Context& cx, Args& args, size_t i);
// Argument i as a number; an absent argument (i past the count) is dflt, an
// empty one 0. False with `fail` set to the error to answer.
bool NumberArg(Context& cx, Args& args, size_t i, double dflt, double& out, Value& fail);
// The same cut toward zero, as spreadsheets read counts and positions.
bool IntegerArg(Context& cx, Args& args, size_t i, double dflt, double& out, Value& fail);
bool BooleanArg(Context& cx, Args& args, size_t i, bool dflt, bool& out, Value& fail);

// A text result: "#VALUE!" past kMaxTextLetters letters, "#CALC!" once the
// budget is spent on it.
Value TextResult(Context& cx, std::string text, size_t letters);
// Whether a text of that many letters may be built (before building it).
inline bool LettersFit(double letters) { return letters <= double(kMaxTextLetters); }

// A function of criteria (COUNTIF, SUMIFS and kin) given an array of
// criteria ("{"x","y"}"): the answers criterion by criterion, as an array,
// the ranges staying ranges. The criteria are the arguments first,
// first + step, ...
Value LiftCriteria(Context& cx, Args& args, FunctionBody body, size_t first, size_t step);
// Whether this thread works a function of criteria out for each of an
// array of criteria: the ranges' indexes and tables are built at once then
// (one formula asks them many times), and no answer is kept for each.
bool LiftingCriteria();
template <FunctionBody Body, size_t First, size_t Step>
Value CriteriaLifted(Context& cx, Args& args) {
    return LiftCriteria(cx, args, Body, First, Step);
}

namespace fcommon {
// The element of an argument for the answer at (col, row): an array's
// (one row or column repeated along the other, "#N/A" past a smaller
// one), any other value itself.
Value ElementAt(const Value& v, int32_t col, int32_t row);
// A range's cells as an array, for a call evaluated for its elements;
// false (with `fail` set) when too large or past the budget.
bool RangeArray(Context& cx, const Ref& r, Value& out, Value& fail);
} // namespace fcommon

// ---- Values of statistic arguments ------------------------------------------

// Calls visit(value, fromRange) for each value argument `a` holds: each
// stored cell of a Ref (fromRange true), each element of an array (true), or
// the value itself (false), until visit answers false. False when the
// budget ran out during the walk.
bool ForEachValue(Context& cx, const Value& a, const std::function<bool(const Value& v, bool fromRange)>& visit);

// The book as SUBTOTAL and AGGREGATE read it: cells whose formulas call
// either left out of ranges, so that nothing is counted twice, and (when
// asked) the cells of hidden rows.
class WithoutSubtotals final : public Context {
public:
    explicit WithoutSubtotals(Context& cx, bool subtotals = true, bool hiddenRows = false)
        : Cx(cx), Subtotals(subtotals), HiddenRows(hiddenRows) {}
    int Sheet() const override { return Cx.Sheet(); }
    int32_t Col() const override { return Cx.Col(); }
    int32_t Row() const override { return Cx.Row(); }
    Value CellValue(int sheet, int32_t col, int32_t row) override { return Cx.CellValue(sheet, col, row); }
    void ForEachStored(const Ref& r, const std::function<bool(int32_t, int32_t, const Value&)>& visit) override {
        Cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
            return (Subtotals && Cx.HoldsSubtotal(r.Sheet, col, row)) || (HiddenRows && Cx.RowHidden(r.Sheet, row)) ||
                   visit(col, row, v);
        });
    }
    bool Charge(uint64_t units) override { return Cx.Charge(units); }
    bool Exhausted() const override { return Cx.Exhausted(); }
    double Now() const override { return Cx.Now(); }
    int SheetNamed(std::string_view name) override { return Cx.SheetNamed(name); }
    bool NamedCells(std::string_view text, Ref& out) override { return Cx.NamedCells(text, out); }
    bool HoldsSubtotal(int sheet, int32_t col, int32_t row) override { return Cx.HoldsSubtotal(sheet, col, row); }
    bool RowHidden(int sheet, int32_t row) override { return Cx.RowHidden(sheet, row); }
    int32_t LastStoredRow(int sheet) override { return Cx.LastStoredRow(sheet); }
    bool CellFormula(int sheet, int32_t col, int32_t row, std::string& text) override {
        return Cx.CellFormula(sheet, col, row, text);
    }
    int SheetCount() override { return Cx.SheetCount(); }

private:
    Context& Cx;
    bool Subtotals, HiddenRows;
};

// What of a range or an array the walk takes besides its numbers: nothing
// (STDEV, PERCENTILE, the tests of samples), or every value that is not an
// empty cell, texts as 0 and truth values as 1 and 0 (the A forms:
// AVERAGEA, STDEVA, MAXA). Arguments given directly are converted either way.
enum class Within : uint8_t { NumbersOnly, AllValues };

// Calls add(x) for each number of the argument `a`; Blank, or the error to
// answer: the first error met, a text given directly that is no number
// "#VALUE!", "#CALC!" past the budget.
Value EachNumber(Context& cx, const Value& a, Within within, const std::function<void(double)>& add);

// The numbers of arguments first.. as SUM reads them: numbers of ranges and
// arrays (their texts, blanks and truth values skipped) and arguments given
// directly converted (a text that is no number "#VALUE!"). Answers Blank,
// or the error that stops it (the first met; "#CALC!" past the budget).
Value ForEachNumber(Context& cx, Args& args, size_t first, const std::function<void(double)>& add);

// The statistics that SUBTOTAL names by number (1-11).
enum class Aggregate : uint8_t { Average = 1, Count, CountA, Max, Min, Product, Stdev, StdevP, Sum, Var, VarP };
Value AggregateOf(Context& cx, Args& args, size_t first, Aggregate kind);
// STDEV and VAR (Stdev, StdevP, Var, VarP) of their arguments: one long
// range through the moments the engine keeps of it, else AggregateOf.
Value StatSpread(Context& cx, Args& args, Aggregate kind);

// ---- Numbers --------------------------------------------------------------

using formats::Approx15;
using formats::DateSectionText;
using formats::FormatCodeNumber;
using formats::FormatCodeText;
using formats::FixedDigits;
using formats::NearlyEqual;
using formats::RoundDecimal;
using formats::RoundMode;
// A text read as a number the way a typed entry is ("$12", "(5)", "1 1/4",
// "16/12/2026", "12:30"), a date without its year in the calculation's.
bool TypedTextNumber(Context& cx, std::string_view text, double& out);

// ---- Draws ------------------------------------------------------------------

// The whole numbers RANDBETWEEN draws from for its bounds (the bottom
// rounded up, the top down); false where it answers "#NUM!".
bool DrawBounds(double bottom, double top, double& lo, double& hi);
// This thread's generator of random bits.
std::mt19937_64& RandomBits();
// One draw of a whole number from lo to hi (as DrawBounds gives them),
// each as likely.
inline double DrawBetween(std::mt19937_64& bits, double lo, double hi) {
    const double pick = std::floor(double(bits() >> 11) * 0x1.0p-53 * (hi - lo + 1));
    return std::min(lo + pick, hi);
}

// ---- Letters --------------------------------------------------------------

// Code points of the text's letters; Folded in lower case, for comparisons
// that ignore case.
std::u32string LettersOf(std::string_view text);
std::u32string FoldedLetters(std::string_view text);
int CompareFolded(std::string_view a, std::string_view b, uint64_t* collated = nullptr);

// A pattern with the wildcards ? (one letter) and * (any letters), ~ taking
// the next ? * or ~ as itself; letters compared folded. Without wildcards
// every letter stands for itself. Runs of plain letters are found in linear
// time; runs with ? letter by letter, charged to the budget of cx when
// given (past it nothing matches, and cx says so).
class WildPattern {
public:
    WildPattern() = default;
    WildPattern(std::string_view pattern, bool wildcards, Context* cx = nullptr);
    // The whole of text (folded) matches.
    bool Matches(std::u32string_view text) const;
    // Where the pattern first matches at or after letter `from` (a match
    // of a start of the rest), or npos.
    size_t Search(const std::u32string& text, size_t from) const;
    bool HasWildcards() const { return Segments_.size() > 1 || HasAnyOne_; }
    // The letters every match begins with (before the first wildcard).
    std::u32string Leading() const;
    // The runs of plain letters every match holds somewhere (between the
    // wildcards), in order.
    std::vector<std::u32string_view> Literals() const;

private:
    std::vector<std::u32string> Segments_;  // between the stars
    std::vector<std::vector<uint32_t>> Fail_;  // a plain segment's partial-match table
    bool HasAnyOne_ = false;
    Context* Cx_ = nullptr;
    size_t Find(size_t segment, std::u32string_view text, size_t from, size_t end) const;
};

// A condition of SUMIF, COUNTIF and kin ("5", ">5", "<>x", "", "=", "a*"),
// or the exact match of a lookup.
class Criterion {
public:
    static Criterion Parse(const Value& criterion, Context* cx = nullptr);
    static Criterion Lookup(const Value& value, Context* cx = nullptr);
    // The order ">"&y (above, or ">=" with orEqual), or "<"&y, over
    // numbers, as a criterion given that text reads for a number y.
    static Criterion NumberOrder(bool above, bool orEqual, double y, Context* cx = nullptr);
    bool Matches(const Value& cell) const;
    bool MatchesBlank() const { return Matches(Value::Blank()); }
    // For an index of a range's values: whether the criterion holds only
    // for cells equal to one value (no order, "<>", wildcard or escape, and
    // never for an empty cell), and that value in `probe` (Blank: no cell).
    bool EqualTo(Value& probe) const;
    // For a sorted index: whether the criterion is an order (<, <=, >, >=),
    // the kind of cells it holds for (0 numbers, 1 texts, 2 truth values)
    // and whether it holds for those above its value rather than below.
    bool OrderOn(int& kind, bool& above) const;
    // For an order over numbers: its bound, whether it holds for those above
    // it, and whether for the bound itself.
    bool NumberBound(double& y, bool& above, bool& orEqual) const;
    // Whether the criterion is a pattern of wildcards that holds only for
    // texts, and the folded letters each text it holds for begins with.
    bool Pattern(std::u32string& leading) const;
    // Such a criterion's pattern (null for any other).
    const WildPattern* PatternOf() const;
    // For a pattern: whether it holds for a text of these folded letters
    // (as Matches for the text, without folding it again).
    bool MatchesFolded(std::u32string_view folded) const { return Pattern_.Matches(folded); }

private:
    enum class Op : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };
    enum class On : uint8_t { Number, Text, Boolean, Error, Empty, Nothing };
    Op Op_ = Op::Eq;
    On On_ = On::Nothing;
    bool TextsAsNumbers_ = false;  // a number criterion also matches "5"
    double Num_ = 0;
    Error Err_ = Error::Value;
    std::string Text_;
    WildPattern Pattern_;
    Context* Cx_ = nullptr;  // charged for the letters of the texts compared
    bool Holds(const Value& cell) const;
    void ChargeText(const Value& cell, uint64_t more = 0) const;
};

// Order of two values of the same kind (numbers, texts folded, truth
// values) for sorted lookups; kinds differ: 2. Texts compared through the
// collator are counted into `collated` where given.
int CompareSameKind(const Value& a, const Value& b, uint64_t* collated = nullptr);

// A reference's parts written as a formula writes them (ADDRESS, CELL).
namespace freference {
std::string SheetInFormula(const std::string& name);
std::string ColumnLetters(int64_t col);
} // namespace freference

// The INDEX over areas in parentheses that the parser writes (its row,
// column and area first, then the areas).
Value FnIndexOfAreas(Context& cx, Args& args);

} // namespace platform::sheet::formula::fn
