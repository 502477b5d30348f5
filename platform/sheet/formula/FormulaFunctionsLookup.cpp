// Lookups, positions of references, and the functions over criteria.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaCriteriaIndex.h"
#include "platform/sheet/formula/FormulaParse.h"
#include "platform/sheet/formula/FormulaRangeCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_set>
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

// VLOOKUP (across false) and HLOOKUP (across true).
Value TableLookup(Context& cx, Args& args, bool across) {
    const Value lookup = ScalarArg(cx, args, 0);
    if (lookup.IsError()) return lookup;
    const Value table = args.Get(1);
    if (table.IsError()) return table;
    if (!table.IsRef() && !(table.IsArray() && table.Arr)) return Value::Fail(Error::NA);
    double index = 0;
    bool sorted = true;
    Value failed;
    if (!IntegerArg(cx, args, 2, 0, index, failed) || !BooleanArg(cx, args, 3, true, sorted, failed)) return failed;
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

// The cells of `base` from its top left, as many as `shape` spans (within
// the sheet).
Ref Shaped(const Ref& base, const Ref& shape) {
    Ref r = base;
    r.Right = int32_t(std::min<int64_t>(int64_t(base.Left) + shape.Width() - 1, platform::sheet::kSheetColumns - 1));
    r.Bottom = int32_t(std::min<int64_t>(int64_t(base.Top) + shape.Height() - 1, platform::sheet::kSheetRows - 1));
    return r;
}

using Condition = CriteriaCondition;

// The ranges and criteria of arguments first, first+1, ... in pairs.
bool ReadConditions(Context& cx, Args& args, size_t first, std::vector<Condition>& out, Value& failed) {
    if ((args.Count() - first) % 2) {
        failed = Value::Fail(Error::Value);
        return false;
    }
    for (size_t i = first; i < args.Count(); i += 2) {
        const Value r = args.Get(i);
        if (!r.IsRef()) {
            failed = r.IsError() ? r : Value::Fail(Error::Value);
            return false;
        }
        const Value c = ScalarArg(cx, args, i + 1);
        out.push_back({r.R, Criterion::Parse(c, &cx), c});
        if (r.R.Width() != out[0].R.Width() || r.R.Height() != out[0].R.Height()) {
            failed = Value::Fail(Error::Value);
            return false;
        }
    }
    return true;
}

// Whether every condition holds at the offset (col, row) from its range's
// top left; `known` is the value of the cell just walked in range `walked`.
bool AllHold(Context& cx, const std::vector<Condition>& conds, int64_t dc, int64_t dr, const Ref* walked,
             const Value& known) {
    for (const Condition& k : conds) {
        const Value v = walked && k.R == *walked ? known
                                                 : cx.CellValue(k.R.Sheet, int32_t(k.R.Left + dc), int32_t(k.R.Top + dr));
        if (!k.C.Matches(v)) return false;
    }
    return true;
}

// Through the engine's indexes: the condition asking for equal values
// that fewest cells meet (only those cells can count), and its groups;
// false when no condition is such or the ranges are better walked.
bool IndexedCondition(Context& cx, RangeCache& rc, const std::vector<Condition>& conds,
                      std::shared_ptr<const LookupIndex>& index, size_t& which, std::vector<uint32_t>& groups) {
    size_t fewest = SIZE_MAX;
    for (size_t i = 0; i < conds.size(); ++i) {
        Value probe;
        std::u32string leading;
        if (!conds[i].C.EqualTo(probe) && !conds[i].C.Pattern(leading)) continue;
        auto at = rc.Index(cx, conds[i].R);
        std::vector<uint32_t> gs;
        if (!at || !at->Matching(conds[i].C, gs, &cx)) continue;
        const size_t n = at->Count(gs);
        if (n >= fewest) continue;
        fewest = n;
        index = std::move(at);
        which = i;
        groups = std::move(gs);
    }
    return index != nullptr;
}

// Through the engine's totals by groups, when every condition asks for
// equal values: the count of cells where all hold, and the numbers of
// `sum` there (null: counts only); false to go another way.
bool GroupedTotal(Context& cx, RangeCache& rc, const std::vector<Condition>& conds, const Ref* sum,
                  GroupSums::Total& out) {
    Value probe;
    std::vector<Ref> ranges;
    for (const Condition& k : conds) {
        if (!k.C.EqualTo(probe)) return false;
        ranges.push_back(k.R);
    }
    std::vector<std::shared_ptr<const LookupIndex>> indexes;
    const auto sums = rc.Sums(cx, ranges, sum, indexes);
    if (!sums) return false;
    std::vector<uint32_t> key, groups;
    for (size_t i = 0; i < conds.size(); ++i) {
        // Values of a criterion in several groups (numbers nearly equal)
        // are added in the range's order another way.
        if (!indexes[i]->Matching(conds[i].C, groups, &cx) || groups.size() > 1) return false;
        if (groups.empty()) {
            out = {};
            return true;
        }
        key.push_back(groups[0]);
    }
    auto it = sums->By.find(GroupSums::KeyOf(key));
    out = it == sums->By.end() ? GroupSums::Total{} : it->second;
    return true;
}

// The sum and count of the summed cells where every condition holds, in
// the range's order, through the engine's indexes; false to walk.
bool IndexedConditional(Context& cx, RangeCache& rc, const Ref& sum, const std::vector<Condition>& conds,
                        double& total, double& n, Value& failed) {
    GroupSums::Total t;
    if (GroupedTotal(cx, rc, conds, &sum, t)) {
        if (t.Failed) failed = t.Err;
        total = t.Sum.Total();
        n = t.Numbers;
        return true;
    }
    std::shared_ptr<const LookupIndex> index;
    std::vector<uint32_t> groups;
    size_t which = 0;
    if (!IndexedCondition(cx, rc, conds, index, which, groups)) return false;
    std::vector<uint32_t> places;
    index->Places(groups, places);
    const int64_t width = index->Range().Width();
    CompensatedSum added;
    for (const uint32_t place : places) {
        const int64_t at = index->Offset(place), dc = at % width, dr = at / width;
        if (dc >= sum.Width() || dr >= sum.Height()) continue;
        const Value v = cx.CellValue(sum.Sheet, sum.Left + int32_t(dc), sum.Top + int32_t(dr));
        if (!v.IsNumber() && !v.IsError()) continue;
        if (!AllHold(cx, conds, dc, dr, nullptr, Value::Blank())) continue;
        if (v.IsError()) {
            failed = v;
            return true;
        }
        added.Add(v.Num);
        ++n;
    }
    total = added.Total();
    if (cx.Exhausted()) failed = Value::Fail(Error::Calc);
    return true;
}

// SUMIF, SUMIFS, AVERAGEIF and AVERAGEIFS: the stored cells of the summed
// range are walked and the criteria read beside each, so criteria that
// hold for empty cells cost no more than others.
Value Walked(Context& cx, const Ref& sum, const std::vector<Condition>& conds, bool average) {
    double total = 0, n = 0;
    Value failed;
    RangeCache* rc = cx.Ranges();
    if (rc && conds.size() == 1 && rc->PrefixSum(cx, conds[0].R, sum, conds[0].C, total, n, failed)) {
        if (failed.IsError()) return failed;
        if (average) return n == 0 ? Value::Fail(Error::Div0) : Value::Number(total / n);
        return Value::Number(total);
    }
    if (rc && IndexedConditional(cx, *rc, sum, conds, total, n, failed)) {
        if (failed.IsError()) return failed;
        if (average) return n == 0 ? Value::Fail(Error::Div0) : Value::Number(total / n);
        return Value::Number(total);
    }
    CompensatedSum added;
    cx.ForEachStored(sum, [&](int32_t col, int32_t row, const Value& v) {
        if (!v.IsNumber() && !v.IsError()) return true;
        if (!AllHold(cx, conds, col - sum.Left, row - sum.Top, &sum, v)) return true;
        if (v.IsError()) {
            failed = v;
            return false;
        }
        added.Add(v.Num);
        ++n;
        return true;
    });
    total = added.Total();
    if (failed.IsError()) return failed;
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    if (average) return n == 0 ? Value::Fail(Error::Div0) : Value::Number(total / n);
    return Value::Number(total);
}

// The answer kept from a formula that asked the same, or found through a
// table of the ranges; else the walk's (then kept).
template <class Walk>
Value KeptOr(Context& cx, CriteriaAim aim, const Ref* sum, const std::vector<Condition>& conds, Walk walk) {
    RangeCache* rc = cx.Ranges();
    Value out;
    if (rc && rc->Criteria(cx, aim, sum, conds, out)) return out;
    out = walk();
    if (rc && !cx.Exhausted()) rc->KeepCriteria(aim, sum, conds, out);
    return out;
}

Value Conditional(Context& cx, const Ref& sum, const std::vector<Condition>& conds, bool average) {
    return KeptOr(cx, average ? CriteriaAim::Average : CriteriaAim::Sum, &sum, conds,
                  [&] { return Walked(cx, sum, conds, average); });
}

// COUNTIF and COUNTIFS. Empty cells are counted by arithmetic: the cells
// spanned less those stored.
Value CountWalked(Context& cx, const std::vector<Condition>& conds) {
    const Ref& shape = conds[0].R;
    const int64_t spanned = shape.Width() * shape.Height();
    const auto driver = std::find_if(conds.begin(), conds.end(), [](const Condition& k) { return !k.C.MatchesBlank(); });
    double n = 0;
    if (conds.size() == 1 && driver != conds.end() && cx.Ranges() &&
        cx.Ranges()->PrefixCount(cx, shape, conds[0].C, n))
        return Value::Number(n);
    if (driver != conds.end() && cx.Ranges()) {
        std::shared_ptr<const LookupIndex> index;
        size_t which = 0;
        std::vector<uint32_t> groups;
        GroupSums::Total t;
        if (conds.size() > 1 && GroupedTotal(cx, *cx.Ranges(), conds, nullptr, t)) return Value::Number(t.Count);
        if (IndexedCondition(cx, *cx.Ranges(), conds, index, which, groups)) {
            if (conds.size() == 1) return Value::Number(double(index->Count(groups)));
            // The other conditions are read beside each cell of the groups.
            std::vector<uint32_t> places;
            index->Places(groups, places);
            const int64_t width = index->Range().Width();
            for (const uint32_t place : places) {
                const int64_t at = index->Offset(place);
                if (AllHold(cx, conds, at % width, at / width, nullptr, Value::Blank())) ++n;
            }
            if (cx.Exhausted()) return Value::Fail(Error::Calc);
            return Value::Number(n);
        }
    }
    if (driver != conds.end()) {
        // Only stored cells of that range can count.
        const Ref r = driver->R;
        cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
            if (AllHold(cx, conds, col - r.Left, row - r.Top, &r, v)) ++n;
            return true;
        });
        if (cx.Exhausted()) return Value::Fail(Error::Calc);
        return Value::Number(n);
    }
    // Every criterion holds for an empty cell: the places where some range
    // stores a cell are judged one by one, the others all count.
    std::unordered_set<int64_t> places;
    for (const Condition& k : conds) {
        cx.ForEachStored(k.R, [&](int32_t col, int32_t row, const Value&) {
            places.insert(int64_t(row - k.R.Top) * shape.Width() + (col - k.R.Left));
            return true;
        });
        if (cx.Exhausted()) return Value::Fail(Error::Calc);
    }
    for (const int64_t p : places)
        if (AllHold(cx, conds, p % shape.Width(), p / shape.Width(), nullptr, Value::Blank())) ++n;
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    return Value::Number(n + double(spanned - int64_t(places.size())));
}

Value CountMatching(Context& cx, const std::vector<Condition>& conds) {
    // "<>x" holds for every cell "=x" does not: the cells spanned less
    // those equal, which the index counts.
    if (conds.size() == 1 && cx.Ranges() && conds[0].Raw.IsText() && conds[0].Raw.Text.Str().starts_with("<>")) {
        Condition equal = conds[0];
        equal.Raw = Value::Str("=" + std::string(conds[0].Raw.Text.Str().substr(2)));
        equal.C = Criterion::Parse(equal.Raw, &cx);
        if (!equal.C.MatchesBlank()) {
            const Value n = CountMatching(cx, {equal});
            if (!n.IsNumber()) return n;
            return Value::Number(double(equal.R.Width() * equal.R.Height()) - n.Num);
        }
    }
    return KeptOr(cx, CriteriaAim::Count, nullptr, conds, [&] { return CountWalked(cx, conds); });
}

Value Position(Context& cx, Args& args, bool row) {
    if (args.Count() == 0) return Value::Number(double((row ? cx.Row() : cx.Col()) + 1));
    const Value a = args.Get(0);
    if (a.IsError()) return a;
    if (!a.IsRef()) return Value::Fail(Error::Value);
    return Value::Number(double((row ? a.R.Top : a.R.Left) + 1));
}

Value Extent(Args& args, bool rows) {
    const Value a = args.Get(0);
    if (a.IsError()) return a;
    if (a.IsRef()) return Value::Number(double(rows ? a.R.Height() : a.R.Width()));
    if (a.IsArray() && a.Arr) return Value::Number(double(rows ? a.Arr->Rows : a.Arr->Cols));
    return Value::Number(1);
}

} // namespace flookup

Value FnVLookup(Context& cx, Args& args) { return flookup::TableLookup(cx, args, false); }
Value FnHLookup(Context& cx, Args& args) { return flookup::TableLookup(cx, args, true); }

// MATCH: the position in one row or column; 1 (the default) the last not
// past the value in an ascending line, -1 the last not before it in a
// descending one, 0 the first equal (texts with wildcards).
Value FnMatch(Context& cx, Args& args) {
    using namespace flookup;
    const Value lookup = ScalarArg(cx, args, 0);
    if (lookup.IsError()) return lookup;
    const Value where = args.Get(1);
    if (where.IsError()) return where;
    double type = 1;
    Value failed;
    if (!NumberArg(cx, args, 2, 1, type, failed)) return failed;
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

namespace {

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

} // namespace

// INDEX of one range or array; a fourth argument must choose its only area.
Value FnIndex(Context& cx, Args& args) {
    const Value a = args.Get(0);
    if (a.IsError()) return a;
    double row = 0, col = 0;
    size_t area = 1;
    Value failed;
    if (!IntegerArg(cx, args, 1, 0, row, failed) || !IntegerArg(cx, args, 2, 0, col, failed)) return failed;
    if (args.Count() > 3 && !IndexAreaNumber(cx, args, 3, 1, area, failed)) return failed;
    return IndexInOneArea(a, row, col, args.Count() == 2);
}

// INDEX((A1:B2,D1:E2),row,column,area): the area chosen (the first by
// default), then the cell in it as INDEX of that area gives it.
Value FnIndexOfAreas(Context& cx, Args& args) {
    double row = 0, col = 0;
    size_t area = 1;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, row, failed) || !IntegerArg(cx, args, 1, 0, col, failed) ||
        !IndexAreaNumber(cx, args, 2, args.Count() - 3, area, failed))
        return failed;
    const Value a = args.Get(3 + area - 1);
    if (a.IsError()) return a;
    if (!a.IsRef()) return Value::Fail(Error::Value);
    return IndexInOneArea(a, row, col, args.IsEmpty(1) && args.IsEmpty(2));
}

// CHOOSE: only the argument chosen is evaluated; an array of indexes
// chooses element by element (CHOOSE({1,2},A1,B1) is {A1,B1}).
Value FnChoose(Context& cx, Args& args) {
    const Value first = args.Get(0);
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
        // Each chosen argument is evaluated once, however often chosen; an
        // array chosen gives its element at the index's place.
        std::vector<Value> chosen(args.Count());
        std::vector<bool> asked(args.Count(), false);
        auto out = std::make_shared<Array>(*first.Arr);
        for (int32_t r = 0; r < out->Rows; ++r)
            for (int32_t c = 0; c < out->Cols; ++c) {
                Value& cell = out->Cells[size_t(r) * size_t(out->Cols) + size_t(c)];
                if (cell.IsError()) continue;
                size_t k = 0;
                if (Value bad = indexOf(cell, k); bad.IsError()) {
                    cell = bad;
                    continue;
                }
                if (!asked[k]) {
                    asked[k] = true;
                    chosen[k] = args.IsEmpty(k) ? Value::Number(0) : args.Get(k);
                    if (chosen[k].IsRef()) chosen[k] = ToScalar(cx, chosen[k]);
                }
                const Value& v = chosen[k];
                if (!v.IsArray() || !v.Arr) cell = v;
                else if (c < v.Arr->Cols && r < v.Arr->Rows) cell = v.Arr->At(c, r);
                else cell = Value::Fail(Error::NA);
            }
        return Value::Of(std::move(out));
    }
    size_t k = 0;
    if (Value bad = indexOf(ToScalar(cx, first), k); bad.IsError()) return bad;
    return args.IsEmpty(k) ? Value::Number(0) : args.Get(k);
}

Value FnCountIf(Context& cx, Args& args) {
    std::vector<flookup::Condition> conds;
    Value failed;
    if (!flookup::ReadConditions(cx, args, 0, conds, failed)) return failed;
    return flookup::CountMatching(cx, conds);
}
Value FnCountIfs(Context& cx, Args& args) { return FnCountIf(cx, args); }

namespace flookup {

// SUMIF and AVERAGEIF: the cells summed are those of the third argument
// (from its top left, as large as the first) or else of the first.
Value ConditionalOne(Context& cx, Args& args, bool average) {
    const Value r = args.Get(0);
    if (!r.IsRef()) return r.IsError() ? r : Value::Fail(Error::Value);
    const Value raw = ScalarArg(cx, args, 1);
    const Criterion c = Criterion::Parse(raw, &cx);
    Ref sum = r.R;
    if (args.Count() > 2 && !args.IsEmpty(2)) {
        const Value s = args.Get(2);
        if (!s.IsRef()) return s.IsError() ? s : Value::Fail(Error::Value);
        sum = Shaped(s.R, r.R);
    }
    return Conditional(cx, sum, {{r.R, c, raw}}, average);
}

// SUMIFS and AVERAGEIFS: the range summed first, then pairs of a range of
// the same size and its criterion.
Value ConditionalMany(Context& cx, Args& args, bool average) {
    const Value s = args.Get(0);
    if (!s.IsRef()) return s.IsError() ? s : Value::Fail(Error::Value);
    std::vector<Condition> conds;
    Value failed;
    if (!ReadConditions(cx, args, 1, conds, failed)) return failed;
    if (conds[0].R.Width() != s.R.Width() || conds[0].R.Height() != s.R.Height()) return Value::Fail(Error::Value);
    return Conditional(cx, s.R, conds, average);
}

} // namespace flookup

Value FnSumIf(Context& cx, Args& args) { return flookup::ConditionalOne(cx, args, false); }
Value FnAverageIf(Context& cx, Args& args) { return flookup::ConditionalOne(cx, args, true); }
Value FnSumIfs(Context& cx, Args& args) { return flookup::ConditionalMany(cx, args, false); }
Value FnAverageIfs(Context& cx, Args& args) { return flookup::ConditionalMany(cx, args, true); }

// OFFSET: the cells so many rows and columns on from a reference, as tall
// and wide as asked (else as the reference); a place off the sheet, or a
// height or width below 1, is "#REF!".
Value FnOffset(Context& cx, Args& args) {
    const Value base = args.Get(0);
    if (base.IsError()) return base;
    if (!base.IsRef()) return Value::Fail(Error::Value);
    const Ref& b = base.R;
    double rows = 0, cols = 0, height = double(b.Height()), width = double(b.Width());
    Value failed;
    if (!IntegerArg(cx, args, 1, 0, rows, failed) || !IntegerArg(cx, args, 2, 0, cols, failed)) return failed;
    // An empty size keeps the reference's own.
    for (size_t i = 3; i < 5; ++i) {
        double& size = i == 3 ? height : width;
        if (args.Count() > i && !args.IsEmpty(i) && !IntegerArg(cx, args, i, size, size, failed)) return failed;
    }
    const double top = b.Top + rows, left = b.Left + cols;
    const double bottom = top + height - 1, right = left + width - 1;
    if (height < 1 || width < 1 || top < 0 || left < 0 || bottom >= platform::sheet::kSheetRows ||
        right >= platform::sheet::kSheetColumns)
        return Value::Fail(Error::Ref);
    return Value::Reference(Ref{b.Sheet, int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)});
}

// INDIRECT: the cells a text names ("B2", "'Ōtaki Data'!A1:B3"; R1C1 when
// the second argument is FALSE), read as any reference is, or a defined
// name's cells ("Budget", "Costs!Rate"); a text that names none, or a
// sheet the book has not, is "#REF!".
Value FnIndirect(Context& cx, Args& args) {
    std::string text;
    bool a1 = true;
    Value failed;
    if (!TextArg(cx, args, 0, text, failed) || !BooleanArg(cx, args, 1, true, a1, failed)) return failed;
    RefToken t;
    if (!ReadReferenceText(text, a1, cx.Col(), cx.Row(), t)) {
        Ref named;
        if (cx.NamedCells(text, named)) return Value::Reference(named);
        return Value::Fail(Error::Ref);
    }
    int sheet = cx.Sheet();
    if (t.HasSheet && (sheet = cx.SheetNamed(t.SheetName)) < 0) return Value::Fail(Error::Ref);
    return Value::Reference(Ref{sheet, std::min(t.Col1, t.Col2), std::min(t.Row1, t.Row2), std::max(t.Col1, t.Col2),
                                std::max(t.Row1, t.Row2)});
}

Value FnRow(Context& cx, Args& args) { return flookup::Position(cx, args, true); }
Value FnColumn(Context& cx, Args& args) { return flookup::Position(cx, args, false); }
Value FnRows(Context&, Args& args) { return flookup::Extent(args, true); }
Value FnColumns(Context&, Args& args) { return flookup::Extent(args, false); }

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kLookupRows[] = {
    RawRow("AVERAGEIF", 2, 3, CriteriaLifted<FnAverageIf, 1, 255>),
    RawRow("AVERAGEIFS", 3, 255, CriteriaLifted<FnAverageIfs, 2, 2>),
    RawRow("CHOOSE", 2, 255, FnChoose),
    RawRow("COLUMN", 0, 1, FnColumn),
    RawRow("COLUMNS", 1, 1, FnColumns),
    RawRow("COUNTIF", 2, 2, CriteriaLifted<FnCountIf, 1, 255>),
    RawRow("COUNTIFS", 2, 255, CriteriaLifted<FnCountIfs, 1, 2>),
    RawRow("HLOOKUP", 3, 4, FnHLookup),
    RawRow("INDEX", 2, 4, FnIndex),
    RawRow("INDIRECT", 1, 2, FnIndirect, true),
    RawRow("MATCH", 2, 3, FnMatch),
    RawRow("OFFSET", 3, 5, FnOffset, true),
    RawRow("ROW", 0, 1, FnRow),
    RawRow("ROWS", 1, 1, FnRows),
    RawRow("SUMIF", 2, 3, CriteriaLifted<FnSumIf, 1, 255>),
    RawRow("SUMIFS", 3, 255, CriteriaLifted<FnSumIfs, 2, 2>),
    RawRow("VLOOKUP", 3, 4, FnVLookup),
};

} // namespace

FunctionRows LookupRows() { return {kLookupRows, std::size(kLookupRows)}; }

} // namespace platform::sheet::formula::fn
