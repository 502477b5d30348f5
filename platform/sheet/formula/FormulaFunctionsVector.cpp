// LOOKUP: a sorted search of one row or column, answering from another.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include "platform/sheet/Workbook.h"

#include <algorithm>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fvector {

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

} // namespace fvector

// LOOKUP: the last value of the lookup's kind not past it, in a row or
// column sorted upward, until the first that is past; the answer from the
// same place of the result vector, or (without one) of the last row or
// column of a table: its first row searched when wider than tall, else its
// first column.
Value FnLookup(Context& cx, Args& args) {
    using fvector::Vector;
    Value lookup = ScalarArg(cx, args, 0);
    if (lookup.IsError()) return lookup;
    const Value where = args.Get(1);
    if (where.IsError()) return where;
    int64_t cols = 0, rows = 0;
    if (!fvector::Shape(where, cols, rows)) return Value::Fail(Error::NA);
    Vector search{where, cols > rows, 0};
    Vector result = search;
    if (args.Count() > 2) {
        const Value r = args.Get(2);
        if (r.IsError()) return r;
        int64_t rc = 0, rr = 0;
        if (!fvector::Shape(r, rc, rr)) return Value::Fail(Error::NA);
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

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kVectorRows[] = {
    RawRow("LOOKUP", 2, 3, FnLookup),
};

} // namespace

FunctionRows VectorRows() { return {kVectorRows, std::size(kVectorRows)}; }

} // namespace platform::sheet::formula::fn
