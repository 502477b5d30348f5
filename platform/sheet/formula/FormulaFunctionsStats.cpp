// Descriptive statistics: spread and shape of the numbers given, their
// percentiles and ranks (a range's numbers sorted once and kept, so that a
// column of PERCENTILE over one range sorts it once), pairs of numbers
// (correlation, covariance, the least-squares line), arrangements, and the
// gamma and Fisher functions.
#include "platform/sheet/formula/FormulaFunctionsStats.h"

#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaRangeCache.h"
#include "platform/sheet/formula/FormulaRangeMoments.h"

#include <boost/math/special_functions/atanh.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::sheet::formula::fn {

namespace fstats {

// Errors come back as NaN or infinity (a result that is no finite number
// reads as "#NUM!"), never as exceptions.
using ErrnoPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::pole_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<boost::math::policies::errno_on_error>,
    boost::math::policies::evaluation_error<boost::math::policies::errno_on_error>>;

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

// The values of arguments first.. as the A forms read them (STDEVA, MAXA):
// in ranges and arrays texts are 0, truth values 1 and 0, empty cells
// skipped; arguments given directly converted.
Value NumbersA(Context& cx, Args& args, size_t first, std::vector<double>& xs) {
    for (size_t i = first; i < args.Count(); ++i) {
        Value failed;
        const bool complete = ForEachValue(cx, args.Get(i), [&](const Value& v, bool fromRange) {
            if (v.IsError()) {
                failed = v;
                return false;
            }
            if (fromRange) {
                if (!v.IsBlank()) xs.push_back(v.IsText() ? 0 : v.Num);
                return true;
            }
            double d = 0;
            Error e{};
            if (!ToNumber(v, d, e)) {
                failed = Value::Fail(e);
                return false;
            }
            xs.push_back(d);
            return true;
        });
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
    }
    return Value::Blank();
}

// The numbers of argument i in ascending order: a range's as the engine
// keeps them sorted (a column of formulas over one range sorts it once),
// else read and sorted here.
Value SortedArg(Context& cx, Args& args, size_t i, std::shared_ptr<const std::vector<double>>& out) {
    const Value a = args.Get(i);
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
    const Value failed = NumbersIn(cx, a, *xs);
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

Value Percentile(Context& cx, Args& args, bool exclusive) {
    std::shared_ptr<const std::vector<double>> xs;
    Value failed = SortedArg(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    double k = 0;
    if (!NumberArg(cx, args, 1, 0, k, failed)) return failed;
    return PercentileOf(*xs, k, exclusive);
}

Value Quartile(Context& cx, Args& args, bool exclusive) {
    std::shared_ptr<const std::vector<double>> xs;
    Value failed = SortedArg(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    double q = 0;
    if (!IntegerArg(cx, args, 1, 0, q, failed)) return failed;
    if (exclusive ? (q <= 0 || q >= 4) : (q < 0 || q > 4)) return Value::Fail(Error::Num);
    return PercentileOf(*xs, q / 4, exclusive);
}

// PERCENTRANK: where x stands among the numbers (between two of them by its
// distance from each) as a fraction, cut (not rounded) to `significance`
// digits; outside the numbers "#N/A".
Value PercentRank(Context& cx, Args& args, bool exclusive) {
    std::shared_ptr<const std::vector<double>> sorted;
    Value failed = SortedArg(cx, args, 0, sorted);
    if (failed.IsError()) return failed;
    double x = 0, digits = 3;
    if (!NumberArg(cx, args, 1, 0, x, failed)) return failed;
    if (!IntegerArg(cx, args, 2, 3, digits, failed)) return failed;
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
Value PairsOf(Context& cx, Args& args, size_t first, std::vector<double>& xs, std::vector<double>& ys) {
    Placed a, b;
    Value failed = PlacedOf(cx, args.Get(first), a);
    if (failed.IsError()) return failed;
    failed = PlacedOf(cx, args.Get(first + 1), b);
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

// The pairs of arguments first and first + 1 (the first the y's where
// the function names them so).
Value PairStats(Context& cx, Args& args, size_t first, PairSums& out) {
    std::vector<double> xs, ys;
    const Value failed = PairsOf(cx, args, first, xs, ys);
    if (failed.IsError()) return failed;
    out = PairSumsOf(xs, ys);
    return Value::Blank();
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

// Two arguments already evaluated.
class GivenPair final : public Args {
public:
    GivenPair(Value a, Value b) : V{std::move(a), std::move(b)} {}
    size_t Count() const override { return 2; }
    bool IsEmpty(size_t) const override { return false; }
    Value Get(size_t i) override { return V[i]; }
    Value GetArray(size_t i) override { return V[i]; }

private:
    Value V[2];
};

// Two one-column ranges of the same rows long enough to keep their moments
// (CORREL($D$2:D9,$E$2:E9) down a column): through the moments kept of
// their strips, else worked out the same way from a walk, so that a value
// is the same whichever way it came; false where the two-pass walk answers.
bool CorrelationByMoments(Context& cx, const Value& a, const Value& b, bool noneNA, Value& out) {
    if (!a.IsRef() || !b.IsRef() || a.R.Width() != 1 || b.R.Width() != 1 || a.R.Top != b.R.Top ||
        a.R.Bottom != b.R.Bottom || a.R.Height() < kMomentCells)
        return false;
    PairMoments m;
    Value failed;
    RangeCache* rc = cx.Ranges();
    if (rc && rc->Moments(cx, a.R, &b.R, nullptr, &m, failed)) {
        if (cx.Exhausted()) return out = Value::Fail(Error::Calc), true;
        if (failed.IsError()) return out = failed, true;
        return CorrelationOf(m, noneNA, out);
    }
    GivenPair both(a, b);
    std::vector<double> xs, ys;
    failed = PairsOf(cx, both, 0, xs, ys);
    if (failed.IsError()) return out = failed, true;
    for (size_t i = 0; i < xs.size(); ++i) m.Add(xs[i], ys[i]);
    if (!CorrelationOf(m, noneNA, out)) out = CorrelationFrom(PairSumsOf(xs, ys), false, noneNA);
    return true;
}

// CORREL answers no pairs with "#DIV/0!", PEARSON and RSQ with "#N/A".
Value Correlation(Context& cx, Args& argsGiven, bool squared, bool noneNA) {
    Value a = argsGiven.Get(0), b = argsGiven.Get(1), byMoments;
    if (!squared && CorrelationByMoments(cx, a, b, noneNA, byMoments)) return byMoments;
    GivenPair args(std::move(a), std::move(b));
    PairSums s;
    const Value failed = PairStats(cx, args, 0, s);
    if (failed.IsError()) return failed;
    return CorrelationFrom(s, squared, noneNA);
}

// The least-squares line through the pairs (y's first, then x's); no
// pairs "#N/A", x's all equal "#DIV/0!".
Value LineOf(Context& cx, Args& args, size_t first, double& slope, double& intercept) {
    PairSums s;
    const Value failed = PairStats(cx, args, first, s);
    if (failed.IsError()) return failed;
    // Argument `first` holds the y's: the sums name them the other way.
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
    const Value failed = NumbersA(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    return Variance(xs, population, root);
}

Value ExtremeA(Context& cx, Args& args, bool largest) {
    std::vector<double> xs;
    const Value failed = NumbersA(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Number(0);
    return Value::Number(largest ? *std::max_element(xs.begin(), xs.end()) : *std::min_element(xs.begin(), xs.end()));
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

} // namespace fstats

// ---- Spread and shape -------------------------------------------------------

Value FnAveDev(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = fstats::PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Fail(Error::Num);
    const double mean = fstats::MeanOf(xs);
    fstats::StatSum s;
    for (const double x : xs) s.Add(std::fabs(x - mean));
    return Value::Number(s.Total() / double(xs.size()));
}

Value FnDevSq(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = fstats::PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Fail(Error::Div0);
    return Value::Number(fstats::SquaredDeviations(xs, fstats::MeanOf(xs)));
}

// GEOMEAN and HARMEAN: of positive numbers only.
Value FnGeoMean(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = fstats::PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Fail(Error::Num);
    fstats::StatSum logs;
    for (const double x : xs) {
        if (x <= 0) return Value::Fail(Error::Num);
        logs.Add(std::log(x));
    }
    return Value::Number(std::exp(logs.Total() / double(xs.size())));
}

Value FnHarMean(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = fstats::PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    if (xs.empty()) return Value::Fail(Error::Num);
    fstats::StatSum inverses;
    for (const double x : xs) {
        if (x <= 0) return Value::Fail(Error::Num);
        inverses.Add(1 / x);
    }
    return Value::Number(double(xs.size()) / inverses.Total());
}

Value FnKurt(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = fstats::PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    const double n = double(xs.size());
    double m4 = 0;
    if (n < 4 || !fstats::StandardMoment(xs, 4, m4)) return Value::Fail(Error::Div0);
    return Value::Number(n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * m4 - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3)));
}

Value FnSkew(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = fstats::PlainNumbers(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    const double n = double(xs.size());
    double m3 = 0;
    if (n < 3 || !fstats::StandardMoment(xs, 3, m3)) return Value::Fail(Error::Div0);
    return Value::Number(n / ((n - 1) * (n - 2)) * m3);
}

Value FnMaxA(Context& cx, Args& args) { return fstats::ExtremeA(cx, args, true); }
Value FnMinA(Context& cx, Args& args) { return fstats::ExtremeA(cx, args, false); }
Value FnStdevA(Context& cx, Args& args) { return fstats::VarianceA(cx, args, false, true); }
Value FnStdevPA(Context& cx, Args& args) { return fstats::VarianceA(cx, args, true, true); }
Value FnVarA(Context& cx, Args& args) { return fstats::VarianceA(cx, args, false, false); }
Value FnVarPA(Context& cx, Args& args) { return fstats::VarianceA(cx, args, true, false); }

// TRIMMEAN: the mean without the largest and smallest numbers, as many of
// each as half the share given of them (rounded down).
Value FnTrimMean(Context& cx, Args& args) {
    std::shared_ptr<const std::vector<double>> sorted;
    Value failed = fstats::SortedArg(cx, args, 0, sorted);
    if (failed.IsError()) return failed;
    double share = 0;
    if (!NumberArg(cx, args, 1, 0, share, failed)) return failed;
    if (share < 0 || share >= 1) return Value::Fail(Error::Num);
    const std::vector<double>& xs = *sorted;
    if (xs.empty()) return Value::Fail(Error::Num);
    const size_t cut = size_t(std::floor(Approx15(double(xs.size()) * share) / 2));
    fstats::StatSum s;
    for (size_t i = cut; i + cut < xs.size(); ++i) s.Add(xs[i]);
    return Value::Number(s.Total() / double(xs.size() - 2 * cut));
}

// MODE.MULT: every number met most often (at least twice), in the order
// first met, down one column.
Value FnModeMult(Context& cx, Args& args) {
    std::vector<double> xs;
    const Value failed = fstats::PlainNumbers(cx, args, 0, xs);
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

// ---- Percentiles and ranks --------------------------------------------------

Value FnPercentile(Context& cx, Args& args) { return fstats::Percentile(cx, args, false); }
Value FnPercentileExc(Context& cx, Args& args) { return fstats::Percentile(cx, args, true); }
Value FnQuartile(Context& cx, Args& args) { return fstats::Quartile(cx, args, false); }
Value FnQuartileExc(Context& cx, Args& args) { return fstats::Quartile(cx, args, true); }
Value FnPercentRank(Context& cx, Args& args) { return fstats::PercentRank(cx, args, false); }
Value FnPercentRankExc(Context& cx, Args& args) { return fstats::PercentRank(cx, args, true); }

// RANK.AVG: as RANK, numbers equal to x sharing the mean of their places.
Value FnRankAvg(Context& cx, Args& args) {
    double x = 0, order = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    const Value r = args.Get(1);
    if (r.IsError()) return r;
    if (!r.IsRef()) return Value::Fail(Error::Value);
    if (!NumberArg(cx, args, 2, 0, order, failed)) return failed;
    double below = 0, above = 0, equal = 0;
    bool counted = false;
    if (RangeCache* rc = cx.Ranges())
        if (const auto sorted = rc->SortedNumbers(cx, r.R)) {
            // The numbers nearly equal to x lie together between those below and above.
            const auto lo = std::partition_point(sorted->begin(), sorted->end(),
                                                 [&](double v) { return !(v > x || NearlyEqual(v, x)); });
            const auto hi = std::partition_point(sorted->begin(), sorted->end(),
                                                 [&](double v) { return !(v > x && !NearlyEqual(v, x)); });
            below = double(lo - sorted->begin());
            equal = double(hi - lo);
            above = double(sorted->end() - hi);
            counted = true;
        }
    if (!counted) {
        cx.ForEachStored(r.R, [&](int32_t, int32_t, const Value& v) {
            if (!v.IsNumber()) return true;
            if (NearlyEqual(v.Num, x))
                ++equal;
            else if (v.Num > x)
                ++above;
            else
                ++below;
            return true;
        });
        if (cx.Exhausted()) return Value::Fail(Error::Calc);
    }
    if (equal == 0) return Value::Fail(Error::NA);
    return Value::Number((order == 0 ? above : below) + (equal + 1) / 2);
}

// ---- Pairs of numbers -------------------------------------------------------

Value FnCorrel(Context& cx, Args& args) { return fstats::Correlation(cx, args, false, false); }
Value FnPearson(Context& cx, Args& args) { return fstats::Correlation(cx, args, false, true); }
Value FnRsq(Context& cx, Args& args) { return fstats::Correlation(cx, args, true, true); }
Value FnCovarianceP(Context& cx, Args& args) { return fstats::Covariance(cx, args, false); }
Value FnCovarianceS(Context& cx, Args& args) { return fstats::Covariance(cx, args, true); }

Value FnSlope(Context& cx, Args& args) {
    double slope = 0, intercept = 0;
    const Value failed = fstats::LineOf(cx, args, 0, slope, intercept);
    return failed.IsError() ? failed : Value::Number(slope);
}

Value FnIntercept(Context& cx, Args& args) {
    double slope = 0, intercept = 0;
    const Value failed = fstats::LineOf(cx, args, 0, slope, intercept);
    return failed.IsError() ? failed : Value::Number(intercept);
}

// FORECAST: the line's y at x.
Value FnForecast(Context& cx, Args& args) {
    double x = 0, slope = 0, intercept = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    failed = fstats::LineOf(cx, args, 1, slope, intercept);
    return failed.IsError() ? failed : Value::Number(intercept + slope * x);
}

// STEYX: the standard error of the line's y's (y's first).
Value FnSteyx(Context& cx, Args& args) {
    fstats::PairSums s;
    const Value failed = fstats::PairStats(cx, args, 0, s);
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
Value FnProb(Context& cx, Args& args) {
    std::vector<double> xs, ps;
    Value failed = fstats::PairsOf(cx, args, 0, xs, ps);
    if (failed.IsError()) return failed;
    double lower = 0, upper = 0;
    if (!NumberArg(cx, args, 2, 0, lower, failed)) return failed;
    const bool one = args.Count() < 4 || args.IsEmpty(3);
    if (one)
        upper = lower;
    else if (!NumberArg(cx, args, 3, 0, upper, failed))
        return failed;
    if (lower > upper) std::swap(lower, upper);
    fstats::StatSum all, in;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (ps[i] <= 0 || ps[i] > 1) return Value::Fail(Error::Num);
        all.Add(ps[i]);
        if (xs[i] >= lower && xs[i] <= upper) in.Add(ps[i]);
    }
    if (std::fabs(all.Total() - 1) > 1e-7) return Value::Fail(Error::Num);
    return Value::Number(in.Total());
}

// ---- Single values ----------------------------------------------------------

Value FnStandardize(Context& cx, Args& args) {
    double x = 0, mean = 0, sd = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed) || !NumberArg(cx, args, 1, 0, mean, failed) ||
        !NumberArg(cx, args, 2, 0, sd, failed))
        return failed;
    if (sd <= 0) return Value::Fail(Error::Num);
    return Value::Number((x - mean) / sd);
}

// PERMUT: the ordered choices of k of n (both cut to whole numbers).
Value FnPermut(Context& cx, Args& args) {
    double n = 0, k = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, n, failed) || !IntegerArg(cx, args, 1, 0, k, failed)) return failed;
    if (n <= 0 || k < 0 || n < k) return Value::Fail(Error::Num);
    double p = 1;
    // Every factor but the last is 2 or more: past a thousand or so the
    // product is no finite number.
    for (double f = n; f > n - k && std::isfinite(p); --f) p *= f;
    return Value::Number(p);
}

// PERMUTATIONA: choices of k of n with repetition, n to the power k.
Value FnPermutationA(Context& cx, Args& args) {
    double n = 0, k = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, n, failed) || !IntegerArg(cx, args, 1, 0, k, failed)) return failed;
    if (n < 0 || k < 0) return Value::Fail(Error::Num);
    return Value::Number(std::pow(n, k));
}

Value FnGamma(Context& cx, Args& args) {
    double x = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    if (x <= 0 && x == std::floor(x)) return Value::Fail(Error::Num);
    return Value::Number(boost::math::tgamma(x, fstats::ErrnoPolicy()));
}

Value FnGammaLn(Context& cx, Args& args) {
    double x = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    if (x <= 0) return Value::Fail(Error::Num);
    return Value::Number(boost::math::lgamma(x, fstats::ErrnoPolicy()));
}

Value FnFisher(Context& cx, Args& args) {
    double x = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    if (x <= -1 || x >= 1) return Value::Fail(Error::Num);
    return Value::Number(boost::math::atanh(x, fstats::ErrnoPolicy()));
}

Value FnFisherInv(Context& cx, Args& args) {
    double y = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, y, failed)) return failed;
    return Value::Number(std::tanh(y));
}

} // namespace platform::sheet::formula::fn
