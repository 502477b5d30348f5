// The functions over criteria: COUNTIF, COUNTIFS, SUMIF, SUMIFS, AVERAGEIF
// and AVERAGEIFS, through the engine's indexes and totals of ranges where
// it keeps them, else by walking the stored cells.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include "platform/sheet/WorkbookTypes.h"
#include "platform/sheet/formula/FormulaCriteriaIndex.h"
#include "platform/sheet/formula/FormulaRangeCache.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fcriteria {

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
        auto at = rc.Index(cx, conds[i].R, LiftingCriteria());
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
    const auto sums = rc.Sums(cx, ranges, sum, indexes, LiftingCriteria());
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
    if (rc && rc->Criteria(cx, aim, sum, conds, out, LiftingCriteria())) return out;
    out = walk();
    if (rc && !cx.Exhausted() && !LiftingCriteria()) rc->KeepCriteria(aim, sum, conds, out);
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

} // namespace fcriteria

Value FnCountIf(Context& cx, Args& args) {
    std::vector<fcriteria::Condition> conds;
    Value failed;
    if (!fcriteria::ReadConditions(cx, args, 0, conds, failed)) return failed;
    return fcriteria::CountMatching(cx, conds);
}
Value FnCountIfs(Context& cx, Args& args) { return FnCountIf(cx, args); }

namespace fcriteria {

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

} // namespace fcriteria

Value FnSumIf(Context& cx, Args& args) { return fcriteria::ConditionalOne(cx, args, false); }
Value FnAverageIf(Context& cx, Args& args) { return fcriteria::ConditionalOne(cx, args, true); }
Value FnSumIfs(Context& cx, Args& args) { return fcriteria::ConditionalMany(cx, args, false); }
Value FnAverageIfs(Context& cx, Args& args) { return fcriteria::ConditionalMany(cx, args, true); }

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kCriteriaRows[] = {
    RefLists(RawRow("AVERAGEIF", 2, 3, CriteriaLifted<FnAverageIf, 1, 255>), 0b101),
    RefLists(RawRow("AVERAGEIFS", 3, 255, CriteriaLifted<FnAverageIfs, 2, 2>), 1 | ParamBits(1, 2)),
    RefLists(RawRow("COUNTIF", 2, 2, CriteriaLifted<FnCountIf, 1, 255>), 1),
    RefLists(RawRow("COUNTIFS", 2, 255, CriteriaLifted<FnCountIfs, 1, 2>), ParamBits(0, 2)),
    RefLists(RawRow("SUMIF", 2, 3, CriteriaLifted<FnSumIf, 1, 255>), 0b101),
    RefLists(RawRow("SUMIFS", 3, 255, CriteriaLifted<FnSumIfs, 2, 2>), 1 | ParamBits(1, 2)),
};

} // namespace

FunctionRows CriteriaRows() { return {kCriteriaRows, std::size(kCriteriaRows)}; }

} // namespace platform::sheet::formula::fn
