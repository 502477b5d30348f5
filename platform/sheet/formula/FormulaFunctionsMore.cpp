// More statistics (AVERAGEA, MODE, RANK, MAXIFS, MINIFS) and whole-number
// arithmetic (ODD, EVEN, FACT).
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaCriteriaIndex.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaRangeCache.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fmore {

// MAXIFS and MINIFS: the numbers of the first range where every criterion
// holds beside them; 0 where none does.
Value ExtremeIf(Context& cx, Args& args, bool largest) {
    const Value s = args.Get(0);
    if (!s.IsRef()) return s.IsError() ? s : Value::Fail(Error::Value);
    if ((args.Count() - 1) % 2) return Value::Fail(Error::Value);
    std::vector<CriteriaCondition> conds;
    for (size_t i = 1; i + 1 < args.Count(); i += 2) {
        const Value r = args.Get(i);
        if (!r.IsRef()) return r.IsError() ? r : Value::Fail(Error::Value);
        if (r.R.Width() != s.R.Width() || r.R.Height() != s.R.Height()) return Value::Fail(Error::Value);
        const Value raw = ScalarArg(cx, args, i + 1);
        conds.push_back({r.R, Criterion::Parse(raw, &cx), raw});
    }
    RangeCache* rc = cx.Ranges();
    const CriteriaAim aim = largest ? CriteriaAim::Max : CriteriaAim::Min;
    Value kept;
    if (rc && rc->Criteria(cx, aim, &s.R, conds, kept)) return kept;
    bool any = false;
    double best = 0;
    Value failed;
    cx.ForEachStored(s.R, [&](int32_t col, int32_t row, const Value& v) {
        if (!v.IsNumber() && !v.IsError()) return true;
        for (const CriteriaCondition& k : conds) {
            const Value c = cx.CellValue(k.R.Sheet, k.R.Left + (col - s.R.Left), k.R.Top + (row - s.R.Top));
            if (!k.C.Matches(c)) return true;
        }
        if (v.IsError()) {
            failed = v;
            return false;
        }
        if (!any || (largest ? v.Num > best : v.Num < best)) best = v.Num;
        any = true;
        return true;
    });
    if (!failed.IsError() && cx.Exhausted()) return Value::Fail(Error::Calc);
    const Value answer = failed.IsError() ? failed : Value::Number(any ? best : 0);
    if (rc && !cx.Exhausted()) rc->KeepCriteria(aim, &s.R, conds, answer);
    return answer;
}

} // namespace fmore

Value FnMaxIfs(Context& cx, Args& args) { return fmore::ExtremeIf(cx, args, true); }
Value FnMinIfs(Context& cx, Args& args) { return fmore::ExtremeIf(cx, args, false); }

// AVERAGEA: the values of ranges and arrays with texts as 0 and truth values
// as 1 and 0 (empty cells skipped); arguments given directly as numbers.
Value FnAverageA(Context& cx, Args& args) {
    double sum = 0, n = 0;
    for (size_t i = 0; i < args.Count(); ++i) {
        Value failed;
        const bool complete = ForEachValue(cx, args.Get(i), [&](const Value& v, bool fromRange) {
            if (v.IsError()) {
                failed = v;
                return false;
            }
            if (fromRange) {
                if (v.IsBlank()) return true;
                sum += v.IsText() ? 0 : v.Num;
                ++n;
                return true;
            }
            double d = 0;
            Error e{};
            if (!ToNumber(v, d, e)) {
                failed = Value::Fail(e);
                return false;
            }
            sum += d;
            ++n;
            return true;
        });
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
    }
    if (n == 0) return Value::Fail(Error::Div0);
    return Value::Number(sum / n);
}

// MODE: the number met most often, the first met among equals; "#N/A"
// when none is met twice.
Value FnMode(Context& cx, Args& args) {
    std::vector<double> xs;
    Value failed = ForEachNumber(cx, args, 0, [&](double d) { xs.push_back(d); });
    if (failed.IsError()) return failed;
    std::unordered_map<double, size_t> counts;
    size_t best = 1;
    double mode = 0;
    for (const double x : xs) {
        const size_t c = ++counts[x == 0 ? 0 : x];
        if (c > best) best = c, mode = x;
    }
    if (best < 2) return Value::Fail(Error::NA);
    // Among numbers met equally often the first in the order given.
    for (const double x : xs)
        if (counts[x == 0 ? 0 : x] == best) return Value::Number(x);
    return Value::Number(mode);
}

// RANK: the place of a number among the numbers of a range, the largest
// first (or, with a third argument not 0, the smallest); ties share a place.
Value FnRank(Context& cx, Args& args) {
    double x = 0, order = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    const Value r = args.Get(1);
    if (r.IsError()) return r;
    if (!r.IsRef()) return Value::Fail(Error::Value);
    if (!NumberArg(cx, args, 2, 0, order, failed)) return failed;
    double before = 0;
    bool found = false;
    if (RangeCache* rc = cx.Ranges())
        if (const auto sorted = rc->SortedNumbers(cx, r.R)) {
            // The numbers nearly equal to x lie together: those below
            // them and above them are counted by halving.
            const auto lo = std::partition_point(sorted->begin(), sorted->end(),
                                                 [&](double v) { return !(v > x || NearlyEqual(v, x)); });
            const auto hi = std::partition_point(sorted->begin(), sorted->end(),
                                                 [&](double v) { return !(v > x && !NearlyEqual(v, x)); });
            if (hi <= lo) return Value::Fail(Error::NA);
            return Value::Number(double(order == 0 ? sorted->end() - hi : lo - sorted->begin()) + 1);
        }
    cx.ForEachStored(r.R, [&](int32_t, int32_t, const Value& v) {
        if (!v.IsNumber()) return true;
        if (NearlyEqual(v.Num, x))
            found = true;
        else if (order == 0 ? v.Num > x : v.Num < x)
            ++before;
        return true;
    });
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    if (!found) return Value::Fail(Error::NA);
    return Value::Number(before + 1);
}

// ODD and EVEN: away from zero to the next odd or even whole number.
Value FnOdd(Context& cx, Args& args) {
    double x = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    double up = std::ceil(Approx15(std::fabs(x)));
    if (std::fmod(up, 2) == 0) up += 1;
    return Value::Number(x < 0 ? -up : up);
}

Value FnEven(Context& cx, Args& args) {
    double x = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    const double up = std::ceil(Approx15(std::fabs(x) / 2)) * 2;
    return Value::Number(x < 0 ? -up : up);
}

// FACT: 1 x 2 x ... up to the number cut to a whole one; below zero "#NUM!".
Value FnFact(Context& cx, Args& args) {
    double x = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    if (x < 0) return Value::Fail(Error::Num);
    const double n = std::trunc(x);
    if (n > 170) return Value::Fail(Error::Num);
    double f = 1;
    for (double k = 2; k <= n; ++k) f *= k;
    return Value::Number(f);
}

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kMoreRows[] = {
    RawRow("AVERAGEA", 1, 255, FnAverageA),
    RawRow("EVEN", 1, 1, Lifted<FnEven>),
    RawRow("FACT", 1, 1, Lifted<FnFact>),
    RawRow("MAXIFS", 3, 255, CriteriaLifted<FnMaxIfs, 2, 2>),
    RawRow("MINIFS", 3, 255, CriteriaLifted<FnMinIfs, 2, 2>),
    RawRow("MODE", 1, 255, FnMode),
    RawRow("MODE.SNGL", 1, 255, FnMode),
    RawRow("ODD", 1, 1, Lifted<FnOdd>),
    RawRow("RANK", 2, 3, FnRank),
    RawRow("RANK.EQ", 2, 3, FnRank),
};

} // namespace

FunctionRows MoreRows() { return {kMoreRows, std::size(kMoreRows)}; }

} // namespace platform::sheet::formula::fn
