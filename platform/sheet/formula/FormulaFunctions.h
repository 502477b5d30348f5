#pragma once
// The functions formulas call: one table naming each with its argument
// counts, and what the evaluator hands a function while it runs.
#include "platform/sheet/formula/FormulaValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::sheet::formula {

class RangeCache;
struct Node;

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
    // Whether the cell holds a formula, and its text as the cell shows it
    // ("=SUM(A1:A3)"), for FORMULATEXT and ISFORMULA.
    virtual bool CellFormula(int /*sheet*/, int32_t /*col*/, int32_t /*row*/, std::string& /*text*/) { return false; }
    // How many sheets the book has (SHEETS).
    virtual int SheetCount() { return 1; }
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

struct FunctionInfo {
    const char* Name;  // in capitals
    uint8_t MinArgs, MaxArgs;  // MaxArgs 255: any number (a spreadsheet's own limit is 255)
    bool Volatile;             // computed again in every calculation (NOW, TODAY)
    FunctionBody Body;
};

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
