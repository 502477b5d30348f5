// The statistics that gather the numbers of their arguments into one
// figure: SUM, AVERAGE, COUNT and kin, MIN and MAX, PRODUCT, SUMSQ,
// SUMPRODUCT (with the shapes of it the engine answers from kept totals),
// SUBTOTAL and AGGREGATE, the A forms AVERAGEA, MAXA and MINA, and MAXIFS
// and MINIFS. They walk their ranges whole, so their rows read their own
// arguments.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsStats.h"
#include "platform/sheet/formula/FormulaCriteriaIndex.h"
#include "platform/sheet/formula/FormulaParse.h"
#include "platform/sheet/formula/FormulaRangeCache.h"
#include "platform/sheet/formula/FormulaRangeMoments.h"
#include "platform/sheet/formula/FormulaSum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <unordered_map>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace faggr {

using Sum = CompensatedSum;

// COUNT: numbers of ranges, and arguments given directly that read as
// numbers (truth values and numeric texts too); errors are not counted.
Value CountNumbers(Context& cx, Args& args, size_t first) {
    double n = 0;
    for (size_t i = first; i < args.Count(); ++i) {
        const bool complete = ForEachValue(cx, args.Get(i), [&](const Value& v, bool fromRange) {
            double d = 0;
            Error e{};
            if (fromRange ? v.IsNumber() : ToNumber(v, d, e)) ++n;
            return true;
        });
        if (!complete) return Value::Fail(Error::Calc);
    }
    return Value::Number(n);
}

// COUNTA: every value that is not an empty cell; an argument given
// directly counts whatever it is.
Value CountValues(Context& cx, Args& args, size_t first) {
    double n = 0;
    for (size_t i = first; i < args.Count(); ++i) {
        const bool complete = ForEachValue(cx, args.Get(i), [&](const Value& v, bool fromRange) {
            if (!fromRange || !v.IsBlank()) ++n;
            return true;
        });
        if (!complete) return Value::Fail(Error::Calc);
    }
    return Value::Number(n);
}

Value Variance(const std::vector<double>& xs, bool population, bool root) {
    const size_t n = xs.size();
    if (n == 0 || (!population && n < 2)) return Value::Fail(Error::Div0);
    Sum s;
    for (double x : xs) s.Add(x);
    const double mean = s.Total() / double(n);
    Sum q;
    for (double x : xs) q.Add((x - mean) * (x - mean));
    const double var = q.Total() / double(population ? n : n - 1);
    return Value::Number(root ? std::sqrt(var) : var);
}

// LARGE and SMALL. A range's numbers come sorted from the cache where it
// keeps them, so that a top list down a column (k = 1, 2, ...) sorts its

// SUMPRODUCT's arguments: each a range, an array or one value, all of one shape.
struct Factor {
    Value V;
    int64_t Cols = 1, Rows = 1;
};

Value FactorAt(Context& cx, const Factor& f, int64_t col, int64_t row) {
    if (f.V.IsRef()) return cx.CellValue(f.V.R.Sheet, int32_t(f.V.R.Left + col), int32_t(f.V.R.Top + row));
    if (f.V.IsArray()) return f.V.Arr->At(int32_t(col), int32_t(row));
    return f.V;
}

// One argument already evaluated.
class Given final : public Args {
public:
    Given(Value v, bool empty) : V(std::move(v)), Empty(empty) {}
    size_t Count() const override { return 1; }
    bool IsEmpty(size_t) const override { return Empty; }
    Value Get(size_t) override { return V; }
    Value GetArray(size_t) override { return V; }

private:
    Value V;
    bool Empty;
};

// A statistic of one range as the engine keeps its totals (many formulas
// read the same column, running totals grow from one corner), or else as
// the walk gives it.
Value Aggregated(Context& cx, Args& args, Aggregate kind) {
    if (args.Count() != 1) return AggregateOf(cx, args, 0, kind);
    Value a = args.Get(0);
    RangeStats st;
    Value failed;
    RangeCache* rc = a.IsRef() ? cx.RangesOver(a.R) : nullptr;
    if (rc && rc->Stats(cx, a.R, st, failed)) {
        if (cx.Exhausted()) return Value::Fail(Error::Calc);
        if (kind == Aggregate::Count) return Value::Number(st.Numbers);
        if (kind == Aggregate::CountA) return Value::Number(st.Values);
        if (failed.IsError()) return failed;
        switch (kind) {
        case Aggregate::Average: return st.Numbers == 0 ? Value::Fail(Error::Div0) : Value::Number(st.Total() / st.Numbers);
        case Aggregate::Min: return Value::Number(st.Numbers == 0 ? 0 : st.Lo);
        case Aggregate::Max: return Value::Number(st.Numbers == 0 ? 0 : st.Hi);
        default: return Value::Number(st.Total());
        }
    }
    Given one(std::move(a), args.IsEmpty(0));
    return AggregateOf(cx, one, 0, kind);
}

// STDEV and VAR of one range long enough to keep its moments: through the
// moments kept of its strip (a window from the top down a column reads
// each row once), else worked out the same way from a walk, so that a
// value is the same whichever way it came; where the moments cannot
// promise the two-pass walk's digits, that walk.
Value Spread(Context& cx, Args& args, Aggregate kind) {
    if (args.Count() != 1) return AggregateOf(cx, args, 0, kind);
    Value a = args.Get(0);
    if (!a.IsRef() || a.R.Width() * a.R.Height() < kMomentCells) {
        Given one(std::move(a), args.IsEmpty(0));
        return AggregateOf(cx, one, 0, kind);
    }
    const bool population = kind == Aggregate::StdevP || kind == Aggregate::VarP;
    const bool root = kind == Aggregate::Stdev || kind == Aggregate::StdevP;
    SpreadMoments m;
    Value failed, out;
    RangeCache* rc = cx.Ranges();
    if (rc && rc->Moments(cx, a.R, nullptr, &m, nullptr, failed)) {
        if (cx.Exhausted()) return Value::Fail(Error::Calc);
        if (failed.IsError()) return failed;
        if (SpreadOf(m, population, root, out)) return out;
        Given one(std::move(a), false);
        return AggregateOf(cx, one, 0, kind);
    }
    std::vector<double> xs;
    failed = fstats::EachNumber(cx, a, fstats::Within::NumbersOnly, [&xs](double x) { xs.push_back(x); });
    if (failed.IsError()) return failed;
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    for (const double x : xs) m.Add(x);
    if (SpreadOf(m, population, root, out)) return out;
    return Variance(xs, population, root);
}

} // namespace faggr

Value AggregateOf(Context& cx, Args& args, size_t first, Aggregate kind) {
    using namespace faggr;
    if (kind == Aggregate::Count) return CountNumbers(cx, args, first);
    if (kind == Aggregate::CountA) return CountValues(cx, args, first);
    Sum sum;
    double n = 0, lo = HUGE_VAL, hi = -HUGE_VAL, product = 1;
    std::vector<double> xs;
    const bool keep = kind == Aggregate::Stdev || kind == Aggregate::StdevP || kind == Aggregate::Var || kind == Aggregate::VarP;
    Value failed = ForEachNumber(cx, args, first, [&](double d) {
        sum.Add(d);
        ++n;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
        product *= d;
        if (keep) xs.push_back(d);
    });
    if (failed.IsError()) return failed;
    switch (kind) {
    case Aggregate::Average: return n == 0 ? Value::Fail(Error::Div0) : Value::Number(sum.Total() / n);
    case Aggregate::Max: return Value::Number(n == 0 ? 0 : hi);
    case Aggregate::Min: return Value::Number(n == 0 ? 0 : lo);
    case Aggregate::Product: return Value::Number(n == 0 ? 0 : product);
    case Aggregate::Sum: return Value::Number(sum.Total());
    case Aggregate::Stdev: return Variance(xs, false, true);
    case Aggregate::StdevP: return Variance(xs, true, true);
    case Aggregate::Var: return Variance(xs, false, false);
    case Aggregate::VarP: return Variance(xs, true, false);
    default: return Value::Fail(Error::Value);
    }
}

Value FnSum(Context& cx, Args& args) { return faggr::Aggregated(cx, args, Aggregate::Sum); }
Value FnAverage(Context& cx, Args& args) { return faggr::Aggregated(cx, args, Aggregate::Average); }
Value FnCount(Context& cx, Args& args) { return faggr::Aggregated(cx, args, Aggregate::Count); }
Value FnCountA(Context& cx, Args& args) { return faggr::Aggregated(cx, args, Aggregate::CountA); }
Value FnMin(Context& cx, Args& args) { return faggr::Aggregated(cx, args, Aggregate::Min); }
Value FnMax(Context& cx, Args& args) { return faggr::Aggregated(cx, args, Aggregate::Max); }
Value FnProduct(Context& cx, Args& args) { return AggregateOf(cx, args, 0, Aggregate::Product); }
Value StatSpread(Context& cx, Args& args, Aggregate kind) { return faggr::Spread(cx, args, kind); }

// COUNTBLANK: the cells spanned less those holding something; an empty
// text counts as blank.
Value FnCountBlank(Context& cx, Args& args) {
    const Value a = args.Get(0);
    if (!a.IsRef()) return a.IsError() ? a : Value::Fail(Error::Value);
    int64_t filled = 0;
    cx.ForEachStored(a.R, [&](int32_t, int32_t, const Value& v) {
        if (!(v.IsText() && v.Text.empty())) ++filled;
        return true;
    });
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    return Value::Number(double(a.R.Width() * a.R.Height() - filled));
}

namespace faggr {

// SUMPRODUCT((keys=x)*amounts), or (amounts*(keys=x)), over ranges of one
// shape and x a cell or a constant: the sums kept for the keys equal to x
// (as `=` compares, a blank key beside "", 0 or FALSE), or the first
// element that fails. False to build the arrays (x an error, or equal to
// keys of several kinds or values, whose sums the walk adds in another order).
// A product over this many rows costs a walk of arrays (values made, texts
// compared by collation) well above building the kept sums or table, so
// even the first formula asking builds them; smaller ranges wait for a
// second reader.
bool WorthBuildingAtOnce(const Ref& r) { return int64_t(r.Width()) * int64_t(r.Height()) >= (int64_t(1) << 16); }

bool EqualTimes(Context& cx, Args& args, Value& out) {
    const Node* t = args.Tree(0);
    if (!t || t->K != Node::Kind::Chain || t->Kids().size() != 2 || t->OpAt(0) != Op::Mul) return false;
    const auto isArea = [&](const Node& n) { return n.K == Node::Kind::Ref && !args.RefOf(n).IsCell(); };
    const bool first = isArea(t->Kids()[1]);
    const Node& test = t->Kids()[first ? 0 : 1];
    const Node& amounts = t->Kids()[first ? 1 : 0];
    if (!isArea(amounts) || test.K != Node::Kind::Chain || test.Kids().size() != 2 || test.OpAt(0) != Op::Eq ||
        !isArea(test.Kids()[0]))
        return false;
    const Node& part = test.Kids()[1];
    // The value compared: a cell or a constant, never a range.
    if (part.K != Node::Kind::Literal && !(part.K == Node::Kind::Ref && args.RefOf(part).IsCell())) return false;
    const Value x = args.ScalarOf(part);
    if (x.IsError() || x.IsArray() || x.IsRef()) return false;
    // The kept sums are found by the ranges this formula reads at its cell.
    const Ref keys = args.RefOf(test.Kids()[0]);
    const auto sums = cx.Ranges()->EqualTotals(cx, keys, args.RefOf(amounts), WorthBuildingAtOnce(keys));
    if (!sums) return false;
    if (sums->Failed) {
        // The element's own order: the left operand's error first.
        const Value& a = first ? sums->KeyErr : sums->AmountErr;
        const Value& b = first ? sums->AmountErr : sums->KeyErr;
        out = a.IsError() ? a : b;
        return true;
    }
    const EqualSums::Part* found = nullptr;
    int parts = 0;
    const auto take = [&](const EqualSums::Part& p) {
        if (!p.Held) return;
        found = &p;
        ++parts;
    };
    if (x.IsText()) {
        if (!cx.Charge(TextUnits(x.Text.size()))) return false;
        if (auto it = sums->Texts.find(FoldedLetters(x.Text)); it != sums->Texts.end()) take(it->second);
        if (x.Text.empty()) take(sums->Blanks);
    } else if (x.IsBoolean()) {
        take(sums->Truths[x.Num != 0]);
        if (x.Num == 0) take(sums->Blanks);
    } else if (x.IsNumber()) {
        const double near = std::fabs(x.Num) * 0x1p-47;
        for (auto it = sums->Numbers.lower_bound(x.Num - near); it != sums->Numbers.end() && it->first <= x.Num + near; ++it)
            if (NearlyEqual(it->first, x.Num)) take(it->second);
        if (x.Num == 0) take(sums->Blanks);
    } else {
        // A blank x: an empty text, 0, FALSE and blank keys are all equal to it.
        if (auto it = sums->Texts.find(std::u32string()); it != sums->Texts.end()) take(it->second);
        if (auto it = sums->Numbers.find(0.0); it != sums->Numbers.end()) take(it->second);
        take(sums->Truths[0]);
        take(sums->Blanks);
    }
    if (parts > 1) return false;
    out = Value::Number(found ? found->Sum : 0);
    return true;
}

// SUMPRODUCT((keys=x)*(order>=y)*amounts), its factors in any order and
// the order test any of <, <=, >, >=, over ranges of one shape where the
// order range holds a number in every cell, the amounts numbers or blanks,
// the keys no error (and numbers only when x is a number), y is a number
// and x a number or a plain text (no wildcard, operator, truth value or
// number in it): then every product is the amount where both tests hold
// and 0 elsewhere, and the sum is SUMIFS(amounts,keys,x,order,">="&y),
// which the criteria table answers by halving a group's sorted list
// rather than building three arrays at every row. False to build them.
bool KeyAndOrderTimes(Context& cx, Args& args, Value& out) {
    const Node* t = args.Tree(0);
    if (!t || t->K != Node::Kind::Chain || t->Kids().size() != 3 || t->OpAt(0) != Op::Mul || t->OpAt(1) != Op::Mul)
        return false;
    const auto isArea = [&](const Node& n) { return n.K == Node::Kind::Ref && !args.RefOf(n).IsCell(); };
    const Node *equal = nullptr, *order = nullptr, *amounts = nullptr;
    for (const Node& k : t->Kids()) {
        if (isArea(k)) {
            if (amounts) return false;
            amounts = &k;
            continue;
        }
        if (k.K != Node::Kind::Chain || k.Kids().size() != 2 || !isArea(k.Kids()[0])) return false;
        const Node& part = k.Kids()[1];
        if (part.K != Node::Kind::Literal && !(part.K == Node::Kind::Ref && args.RefOf(part).IsCell())) return false;
        const Op op = k.OpAt(0);
        const bool ordered = op == Op::Ge || op == Op::Gt || op == Op::Le || op == Op::Lt;
        if ((op == Op::Eq ? equal : order) || (op != Op::Eq && !ordered)) return false;
        (op == Op::Eq ? equal : order) = &k;
    }
    if (!equal || !order || !amounts) return false;
    const Ref keys = args.RefOf(equal->Kids()[0]), by = args.RefOf(order->Kids()[0]), sum = args.RefOf(*amounts);
    if (keys.Width() != by.Width() || keys.Height() != by.Height() || keys.Width() != sum.Width() ||
        keys.Height() != sum.Height())
        return false;
    const Value x = args.ScalarOf(equal->Kids()[1]), y = args.ScalarOf(order->Kids()[1]);
    if (!y.IsNumber()) return false;
    if (x.IsText()) {
        double d = 0;
        Error e{};
        const std::string& text = x.Text.Str();
        if (text.empty() || text.find_first_of("*?~") != std::string::npos || text.find_first_of("<>=") == 0 ||
            ToNumber(x, d, e) || strncasecmp(text.c_str(), "TRUE", 5) == 0 || strncasecmp(text.c_str(), "FALSE", 6) == 0)
            return false;
    } else if (!x.IsNumber()) {
        return false;
    }
    RangeCache* rc = cx.Ranges();
    RangeStats ks, os, as;
    Value failed;
    const bool eager = WorthBuildingAtOnce(keys);
    if (!rc->Stats(cx, keys, ks, failed, eager) || failed.IsError()) return false;
    if (!rc->Stats(cx, by, os, failed, eager) || failed.IsError()) return false;
    if (!rc->Stats(cx, sum, as, failed, eager) || failed.IsError()) return false;
    const double cells = double(keys.Width()) * double(keys.Height());
    if (os.Numbers != cells || as.Values != as.Numbers || (x.IsNumber() && ks.Numbers != cells)) return false;
    const Op op = order->OpAt(0);
    std::vector<CriteriaCondition> conds(2);
    conds[0].R = keys;
    conds[0].C = Criterion::Parse(x, &cx);
    conds[0].Raw = x;
    conds[1].R = by;
    conds[1].C = Criterion::NumberOrder(op == Op::Ge || op == Op::Gt, op == Op::Ge || op == Op::Le, y.Num, &cx);
    char raw[40];
    std::snprintf(raw, sizeof raw, "%s%.17g", op == Op::Ge ? ">=" : op == Op::Gt ? ">" : op == Op::Le ? "<=" : "<",
                  y.Num);
    conds[1].Raw = Value::Str(std::string(raw));
    if (!rc->Criteria(cx, CriteriaAim::Sum, &sum, conds, out, eager)) return false;
    return !out.IsError();
}


// SUMPRODUCT over arguments evaluated: `fs` of one shape, and (tailRows
// past them) `tail`, one row of each argument that stands for every row
// after. An error in any argument is the answer, the first of the first
// argument that holds one; products are added row by row.
Value SumOfProducts(Context& cx, std::vector<Value> values, const std::vector<Value>& tail, int64_t tailRows) {
    std::vector<Factor> fs, ts;
    for (size_t i = 0; i < values.size(); ++i) {
        Factor f;
        f.V = std::move(values[i]);
        if (f.V.IsRef()) {
            f.Cols = f.V.R.Width(), f.Rows = f.V.R.Height();
        } else if (f.V.IsArray()) {
            if (!f.V.Arr) return Value::Fail(Error::Value);
            f.Cols = f.V.Arr->Cols, f.Rows = f.V.Arr->Rows;
        } else if (f.V.IsError()) {
            return f.V;
        }
        if (!fs.empty() && (f.Cols != fs[0].Cols || f.Rows != fs[0].Rows)) return Value::Fail(Error::Value);
        fs.push_back(std::move(f));
        if (tailRows == 0) continue;
        Factor t;
        t.V = tail[i];
        if (t.V.IsRef()) {
            t.Cols = t.V.R.Width();
        } else if (t.V.IsArray()) {
            if (!t.V.Arr) return Value::Fail(Error::Value);
            t.Cols = t.V.Arr->Cols;
        } else if (t.V.IsError()) {
            return t.V;
        }
        if (t.Cols != fs.back().Cols) return Value::Fail(Error::Value);
        ts.push_back(std::move(t));
    }
    // An error stored in any of them is the answer, wherever it stands.
    for (size_t k = 0; k < fs.size(); ++k) {
        Value failed;
        const auto seen = [&](const Value& v, bool) {
            if (!v.IsError()) return true;
            failed = v;
            return false;
        };
        const bool complete = ForEachValue(cx, fs[k].V, seen);
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
        if (tailRows == 0) continue;
        for (int64_t col = 0; col < ts[k].Cols && !failed.IsError(); ++col) seen(FactorAt(cx, ts[k], col, 0), false);
        if (failed.IsError()) return failed;
    }
    Sum sum;
    auto product = [&](const std::vector<Factor>& of, int64_t col, int64_t row, const Value* known, size_t knownIndex,
                       double& p) {
        p = 1;
        for (size_t k = 0; k < of.size(); ++k) {
            const Value v = k == knownIndex ? *known : FactorAt(cx, of[k], col, row);
            if (!v.IsNumber()) return false;
            p *= v.Num;
        }
        return true;
    };
    auto addAt = [&](int64_t col, int64_t row, const Value* known, size_t knownIndex) {
        double p = 1;
        if (product(fs, col, row, known, knownIndex, p)) sum.Add(p);
    };
    const auto driver = std::find_if(fs.begin(), fs.end(), [](const Factor& f) { return f.V.IsRef(); });
    if (driver != fs.end()) {
        const Ref& r = driver->V.R;
        const auto di = size_t(driver - fs.begin());
        cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
            addAt(col - r.Left, row - r.Top, &v, di);
            return true;
        });
        if (cx.Exhausted()) return Value::Fail(Error::Calc);
    } else if (!fs.empty()) {
        for (int64_t row = 0; row < fs[0].Rows; ++row)
            for (int64_t col = 0; col < fs[0].Cols; ++col) addAt(col, row, nullptr, fs.size());
    }
    // Every row past the arguments adds the tail's products, as the walk
    // would add them one row after another; a tail that adds no number
    // (a test that fails on blanks) adds nothing at all.
    if (tailRows > 0 && !fs.empty()) {
        std::vector<double> ps;
        for (int64_t col = 0; col < ts[0].Cols; ++col) {
            double p = 1;
            if (product(ts, col, 0, nullptr, ts.size(), p)) ps.push_back(p);
        }
        // A range walked by its stored cells (the driver) adds nothing past them.
        // Each product is added times the rows, the multiple whole as two
        // parts (what its rounding leaves out the second), so the sum is
        // as near the exact one as the walk's.
        if (!ps.empty() && driver == fs.end()) {
            if (!cx.Charge(ps.size() + 1)) return Value::Fail(Error::Calc);
            const double rows = double(tailRows);
            for (const double p : ps) {
                const double whole = p * rows;
                sum.Add(whole);
                if (whole != 0 && std::isfinite(whole)) sum.Add(std::fma(p, rows, -whole));
            }
        }
    }
    return Value::Number(sum.Total());
}

// Whether the last argument evaluated is no error and of the first one's
// shape: SUMPRODUCT stops at the first that is not.
bool Fits(const std::vector<Value>& values) {
    const auto shape = [](const Value& v) {
        if (v.IsRef()) return std::pair{v.R.Width(), v.R.Height()};
        if (v.IsArray() && v.Arr) return std::pair{int64_t(v.Arr->Cols), int64_t(v.Arr->Rows)};
        return std::pair{int64_t(1), int64_t(1)};
    };
    if (values.back().IsError() || (values.back().IsArray() && !values.back().Arr)) return false;
    return shape(values.back()) == shape(values[0]);
}

// A range spanning at least this many rows is cut to the rows its sheet
// holds when SUMPRODUCT reads it as an array.
constexpr int64_t kCutRows = 1024;

Node Spanning(const Args& args, const Node& n, int32_t top, int32_t bottom);

// SUMPRODUCT over tall ranges of a tree that draws at random: every
// element is a draw of its own, even where the rows repeat, so each row is
// worked out; the rows a slice at a time (a few thousand, two at least so
// that a column stays a range), never an array of all of them at once.
// The slices' sum is added to `sum`; false with `out` the answer where one
// is no number.
bool InSlices(Context& cx, Args& args, int32_t top, int32_t bottom, Sum& sum, Value& out) {
    constexpr int32_t kSliceRows = 4096;
    for (int32_t from = top; from <= bottom;) {
        int32_t to = int32_t(std::min<int64_t>(int64_t(from) + kSliceRows - 1, bottom));
        if (to + 1 == bottom) to = bottom;  // no slice of one row at the end
        std::vector<Value> values;
        for (size_t i = 0; i < args.Count(); ++i) {
            values.push_back(args.ArrayOf(Spanning(args, *args.Tree(i), from, to)));
            if (!Fits(values)) {
                out = values.back().IsError() ? values.back() : Value::Fail(Error::Value);
                return false;
            }
        }
        const Value part = SumOfProducts(cx, std::move(values), {}, 0);
        if (!part.IsNumber()) {
            out = part;
            return false;
        }
        sum.Add(part.Num);
        if (cx.Exhausted()) {
            out = Value::Fail(Error::Calc);
            return false;
        }
        from = to + 1;
    }
    return true;
}

// Whether the tree calls a function drawn at random or volatile.
bool HoldsVolatile(const Node& n) {
    if (n.K == Node::Kind::Call && n.Fn() && n.Fn()->Volatile) return true;
    if (n.Leaf()) return false;
    for (const Node& k : n.Kids())
        if (HoldsVolatile(k)) return true;
    return false;
}

// The value a tree without draws gives in row `row` (of two rows at least
// after it), where it is one column wide; false where it is wider.
bool OneRowValue(Context& cx, Args& args, const Node& n, int32_t row, Value& out) {
    const Value v = args.ArrayOf(Spanning(args, n, row, row + 1));
    if (v.IsArray()) {
        if (!v.Arr || v.Arr->Cols != 1 || v.Arr->Cells.empty()) return false;
        out = v.Arr->Cells[0];
    } else if (v.IsRef()) {
        if (v.R.Width() != 1) return false;
        out = cx.CellValue(v.R.Sheet, v.R.Left, v.R.Top);
    } else {
        out = v;
    }
    return true;
}

// One argument of SUMPRODUCT in every row past the data, where its ranges
// read blanks alike: the same value in each, or a draw of its own in each
// from bounds the same in each (RANDBETWEEN over values without draws).
struct TailFactor {
    bool Drawn = false;
    Value Same;
    double Lo = 0, Hi = 0;
};

// The arguments' factors past the data (row `row` on); false where an
// argument is wider than one column, draws otherwise, or holds an error
// there (the slices then find it where it stands).
bool TailFactors(Context& cx, Args& args, int32_t row, std::vector<TailFactor>& out) {
    for (size_t i = 0; i < args.Count(); ++i) {
        const Node& t = *args.Tree(i);
        TailFactor f;
        if (!HoldsVolatile(t)) {
            if (!OneRowValue(cx, args, t, row, f.Same) || f.Same.IsError()) return false;
        } else {
            if (t.K != Node::Kind::Call || !t.Fn() || std::string_view(t.Fn()->Name) != "RANDBETWEEN" ||
                t.Kids().size() != 2)
                return false;
            double bounds[2];
            for (size_t b = 0; b < 2; ++b) {
                Value v;
                Error e{};
                if (HoldsVolatile(t.Kids()[b]) || !OneRowValue(cx, args, t.Kids()[b], row, v) ||
                    !ToNumber(v, bounds[b], e))
                    return false;
            }
            if (!DrawBounds(bounds[0], bounds[1], f.Lo, f.Hi)) return false;
            f.Drawn = true;
        }
        out.push_back(std::move(f));
    }
    return true;
}

// The rows past the data of a SUMPRODUCT that draws: each row's product of
// its own draws (and of the values the same in every row), added to `sum`
// row after row as the walk adds them, in a plain loop over the draws.
// False once the budget has run out.
bool DrawnTail(Context& cx, const std::vector<TailFactor>& fs, int64_t rows, Sum& sum) {
    size_t drawn = 0;
    for (const TailFactor& f : fs) {
        if (f.Drawn) {
            ++drawn;
        } else if (!f.Same.IsNumber()) {
            return true;  // no row's product is a number: nothing is added
        }
    }
    // Each draw a sixteenth of a unit, as the rows past the data are added.
    if (!cx.Charge(uint64_t(rows) * drawn / 16 + 1)) return false;
    std::mt19937_64& bits = RandomBits();
    // One argument, drawn: whole numbers whose every partial sum is whole
    // below 2^53 add exactly in a plain sum, as the walk's would.
    if (fs.size() == 1 && std::max(std::fabs(fs[0].Lo), std::fabs(fs[0].Hi)) * double(rows) < 0x1.0p53) {
        const double lo = fs[0].Lo, hi = fs[0].Hi;
        double total = 0;
        for (int64_t row = 0; row < rows; ++row) total += DrawBetween(bits, lo, hi);
        sum.Add(total);
        return true;
    }
    for (int64_t row = 0; row < rows; ++row) {
        double p = 1;
        for (const TailFactor& f : fs) p *= f.Drawn ? DrawBetween(bits, f.Lo, f.Hi) : f.Same.Num;
        sum.Add(p);
    }
    return true;
}

// SUMPRODUCT over tall ranges of a tree that draws: the rows the sheets
// hold in slices; the rows past them, where every argument is a value the
// same in each row or RANDBETWEEN of such values, drawn row by row
// without the engine's arrays; otherwise in slices too.
bool Drawing(Context& cx, Args& args, int32_t top, int32_t held, int32_t bottom, Value& out) {
    Sum sum;
    // Two rows at least, so that a column stays a range and not one cell.
    const int32_t last = std::max(held, top + 1);
    std::vector<TailFactor> fs;
    if (int64_t(bottom) - last < 2 || !TailFactors(cx, args, last + 1, fs)) {
        if (InSlices(cx, args, top, bottom, sum, out)) out = Value::Number(sum.Total());
        return true;
    }
    if (!InSlices(cx, args, top, last, sum, out)) return true;
    if (!DrawnTail(cx, fs, int64_t(bottom) - last, sum)) {
        out = Value::Fail(Error::Calc);
        return true;
    }
    out = Value::Number(sum.Total());
    return true;
}

// A function of values only, lifted over arrays element by element (ABS,
// LEN): each element's answer is the function of that element alone. Not
// a drawn or volatile one (each element is another draw), nor one of a
// reference or an array.
bool LiftsValues(const FunctionInfo& f, bool drawnToo = false) {
    if (!f.Typed || (f.Volatile && !drawnToo) || f.AnswersRefs || f.ParamCount == 0) return false;
    for (size_t i = 0; i < f.ParamCount; ++i)
        if (f.Params[i].Kind == ArgKind::Ref || f.Params[i].Kind == ArgKind::Array) return false;
    return true;
}

// The area references of a tree whose elements an array computes one by
// one (operators, IF and functions of values over them): false for
// anything that reads a range whole or by position (a function of
// ranges, a reference made at run time).
// `drawn`, where given, takes functions drawn at random (RANDBETWEEN) too,
// and is set when the tree holds one.
bool ElementWise(const Args& args, const Node& n, std::vector<const Node*>& areas, bool* drawn = nullptr) {
    switch (n.K) {
    case Node::Kind::Literal: return !n.Lit.IsArray();
    case Node::Kind::Ref:
        if (!args.RefOf(n).IsCell()) areas.push_back(&n);
        return true;
    case Node::Kind::Neg:
    case Node::Kind::Plus:
    case Node::Kind::Percent:
    case Node::Kind::Chain: break;
    case Node::Kind::Call:
        if (!n.Fn() || (std::string_view(n.Fn()->Name) != "IF" && !LiftsValues(*n.Fn(), drawn != nullptr)))
            return false;
        if (drawn && n.Fn()->Volatile) *drawn = true;
        break;
    default: return false;
    }
    for (const Node& k : n.Kids())
        if (!ElementWise(args, k, areas, drawn)) return false;
    return true;
}

// A copy of the tree with each area reference spanning rows top..bottom,
// its columns those it names at the formula's cell (and kept there).
Node Spanning(const Args& args, const Node& n, int32_t top, int32_t bottom) {
    if (n.Leaf()) {
        Node c(n);
        if (c.K == Node::Kind::Ref && !args.RefOf(n).IsCell()) {
            c.R = args.RefOf(n);
            c.R.Top = top, c.R.Bottom = bottom;
            c.Moves = 0;
        }
        return c;
    }
    Node c;
    c.K = n.K, c.Moves = n.Moves, c.Before = n.Before;
    c.SetFn(n.Fn());
    c.Kids().reserve(n.Kids().size());
    for (const Node& k : n.Kids()) c.Kids().push_back(Spanning(args, k, top, bottom));
    return c;
}

// SUMPRODUCT over tall ranges (whole columns): every row past the last row
// the sheets hold reads blanks alike, so the arrays are made of the rows
// held, and of one more row that stands for all the rows after it. The
// answer is the whole walk's. False when the ranges differ in their rows,
// or a part reads a range other than element by element.
bool CutToStored(Context& cx, Args& args, Value& out) {
    std::vector<const Node*> areas;
    bool drawn = false;
    for (size_t i = 0; i < args.Count(); ++i) {
        const Node* t = args.Tree(i);
        if (!t || !ElementWise(args, *t, areas, &drawn)) return false;
    }
    if (areas.empty()) return false;
    const Ref first = args.RefOf(*areas[0]);
    if (first.Height() < kCutRows) return false;
    int32_t held = -1;
    for (const Node* a : areas) {
        const Ref r = args.RefOf(*a);
        if (r.Top != first.Top || r.Bottom != first.Bottom) return false;
        held = std::max(held, cx.LastStoredRow(r.Sheet));
    }
    if (drawn) return Drawing(cx, args, first.Top, held, first.Bottom, out);
    // Two rows at least, so that a column stays a range and not one cell.
    const int32_t bottom = std::max(held, first.Top + 1);
    if (int64_t(first.Bottom) - bottom < 2) return false;
    std::vector<Value> values, tail;
    for (size_t i = 0; i < args.Count(); ++i) {
        values.push_back(args.ArrayOf(Spanning(args, *args.Tree(i), first.Top, bottom)));
        if (!Fits(values)) {
            out = values.back().IsError() ? values.back() : Value::Fail(Error::Value);
            return true;
        }
        const Value past = args.ArrayOf(Spanning(args, *args.Tree(i), bottom + 1, bottom + 2));
        // Its first row: both rows are blank.
        if (past.IsArray() && past.Arr && past.Arr->Rows == 2) {
            auto row = std::make_shared<Array>();
            row->Cols = past.Arr->Cols;
            row->Rows = 1;
            row->Cells.assign(past.Arr->Cells.begin(), past.Arr->Cells.begin() + past.Arr->Cols);
            tail.push_back(Value::Of(std::move(row)));
        } else if (past.IsRef()) {
            Ref r = past.R;
            r.Bottom = r.Top;
            tail.push_back(Value::Reference(r));
        } else {
            tail.push_back(past);
        }
    }
    out = SumOfProducts(cx, std::move(values), tail, int64_t(first.Bottom) - bottom);
    return true;
}

} // namespace faggr

// SUMPRODUCT: element by element over arguments of one shape; what is no
// number counts as 0, an error anywhere is the answer. Over ranges only
// the stored cells of the first range are walked.
Value FnSumProduct(Context& cx, Args& args) {
    using namespace faggr;
    Value kept;
    if (args.Count() == 1 && cx.Ranges() && (EqualTimes(cx, args, kept) || KeyAndOrderTimes(cx, args, kept)))
        return kept;
    if (CutToStored(cx, args, kept)) return kept;
    std::vector<Value> values;
    for (size_t i = 0; i < args.Count(); ++i) {
        values.push_back(args.GetArray(i));
        if (!Fits(values)) return values.back().IsError() ? values.back() : Value::Fail(Error::Value);
    }
    return SumOfProducts(cx, std::move(values), {}, 0);
}

// SUBTOTAL: the statistic its first argument names (1-11, or 101-111 the
// same leaving out the rows hidden) over the rest, leaving out the
// subtotals among them.
Value FnSubtotal(Context& cx, Args& args) {
    double kind = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, kind, failed)) return failed;
    const bool hidden = kind > 100;
    if (kind > 100) kind -= 100;
    if (kind < 1 || kind > 11) return Value::Fail(Error::Value);
    WithoutSubtotals book(cx, true, hidden);
    return AggregateOf(book, args, 1, Aggregate(int(kind)));
}

namespace faggr {

// SUMSQ: the squares of the numbers SUM would add.
Value FnSumSq(Context& cx, Args& args) {
    double s = 0;
    Value failed = ForEachNumber(cx, args, 0, [&](double d) { s += d * d; });
    if (failed.IsError()) return failed;
    return Value::Number(s);
}


// What AGGREGATE gathers of its data: the numbers in order, and how many
// values there are (COUNTA).
struct AggregateData {
    std::vector<double> Numbers;
    double Values = 0;
};

// The numbers of `a` as SUBTOTAL reads them (texts, truth values and empty
// cells of ranges skipped), errors skipped or answered. A value given
// directly is a number or a truth value; a text is "#VALUE!" (COUNT and
// COUNTA count it, as they fail on no value).
Value GatherAggregate(Context& cx, const Value& a, bool skipErrors, bool counting, AggregateData& out) {
    Value failed;
    const bool complete = ForEachValue(cx, a, [&](const Value& v, bool fromRange) {
        if (v.IsError()) {
            if (skipErrors) return true;
            if (counting) {
                ++out.Values;
                return true;
            }
            failed = v;
            return false;
        }
        if (fromRange) {
            if (v.IsNumber()) out.Numbers.push_back(v.Num);
            if (!v.IsBlank()) ++out.Values;
            return true;
        }
        ++out.Values;
        if (v.IsNumber() || v.IsBoolean() || v.IsBlank()) {
            out.Numbers.push_back(v.Num);
        } else if (!counting) {
            failed = Value::Fail(Error::Value);
            return false;
        }
        return true;
    });
    if (failed.IsError()) return failed;
    if (!complete) return Value::Fail(Error::Calc);
    return Value::Blank();
}

// A sum that keeps what each addition rounds away (Neumaier), as SUM adds.
double AggregateSum(const std::vector<double>& xs) {
    double s = 0, c = 0;
    for (const double x : xs) {
        const double t = s + x;
        c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
        s = t;
    }
    return s + c;
}

Value AggregateVariance(const std::vector<double>& xs, bool population, bool root) {
    const size_t n = xs.size();
    if (n == 0 || (!population && n < 2)) return Value::Fail(Error::Div0);
    const double mean = AggregateSum(xs) / double(n);
    double q = 0;
    for (const double x : xs) q += (x - mean) * (x - mean);
    const double var = q / double(population ? n : n - 1);
    return Value::Number(root ? std::sqrt(var) : var);
}

// The p-th fraction of sorted numbers, inclusive (0 the least, 1 the
// greatest) or exclusive (of n numbers, 1/(n+1) the least, n/(n+1) the
// greatest); between two numbers in proportion.
Value AggregatePercentile(std::vector<double>& xs, double p, bool exclusive) {
    const double n = double(xs.size());
    if (xs.empty()) return Value::Fail(Error::Num);
    std::sort(xs.begin(), xs.end());
    double h = 0;
    if (exclusive) {
        if (!(p > 0 && p < 1)) return Value::Fail(Error::Num);
        h = p * (n + 1) - 1;
        if (h < 0 || h > n - 1) return Value::Fail(Error::Num);
    } else {
        if (!(p >= 0 && p <= 1)) return Value::Fail(Error::Num);
        h = p * (n - 1);
    }
    const double lo = std::floor(h);
    const auto i = size_t(lo);
    if (i + 1 >= xs.size()) return Value::Number(xs[i]);
    return Value::Number(xs[i] + (h - lo) * (xs[i + 1] - xs[i]));
}

Value AggregateMode(const std::vector<double>& xs) {
    std::unordered_map<double, size_t> counts;
    size_t best = 1;
    for (const double x : xs) best = std::max(best, ++counts[x == 0 ? 0 : x]);
    if (best < 2) return Value::Fail(Error::NA);
    // Among numbers met equally often the first in the order read.
    for (const double x : xs)
        if (counts[x == 0 ? 0 : x] == best) return Value::Number(x);
    return Value::Fail(Error::NA);
}


// AGGREGATE(function, options, data...): the statistic named 1-19 (those of
// SUBTOTAL, then MEDIAN, MODE.SNGL, LARGE, SMALL, PERCENTILE.INC,
// QUARTILE.INC, PERCENTILE.EXC, QUARTILE.EXC, these last six over one array
// and a k). Options 0-3 leave out cells holding SUBTOTAL; 2, 3, 6 and 7
// leave out errors; 1, 3, 5 and 7 leave out hidden rows.
Value FnAggregate(Context& cx, Args& args) {
    double kind = 0, options = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, kind, failed) || !IntegerArg(cx, args, 1, 0, options, failed)) return failed;
    if (kind < 1 || kind > 19 || options < 0 || options > 7) return Value::Fail(Error::Value);
    const int k = int(kind), opt = int(options);
    const bool skipErrors = opt == 2 || opt == 3 || opt == 6 || opt == 7;
    WithoutSubtotals withoutSubtotals(cx, opt <= 3, opt % 2 == 1);
    Context& book = opt <= 3 || opt % 2 == 1 ? static_cast<Context&>(withoutSubtotals) : cx;
    AggregateData data;
    const bool counting = k == 2 || k == 3;
    if (k >= 14) {
        if (args.Count() < 4) return Value::Fail(Error::Value);
        failed = GatherAggregate(book, args.GetArray(2), skipErrors, false, data);
        if (failed.IsError()) return failed;
        std::vector<double>& xs = data.Numbers;
        const auto one = [&](const Value& given) {
            double at = 0;
            Error e{};
            if (!ToNumber(given, at, e)) return Value::Fail(e);
            switch (k) {
            case 14:
            case 15: {
                at = std::trunc(Approx15(at));
                if (at < 1 || at > double(xs.size())) return Value::Fail(Error::Num);
                const auto it = xs.begin() + ptrdiff_t(at - 1);
                if (k == 14)
                    std::nth_element(xs.begin(), it, xs.end(), std::greater<double>());
                else
                    std::nth_element(xs.begin(), it, xs.end());
                return Value::Number(*it);
            }
            case 16: return AggregatePercentile(xs, at, false);
            case 18: return AggregatePercentile(xs, at, true);
            default: {
                const double q = std::trunc(at);
                if (k == 17 ? (q < 0 || q > 4) : (q <= 0 || q >= 4)) return Value::Fail(Error::Num);
                return AggregatePercentile(xs, q / 4, k == 19);
            }
            }
        };
        Value at = args.Get(3);
        if (at.IsRef() && !at.R.IsCell() && args.ForElements()) {
            Value cells;
            if (!fcommon::RangeArray(cx, at.R, cells, failed)) return failed;
            at = std::move(cells);
        }
        if (!at.IsArray() || !at.Arr || at.Arr->Cells.empty()) return one(ToScalar(cx, at));
        // An array of k (or of fractions) answers each, over the values
        // gathered once.
        if (!cx.Charge(ArrayUnits(at.Arr->Cells.size()))) return Value::Fail(Error::Calc);
        auto out = std::make_shared<Array>(*at.Arr);
        for (Value& v : out->Cells) v = v.IsError() ? v : one(v);
        return Value::Of(std::move(out));
    }
    if (args.Count() < 3) return Value::Fail(Error::Value);
    for (size_t i = 2; i < args.Count(); ++i) {
        failed = GatherAggregate(book, args.Get(i), skipErrors, counting, data);
        if (failed.IsError()) return failed;
    }
    std::vector<double>& xs = data.Numbers;
    const double n = double(xs.size());
    const double sum = AggregateSum(xs);
    double product = 1;
    for (const double x : xs) product *= x;
    switch (k) {
    case 1: return n == 0 ? Value::Fail(Error::Div0) : Value::Number(sum / n);
    case 2: return Value::Number(n);
    case 3: return Value::Number(data.Values);
    case 4: return Value::Number(xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end()));
    case 5: return Value::Number(xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end()));
    case 6: return Value::Number(xs.empty() ? 0 : product);
    case 7: return AggregateVariance(xs, false, true);
    case 8: return AggregateVariance(xs, true, true);
    case 9: return Value::Number(sum);
    case 10: return AggregateVariance(xs, false, false);
    case 11: return AggregateVariance(xs, true, false);
    case 12: return AggregatePercentile(xs, 0.5, false);
    default: return AggregateMode(xs);
    }
}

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
    if (rc && rc->Criteria(cx, aim, &s.R, conds, kept, LiftingCriteria())) return kept;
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
    if (rc && !cx.Exhausted() && !LiftingCriteria()) rc->KeepCriteria(aim, &s.R, conds, answer);
    return answer;
}


Value FnMaxIfs(Context& cx, Args& args) { return ExtremeIf(cx, args, true); }
Value FnMinIfs(Context& cx, Args& args) { return ExtremeIf(cx, args, false); }

// AVERAGEA: the values of ranges and arrays with texts as 0 and truth values
// as 1 and 0 (empty cells skipped); arguments given directly as numbers.
Value FnAverageA(Context& cx, Args& args) {
    double sum = 0, n = 0;
    for (size_t i = 0; i < args.Count(); ++i) {
        const Value failed = fstats::EachNumber(cx, args.Get(i), fstats::Within::AllValues, [&](double d) {
            sum += d;
            ++n;
        });
        if (failed.IsError()) return failed;
    }
    if (n == 0) return Value::Fail(Error::Div0);
    return Value::Number(sum / n);
}

// MAXA and MINA: over the values as AVERAGEA reads them; none is 0.
Value ExtremeA(Context& cx, Args& args, bool largest) {
    std::vector<double> xs;
    const Value failed = fstats::NumbersOfArgs(cx, args, 0, xs, fstats::Within::AllValues);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Number(0);
    return Value::Number(largest ? *std::max_element(xs.begin(), xs.end()) : *std::min_element(xs.begin(), xs.end()));
}

Value FnMaxA(Context& cx, Args& args) { return ExtremeA(cx, args, true); }
Value FnMinA(Context& cx, Args& args) { return ExtremeA(cx, args, false); }

// ---- The rows ---------------------------------------------------------------

const FunctionInfo kAggregatesRows[] = {
    RawRow("AGGREGATE", 3, 255, FnAggregate),
    RefLists(RawRow("AVERAGE", 1, 255, FnAverage), ParamBits(0)),
    RawRow("AVERAGEA", 1, 255, FnAverageA),
    RefLists(RawRow("COUNT", 1, 255, FnCount), ParamBits(0)),
    RefLists(RawRow("COUNTA", 1, 255, FnCountA), ParamBits(0)),
    RawRow("COUNTBLANK", 1, 1, FnCountBlank),
    RefLists(RawRow("MAX", 1, 255, FnMax), ParamBits(0)),
    RawRow("MAXA", 1, 255, FnMaxA),
    RefLists(RawRow("MAXIFS", 3, 255, CriteriaLifted<FnMaxIfs, 2, 2>), 1 | ParamBits(1, 2)),
    RefLists(RawRow("MIN", 1, 255, FnMin), ParamBits(0)),
    RawRow("MINA", 1, 255, FnMinA),
    RefLists(RawRow("MINIFS", 3, 255, CriteriaLifted<FnMinIfs, 2, 2>), 1 | ParamBits(1, 2)),
    RawRow("PRODUCT", 1, 255, FnProduct),
    RefLists(RawRow("SUBTOTAL", 2, 255, FnSubtotal), ParamBits(1)),
    RefLists(RawRow("SUM", 1, 255, FnSum), ParamBits(0)),
    RawRow("SUMPRODUCT", 1, 255, FnSumProduct),
    RawRow("SUMSQ", 1, 255, FnSumSq),
};

} // namespace faggr

FunctionRows AggregatesRows() { return {faggr::kAggregatesRows, std::size(faggr::kAggregatesRows)}; }

} // namespace platform::sheet::formula::fn
