// More arithmetic: rounding to multiples (CEILING.MATH and kin, MROUND),
// whole numbers (GCD, LCM, COMBIN, MULTINOMIAL, QUOTIENT, the bit
// functions), random numbers, SUMSQ, SERIESSUM, and AGGREGATE, the
// statistics of SUBTOTAL and more that may leave out errors.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsMathMore.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/binomial.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fmathmore {

// Boost's functions answer a value out of range (+inf) rather than throw.
using QuietPolicy = boost::math::policies::policy<boost::math::policies::overflow_error<boost::math::policies::errno_on_error>,
                                                  boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
                                                  boost::math::policies::evaluation_error<boost::math::policies::errno_on_error>>;

// The largest whole number a double holds exactly, exclusive: GCD and LCM
// take and give only those.
constexpr double kWholeLimit = 9007199254740992.0;  // 2^53
// The bit functions take whole numbers below 2^48.
constexpr double kBitLimit = 281474976710656.0;  // 2^48

// C(n, k) of whole n >= k >= 0; +inf past a double's range.
double Binomial(double n, double k) {
    k = std::min(k, n - k);
    if (k <= 0) return 1;
    if (k == 1) return n;
    if (n <= 4294967295.0) return boost::math::binomial_coefficient<double>(unsigned(n), unsigned(k), QuietPolicy());
    // Past Boost's unsigned counts the product over k factors, each a
    // quotient near n/k: it leaves a double's range within a few dozen.
    double r = 1;
    for (double i = 1; i <= k && std::isfinite(r); ++i) r *= (n - k + i) / i;
    return std::isfinite(r) ? std::round(r) : r;
}

double WholeGcd(double a, double b) {
    while (b != 0) {
        const double t = std::fmod(a, b);
        a = b;
        b = t;
    }
    return a;
}

// The whole numbers GCD, LCM and MULTINOMIAL read from arguments first..:
// each cut toward zero; numbers of ranges (their other cells skipped) and
// of arrays (where anything else is "#VALUE!"), arguments given directly
// converted (a text that is no number "#VALUE!"); errors pass through.
Value WholeNumbersOf(Context& cx, Args& args, size_t first, std::vector<double>& out) {
    for (size_t i = first; i < args.Count(); ++i) {
        Value failed;
        const Value a = args.Get(i);
        const bool complete = ForEachValue(cx, a, [&](const Value& v, bool fromRange) {
            if (v.IsError()) {
                failed = v;
                return false;
            }
            double d = 0;
            Error e{};
            if (fromRange && !v.IsNumber()) {
                if (a.IsRef() || v.IsBlank()) return true;
                failed = Value::Fail(Error::Value);
                return false;
            }
            if (!ToNumber(v, d, e)) {
                failed = Value::Fail(e);
                return false;
            }
            out.push_back(std::trunc(Approx15(d)));
            return true;
        });
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
    }
    return Value::Blank();
}

// A number the bit functions take: whole, 0 up to 2^48 exclusive.
bool BitArg(Context& cx, Args& args, size_t i, double& out, Value& fail) {
    if (!NumberArg(cx, args, i, 0, out, fail)) return false;
    if (out < 0 || out >= kBitLimit || out != std::floor(out)) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    return true;
}

template <class F>
Value Bitwise(Context& cx, Args& args, F f) {
    double a = 0, b = 0;
    Value failed;
    if (!BitArg(cx, args, 0, a, failed) || !BitArg(cx, args, 1, b, failed)) return failed;
    return Value::Number(double(f(uint64_t(a), uint64_t(b))));
}

// BITLSHIFT and BITRSHIFT: a shift of at most 53 places either way (a
// negative one shifts the other way); bits shifted out to the right are lost.
Value Shifted(Context& cx, Args& args, bool left) {
    double x = 0, shift = 0;
    Value failed;
    if (!BitArg(cx, args, 0, x, failed) || !NumberArg(cx, args, 1, 0, shift, failed)) return failed;
    shift = std::floor(Approx15(shift));  // -2.5 places are 3 to the right
    if (std::fabs(shift) > 53) return Value::Fail(Error::Num);
    if (!left) shift = -shift;
    if (shift >= 0) return Value::Number(std::ldexp(x, int(shift)));
    return Value::Number(std::floor(std::ldexp(x, int(shift))));
}

// x to a multiple of |step| up (toward plus infinity) or down; a step of 0
// gives 0. The quotient is taken at 15 digits, so that 0.3 is 3 steps of 0.1.
Value ToMultiple(double x, double step, bool up) {
    step = std::fabs(step);
    if (x == 0 || step == 0) return Value::Number(0);
    const double q = Approx15(x / step);
    return Value::Number((up ? std::ceil(q) : std::floor(q)) * step);
}

// The step of CEILING.MATH and kin: 1 when left out or left empty.
bool StepArg(Context& cx, Args& args, size_t i, double& out, Value& fail) {
    if (i < args.Count() && args.IsEmpty(i)) {
        out = 1;
        return true;
    }
    return NumberArg(cx, args, i, 1, out, fail);
}

// CEILING.MATH and FLOOR.MATH: a step of 1 unless given; a negative number
// with a mode other than 0 goes the other way (away from zero for
// CEILING.MATH, toward it for FLOOR.MATH).
Value MathRounded(Context& cx, Args& args, bool up) {
    double x = 0, step = 1, mode = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed) || !StepArg(cx, args, 1, step, failed) ||
        !NumberArg(cx, args, 2, 0, mode, failed))
        return failed;
    if (x < 0 && mode != 0) up = !up;
    return ToMultiple(x, step, up);
}

// CEILING.PRECISE, ISO.CEILING and FLOOR.PRECISE: the step's sign ignored,
// always up or always down.
Value PreciseRounded(Context& cx, Args& args, bool up) {
    double x = 0, step = 1;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed) || !StepArg(cx, args, 1, step, failed)) return failed;
    return ToMultiple(x, step, up);
}

std::mt19937_64& RandomBits() {
    thread_local std::mt19937_64 bits{std::random_device{}()};
    return bits;
}

// A number in 0 (included) to 1 (excluded), of 53 random bits.
double RandomFraction() { return double(RandomBits()() >> 11) * 0x1.0p-53; }

} // namespace fmathmore

using fmathmore::Binomial;

Value FnBitAnd(Context& cx, Args& args) {
    return fmathmore::Bitwise(cx, args, [](uint64_t a, uint64_t b) { return a & b; });
}
Value FnBitOr(Context& cx, Args& args) {
    return fmathmore::Bitwise(cx, args, [](uint64_t a, uint64_t b) { return a | b; });
}
Value FnBitXor(Context& cx, Args& args) {
    return fmathmore::Bitwise(cx, args, [](uint64_t a, uint64_t b) { return a ^ b; });
}
Value FnBitLShift(Context& cx, Args& args) { return fmathmore::Shifted(cx, args, true); }
Value FnBitRShift(Context& cx, Args& args) { return fmathmore::Shifted(cx, args, false); }

Value FnCeilingMath(Context& cx, Args& args) { return fmathmore::MathRounded(cx, args, true); }
Value FnFloorMath(Context& cx, Args& args) { return fmathmore::MathRounded(cx, args, false); }
Value FnCeilingPrecise(Context& cx, Args& args) { return fmathmore::PreciseRounded(cx, args, true); }
Value FnFloorPrecise(Context& cx, Args& args) { return fmathmore::PreciseRounded(cx, args, false); }

// MROUND: to the nearest multiple, halves away from zero; a number and a
// multiple of different signs "#NUM!".
Value FnMRound(Context& cx, Args& args) {
    double x = 0, step = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed) || !NumberArg(cx, args, 1, 0, step, failed)) return failed;
    if (x == 0 || step == 0) return Value::Number(0);
    if ((x < 0) != (step < 0)) return Value::Fail(Error::Num);
    return Value::Number(std::round(Approx15(x / step)) * step);
}

// QUOTIENT: the whole part of the quotient, cut toward zero.
Value FnQuotient(Context& cx, Args& args) {
    double a = 0, b = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, a, failed) || !NumberArg(cx, args, 1, 0, b, failed)) return failed;
    if (b == 0) return Value::Fail(Error::Div0);
    return Value::Number(std::trunc(Approx15(a / b)));
}

// COMBIN: the ways to choose k of n, both cut to whole numbers.
Value FnCombin(Context& cx, Args& args) {
    double n = 0, k = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, n, failed) || !IntegerArg(cx, args, 1, 0, k, failed)) return failed;
    if (n < 0 || k < 0 || k > n) return Value::Fail(Error::Num);
    return Value::Number(Binomial(n, k));
}

// COMBINA: the same with each of the n chosen any number of times; k at
// most n, and none of none is 0.
Value FnCombinA(Context& cx, Args& args) {
    double n = 0, k = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, n, failed) || !IntegerArg(cx, args, 1, 0, k, failed)) return failed;
    if (n < 0 || k < 0 || n < k) return Value::Fail(Error::Num);
    if (n == 0) return Value::Number(0);
    return Value::Number(Binomial(n + k - 1, k));
}

// GCD and LCM of whole numbers from 0 up to 2^53 (exclusive).
Value FnGcd(Context& cx, Args& args) {
    std::vector<double> xs;
    Value failed = fmathmore::WholeNumbersOf(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    double g = 0;
    for (const double x : xs) {
        if (x < 0 || x >= fmathmore::kWholeLimit) return Value::Fail(Error::Num);
        g = fmathmore::WholeGcd(x, g);
    }
    return Value::Number(g);
}

Value FnLcm(Context& cx, Args& args) {
    std::vector<double> xs;
    Value failed = fmathmore::WholeNumbersOf(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    double l = 1;
    for (const double x : xs) {
        if (x < 0 || x >= fmathmore::kWholeLimit) return Value::Fail(Error::Num);
        if (x == 0 || l == 0) {
            l = 0;
            continue;
        }
        l = l / fmathmore::WholeGcd(l, x) * x;
        if (l >= fmathmore::kWholeLimit) return Value::Fail(Error::Num);
    }
    return Value::Number(xs.empty() ? 0 : l);
}

// MULTINOMIAL: (a+b+...)! / (a! b! ...), as a product of binomials so that
// it stays in range while the answer does.
Value FnMultinomial(Context& cx, Args& args) {
    std::vector<double> xs;
    Value failed = fmathmore::WholeNumbersOf(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    double total = 0, result = 1;
    for (const double x : xs) {
        if (x < 0) return Value::Fail(Error::Num);
        total += x;
        result *= Binomial(total, x);
        if (!std::isfinite(result)) return Value::Fail(Error::Num);
    }
    return Value::Number(result);
}

Value FnRand(Context&, Args&) { return Value::Number(fmathmore::RandomFraction()); }

// RANDBETWEEN: a whole number from the bottom (rounded up) to the top
// (rounded down), each as likely.
Value FnRandBetween(Context& cx, Args& args) {
    double lo = 0, hi = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, lo, failed) || !NumberArg(cx, args, 1, 0, hi, failed)) return failed;
    lo = std::ceil(Approx15(lo));
    hi = std::floor(Approx15(hi));
    if (lo > hi) return Value::Fail(Error::Num);
    const double pick = std::floor(fmathmore::RandomFraction() * (hi - lo + 1));
    return Value::Number(std::min(lo + pick, hi));
}

// SUMSQ: the squares of the numbers SUM would add.
Value FnSumSq(Context& cx, Args& args) {
    double s = 0;
    Value failed = ForEachNumber(cx, args, 0, [&](double d) { s += d * d; });
    if (failed.IsError()) return failed;
    return Value::Number(s);
}

// SERIESSUM(x, n, m, coefficients): the sum of a(i) x^(n + i m) over the
// coefficients in order (row by row); what of a range or an array is no
// number adds nothing. Powers as POWER takes them: 0^0 "#NUM!", 0 to a
// negative power "#DIV/0!".
Value FnSeriesSum(Context& cx, Args& args) {
    double x = 0, n = 0, m = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed) || !NumberArg(cx, args, 1, 0, n, failed) ||
        !NumberArg(cx, args, 2, 0, m, failed))
        return failed;
    const Value a = args.Get(3);
    if (a.IsError()) return a;
    double sum = 0;
    const auto add = [&](double index, const Value& v, bool fromRange) {
        if (v.IsError()) {
            failed = v;
            return false;
        }
        double c = 0;
        Error e{};
        if (fromRange && !v.IsNumber()) return true;
        if (!ToNumber(v, c, e)) {
            failed = Value::Fail(e);
            return false;
        }
        const double power = n + index * m;
        if (x == 0 && power <= 0) {
            failed = Value::Fail(power == 0 ? Error::Num : Error::Div0);
            return false;
        }
        if (x < 0 && power != std::trunc(power)) {
            failed = Value::Fail(Error::Num);
            return false;
        }
        sum += c * std::pow(x, power);
        return true;
    };
    if (a.IsRef()) {
        const Ref& r = a.R;
        cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
            return add(double(row - r.Top) * double(r.Width()) + double(col - r.Left), v, true);
        });
        if (failed.IsError()) return failed;
        if (cx.Exhausted()) return Value::Fail(Error::Calc);
    } else if (a.IsArray()) {
        if (a.Arr)
            for (size_t i = 0; i < a.Arr->Cells.size(); ++i)
                if (!add(double(i), a.Arr->Cells[i], true)) return failed;
    } else if (!add(0, a, false)) {
        return failed;
    }
    return Value::Number(sum);
}

namespace fmathmore {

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

} // namespace fmathmore

// AGGREGATE(function, options, data...): the statistic named 1-19 (those of
// SUBTOTAL, then MEDIAN, MODE.SNGL, LARGE, SMALL, PERCENTILE.INC,
// QUARTILE.INC, PERCENTILE.EXC, QUARTILE.EXC, these last six over one array
// and a k). Options 0-3 leave out cells holding SUBTOTAL; 2, 3, 6 and 7
// leave out errors; hidden rows (1, 3, 5, 7) are none in this book.
Value FnAggregate(Context& cx, Args& args) {
    using namespace fmathmore;
    double kind = 0, options = 0;
    Value failed;
    if (!IntegerArg(cx, args, 0, 0, kind, failed) || !IntegerArg(cx, args, 1, 0, options, failed)) return failed;
    if (kind < 1 || kind > 19 || options < 0 || options > 7) return Value::Fail(Error::Value);
    const int k = int(kind), opt = int(options);
    const bool skipErrors = opt == 2 || opt == 3 || opt == 6 || opt == 7;
    WithoutSubtotals withoutSubtotals(cx);
    Context& book = opt <= 3 ? static_cast<Context&>(withoutSubtotals) : cx;
    AggregateData data;
    const bool counting = k == 2 || k == 3;
    if (k >= 14) {
        if (args.Count() < 4) return Value::Fail(Error::Value);
        failed = GatherAggregate(book, args.GetArray(2), skipErrors, false, data);
        if (failed.IsError()) return failed;
        double at = 0;
        if (!NumberArg(cx, args, 3, 0, at, failed)) return failed;
        std::vector<double>& xs = data.Numbers;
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

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kMathMoreRows[] = {
    RawRow("AGGREGATE", 3, 255, FnAggregate),
    RawRow("BITAND", 2, 2, Lifted<FnBitAnd>),
    RawRow("BITLSHIFT", 2, 2, Lifted<FnBitLShift>),
    RawRow("BITOR", 2, 2, Lifted<FnBitOr>),
    RawRow("BITRSHIFT", 2, 2, Lifted<FnBitRShift>),
    RawRow("BITXOR", 2, 2, Lifted<FnBitXor>),
    RawRow("CEILING.MATH", 1, 3, Lifted<FnCeilingMath>),
    RawRow("CEILING.PRECISE", 1, 2, Lifted<FnCeilingPrecise>),
    RawRow("COMBIN", 2, 2, Lifted<FnCombin>),
    RawRow("COMBINA", 2, 2, Lifted<FnCombinA>),
    RawRow("FLOOR.MATH", 1, 3, Lifted<FnFloorMath>),
    RawRow("FLOOR.PRECISE", 1, 2, Lifted<FnFloorPrecise>),
    RawRow("GCD", 1, 255, FnGcd),
    RawRow("ISO.CEILING", 1, 2, Lifted<FnCeilingPrecise>),
    RawRow("LCM", 1, 255, FnLcm),
    RawRow("MROUND", 2, 2, Lifted<FnMRound>),
    RawRow("MULTINOMIAL", 1, 255, FnMultinomial),
    RawRow("QUOTIENT", 2, 2, Lifted<FnQuotient>),
    RawRow("RAND", 0, 0, FnRand, true),
    RawRow("RANDBETWEEN", 2, 2, Lifted<FnRandBetween>, true),
    RawRow("SERIESSUM", 4, 4, FnSeriesSum),
    RawRow("SUMSQ", 1, 255, FnSumSq),
};

} // namespace

FunctionRows MathMoreRows() { return {kMathMoreRows, std::size(kMathMoreRows)}; }

} // namespace platform::sheet::formula::fn
