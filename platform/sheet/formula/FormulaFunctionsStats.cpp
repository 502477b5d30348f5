// Descriptive statistics: the middle and the commonest of the numbers
// given (MEDIAN, MODE), their spread and shape (STDEV, VAR and their A
// forms, AVEDEV, DEVSQ, the means, SKEW, KURT), their order (LARGE, SMALL,
// RANK, percentiles and quartiles: a range's numbers sorted once and kept,
// so that a column of them over one range sorts it once), and pairs of
// numbers (correlation, covariance, the least-squares line, PROB).
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsStats.h"

#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaRangeCache.h"
#include "platform/sheet/formula/FormulaRangeMoments.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fstats {

Value NumbersOf(Context& cx, const Value& a, std::vector<double>& xs, Within within) {
    return EachNumber(cx, a, within, [&](double d) { xs.push_back(d); });
}

Value NumbersOfArgs(Context& cx, Args& args, size_t first, std::vector<double>& xs, Within within) {
    for (size_t i = first; i < args.Count(); ++i) {
        const Value failed = NumbersOf(cx, args.Get(i), xs, within);
        if (failed.IsError()) return failed;
    }
    return Value::Blank();
}

// A sum that keeps what each addition rounds away (Neumaier).
struct StatSum {
    double S = 0, C = 0;
    void Add(double x) {
        const double t = S + x;
        C += std::fabs(S) >= std::fabs(x) ? (S - t) + x : (x - t) + S;
        S = t;
    }
    double Total() const { return S + C; }
};

double MeanOf(const std::vector<double>& xs) {
    StatSum s;
    for (const double x : xs) s.Add(x);
    return s.Total() / double(xs.size());
}

// The sum of squared deviations from the mean.
double SquaredDeviations(const std::vector<double>& xs, double mean) {
    StatSum q;
    for (const double x : xs) q.Add((x - mean) * (x - mean));
    return q.Total();
}

// The numbers of arguments first.. as STDEV reads them (numbers of ranges
// and arrays, arguments given directly converted).
Value PlainNumbers(Context& cx, Args& args, size_t first, std::vector<double>& xs) {
    return ForEachNumber(cx, args, first, [&](double d) { xs.push_back(d); });
}

// The numbers of `a` in ascending order: a range's as the engine keeps
// them sorted (a column of formulas over one range sorts it once), else
// read and sorted here.
Value SortedOf(Context& cx, const Value& a, std::shared_ptr<const std::vector<double>>& out) {
    if (a.IsError()) return a;
    if (a.IsRef())
        if (RangeCache* rc = cx.Ranges()) {
            Value failed;
            if (auto sorted = rc->SortedNumbers(cx, a.R, failed)) {
                if (failed.IsError()) return failed;
                out = std::move(sorted);
                return Value::Blank();
            }
        }
    auto xs = std::make_shared<std::vector<double>>();
    const Value failed = NumbersOf(cx, a, *xs);
    if (failed.IsError()) return failed;
    const double n = double(xs->size());
    if (!cx.Charge(uint64_t(n * std::log2(n + 2)))) return Value::Fail(Error::Calc);
    std::sort(xs->begin(), xs->end());
    out = std::move(xs);
    return Value::Blank();
}

// The value at position h (from 0) of sorted numbers, between neighbours
// by its fraction.
double Interpolated(const std::vector<double>& xs, double h) {
    const double at = std::floor(h);
    const size_t i = size_t(at);
    if (i + 1 >= xs.size()) return xs.back();
    return xs[i] + (h - at) * (xs[i + 1] - xs[i]);
}

// PERCENTILE and QUARTILE: k of 0..1 (inclusive: position k(n-1) from the
// smallest; exclusive: k(n+1) counting from 1, within 1..n).
Value PercentileOf(const std::vector<double>& xs, double k, bool exclusive) {
    const size_t n = xs.size();
    if (n == 0) return Value::Fail(Error::Num);
    if (!exclusive) {
        if (k < 0 || k > 1) return Value::Fail(Error::Num);
        return Value::Number(Interpolated(xs, k * double(n - 1)));
    }
    if (k <= 0 || k >= 1) return Value::Fail(Error::Num);
    const double t = Approx15(k * double(n + 1));
    if (t < 1 || t > double(n)) return Value::Fail(Error::Num);
    return Value::Number(Interpolated(xs, t - 1));
}

Value Percentile(Context& cx, const Argv& a, bool exclusive) {
    std::shared_ptr<const std::vector<double>> xs;
    Value failed = SortedOf(cx, a.Val(0), xs);
    if (failed.IsError()) return failed;
    return PercentileOf(*xs, a.Num(1), exclusive);
}

Value Quartile(Context& cx, const Argv& a, bool exclusive) {
    std::shared_ptr<const std::vector<double>> xs;
    Value failed = SortedOf(cx, a.Val(0), xs);
    if (failed.IsError()) return failed;
    const double q = a.Num(1);
    if (exclusive ? (q <= 0 || q >= 4) : (q < 0 || q > 4)) return Value::Fail(Error::Num);
    return PercentileOf(*xs, q / 4, exclusive);
}

// PERCENTRANK: where x stands among the numbers (between two of them by its
// distance from each) as a fraction, cut (not rounded) to `significance`
// digits; outside the numbers "#N/A".
Value PercentRank(Context& cx, const Argv& a, bool exclusive) {
    std::shared_ptr<const std::vector<double>> sorted;
    Value failed = SortedOf(cx, a.Val(0), sorted);
    if (failed.IsError()) return failed;
    const double x = a.Num(1), digits = a.Num(2);
    if (digits < 1) return Value::Fail(Error::Num);
    const std::vector<double>& xs = *sorted;
    const size_t n = xs.size();
    if (n == 0) return Value::Fail(Error::Num);
    if (x < xs.front() || x > xs.back()) return Value::Fail(Error::NA);
    const size_t lo = size_t(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
    double place = double(lo);  // how many are below x, counting a share of the step to the next
    if (xs[lo] != x) place = double(lo - 1) + (x - xs[lo - 1]) / (xs[lo] - xs[lo - 1]);
    double rank = 0;
    if (exclusive)
        rank = (place + 1) / double(n + 1);
    else
        rank = n == 1 ? 1 : place / double(n - 1);
    if (digits > 15) return Value::Number(rank);
    const double scale = std::pow(10.0, digits);
    return Value::Number(std::floor(Approx15(rank * scale)) / scale);
}

// The numbers of one argument of a paired statistic at their places (a
// range's cells row by row, an array's elements): how many places, the
// numbers by place in ascending order of place.
struct Placed {
    int64_t Places = 0;
    std::vector<std::pair<int64_t, double>> Numbers;
};

Value PlacedOf(Context& cx, const Value& a, Placed& out) {
    if (a.IsError()) return a;
    if (a.IsRef()) {
        const Ref& r = a.R;
        out.Places = r.Width() * r.Height();
        Value failed;
        cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
            if (v.IsError()) {
                failed = v;
                return false;
            }
            if (v.IsNumber()) out.Numbers.emplace_back(int64_t(row - r.Top) * r.Width() + (col - r.Left), v.Num);
            return true;
        });
        if (failed.IsError()) return failed;
        if (cx.Exhausted()) return Value::Fail(Error::Calc);
        return Value::Blank();
    }
    if (a.IsArray()) {
        if (!a.Arr) return Value::Fail(Error::Value);
        out.Places = int64_t(a.Arr->Cells.size());
        for (size_t i = 0; i < a.Arr->Cells.size(); ++i) {
            const Value& v = a.Arr->Cells[i];
            if (v.IsError()) return v;
            if (v.IsNumber()) out.Numbers.emplace_back(int64_t(i), v.Num);
        }
        return Value::Blank();
    }
    out.Places = 1;
    if (a.IsNumber()) out.Numbers.emplace_back(0, a.Num);
    return Value::Blank();
}

// The pairs of two arguments of as many places, where both are numbers
// (places holding a text, a truth value or nothing left out); "#N/A" for
// arguments of different sizes.
Value PairsOf(Context& cx, const Value& first, const Value& second, std::vector<double>& xs, std::vector<double>& ys) {
    Placed a, b;
    Value failed = PlacedOf(cx, first, a);
    if (failed.IsError()) return failed;
    failed = PlacedOf(cx, second, b);
    if (failed.IsError()) return failed;
    if (a.Places != b.Places) return Value::Fail(Error::NA);
    size_t j = 0;
    for (const auto& [place, x] : a.Numbers) {
        while (j < b.Numbers.size() && b.Numbers[j].first < place) ++j;
        if (j < b.Numbers.size() && b.Numbers[j].first == place) {
            xs.push_back(x);
            ys.push_back(b.Numbers[j].second);
        }
    }
    return Value::Blank();
}

// The sums of a pair's deviations from their means: of x², y² and x·y.
struct PairSums {
    double N = 0, MeanX = 0, MeanY = 0, Sxx = 0, Syy = 0, Sxy = 0;
};

PairSums PairSumsOf(const std::vector<double>& xs, const std::vector<double>& ys) {
    PairSums s;
    s.N = double(xs.size());
    if (xs.empty()) return s;
    s.MeanX = MeanOf(xs);
    s.MeanY = MeanOf(ys);
    StatSum xx, yy, xy;
    for (size_t i = 0; i < xs.size(); ++i) {
        const double dx = xs[i] - s.MeanX, dy = ys[i] - s.MeanY;
        xx.Add(dx * dx);
        yy.Add(dy * dy);
        xy.Add(dx * dy);
    }
    s.Sxx = xx.Total();
    s.Syy = yy.Total();
    s.Sxy = xy.Total();
    return s;
}

// Two one-column ranges of the same rows long enough to keep their moments
// (CORREL($D$2:D9,$E$2:E9) down a column, FORECAST over two fixed
// columns): their moments kept of their strips, else added up from a walk
// in the same order, so that what is worked out from them is the same
// whichever way it came. False where the ranges are not such; an error
// to answer in `failed`.
bool PairMomentsOf(Context& cx, const Value& a, const Value& b, PairMoments& m, Value& failed) {
    if (!a.IsRef() || !b.IsRef() || a.R.Width() != 1 || b.R.Width() != 1 || a.R.Top != b.R.Top ||
        a.R.Bottom != b.R.Bottom || a.R.Height() < kMomentCells)
        return false;
    RangeCache* rc = cx.Ranges();
    if (rc && rc->Moments(cx, a.R, &b.R, nullptr, &m, failed)) {
        if (cx.Exhausted()) failed = Value::Fail(Error::Calc);
        return true;
    }
    std::vector<double> xs, ys;
    failed = PairsOf(cx, a, b, xs, ys);
    for (size_t i = 0; i < xs.size() && !failed.IsError(); ++i) m.Add(xs[i], ys[i]);
    return true;
}

// The two-pass sums of the pairs of a and b: through their moments where
// the ranges keep them and the moments hold the walk's digits, else walked.
Value PairSumsFor(Context& cx, const Value& a, const Value& b, PairSums& out) {
    PairMoments m;
    Value failed;
    if (PairMomentsOf(cx, a, b, m, failed)) {
        if (failed.IsError()) return failed;
        PairDeviations d;
        if (DeviationsOf(m, d)) {
            out = PairSums{d.N, d.MeanX, d.MeanY, d.Sxx, d.Syy, d.Sxy};
            return Value::Blank();
        }
    }
    std::vector<double> xs, ys;
    failed = PairsOf(cx, a, b, xs, ys);
    if (failed.IsError()) return failed;
    out = PairSumsOf(xs, ys);
    return Value::Blank();
}

// The pairs of arguments first and first + 1 (the first the y's where
// the function names them so).
Value PairStats(Context& cx, Args& args, size_t first, PairSums& out) {
    return PairSumsFor(cx, args.Get(first), args.Get(first + 1), out);
}

Value Covariance(Context& cx, Args& args, bool sample) {
    PairSums s;
    const Value failed = PairStats(cx, args, 0, s);
    if (failed.IsError()) return failed;
    if (s.N == 0 || (sample && s.N < 2)) return Value::Fail(Error::Div0);
    return Value::Number(s.Sxy / (sample ? s.N - 1 : s.N));
}

Value CorrelationFrom(const PairSums& s, bool squared, bool noneNA) {
    if (s.N == 0 && noneNA) return Value::Fail(Error::NA);
    if (s.N < 2 || s.Sxx == 0 || s.Syy == 0) return Value::Fail(Error::Div0);
    const double r = s.Sxy / std::sqrt(s.Sxx * s.Syy);
    return Value::Number(squared ? r * r : r);
}

// CORREL and PEARSON of ranges that keep their moments, from them; false
// where the two-pass walk answers.
bool CorrelationByMoments(Context& cx, const Value& a, const Value& b, bool noneNA, Value& out) {
    PairMoments m;
    Value failed;
    if (!PairMomentsOf(cx, a, b, m, failed)) return false;
    if (failed.IsError()) return out = failed, true;
    return CorrelationOf(m, noneNA, out);
}

// CORREL answers no pairs with "#DIV/0!", PEARSON and RSQ with "#N/A".
Value Correlation(Context& cx, Args& argsGiven, bool squared, bool noneNA) {
    Value a = argsGiven.Get(0), b = argsGiven.Get(1), byMoments;
    if (!squared && CorrelationByMoments(cx, a, b, noneNA, byMoments)) return byMoments;
    PairSums s;
    if (squared) {
        // RSQ as SLOPE reads its pairs: through the kept moments where they
        // hold the walk's digits (a column of RSQ over whole columns then
        // walks them once, not at every row).
        const Value failed = PairSumsFor(cx, a, b, s);
        if (failed.IsError()) return failed;
        return CorrelationFrom(s, squared, noneNA);
    }
    std::vector<double> xs, ys;
    const Value failed = PairsOf(cx, a, b, xs, ys);
    if (failed.IsError()) return failed;
    s = PairSumsOf(xs, ys);
    return CorrelationFrom(s, squared, noneNA);
}

// The least-squares line through the pairs (y's first, then x's); no
// pairs "#N/A", x's all equal "#DIV/0!".
Value LineOf(Context& cx, const Value& ys, const Value& xs, double& slope, double& intercept) {
    PairSums s;
    const Value failed = PairSumsFor(cx, ys, xs, s);
    if (failed.IsError()) return failed;
    // The y's come first: the sums name them the other way.
    std::swap(s.MeanX, s.MeanY);
    std::swap(s.Sxx, s.Syy);
    if (s.N == 0) return Value::Fail(Error::NA);
    if (s.Sxx == 0) return Value::Fail(Error::Div0);
    slope = s.Sxy / s.Sxx;
    intercept = s.MeanY - slope * s.MeanX;
    return Value::Blank();
}

Value Variance(const std::vector<double>& xs, bool population, bool root) {
    const size_t n = xs.size();
    if (n == 0 || (!population && n < 2)) return Value::Fail(Error::Div0);
    const double var = SquaredDeviations(xs, MeanOf(xs)) / double(population ? n : n - 1);
    return Value::Number(root ? std::sqrt(var) : var);
}

Value VarianceA(Context& cx, Args& args, bool population, bool root) {
    std::vector<double> xs;
    const Value failed = NumbersOfArgs(cx, args, 0, xs, Within::AllValues);
    if (failed.IsError()) return failed;
    return Variance(xs, population, root);
}

// The sum of the standardised deviations to a power (SKEW 3, KURT 4);
// false when the numbers do not vary.
bool StandardMoment(const std::vector<double>& xs, int power, double& out) {
    const double mean = MeanOf(xs);
    const double sd = std::sqrt(SquaredDeviations(xs, mean) / double(xs.size() - 1));
    if (sd == 0) return false;
    StatSum s;
    for (const double x : xs) s.Add(std::pow((x - mean) / sd, power));
    out = s.Total();
    return true;
}

// ---- Order ------------------------------------------------------------------

// LARGE and SMALL. A range's numbers come sorted from the cache where it
// keeps them, so that a top list down a column (k = 1, 2, ...) sorts its
// range once rather than selecting through it at every row; k is cut to a
// whole number by its row (1.5 is the first, as Calc reads it).
Value Ranked(Context& cx, const Value& a, double k, bool largest) {
    if (a.IsError()) return a;
    std::shared_ptr<const std::vector<double>> sorted;
    if (a.IsRef())
        if (RangeCache* rc = cx.Ranges()) {
            Value failed;
            sorted = rc->SortedNumbers(cx, a.R, failed);
            if (sorted && failed.IsError()) return failed;
        }
    std::vector<double> xs;
    if (!sorted) {
        const Value failed = NumbersOf(cx, a, xs);
        if (failed.IsError()) return failed;
    }
    const size_t n = sorted ? sorted->size() : xs.size();
    if (k < 1 || k > double(n)) return Value::Fail(Error::Num);
    const size_t i = size_t(k - 1);
    if (sorted) return Value::Number((*sorted)[largest ? n - 1 - i : i]);
    const auto at = xs.begin() + ptrdiff_t(i);
    if (largest)
        std::nth_element(xs.begin(), at, xs.end(), std::greater<double>());
    else
        std::nth_element(xs.begin(), at, xs.end());
    return Value::Number(*at);
}

// How the numbers of a range stand to x, for RANK and RANK.AVG: how many
// lie below it, are nearly equal to it, and lie above it.
struct RankCounts {
    double Below = 0, Equal = 0, Above = 0;
};

// The counts from the range's numbers as the engine keeps them sorted
// (those nearly equal to x lie together, found by halving), else by a walk
// of its cells. Blank, or the error to answer.
Value RankCountsOf(Context& cx, const Value& r, double x, RankCounts& out) {
    if (r.IsError()) return r;
    if (!r.IsRef()) return Value::Fail(Error::Value);
    if (RangeCache* rc = cx.Ranges())
        if (const auto sorted = rc->SortedNumbers(cx, r.R)) {
            const auto lo = std::partition_point(sorted->begin(), sorted->end(),
                                                 [&](double v) { return !(v > x || NearlyEqual(v, x)); });
            const auto hi = std::partition_point(sorted->begin(), sorted->end(),
                                                 [&](double v) { return !(v > x && !NearlyEqual(v, x)); });
            out.Below = double(lo - sorted->begin());
            out.Equal = double(hi - lo);
            out.Above = double(sorted->end() - hi);
            return Value::Blank();
        }
    cx.ForEachStored(r.R, [&](int32_t, int32_t, const Value& v) {
        if (!v.IsNumber()) return true;
        if (NearlyEqual(v.Num, x))
            ++out.Equal;
        else if (v.Num > x)
            ++out.Above;
        else
            ++out.Below;
        return true;
    });
    if (cx.Exhausted()) return Value::Fail(Error::Calc);
    return Value::Blank();
}

// RANK and RANK.EQ: the place of a number among the numbers of a range,
// the largest first (or, with a third argument not 0, the smallest); ties
// share a place. RANK.AVG: numbers equal to x share the mean of their places.
Value Rank(Context& cx, const Argv& a, bool average) {
    RankCounts c;
    const Value failed = RankCountsOf(cx, a.Val(1), a.Num(0), c);
    if (failed.IsError()) return failed;
    if (c.Equal == 0) return Value::Fail(Error::NA);
    const double before = a.Num(2) == 0 ? c.Above : c.Below;
    return Value::Number(average ? before + (c.Equal + 1) / 2 : before + 1);
}

// ---- The middle and the commonest ----------------------------------------------

// MEDIAN: the middle number, or halfway between the two middle ones.
Value FnMedian(Context& cx, Args& args) {
    std::vector<double> xs;
    Value failed = ForEachNumber(cx, args, 0, [&](double d) { xs.push_back(d); });
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Fail(Error::Num);
    const size_t mid = xs.size() / 2;
    std::nth_element(xs.begin(), xs.begin() + ptrdiff_t(mid), xs.end());
    const double upper = xs[mid];
    if (xs.size() % 2) return Value::Number(upper);
    const double lower = *std::max_element(xs.begin(), xs.begin() + ptrdiff_t(mid));
    return Value::Number(lower + (upper - lower) / 2);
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

// ---- Spread and shape -------------------------------------------------------

// STDEV and VAR (sample) and their P forms (population), as SUM reads the
// numbers; one long range through the moments the engine keeps of it.
Value FnStdev(Context& cx, Args& args) { return StatSpread(cx, args, Aggregate::Stdev); }
Value FnStdevP(Context& cx, Args& args) { return StatSpread(cx, args, Aggregate::StdevP); }
Value FnVar(Context& cx, Args& args) { return StatSpread(cx, args, Aggregate::Var); }
Value FnVarP(Context& cx, Args& args) { return StatSpread(cx, args, Aggregate::VarP); }

Value FnAveDev(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Fail(Error::Num);
    const double mean = MeanOf(xs);
    StatSum s;
    for (const double x : xs) s.Add(std::fabs(x - mean));
    return Value::Number(s.Total() / double(xs.size()));
}

Value FnDevSq(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Fail(Error::Div0);
    return Value::Number(SquaredDeviations(xs, MeanOf(xs)));
}

// GEOMEAN and HARMEAN: of positive numbers only.
Value FnGeoMean(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Fail(Error::Num);
    StatSum logs;
    for (const double x : xs) {
        if (x <= 0) return Value::Fail(Error::Num);
        logs.Add(std::log(x));
    }
    return Value::Number(std::exp(logs.Total() / double(xs.size())));
}

Value FnHarMean(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Fail(Error::Num);
    StatSum inverses;
    for (const double x : xs) {
        if (x <= 0) return Value::Fail(Error::Num);
        inverses.Add(1 / x);
    }
    return Value::Number(double(xs.size()) / inverses.Total());
}

Value FnKurt(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    const double n = double(xs.size());
    double m4 = 0;
    if (n < 4 || !StandardMoment(xs, 4, m4)) return Value::Fail(Error::Div0);
    return Value::Number(n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * m4 - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
}

Value FnSkew(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    const double n = double(xs.size());
    double m3 = 0;
    if (n < 3 || !StandardMoment(xs, 3, m3)) return Value::Fail(Error::Div0);
    return Value::Number(n / ((n - 1) * (n - 2)) * m3);
}

// SKEW.P: the skewness of the numbers as the whole population, the mean
// cube of their deviations over the population deviation cubed. Fewer than
// three numbers, or numbers that do not vary, answer "#DIV/0!" as SKEW.
Value FnSkewP(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    const double n = double(xs.size());
    if (n < 3) return Value::Fail(Error::Div0);
    const double mean = MeanOf(xs);
    const double sd = std::sqrt(SquaredDeviations(xs, mean) / n);
    if (sd == 0 || !std::isfinite(sd)) return Value::Fail(Error::Div0);
    StatSum s;
    for (const double x : xs) s.Add(std::pow((x - mean) / sd, 3));
    return Value::Number(s.Total() / n);
}

Value FnStdevA(Context& cx, Args& args) { return VarianceA(cx, args, false, true); }
Value FnStdevPA(Context& cx, Args& args) { return VarianceA(cx, args, true, true); }
Value FnVarA(Context& cx, Args& args) { return VarianceA(cx, args, false, false); }
Value FnVarPA(Context& cx, Args& args) { return VarianceA(cx, args, true, false); }

// TRIMMEAN: the mean without the largest and smallest numbers, as many of
// each as half the share given of them (rounded down).
Value TrimMean(Context& cx, const Argv& a) {
    std::shared_ptr<const std::vector<double>> sorted;
    Value failed = SortedOf(cx, a.Val(0), sorted);
    if (failed.IsError()) return failed;
    const double share = a.Num(1);
    if (share < 0 || share >= 1) return Value::Fail(Error::Num);
    const std::vector<double>& xs = *sorted;
    if (xs.empty()) return Value::Fail(Error::Num);
    const size_t cut = size_t(std::floor(Approx15(double(xs.size()) * share) / 2));
    StatSum s;
    for (size_t i = cut; i + cut < xs.size(); ++i) s.Add(xs[i]);
    return Value::Number(s.Total() / double(xs.size() - 2 * cut));
}

// MODE.MULT: every number met most often (at least twice), in the order
// first met, down one column.
Value FnModeMult(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    std::unordered_map<double, size_t> counts;
    size_t best = 1;
    for (const double x : xs) best = std::max(best, ++counts[x == 0 ? 0 : x]);
    if (best < 2) return Value::Fail(Error::NA);
    auto out = std::make_shared<Array>();
    out->Cols = 1;
    for (const double x : xs) {
        auto it = counts.find(x == 0 ? 0 : x);
        if (it->second != best) continue;
        it->second = 0;  // each number once
        out->Cells.push_back(Value::Number(x));
    }
    out->Rows = int32_t(out->Cells.size());
    if (!cx.Charge(ArrayUnits(out->Cells.size()))) return Value::Fail(Error::Calc);
    return Value::Of(std::move(out));
}

// ---- Pairs of numbers -------------------------------------------------------

Value FnCorrel(Context& cx, Args& args) { return Correlation(cx, args, false, false); }
Value FnPearson(Context& cx, Args& args) { return Correlation(cx, args, false, true); }
Value FnRsq(Context& cx, Args& args) { return Correlation(cx, args, true, true); }
Value FnCovarianceP(Context& cx, Args& args) { return Covariance(cx, args, false); }
Value FnCovarianceS(Context& cx, Args& args) { return Covariance(cx, args, true); }

Value FnSlope(Context& cx, Args& args) {
    double slope = 0, intercept = 0;
    const Value failed = LineOf(cx, args.Get(0), args.Get(1), slope, intercept);
    return failed.IsError() ? failed : Value::Number(slope);
}

Value FnIntercept(Context& cx, Args& args) {
    double slope = 0, intercept = 0;
    const Value failed = LineOf(cx, args.Get(0), args.Get(1), slope, intercept);
    return failed.IsError() ? failed : Value::Number(intercept);
}

// FORECAST: the line's y at x.
Value Forecast(Context& cx, const Argv& a) {
    double slope = 0, intercept = 0;
    const Value failed = LineOf(cx, a.Val(1), a.Val(2), slope, intercept);
    return failed.IsError() ? failed : Value::Number(intercept + slope * a.Num(0));
}

// STEYX: the standard error of the line's y's (y's first).
Value FnSteyx(Context& cx, Args& args) {
    PairSums s;
    const Value failed = PairStats(cx, args, 0, s);
    if (failed.IsError()) return failed;
    // Sxx holds the y's, Syy the x's.
    if (s.N < 3 || s.Syy == 0) return Value::Fail(Error::Div0);
    const double residual = std::max(0.0, s.Sxx - s.Sxy * s.Sxy / s.Syy);
    return Value::Number(std::sqrt(residual / (s.N - 2)));
}

// PROB: the chance that a value of x_range lies between the bounds (or
// equals the lower one; bounds given the wrong way round are swapped), each
// with its chance beside it; the chances must lie in 0..1 (0 not) and add
// up to 1.
Value Prob(Context& cx, const Argv& a) {
    std::vector<double> xs, ps;
    Value failed = PairsOf(cx, a.Val(0), a.Val(1), xs, ps);
    if (failed.IsError()) return failed;
    double lower = a.Num(2), upper = a.Given(3) ? a.Num(3) : lower;
    if (lower > upper) std::swap(lower, upper);
    StatSum all, in;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (ps[i] <= 0 || ps[i] > 1) return Value::Fail(Error::Num);
        all.Add(ps[i]);
        if (xs[i] >= lower && xs[i] <= upper) in.Add(ps[i]);
    }
    if (std::fabs(all.Total() - 1) > 1e-7) return Value::Fail(Error::Num);
    return Value::Number(in.Total());
}

// ---- The rows ---------------------------------------------------------------

constexpr std::initializer_list<Param> kRangeAndK = {arg::Ref(), arg::Num()};
constexpr std::initializer_list<Param> kRangeAndWhole = {arg::Ref(), arg::Int()};
constexpr std::initializer_list<Param> kPercentRank = {arg::Ref(), arg::Num(), arg::Int(3)};
constexpr std::initializer_list<Param> kRank = {arg::Num(), arg::Ref(), arg::Num()};
constexpr std::initializer_list<Param> kForecast = {arg::Num(), arg::Ref(), arg::Ref()};

const FunctionInfo kStatsRows[] = {
    RawRow("AVEDEV", 1, 255, FnAveDev),
    RawRow("CORREL", 2, 2, FnCorrel),
    RawRow("COVAR", 2, 2, FnCovarianceP),
    RawRow("COVARIANCE.P", 2, 2, FnCovarianceP),
    RawRow("COVARIANCE.S", 2, 2, FnCovarianceS),
    RawRow("DEVSQ", 1, 255, FnDevSq),
    Row("FORECAST", 3, Forecast, kForecast),
    Row("FORECAST.LINEAR", 3, Forecast, kForecast),
    RawRow("GEOMEAN", 1, 255, FnGeoMean),
    RawRow("HARMEAN", 1, 255, FnHarMean),
    RawRow("INTERCEPT", 2, 2, FnIntercept),
    RawRow("KURT", 1, 255, FnKurt),
    Row("LARGE", 2, [](Context& cx, const Argv& a) { return Ranked(cx, a.Val(0), a.Num(1), true); }, kRangeAndWhole),
    RawRow("MEDIAN", 1, 255, FnMedian),
    ArraysFrom(RawRow("MODE", 1, 255, FnMode), 0),
    ArraysFrom(RawRow("MODE.MULT", 1, 255, FnModeMult), 0),
    ArraysFrom(RawRow("MODE.SNGL", 1, 255, FnMode), 0),
    RawRow("PEARSON", 2, 2, FnPearson),
    Row("PERCENTILE", 2, [](Context& cx, const Argv& a) { return Percentile(cx, a, false); }, kRangeAndK),
    Row("PERCENTILE.EXC", 2, [](Context& cx, const Argv& a) { return Percentile(cx, a, true); }, kRangeAndK),
    Row("PERCENTILE.INC", 2, [](Context& cx, const Argv& a) { return Percentile(cx, a, false); }, kRangeAndK),
    Row("PERCENTRANK", 2, [](Context& cx, const Argv& a) { return PercentRank(cx, a, false); }, kPercentRank),
    Row("PERCENTRANK.EXC", 2, [](Context& cx, const Argv& a) { return PercentRank(cx, a, true); }, kPercentRank),
    Row("PERCENTRANK.INC", 2, [](Context& cx, const Argv& a) { return PercentRank(cx, a, false); }, kPercentRank),
    Row("PROB", 3, Prob, {arg::Ref(), arg::Ref(), arg::Num(), arg::Num().EmptyLeftOut()}),
    Row("QUARTILE", 2, [](Context& cx, const Argv& a) { return Quartile(cx, a, false); }, kRangeAndWhole),
    Row("QUARTILE.EXC", 2, [](Context& cx, const Argv& a) { return Quartile(cx, a, true); }, kRangeAndWhole),
    Row("QUARTILE.INC", 2, [](Context& cx, const Argv& a) { return Quartile(cx, a, false); }, kRangeAndWhole),
    Row("RANK", 2, [](Context& cx, const Argv& a) { return Rank(cx, a, false); }, kRank),
    Row("RANK.AVG", 2, [](Context& cx, const Argv& a) { return Rank(cx, a, true); }, kRank),
    Row("RANK.EQ", 2, [](Context& cx, const Argv& a) { return Rank(cx, a, false); }, kRank),
    RawRow("RSQ", 2, 2, FnRsq),
    RawRow("SKEW", 1, 255, FnSkew),
    RawRow("SKEW.P", 1, 255, FnSkewP),
    RawRow("SLOPE", 2, 2, FnSlope),
    Row("SMALL", 2, [](Context& cx, const Argv& a) { return Ranked(cx, a.Val(0), a.Num(1), false); }, kRangeAndWhole),
    RawRow("STDEV", 1, 255, FnStdev),
    RawRow("STDEV.P", 1, 255, FnStdevP),
    RawRow("STDEV.S", 1, 255, FnStdev),
    RawRow("STDEVA", 1, 255, FnStdevA),
    RawRow("STDEVP", 1, 255, FnStdevP),
    RawRow("STDEVPA", 1, 255, FnStdevPA),
    RawRow("STEYX", 2, 2, FnSteyx),
    Row("TRIMMEAN", 2, TrimMean, kRangeAndK),
    RawRow("VAR", 1, 255, FnVar),
    RawRow("VAR.P", 1, 255, FnVarP),
    RawRow("VAR.S", 1, 255, FnVar),
    RawRow("VARA", 1, 255, FnVarA),
    RawRow("VARP", 1, 255, FnVarP),
    RawRow("VARPA", 1, 255, FnVarPA),
};

} // namespace fstats

FunctionRows StatsRows() { return {fstats::kStatsRows, std::size(fstats::kStatsRows)}; }

} // namespace platform::sheet::formula::fn
