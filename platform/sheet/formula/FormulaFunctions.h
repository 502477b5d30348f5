#pragma once
// The functions formulas call: one table naming each with its argument
// counts, and what the evaluator hands a function while it runs.
#include "platform/sheet/formula/FormulaValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet::formula {

class RangeCache;
struct Node;

// What CELL and INFO read of the book beyond its cells' values: its file and
// how a cell is shown. The book that owns the engine answers.
class BookLook {
public:
    virtual ~BookLook() = default;
    // The book's file as last opened or saved ("" for a book never saved).
    virtual std::string FilePath() const = 0;
    // The cell's number format code ("" for general), and its horizontal
    // alignment: 0 general, 1 left, 2 centre, 3 right, 4 fill, 5 justify.
    virtual void CellShown(int sheet, int32_t col, int32_t row, std::string& format, int& align) const = 0;
    // The column's width in characters of the book's font, cut to a whole
    // number.
    virtual int ColumnCharacters(int sheet, int32_t col) const = 0;
    // Whether the book compares texts with their case (an .ods saved so:
    // "Ōtaki" is then not "ŌTAKI" to the comparison operators).
    virtual bool CaseSensitive() const { return false; }
};

// What a function may read of the book while one formula is computed.
class Context {
public:
    virtual ~Context() = default;
    // The formula's own cell (ROW(), COLUMN() without an argument).
    virtual int Sheet() const = 0;
    virtual int32_t Col() const = 0;
    virtual int32_t Row() const = 0;
    // A cell's value: Blank for an empty one, a formula's computed result.
    virtual Value CellValue(int sheet, int32_t col, int32_t row) = 0;
    // Calls visit(col, row, value) for each cell of `r` that holds
    // something (never a blank), row by row from the top left, until visit
    // answers false. Costs the cells stored there, not the cells spanned;
    // each visit is charged to the book's budget, and the walk stops when
    // it runs out (Exhausted() then answers true).
    virtual void ForEachStored(const Ref& r, const std::function<bool(int32_t col, int32_t row, const Value& v)>& visit) = 0;
    // Charges work to the book's budget (a text built, an array made);
    // false once the budget has run out.
    virtual bool Charge(uint64_t units) = 0;
    virtual bool Exhausted() const = 0;
    // Whether the cell holds a formula that calls SUBTOTAL or AGGREGATE: a SUBTOTAL
    // over it leaves it out, so that nothing is counted twice.
    virtual bool HoldsSubtotal(int /*sheet*/, int32_t /*col*/, int32_t /*row*/) { return false; }
    // Whether the sheet's row is hidden (SUBTOTAL 101-111 and AGGREGATE
    // leave such rows out when asked).
    virtual bool RowHidden(int /*sheet*/, int32_t /*row*/) { return false; }
    // The calculation's time as a serial date (days since 1899-12-30, the
    // day's fraction its time), the same for every formula of one calculation.
    virtual double Now() const = 0;
    // The sheet of that name as formulas name sheets (any case), or -1: a
    // reference made of a text at run time (INDIRECT) finds its sheet so.
    virtual int SheetNamed(std::string_view /*name*/) { return -1; }
    // The cells a defined name stands for, the text naming it as a
    // formula on this cell would ("Budget", "Costs!Rate"); false for a
    // text that is no name of the book, or one standing for no cells.
    virtual bool NamedCells(std::string_view /*text*/, Ref& /*out*/) { return false; }
    // The last row of the sheet that holds a cell (-1: none): past it a
    // range reads only blanks. INT32_MAX where not known.
    virtual int32_t LastStoredRow(int /*sheet*/) { return INT32_MAX; }
    // What the engine keeps of ranges read before (indexes of lookup
    // ranges, totals), or null: the function walks the cells.
    virtual RangeCache* Ranges() { return nullptr; }
    // The same for a function reading only the cells of r through it (a
    // sum of one range, written or made at run time).
    virtual RangeCache* RangesOver(const Ref& /*r*/) { return Ranges(); }
    // Whether the cell holds a formula, and its text as the cell shows it
    // ("=SUM(A1:A3)"), for FORMULATEXT and ISFORMULA.
    virtual bool CellFormula(int /*sheet*/, int32_t /*col*/, int32_t /*row*/, std::string& /*text*/) { return false; }
    // How many sheets the book has (SHEETS).
    virtual int SheetCount() { return 1; }
    // A sheet's name (CELL's "filename"); "" for none.
    virtual std::string SheetName(int /*sheet*/) { return {}; }
    // The book's file and looks, or null where none is known.
    virtual const BookLook* Look() { return nullptr; }
};

// A function's arguments, evaluated when asked (IF evaluates only the
// branch it takes). Ask for each argument once.
class Args {
public:
    virtual ~Args() = default;
    virtual size_t Count() const = 0;
    // Whether argument i was left empty ("=IF(1,2,)").
    virtual bool IsEmpty(size_t i) const = 0;
    // The argument as it evaluates: a reference stays a Ref (a range, or a
    // single cell), an operator over ranges inside an array argument gives
    // an Array; an empty argument is Blank.
    virtual Value Get(size_t i) = 0;
    // The same evaluated for its elements: operators over ranges and IF
    // over an array condition work element by element (SUMPRODUCT's
    // arguments, as a spreadsheet evaluates them).
    virtual Value GetArray(size_t i) = 0;
    // Whether the call itself is evaluated for its elements (it stands
    // inside an argument read by GetArray): a function of single values
    // then takes a range's cells one by one.
    virtual bool ForElements() const { return false; }
    // The tree of argument i (null when not at hand), and a part of it
    // evaluated as one value: for a function that answers a known shape of
    // argument without building its arrays.
    virtual const Node* Tree(size_t /*i*/) const { return nullptr; }
    virtual Value ScalarOf(const Node& /*part*/) { return Value::Fail(Error::Value); }
    // A tree evaluated for its elements, as GetArray evaluates an argument.
    virtual Value ArrayOf(const Node& /*part*/) { return Value::Fail(Error::Value); }
    // The cells a reference of the tree names at the formula's own cell (a
    // tree is shared by the formulas equal in relative form, and written
    // at the cell of one of them).
    virtual Ref RefOf(const Node& part) const;
};

using FunctionBody = Value (*)(Context& cx, Args& args);

// What a parameter takes. The scalar kinds are converted in the
// spreadsheet's way before the body runs, and a scalar parameter given an
// array (or a range, where the call is evaluated for its elements) lifts
// the call over its elements; Ref and Array hand the argument as it is.
enum class ArgKind : uint8_t {
    Number,  // a number: texts that read as one, TRUE 1, blank 0
    Whole,   // the same cut toward zero (2.9999999999999996 is 3): counts, positions
    Date,    // a serial date: a number, or a text of a date or a time
    Day,     // a serial date's whole day, "#NUM!" outside the calendar
    Text,    // a text: numbers in their general form, its length charged
    Truth,   // a truth value: numbers by zero or not, "TRUE"/"FALSE"
    Any,     // one value of any kind, errors included, unconverted
    Ref,     // a reference, range, array or value as evaluated, not lifted
    Array,   // the same evaluated for its elements (operators over ranges)
};

// Where a converted number must lie; outside it the call answers the
// parameter's error.
enum class ArgCheck : uint8_t { None, Above, AtLeast, Below, AtMost, Between, OneOf, NotZero };

struct Param {
    ArgKind Kind = ArgKind::Number;
    ArgCheck Check = ArgCheck::None;
    Error Err = Error::Num;
    bool EmptyIsDefault = false;  // an empty argument counts as left out
    uint32_t Set = 0;             // OneOf: bit n for the whole number n (0..31)
    double Default = 0;           // a left-out argument (text parameters: "")
    double Lo = 0, Hi = 0;

    // A parameter built in a row: Number().Above(0), Whole(0).Between(0, 4).
    constexpr Param Above(double x, Error e = Error::Num) const { return Checked(ArgCheck::Above, x, 0, e); }
    constexpr Param AtLeast(double x, Error e = Error::Num) const { return Checked(ArgCheck::AtLeast, x, 0, e); }
    constexpr Param Below(double x, Error e = Error::Num) const { return Checked(ArgCheck::Below, x, 0, e); }
    constexpr Param AtMost(double x, Error e = Error::Num) const { return Checked(ArgCheck::AtMost, x, 0, e); }
    constexpr Param Between(double lo, double hi, Error e = Error::Num) const {
        return Checked(ArgCheck::Between, lo, hi, e);
    }
    constexpr Param NotZero(Error e = Error::Div0) const { return Checked(ArgCheck::NotZero, 0, 0, e); }
    constexpr Param OneOf(std::initializer_list<int> values, Error e = Error::Num) const {
        Param p = Checked(ArgCheck::OneOf, 0, 0, e);
        for (int v : values) p.Set |= uint32_t(1) << v;
        return p;
    }
    constexpr Param EmptyLeftOut() const {
        Param p = *this;
        p.EmptyIsDefault = true;
        return p;
    }

private:
    constexpr Param Checked(ArgCheck c, double lo, double hi, Error e) const {
        Param p = *this;
        p.Check = c, p.Lo = lo, p.Hi = hi, p.Err = e;
        return p;
    }
};

// Parameters of each kind, with the default a left-out argument takes:
// arg::Num(), arg::Int(0).Between(0, 4), arg::Bool(true).
namespace arg {
constexpr Param Of(ArgKind k, double dflt = 0) { return Param{k, ArgCheck::None, Error::Num, false, 0, dflt}; }
constexpr Param Num(double dflt = 0) { return Of(ArgKind::Number, dflt); }
constexpr Param Int(double dflt = 0) { return Of(ArgKind::Whole, dflt); }
constexpr Param Date(double dflt = 0) { return Of(ArgKind::Date, dflt); }
constexpr Param Day(double dflt = 0) { return Of(ArgKind::Day, dflt); }
constexpr Param Text() { return Of(ArgKind::Text); }
constexpr Param Bool(bool dflt = false) { return Of(ArgKind::Truth, dflt ? 1 : 0); }
constexpr Param Any() { return Of(ArgKind::Any); }
constexpr Param Ref() { return Of(ArgKind::Ref); }
constexpr Param Arr() { return Of(ArgKind::Array); }
} // namespace arg

// The most parameters a row names; a row may take any number more of its
// last one (NPV's values, a date's holidays).
inline constexpr size_t kMostParams = 9;

// The arguments of one call as its row converted and checked them: the
// scalar kinds as plain values (a left-out one its default), Ref and Array
// as evaluated. It reads values held by the call (FormulaArguments makes
// as many as the call needs, on the stack for up to kMostParams).
class Argv {
public:
    // Arguments written in the call, empty ones included.
    size_t Count() const { return N; }
    // Written and not counting as left out.
    bool Given(size_t i) const { return i < N && !(i < 32 && (LeftOut & (1u << i))); }
    double Num(size_t i) const { return V[i].Num; }
    bool Bool(size_t i) const { return V[i].Num != 0; }
    const std::string& Text(size_t i) const { return V[i].Text.Str(); }
    const Value& Val(size_t i) const { return V[i]; }

    Value* V = nullptr;  // max(N, the row's parameters) values
    size_t N = 0;
    uint32_t LeftOut = 0;
};

using RowBody = Value (*)(Context& cx, const Argv& a);

// A function's row: its name, argument counts and body. A body reading its
// own arguments (IF evaluates one branch, SUM walks its ranges) is a Body;
// any other names its parameters and is a Typed body, handed the
// arguments converted, checked and lifted over arrays.
struct FunctionInfo {
    const char* Name;  // in capitals
    uint8_t MinArgs, MaxArgs;  // MaxArgs 255: any number (a spreadsheet's own limit is 255)
    bool Volatile;             // computed again in every calculation (NOW, TODAY)
    FunctionBody Body;
    RowBody Typed = nullptr;
    uint8_t ParamCount = 0;
    Param Params[kMostParams] = {};
    // The parameters of a body reading its own arguments that are arrays
    // (bit i parameter i, bit 31 it and every later one): the argument is
    // evaluated for its elements wherever the call stands (MODE(MATCH(r,r,0)),
    // SUM over an operator is not one), as a row's Array kind is. The
    // others are values or references, evaluated as the call itself is.
    uint32_t ArrayParams = 0;
    // The reference parameters that take an array of references one by
    // one (bits as above): SUBTOTAL(9,OFFSET(B2,{0,5},0,5)) answers each
    // range's total, the call lifted over the references.
    uint32_t RefListParams = 0;
    // Answers a reference (OFFSET, INDIRECT): given arrays where the call
    // is evaluated for its elements, an array of references, which a
    // reference-list parameter walks and anything else reads as values.
    bool AnswersRefs = false;

    // Whether argument i is evaluated as an array: a row's Array kind, or a
    // raw body's array parameter.
    constexpr bool TakesRefList(size_t i) const { return (RefListParams >> (i < 31 ? i : 31)) & 1u; }
    constexpr bool ForcesArray(size_t i) const {
        if (Typed) return ParamCount > 0 && Params[i < ParamCount ? i : ParamCount - 1].Kind == ArgKind::Array;
        return (ArrayParams >> (i < 31 ? i : 31)) & 1u;
    }
};

// The rows of a family file (each file ends with its table).
struct FunctionRows {
    const FunctionInfo* First;
    size_t Count;
};

// A row of a function reading its own arguments.
constexpr FunctionInfo RawRow(const char* name, uint8_t minArgs, uint8_t maxArgs, FunctionBody body,
                              bool isVolatile = false) {
    return FunctionInfo{name, minArgs, maxArgs, isVolatile, body};
}
// A raw row whose parameters from `first` on (to `last`, inclusive; 31:
// every later one too) are arrays.
constexpr FunctionInfo ArraysFrom(FunctionInfo f, unsigned first, unsigned last = 31) {
    for (unsigned i = first; i <= last && i < 32; ++i) f.ArrayParams |= uint32_t(1) << i;
    return f;
}
// A row whose parameters in `mask` (bit i parameter i, bit 31 every one
// past 30) take arrays of references one by one.
constexpr FunctionInfo RefLists(FunctionInfo f, uint32_t mask) {
    f.RefListParams |= mask;
    return f;
}
// Bits of the parameters first, first + step, ... up to 30, and 31 (every
// later one) when step is 1.
constexpr uint32_t ParamBits(unsigned first, unsigned step = 1) {
    uint32_t m = 0;
    for (unsigned i = first; i < 31; i += step) m |= uint32_t(1) << i;
    if (step == 1) m |= uint32_t(1) << 31;
    return m;
}
constexpr FunctionInfo RefAnswers(FunctionInfo f) {
    f.AnswersRefs = true;
    return f;
}
// A row of named parameters: the first minArgs must be written, the rest
// may be left out; `repeat` takes any number of the last.
constexpr FunctionInfo Row(const char* name, uint8_t minArgs, RowBody body, std::initializer_list<Param> params,
                           bool repeat = false) {
    FunctionInfo f{name, minArgs, uint8_t(repeat ? 255 : params.size()), false, nullptr, body, uint8_t(params.size())};
    size_t i = 0;
    for (const Param& p : params) f.Params[i++] = p;
    return f;
}

// Runs a function on its arguments: a row's parameters read first.
Value CallFunction(const FunctionInfo& f, Context& cx, Args& args);

// The function of that name (any case), or nullptr: the formula then shows
// "#NAME?". A call with an argument count outside Min..Max is refused
// before it runs, as a spreadsheet refuses it.
const FunctionInfo* FindFunction(std::string_view name);
// INDEX((A1:B2,D1:E2),row,column,area) as the parser writes it: its
// arguments the row, the column and the area (each may be left out), then
// the areas in their order.
const FunctionInfo* IndexOfAreasFunction();
// Every function, for checks that walk the table.
const FunctionInfo* FunctionTable(size_t& count);

// Helpers every function shares, in the spreadsheet's own conversions.
// A scalar from a value: a Ref of one cell reads that cell; a range ref is
// intersected with the formula's row or column (a spreadsheet's implicit
// intersection), "#VALUE!" where it meets none; an array gives its first
// element.
Value ToScalar(Context& cx, const Value& v);

} // namespace platform::sheet::formula
