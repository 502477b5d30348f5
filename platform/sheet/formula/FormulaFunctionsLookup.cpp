// Lookups: VLOOKUP, HLOOKUP, MATCH and LOOKUP search a row or column of a
// range or an array (through the engine's indexes of ranges where it keeps
// them); INDEX picks a cell, row or column of one; CHOOSE picks one of its
// arguments.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include "platform/sheet/WorkbookTypes.h"
#include "platform/sheet/formula/FormulaRangeCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace flookup {

// One row or column to search: cells of a sheet, or a line of an array.
struct Line {
    Ref R;                 // when Arr is null
    const Array* Arr = nullptr;
    bool Across = false;   // the array's first row rather than its first column
};

// The position (0-based) of the first value of the line that matches, or -1;
// "#CALC!" in `failed` when the budget ran out.
int64_t FindExact(Context& cx, const Line& line, const Criterion& c, Value& failed) {
    if (line.Arr) {
        const int64_t n = line.Across ? line.Arr->Cols : line.Arr->Rows;
        for (int64_t i = 0; i < n; ++i)
            if (c.Matches(line.Across ? line.Arr->At(int32_t(i), 0) : line.Arr->At(0, int32_t(i)))) return i;
        if (cx.Exhausted()) failed = Value::Fail(Error::Calc);
        return -1;
    }
    if (RangeCache* rc = cx.Ranges())
        if (const auto index = rc->Index(cx, line.R)) {
            std::vector<uint32_t> groups;
            if (index->Matching(c, groups, &cx)) return index->FirstOffset(groups);
        }
    int64_t found = -1;
    cx.ForEachStored(line.R, [&](int32_t col, int32_t row, const Value& v) {
        if (!c.Matches(v)) return true;
        found = int64_t(col - line.R.Left) + int64_t(row - line.R.Top);
        return false;
    });
    if (found < 0 && cx.Exhausted()) failed = Value::Fail(Error::Calc);
    return found;
}

// A sorted lookup: the last value of the lookup's kind not past it (or, in
// a line sorted downward, not before it) until the first that is.
int64_t FindSorted(Context& cx, const Line& line, const Value& lookup, bool downward, Value& failed) {
    int64_t found = -1;
    auto step = [&](int64_t i, const Value& v) {
        uint64_t collated = 0;
        const int c = CompareSameKind(v, lookup, &collated);
        if (collated && !cx.Charge(collated * kCollatedCompareUnits)) return false;
        if (c == 2) return true;
        if (downward ? c < 0 : c > 0) return false;
        found = i;
        return true;
    };
    if (line.Arr) {
        const int64_t n = line.Across ? line.Arr->Cols : line.Arr->Rows;
        for (int64_t i = 0; i < n; ++i)
            if (!step(i, line.Across ? line.Arr->At(int32_t(i), 0) : line.Arr->At(0, int32_t(i)))) break;
        if (cx.Exhausted()) failed = Value::Fail(Error::Calc);
        return found;
    }
    if (RangeCache* rc = cx.Ranges())
        if (const auto index = rc->Index(cx, line.R)) {
            uint64_t collated = 0;
            const int64_t at = index->Sorted(lookup, downward, &collated);
            if (!cx.Charge(collated * kCollatedCompareUnits)) failed = Value::Fail(Error::Calc);
            return at;
        }
    cx.ForEachStored(line.R, [&](int32_t col, int32_t row, const Value& v) {
        return step(int64_t(col - line.R.Left) + int64_t(row - line.R.Top), v);
    });
    if (cx.Exhausted()) failed = Value::Fail(Error::Calc);
    return found;
}

// Lookups read their table or reference, and its error, before the
// numbers after it (a spreadsheet answers the first argument's error
// first): those numbers come to the body unconverted (lifted all the same)
// and are read here. Argument i as a number, the default where not
// written; false with `failed` its error.
bool NumberAt(const Argv& a, size_t i, double dflt, double& out, Value& failed) {
    out = dflt;
    if (!a.Given(i)) return true;
    Error e{};
    if (ToNumber(a.Val(i), out, e)) return true;
    failed = Value::Fail(e);
    return false;
}

// The same cut toward zero (2.9999999999999996 is 3).
bool WholeAt(const Argv& a, size_t i, double dflt, double& out, Value& failed) {
    if (!NumberAt(a, i, dflt, out, failed)) return false;
    out = std::trunc(Approx15(out));
    return true;
}

bool TruthAt(const Argv& a, size_t i, bool dflt, bool& out, Value& failed) {
    out = dflt;
    if (!a.Given(i)) return true;
    Error e{};
    if (ToBoolean(a.Val(i), out, e)) return true;
    failed = Value::Fail(e);
    return false;
}

// VLOOKUP (across false) and HLOOKUP (across true): the lookup value, the
// table (a range or an array), the row or column answered from 1, and
// whether the table is sorted (TRUE when left out).
Value TableLookup(Context& cx, const Argv& a, bool across) {
    const Value& lookup = a.Val(0);
    if (lookup.IsError()) return lookup;
    const Value& table = a.Val(1);
    if (table.IsError()) return table;
    if (!table.IsRef() && !(table.IsArray() && table.Arr)) return Value::Fail(Error::NA);
    double index = 0;
    bool sorted = true;
    Value failed;
    if (!WholeAt(a, 2, 0, index, failed) || !TruthAt(a, 3, true, sorted, failed)) return failed;
    const int64_t size = table.IsRef() ? (across ? table.R.Height() : table.R.Width())
                                       : (across ? table.Arr->Rows : table.Arr->Cols);
    if (index < 1) return Value::Fail(Error::Value);
    if (index > double(size)) return Value::Fail(Error::Ref);
    Line line;
    if (table.IsRef()) {
        line.R = table.R;
        (across ? line.R.Bottom : line.R.Right) = across ? table.R.Top : table.R.Left;
    } else {
        line.Arr = table.Arr.get();
        line.Across = across;
    }
    const int64_t at = sorted ? FindSorted(cx, line, lookup, false, failed)
                              : FindExact(cx, line, Criterion::Lookup(lookup, &cx), failed);
    if (failed.IsError()) return failed;
    if (at < 0) return Value::Fail(Error::NA);
    const auto k = int32_t(index) - 1;
    if (table.IsArray()) return across ? table.Arr->At(int32_t(at), k) : table.Arr->At(k, int32_t(at));
    const Ref& r = table.R;
    return across ? cx.CellValue(r.Sheet, r.Left + int32_t(at), r.Top + k)
                  : cx.CellValue(r.Sheet, r.Left + k, r.Top + int32_t(at));
}

// MATCH: the position in one row or column; 1 (the default) the last not
// past the value in an ascending line, -1 the last not before it in a
// descending one, 0 the first equal (texts with wildcards).
Value Match(Context& cx, const Argv& a) {
    const Value& lookup = a.Val(0);
    if (lookup.IsError()) return lookup;
    const Value& where = a.Val(1);
    if (where.IsError()) return where;
    double type = 1;
    Value failed;
    if (!NumberAt(a, 2, 1, type, failed)) return failed;
    Line line;
    if (where.IsRef()) {
        if (where.R.Width() != 1 && where.R.Height() != 1) return Value::Fail(Error::NA);
        line.R = where.R;
    } else if (where.IsArray() && where.Arr) {
        if (where.Arr->Cols != 1 && where.Arr->Rows != 1) return Value::Fail(Error::NA);
        line.Arr = where.Arr.get();
        line.Across = where.Arr->Rows == 1;
    } else {
        return Value::Fail(Error::NA);
    }
    const int64_t at = type == 0 ? FindExact(cx, line, Criterion::Lookup(lookup, &cx), failed)
                                 : FindSorted(cx, line, lookup, type < 0, failed);
    if (failed.IsError()) return failed;
    if (at < 0) return Value::Fail(Error::NA);
    return Value::Number(double(at + 1));
}

// One row or column of a range or an array, element by element.
struct Vector {
    Value Whole;  // a Ref or an Array
    bool Across = false;  // along a row
    int64_t Start = 0;    // the row (Across false: the column) taken of a 2-D one
    int64_t Size() const {
        if (Whole.IsRef()) return Across ? Whole.R.Width() : Whole.R.Height();
        return Across ? Whole.Arr->Cols : Whole.Arr->Rows;
    }
    Value At(Context& cx, int64_t i) const {
        if (Whole.IsRef()) {
            const Ref& r = Whole.R;
            return Across ? cx.CellValue(r.Sheet, int32_t(r.Left + i), int32_t(r.Top + Start))
                          : cx.CellValue(r.Sheet, int32_t(r.Left + Start), int32_t(r.Top + i));
        }
        return Across ? Whole.Arr->At(int32_t(i), int32_t(Start)) : Whole.Arr->At(int32_t(Start), int32_t(i));
    }
};

bool Shape(const Value& v, int64_t& cols, int64_t& rows) {
    if (v.IsRef()) {
        cols = v.R.Width(), rows = v.R.Height();
        return true;
    }
    if (v.IsArray() && v.Arr && !v.Arr->Cells.empty()) {
        cols = v.Arr->Cols, rows = v.Arr->Rows;
        return true;
    }
    return false;
}

// LOOKUP: the last value of the lookup's kind not past it, in a row or
// column sorted upward, until the first that is past; the answer from the
// same place of the result vector, or (without one) of the last row or
// column of a table: its first row searched when wider than tall, else its
// first column. Both vectors are evaluated for their elements: in
// LOOKUP(2,1/(B2:B200="Otago"),C2:C200) the errors of the rows that do not
// match are passed over and the last 1 found, the last match.
Value Lookup(Context& cx, const Argv& a) {
    const Value& lookup = a.Val(0);
    if (lookup.IsError()) return lookup;
    const Value& where = a.Val(1);
    if (where.IsError()) return where;
    int64_t cols = 0, rows = 0;
    if (!Shape(where, cols, rows)) return Value::Fail(Error::NA);
    Vector search{where, cols > rows, 0};
    Vector result = search;
    if (a.Count() > 2) {
        const Value& r = a.Val(2);
        if (r.IsError()) return r;
        int64_t rc = 0, rr = 0;
        if (!Shape(r, rc, rr)) return Value::Fail(Error::NA);
        if (rc > 1 && rr > 1) return Value::Fail(Error::NA);
        result = Vector{r, rc > 1, 0};
        if (r.IsRef() && rc == 1 && rr == 1) {
            // A single cell stands for as many as the search, in its direction.
            Value grown = r;
            if (search.Across)
                grown.R.Right = int32_t(std::min<int64_t>(r.R.Left + search.Size() - 1, platform::sheet::kSheetColumns - 1));
            else
                grown.R.Bottom = int32_t(std::min<int64_t>(r.R.Top + search.Size() - 1, platform::sheet::kSheetRows - 1));
            result = Vector{grown, search.Across, 0};
        }
    } else if (cols > 1 && rows > 1) {
        result.Start = search.Across ? rows - 1 : cols - 1;
    }
    int64_t found = -1;
    const auto step = [&](int64_t i, const Value& v) {
        uint64_t collated = 0;
        const int c = CompareSameKind(v, lookup, &collated);
        if (collated && !cx.Charge(collated * kCollatedCompareUnits)) return false;
        if (c == 2) return true;
        if (c > 0) return false;
        found = i;
        return true;
    };
    if (search.Whole.IsRef()) {
        // Only the stored cells of the searched line: empty ones never match.
        Ref line = search.Whole.R;
        if (search.Across)
            line.Bottom = line.Top;
        else
            line.Right = line.Left;
        cx.ForEachStored(line, [&](int32_t col, int32_t row, const Value& v) {
            return step(search.Across ? col - line.Left : row - line.Top, v);
        });
    } else {
        for (int64_t i = 0; i < search.Size(); ++i)
            if (!step(i, search.At(cx, i))) break;
    }
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    if (found < 0 || found >= result.Size()) return Value::Fail(Error::NA);
    return result.At(cx, found);
}

// INDEX inside one area: the cell at a row and column of a range (a
// reference, so that it can take part in a range); 0 for either gives the
// whole column or row; past the range "#REF!". `rowOnly`: only a row was
// given, which counts along an area of one row.
Value IndexInOneArea(const Value& a, double row, double col, bool rowOnly) {
    if (row < 0 || col < 0) return Value::Fail(Error::Value);
    const int64_t width = a.IsRef() ? a.R.Width() : (a.IsArray() && a.Arr ? a.Arr->Cols : 1);
    const int64_t height = a.IsRef() ? a.R.Height() : (a.IsArray() && a.Arr ? a.Arr->Rows : 1);
    if (rowOnly && height == 1 && width > 1) std::swap(row, col);
    if (row > double(height) || col > double(width)) return Value::Fail(Error::Ref);
    if (a.IsRef()) {
        Ref r = a.R;
        if (row > 0) r.Top = r.Bottom = a.R.Top + int32_t(row) - 1;
        if (col > 0) r.Left = r.Right = a.R.Left + int32_t(col) - 1;
        return Value::Reference(r);
    }
    if (!a.IsArray() || !a.Arr) return a;
    if (row > 0 && col > 0) return a.Arr->At(int32_t(col) - 1, int32_t(row) - 1);
    if (row == 0 && col == 0) return a;
    auto out = std::make_shared<Array>();
    out->Cols = row > 0 ? a.Arr->Cols : 1;
    out->Rows = row > 0 ? 1 : a.Arr->Rows;
    for (int32_t r = 0; r < out->Rows; ++r)
        for (int32_t c = 0; c < out->Cols; ++c)
            out->Cells.push_back(a.Arr->At(row > 0 ? c : int32_t(col) - 1, row > 0 ? int32_t(row) - 1 : r));
    return Value::Of(std::move(out));
}

// The area an INDEX chooses: below 1 "#VALUE!", past the areas "#REF!".
bool IndexAreaNumber(Context& cx, Args& args, size_t i, size_t areas, size_t& area, Value& failed) {
    // Left out, the first.
    double n = 1;
    if (i < args.Count() && !args.IsEmpty(i) && !IntegerArg(cx, args, i, 1, n, failed)) return false;
    if (n < 1) return failed = Value::Fail(Error::Value), false;
    if (n > double(areas)) return failed = Value::Fail(Error::Ref), false;
    area = size_t(n);
    return true;
}

// INDEX of one range or array: its reference as it is (a cell of a range
// stays a reference, so that A1:INDEX(...) is a range), the row and column
// whole numbers; a fourth argument must choose its only area.
Value Index(Context&, const Argv& a) {
    const Value& ref = a.Val(0);
    if (ref.IsError()) return ref;
    double row = 0, col = 0, area = 1;
    Value failed;
    if (!WholeAt(a, 1, 0, row, failed) || !WholeAt(a, 2, 0, col, failed) || !WholeAt(a, 3, 1, area, failed))
        return failed;
    if (area < 1) return Value::Fail(Error::Value);
    if (area > 1) return Value::Fail(Error::Ref);
    return IndexInOneArea(ref, row, col, a.Count() == 2);
}

} // namespace flookup

// INDEX((A1:B2,D1:E2),row,column,area): the area chosen (the first by
// default), then the cell in it as INDEX of that area gives it.
Value FnIndexOfAreas(Context& cx, Args& args) {
    double row = 0, col = 0;
    size_t area = 1;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, row, failed) || !IntegerArg(cx, args, 1, 0, col, failed) ||
        !flookup::IndexAreaNumber(cx, args, 2, args.Count() - 3, area, failed))
        return failed;
    const Value a = args.Get(3 + area - 1);
    if (a.IsError()) return a;
    if (!a.IsRef()) return Value::Fail(Error::Value);
    return flookup::IndexInOneArea(a, row, col, args.IsEmpty(1) && args.IsEmpty(2));
}

// CHOOSE: only the argument chosen is evaluated; an array of indexes
// chooses element by element (CHOOSE({1,2},A1,B1) is {A1,B1}).
Value FnChoose(Context& cx, Args& args) {
    Value first = args.Get(0);
    // A range of indexes where the call is evaluated for its elements
    // chooses cell by cell.
    if (first.IsRef() && !first.R.IsCell() && args.ForElements()) {
        Value cells, fail;
        if (!fcommon::RangeArray(cx, first.R, cells, fail)) return fail;
        first = std::move(cells);
    }
    // The index read as IntegerArg reads it: 2.9999999999999996 is 2 no more.
    const auto indexOf = [&args](const Value& v, size_t& k) -> Value {
        double index = 0;
        Error e{};
        if (!ToNumber(v, index, e)) return Value::Fail(e);
        index = std::trunc(Approx15(index));
        if (index < 1 || index >= double(args.Count())) return Value::Fail(Error::Value);
        k = size_t(index);
        return Value::Blank();
    };
    if (first.IsArray() && first.Arr) {
        // Each chosen argument is evaluated once, however often chosen, a
        // range as its cells; the answer spans the index and every array
        // chosen (CHOOSE({1,2},A2:A11,C2:C11) is ten rows of two), an
        // element taking its choice's element at its place, a single row
        // or column stretched along the other.
        std::vector<Value> chosen(args.Count());
        std::vector<bool> asked(args.Count(), false);
        const Array& index = *first.Arr;
        int32_t cols = index.Cols, rows = index.Rows;
        for (const Value& cell : index.Cells) {
            size_t k = 0;
            if (cell.IsError() || indexOf(cell, k).IsError() || asked[k]) continue;
            asked[k] = true;
            Value& v = chosen[k];
            v = args.IsEmpty(k) ? Value::Number(0) : args.Get(k);
            if (v.IsRef() && !v.R.IsCell()) {
                Value cells, fail;
                if (!fcommon::RangeArray(cx, v.R, cells, fail)) return fail;
                v = std::move(cells);
            } else if (v.IsRef()) {
                v = ToScalar(cx, v);
            }
            if (v.IsArray() && v.Arr && !v.Arr->Cells.empty()) {
                cols = std::max(cols, v.Arr->Cols);
                rows = std::max(rows, v.Arr->Rows);
            }
        }
        const int64_t cells = int64_t(cols) * rows;
        if (cells > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(cells)))) return Value::Fail(Error::Calc);
        auto out = std::make_shared<Array>();
        out->Cols = cols, out->Rows = rows;
        out->Cells.reserve(size_t(cells));
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                const Value at = fcommon::ElementAt(first, c, r);
                size_t k = 0;
                if (at.IsError()) {
                    out->Cells.push_back(at);
                } else if (Value bad = indexOf(at, k); bad.IsError()) {
                    out->Cells.push_back(bad);
                } else {
                    Value v = fcommon::ElementAt(chosen[k], c, r);
                    out->Cells.push_back(v.IsBlank() ? Value::Number(0) : std::move(v));
                }
            }
        return Value::Of(std::move(out));
    }
    size_t k = 0;
    if (Value bad = indexOf(ToScalar(cx, first), k); bad.IsError()) return bad;
    return args.IsEmpty(k) ? Value::Number(0) : args.Get(k);
}

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kLookupRows[] = {
    RawRow("CHOOSE", 2, 255, FnChoose),
    // The lookup value, the column or row answered, whether sorted, MATCH's
    // type and INDEX's numbers lift over arrays; tables and references stay
    // as given (a cell INDEX picks of a range answers as a reference, so
    // that A1:INDEX(...) is a range). The numbers are read in the body,
    // after the table's error.
    Row("HLOOKUP", 3, [](Context& cx, const Argv& a) { return flookup::TableLookup(cx, a, true); },
        {arg::Any(), arg::Ref(), arg::Any(), arg::Any()}),
    Row("INDEX", 2, flookup::Index, {arg::Ref(), arg::Any(), arg::Any(), arg::Any().EmptyLeftOut()}),
    Row("LOOKUP", 2, flookup::Lookup, {arg::Any(), arg::Arr(), arg::Arr()}),
    Row("MATCH", 2, flookup::Match, {arg::Any(), arg::Arr(), arg::Any()}),
    Row("VLOOKUP", 3, [](Context& cx, const Argv& a) { return flookup::TableLookup(cx, a, false); },
        {arg::Any(), arg::Ref(), arg::Any(), arg::Any()}),
};

} // namespace

FunctionRows LookupRows() { return {kLookupRows, std::size(kLookupRows)}; }

} // namespace platform::sheet::formula::fn
