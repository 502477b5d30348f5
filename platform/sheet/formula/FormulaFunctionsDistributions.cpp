// The probability distributions, the tests of samples, and the gamma, error
// and Fisher functions and STANDARDIZE, through Boost's
// distributions and special functions. Boost reports a domain, pole or
// overflow error by answering NaN or infinity rather than throwing; a
// result that is no finite number shows "#NUM!", as a spreadsheet shows it.
// The functions of single values take their arguments through their rows
// (converted, checked and lifted over arrays there); the tests of samples
// read their ranges whole.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsStats.h"

#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/exponential.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/negative_binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/distributions/weibull.hpp>
#include <boost/math/special_functions/atanh.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fdist {

namespace bmp = boost::math::policies;
// Errors answered as values, never thrown; computed in double throughout
// (the spreadsheet's own precision, and a column of them stays quick).
using Pol = bmp::policy<bmp::domain_error<bmp::errno_on_error>, bmp::pole_error<bmp::errno_on_error>,
                        bmp::overflow_error<bmp::errno_on_error>, bmp::evaluation_error<bmp::errno_on_error>,
                        bmp::rounding_error<bmp::errno_on_error>, bmp::indeterminate_result_error<bmp::errno_on_error>,
                        bmp::promote_double<false>>;

using Normal = boost::math::normal_distribution<double, Pol>;
using LogNormal = boost::math::lognormal_distribution<double, Pol>;
using StudentT = boost::math::students_t_distribution<double, Pol>;
using ChiSquared = boost::math::chi_squared_distribution<double, Pol>;
using FisherF = boost::math::fisher_f_distribution<double, Pol>;
using Beta = boost::math::beta_distribution<double, Pol>;
using Gamma = boost::math::gamma_distribution<double, Pol>;
using Exponential = boost::math::exponential_distribution<double, Pol>;
using Weibull = boost::math::weibull_distribution<double, Pol>;
using Binomial = boost::math::binomial_distribution<double, Pol>;
using NegBinomial = boost::math::negative_binomial_distribution<double, Pol>;
using HyperGeometric = boost::math::hypergeometric_distribution<double, Pol>;
using Poisson = boost::math::poisson_distribution<double, Pol>;

using boost::math::cdf;
using boost::math::complement;
using boost::math::pdf;
using boost::math::quantile;

// The gamma and Fisher functions as the descriptive statistics took them:
// errors as NaN or infinity, in Boost's own precision.
using ErrnoPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::pole_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<boost::math::policies::errno_on_error>,
    boost::math::policies::evaluation_error<boost::math::policies::errno_on_error>>;

Value NumError() { return Value::Fail(Error::Num); }

// A spreadsheet's largest degrees of freedom for chi-squared, F and t.
constexpr double kMostFreedom = 1e10;


// ---- Samples of the tests ---------------------------------------------------

// An argument of sample values: a range, an array or one value, and its shape.
struct Sample {
    Value V;
    int64_t Cols = 1, Rows = 1;
};

Sample SampleOf(Value v) {
    Sample s;
    if (v.IsRef()) {
        s.Cols = v.R.Width();
        s.Rows = v.R.Height();
    } else if (v.IsArray() && v.Arr) {
        s.Cols = v.Arr->Cols;
        s.Rows = v.Arr->Rows;
    }
    s.V = std::move(v);
    return s;
}

Value SampleAt(Context& cx, const Sample& s, int64_t col, int64_t row) {
    if (s.V.IsRef()) return cx.CellValue(s.V.R.Sheet, int32_t(s.V.R.Left + col), int32_t(s.V.R.Top + row));
    if (s.V.IsArray()) return s.V.Arr->At(int32_t(col), int32_t(row));
    return s.V;
}

// Calls visit(col, row, value) for each value the sample holds (a range's
// stored cells only); false when the budget ran out on the way.
bool ForEachHeld(Context& cx, const Sample& s, const std::function<bool(int64_t, int64_t, const Value&)>& visit) {
    if (s.V.IsRef()) {
        bool stopped = false;
        cx.ForEachStored(s.V.R, [&](int32_t col, int32_t row, const Value& v) {
            if (visit(col - s.V.R.Left, row - s.V.R.Top, v)) return true;
            stopped = true;
            return false;
        });
        return stopped || !cx.Exhausted();
    }
    if (s.V.IsArray()) {
        if (!s.V.Arr) return true;
        for (int32_t r = 0; r < s.V.Arr->Rows; ++r)
            for (int32_t c = 0; c < s.V.Arr->Cols; ++c)
                if (!visit(c, r, s.V.Arr->At(c, r))) return true;
        return true;
    }
    visit(0, 0, s.V);
    return true;
}

// Mean and sample variance, each difference from the mean taken first.
void MeanVariance(const std::vector<double>& xs, double& mean, double& variance) {
    const double n = double(xs.size());
    double sum = 0;
    for (const double x : xs) sum += x;
    mean = sum / n;
    double sq = 0;
    for (const double x : xs) sq += (x - mean) * (x - mean);
    variance = n > 1 ? sq / (n - 1) : 0;
}

// ---- Beta's scaled form ---------------------------------------------------

// BETA.DIST and BETADIST: x between the bounds A and B (0 and 1 unless given).
Value BetaOf(double x, double a, double b, bool cum, double lo, double hi) {
    if (x < lo || x > hi || lo >= hi) return NumError();
    const double scale = hi - lo;
    const Beta d(a, b);
    const double t = (x - lo) / scale;
    return Value::Number(cum ? cdf(d, t) : pdf(d, t) / scale);
}

// The chance of k successes in a sample of n drawn from total holding m
// (whole numbers within their ranges), or of at most k (cum). Boost's
// exact sums take steps in proportion to the population; past a small one
// the chance is three binomial ones at the sample's share (each in closed
// form), and the sum of a tail walks down from k only while its terms
// still count, from the side of the mode k lies on.
// log(n!) - log(sqrt(2 pi n) (n/e)^n): Stirling's error, whole n >= 1.
double StirlingError(double n) {
    if (n <= 15) return std::lgamma(n + 1) - (n + 0.5) * std::log(n) + n - 0.5 * std::log(2 * M_PI);
    const double nn = n * n;
    constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
    if (n > 500) return (s0 - s1 / nn) / n;
    if (n > 80) return (s0 - (s1 - s2 / nn) / nn) / n;
    if (n > 35) return (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / n;
    return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

// x log(x/np) + np - x without the loss of digits where x is near np.
double Deviance(double x, double np) {
    if (std::fabs(x - np) < 0.1 * (x + np)) {
        double v = (x - np) / (x + np), sum = (x - np) * v, term = 2 * x * v;
        v *= v;
        for (int j = 1; j < 1000; ++j) {
            term *= v;
            const double next = sum + term / (2 * j + 1);
            if (next == sum) return next;
            sum = next;
        }
        return sum;
    }
    return x * std::log(x / np) + np - x;
}

// The binomial chance of x in n trials of chance p (q = 1 - p given apart
// to keep its digits), by Loader's saddle point: good to the last digits
// however many the trials.
double BinomialChance(double x, double n, double p, double q) {
    if (x < 0 || x > n) return 0;
    if (x == 0) return n == 0 ? 1 : std::exp(p < 0.1 ? -Deviance(n, n * q) - n * p : n * std::log(q));
    if (x == n) return std::exp(q < 0.1 ? -Deviance(n, n * p) - n * q : n * std::log(p));
    const double lc = StirlingError(n) - StirlingError(x) - StirlingError(n - x) - Deviance(x, n * p) -
                      Deviance(n - x, n * q);
    const double lf = std::log(2 * M_PI) + std::log(x) + std::log1p(-x / n);
    return std::exp(lc - 0.5 * lf);
}

// The variance of the count (n p q) from which the cumulative binomial
// chance is expanded: below it Boost's incomplete beta function keeps its
// digits; above it, in doubles, its own expansions lose them (P(X <= n/2)
// of 10^9 fair trials 0.5000126045 for 0.5000126157, of 10^15 0.4875 for
// 0.5 + 1/sqrt(2 pi n)), while these keep eleven digits at a million and
// all of them from ten million on.
constexpr double kExpandedVariance = 1e6;

// x log(x/m) + m - x for x = m + d, from the offset d itself: the mean
// of very many trials is rounded by more than the half count the lattice's
// correction moves it.
double DevianceBy(double m, double d) {
    if (std::fabs(d) < 0.1 * (2 * m + d)) {
        double v = d / (2 * m + d), sum = d * v, term = 2 * (m + d) * v;
        v *= v;
        for (int j = 1; j < 1000; ++j) {
            term *= v;
            const double next = sum + term / (2 * j + 1);
            if (next == sum) return next;
            sum = next;
        }
        return sum;
    }
    return (m + d) * std::log1p(d / m) - d;
}

// P(X <= k) for a binomial X of n trials (n p q from kExpandedVariance on) of
// chance p, q = 1 - p, where k + 1/2 lies d from the mean (d <= 0 keeps
// the digits of the smaller tail): by the saddle point of the lattice
// (Lugannani and Rice's formula with Daniels' second continuity
// correction) away from the mean, and within two standard deviations of
// it by the Edgeworth expansion at the half way to the next count, where
// the saddle point's two terms would cancel. Either is good to about
// n^(-3/2), below the last digit of a double from these trials on.
double ExpandedBinomialLower(double n, double p, double q, double d) {
    const double mean = n * p, rest = n * q, sd = std::sqrt(mean * q);
    const double z = d / sd;
    const auto density = [](double t) { return std::exp(-0.5 * t * t) / std::sqrt(2 * M_PI); };
    const auto normal = [](double t) { return 0.5 * std::erfc(-t / std::sqrt(2.0)); };
    if (std::fabs(z) < 2) {
        const double skew = (q - p) / sd, kurt = (1 - 6 * p * q) / (n * p * q), z2 = z * z;
        const double terms = skew / 6 * (z2 - 1) + kurt / 24 * z * (z2 - 3) + skew * skew / 72 * z * (z2 * z2 - 10 * z2 + 15);
        return normal(z) - density(z) * terms + z * density(z) / (24 * sd * sd);
    }
    if (mean + d <= 0) return 0;
    const double w = std::copysign(std::sqrt(2 * (DevianceBy(mean, d) + DevianceBy(rest, -d))), d);
    const double saddle = std::log1p(d / mean) - std::log1p(-d / rest);
    const double u = 2 * std::sinh(saddle / 2) * std::sqrt((mean + d) * (rest - d) / n);
    return normal(w) + density(w) * (1 / w - 1 / u);
}

// P(X <= k) and P(X > k) for a binomial X: each from its own smaller side
// where the trials are many (a chance near 1 keeps the digits of its
// complement that way).
double BinomialLower(double k, double n, double p) {
    if (!(n * p * (1 - p) >= kExpandedVariance) || k < 0 || k >= n) return cdf(Binomial(n, p), k);
    const double d = std::fma(-n, p, k + 0.5);
    return d <= 0 ? ExpandedBinomialLower(n, p, 1 - p, d) : 1 - ExpandedBinomialLower(n, 1 - p, p, -d);
}

double BinomialUpper(double k, double n, double p) {
    if (!(n * p * (1 - p) >= kExpandedVariance) || k < 0 || k >= n) return cdf(complement(Binomial(n, p), k));
    const double d = std::fma(-n, p, k + 0.5);
    return d <= 0 ? 1 - ExpandedBinomialLower(n, p, 1 - p, d) : ExpandedBinomialLower(n, 1 - p, p, -d);
}

double HypGeomValue(double k, double n, double m, double total, bool cum) {
    constexpr double kExactPopulation = 100'000;
    if (total <= kExactPopulation) {
        const HyperGeometric d{unsigned(m), unsigned(n), unsigned(total)};
        const auto at = unsigned(k);
        return cum ? cdf(d, at) : pdf(d, at);
    }
    // The whole population drawn: its successes for certain.
    if (n == total) return k >= m ? 1 : 0;
    const double share = n / total, rest = (total - n) / total;
    // C(m,x) C(total-m, n-x) / C(total, n), each binomial at the share.
    const auto chance = [&](double x, double successes, double failures) {
        return BinomialChance(x, successes, share, rest) * BinomialChance(n - x, failures, share, rest) /
               BinomialChance(n, successes + failures, share, rest);
    };
    if (!cum) return chance(k, m, total - m);
    // Above the mode, one less than the upper tail: the lower tail of
    // failures, at most n - k - 1 of them.
    double successes = m, failures = total - m, x = k;
    bool upper = false;
    if (x * total > n * m) {
        std::swap(successes, failures);
        x = n - x - 1;
        upper = true;
    }
    if (x < 0 || x < n - failures) return upper ? 1 : 0;
    // Each term below x from the one above: P(j-1) / P(j).
    double term = 1, sum = 0;
    for (double j = x; j > 0 && j > n - failures && term >= 1e-17 * sum; --j) {
        term *= j * (failures - n + j) / ((n + 1 - j) * (successes + 1 - j));
        sum += term;
    }
    const double lower = chance(x, successes, failures) * (1 + sum);
    return upper ? 1 - lower : lower;
}

// HYPGEOM.DIST: k successes in a sample of n drawn from N holding M.
Value HypGeomOf(double k, double n, double m, double total, bool cum) {
    if (total <= 0 || total > double(std::numeric_limits<unsigned>::max()) || n <= 0 || n > total || m <= 0 ||
        m > total || k < 0 || k > std::min(n, m) || k < n - total + m)
        return NumError();
    return Value::Number(HypGeomValue(k, n, m, total, cum));
}

// The beta quantile, polished where Boost's inverse misses a far lower
// tail (shape below 1, p near 0): Newton's steps on log x against log of
// the probability, along which the tail is nearly a straight line. The
// upper half through the mirrored distribution.
double BetaQuantile(double a, double b, double p) {
    if (p > 0.5) return 1 - BetaQuantile(b, a, 1 - p);
    const Beta d(a, b);
    double x = quantile(d, p);
    if (!(x > 0) || !std::isfinite(x)) {
        // The tail's leading term: x^a / (a B(a, b)).
        x = std::exp((std::log(p) + std::log(a) + boost::math::lgamma(a, Pol()) + boost::math::lgamma(b, Pol()) -
                      boost::math::lgamma(a + b, Pol())) / a);
        if (!(x > 0) || !(x < 1)) return quantile(d, p);
    }
    for (int i = 0; i < 16; ++i) {
        const double c = cdf(d, x);
        if (!(c > 0) || std::fabs(c - p) <= 1e-15 * p) break;
        const double f = pdf(d, x);
        if (!(f > 0)) break;
        const double next = x * std::exp(-std::log(c / p) * c / (f * x));
        if (!(next > 0) || !(next < 1)) break;
        x = next;
    }
    return x;
}

// The smallest whole number of successes in n trials whose cumulative
// probability reaches alpha: halving over 0..n.
double BinomialInverse(double n, double p, double alpha) {
    const Binomial d(n, p);
    double lo = 0, hi = n;
    while (lo < hi) {
        const double mid = std::floor(lo + (hi - lo) / 2);
        const double c = cdf(d, mid);
        if (std::isnan(c)) return c;
        if (c >= alpha)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}


// A probability within 0..1 without its ends, as the inverses take it.
bool Inside(double p) { return p > 0 && p < 1; }

// ---- Normal ---------------------------------------------------------------

// NORM.DIST and NORMDIST: x, mean, standard deviation, cumulative.
Value NormDist(Context&, const Argv& a) {
    const Normal d(a.Num(1), a.Num(2));
    return Value::Number(a.Bool(3) ? cdf(d, a.Num(0)) : pdf(d, a.Num(0)));
}

Value NormInv(Context&, const Argv& a) {
    if (!Inside(a.Num(0))) return NumError();
    return Value::Number(quantile(Normal(a.Num(1), a.Num(2)), a.Num(0)));
}

// NORM.S.DIST: z and cumulative; NORMSDIST always cumulative.
Value NormSDist(Context&, const Argv& a) {
    const Normal d;
    return Value::Number(a.Bool(1) ? cdf(d, a.Num(0)) : pdf(d, a.Num(0)));
}

Value NormSInv(Context&, const Argv& a) {
    if (!Inside(a.Num(0))) return NumError();
    return Value::Number(quantile(Normal(), a.Num(0)));
}

// GAUSS: the chance of falling between the mean and z standard deviations
// from it; through erf, so that it keeps its digits near zero.
Value Gauss(Context&, const Argv& a) { return Value::Number(boost::math::erf(a.Num(0) / std::numbers::sqrt2, Pol()) / 2); }

// CONFIDENCE and CONFIDENCE.NORM: half the width of the interval about a
// mean of n values with known standard deviation.
Value ConfidenceNorm(Context&, const Argv& a) {
    const double alpha = a.Num(0), sigma = a.Num(1), n = a.Num(2);
    if (!Inside(alpha)) return NumError();
    return Value::Number(quantile(complement(Normal(), alpha / 2)) * sigma / std::sqrt(n));
}

Value ConfidenceT(Context&, const Argv& a) {
    const double alpha = a.Num(0), sigma = a.Num(1), n = a.Num(2);
    if (!Inside(alpha)) return NumError();
    if (n == 1) return Value::Fail(Error::Div0);
    return Value::Number(quantile(complement(StudentT(n - 1), alpha / 2)) * sigma / std::sqrt(n));
}

// ---- The error function -----------------------------------------------------

// ERF: from 0 to the limit, or between two limits; the difference taken of
// the complements where both lie on one side, so that far tails keep their
// digits.
Value Erf(Context&, const Argv& args) {
    const double a = args.Num(0), b = args.Num(1);
    if (args.Count() < 2) return Value::Number(boost::math::erf(a, Pol()));
    if (a >= 0 && b >= 0) return Value::Number(boost::math::erfc(a, Pol()) - boost::math::erfc(b, Pol()));
    if (a <= 0 && b <= 0) return Value::Number(boost::math::erfc(-b, Pol()) - boost::math::erfc(-a, Pol()));
    return Value::Number(boost::math::erf(b, Pol()) - boost::math::erf(a, Pol()));
}

// ---- Log-normal -------------------------------------------------------------

Value LogNormDist(Context&, const Argv& a) {
    const LogNormal d(a.Num(1), a.Num(2));
    return Value::Number(a.Bool(3) ? cdf(d, a.Num(0)) : pdf(d, a.Num(0)));
}

Value LogNormInv(Context&, const Argv& a) {
    if (!Inside(a.Num(0))) return NumError();
    return Value::Number(quantile(LogNormal(a.Num(1), a.Num(2)), a.Num(0)));
}

// ---- Student's t ------------------------------------------------------------

Value TDist(Context&, const Argv& a) {
    const StudentT d(a.Num(1));
    return Value::Number(a.Bool(2) ? cdf(d, a.Num(0)) : pdf(d, a.Num(0)));
}

Value TInv(Context&, const Argv& a) {
    if (!Inside(a.Num(0))) return NumError();
    return Value::Number(quantile(StudentT(a.Num(1)), a.Num(0)));
}

// T.INV.2T and TINV: the t whose two tails together hold p.
Value TInv2T(Context&, const Argv& a) {
    const double p = a.Num(0);
    if (p <= 0 || p > 1) return NumError();
    return Value::Number(quantile(complement(StudentT(a.Num(1)), p / 2)));
}

// ---- Chi-squared and F ------------------------------------------------------

Value ChiSqDist(Context&, const Argv& a) {
    const ChiSquared d(a.Num(1));
    return Value::Number(a.Bool(2) ? cdf(d, a.Num(0)) : pdf(d, a.Num(0)));
}

Value FDist(Context&, const Argv& a) {
    const FisherF d(a.Num(1), a.Num(2));
    return Value::Number(a.Bool(3) ? cdf(d, a.Num(0)) : pdf(d, a.Num(0)));
}

// ---- Beta and gamma -----------------------------------------------------------

// BETA.INV and BETAINV: the x between the bounds whose cumulative
// probability is p.
Value BetaInv(Context&, const Argv& args) {
    const double p = args.Num(0), a = args.Num(1), b = args.Num(2), lo = args.Num(3), hi = args.Num(4);
    if (p <= 0 || p > 1 || lo >= hi) return NumError();
    return Value::Number(lo + (hi - lo) * BetaQuantile(a, b, p));
}

Value GammaDist(Context&, const Argv& args) {
    const double x = args.Num(0), a = args.Num(1), b = args.Num(2);
    const bool cum = args.Bool(3);
    // At 0 the density is infinite below shape 1, the rate at 1, else 0.
    if (!cum && x == 0) return a < 1 ? NumError() : Value::Number(a == 1 ? 1 / b : 0);
    const Gamma d(a, b);
    return Value::Number(cum ? cdf(d, x) : pdf(d, x));
}

// ---- Exponential and Weibull --------------------------------------------------

Value ExponDist(Context&, const Argv& a) {
    const Exponential d(a.Num(1));
    return Value::Number(a.Bool(2) ? cdf(d, a.Num(0)) : pdf(d, a.Num(0)));
}

Value WeibullDist(Context&, const Argv& a) {
    const Weibull d(a.Num(1), a.Num(2));
    return Value::Number(a.Bool(3) ? cdf(d, a.Num(0)) : pdf(d, a.Num(0)));
}

// ---- Discrete -----------------------------------------------------------------

// BINOM.DIST and BINOMDIST: successes and trials cut to whole numbers.
Value BinomDist(Context&, const Argv& a) {
    const double k = a.Num(0), n = a.Num(1);
    if (k > n) return NumError();
    const Binomial d(n, a.Num(2));
    if (a.Bool(3)) return Value::Number(BinomialLower(k, n, a.Num(2)));
    return Value::Number(n * a.Num(2) * (1 - a.Num(2)) < kExpandedVariance ? pdf(d, k)
                                                                           : BinomialChance(k, n, a.Num(2), 1 - a.Num(2)));
}

// BINOM.DIST.RANGE: the chance of from s to s2 successes (s2 left out:
// exactly s) in the trials, each cut to a whole number. A short range is the
// sum of its chances by the saddle point, whose digits hold over any number
// of trials (the gamma functions' and a difference of cumulative chances
// near a half lose them); a longer one the difference of the cumulative
// chances of the smaller tails, kept within 0..1.
Value BinomDistRange(Context&, const Argv& a) {
    const double n = a.Num(0), p = a.Num(1), lo = a.Num(2);
    const double hi = a.Given(3) ? a.Num(3) : lo;
    if (lo > n || hi < lo || hi > n) return NumError();
    constexpr double kSummed = 1000;
    if (hi - lo < kSummed) {
        double sum = 0;
        for (double k = lo; k <= hi; ++k) sum += BinomialChance(k, n, p, 1 - p);
        return Value::Number(std::min(sum, 1.0));
    }
    const double below = lo > 0 ? BinomialLower(lo - 1, n, p) : 0;
    const double above = hi < n ? BinomialUpper(hi, n, p) : 0;
    const double chance = below < above ? BinomialLower(hi, n, p) - below : (lo > 0 ? BinomialUpper(lo - 1, n, p) : 1) - above;
    return Value::Number(std::clamp(chance, 0.0, 1.0));
}

// NEGBINOM.DIST: failures before the s-th success.
Value NegBinomDist(Context&, const Argv& a) {
    const NegBinomial d(a.Num(1), a.Num(2));
    return Value::Number(a.Bool(3) ? cdf(d, a.Num(0)) : pdf(d, a.Num(0)));
}

// POISSON and POISSON.DIST: events cut to a whole number.
Value PoissonDist(Context&, const Argv& a) {
    const double k = a.Num(0), mean = a.Num(1);
    const bool cum = a.Bool(2);
    if (mean == 0) return Value::Number(cum || k == 0 ? 1 : 0);
    const Poisson d(mean);
    return Value::Number(cum ? cdf(d, k) : pdf(d, k));
}

// ---- Tests of samples -----------------------------------------------------------

// T.TEST and TTEST: the chance of two samples' means differing so much by
// chance: paired (1), equal variances (2), unequal variances (3); one tail
// or two.
Value TTest(Context& cx, const Argv& args) {
    const Sample a = SampleOf(args.Val(0));
    if (a.V.IsError()) return a.V;
    const Sample b = SampleOf(args.Val(1));
    if (b.V.IsError()) return b.V;
    const double tails = args.Num(2), type = args.Num(3);
    if ((tails != 1 && tails != 2) || (type != 1 && type != 2 && type != 3)) return NumError();
    double t = 0, df = 0;
    if (type == 1) {
        // Paired by place; a pair with anything but two numbers is left out.
        if (a.Cols != b.Cols || a.Rows != b.Rows) return Value::Fail(Error::NA);
        std::vector<double> diffs;
        Value failed;
        const bool complete = ForEachHeld(cx, a, [&](int64_t col, int64_t row, const Value& v) {
            if (v.IsError()) {
                failed = v;
                return false;
            }
            if (!v.IsNumber()) return true;
            const Value w = SampleAt(cx, b, col, row);
            if (w.IsError()) {
                failed = w;
                return false;
            }
            if (w.IsNumber()) diffs.push_back(v.Num - w.Num);
            return true;
        });
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
        if (diffs.size() < 2) return Value::Fail(Error::Div0);
        double mean = 0, var = 0;
        MeanVariance(diffs, mean, var);
        if (var == 0) return Value::Fail(Error::Div0);
        const double n = double(diffs.size());
        t = std::fabs(mean) / std::sqrt(var / n);
        df = n - 1;
    } else {
        std::vector<double> xs, ys;
        Value failed = fstats::NumbersOf(cx, a.V, xs);
        if (failed.IsError()) return failed;
        failed = fstats::NumbersOf(cx, b.V, ys);
        if (failed.IsError()) return failed;
        if (xs.size() < 2 || ys.size() < 2) return Value::Fail(Error::Div0);
        double m1 = 0, v1 = 0, m2 = 0, v2 = 0;
        MeanVariance(xs, m1, v1);
        MeanVariance(ys, m2, v2);
        const double n1 = double(xs.size()), n2 = double(ys.size());
        if (type == 2) {
            const double pooled = ((n1 - 1) * v1 + (n2 - 1) * v2) / (n1 + n2 - 2);
            const double se = std::sqrt(pooled * (1 / n1 + 1 / n2));
            if (se == 0) return Value::Fail(Error::Div0);
            t = std::fabs(m1 - m2) / se;
            df = n1 + n2 - 2;
        } else {
            const double s1 = v1 / n1, s2 = v2 / n2;
            if (s1 + s2 == 0) return Value::Fail(Error::Div0);
            t = std::fabs(m1 - m2) / std::sqrt(s1 + s2);
            const double c = s1 / (s1 + s2);
            df = 1 / (c * c / (n1 - 1) + (1 - c) * (1 - c) / (n2 - 1));
        }
    }
    return Value::Number(tails * cdf(complement(StudentT(df), t)));
}

// Z.TEST and ZTEST: the one-tailed chance of a sample's mean lying so far
// above x; the sample's own standard deviation unless one is given.
Value ZTest(Context& cx, const Argv& a) {
    std::vector<double> xs;
    Value failed = fstats::NumbersOf(cx, a.Val(0), xs);
    if (failed.IsError()) return failed;
    const double x = a.Num(1);
    double sigma = a.Num(2);
    const bool given = a.Count() > 2;
    if (xs.empty()) return Value::Fail(Error::NA);
    if (given && sigma <= 0) return NumError();
    double mean = 0, var = 0;
    MeanVariance(xs, mean, var);
    if (!given) {
        if (xs.size() < 2 || var == 0) return Value::Fail(Error::Div0);
        sigma = std::sqrt(var);
    }
    const double z = (mean - x) / (sigma / std::sqrt(double(xs.size())));
    return Value::Number(cdf(complement(Normal(), z)));
}

// F.TEST and FTEST: the two-tailed chance that two samples' variances
// differ so much by chance.
Value FTest(Context& cx, Args& args) {
    std::vector<double> xs, ys;
    Value failed = fstats::NumbersOf(cx, args.Get(0), xs);
    if (failed.IsError()) return failed;
    failed = fstats::NumbersOf(cx, args.Get(1), ys);
    if (failed.IsError()) return failed;
    if (xs.size() < 2 || ys.size() < 2) return Value::Fail(Error::Div0);
    double m1 = 0, v1 = 0, m2 = 0, v2 = 0;
    MeanVariance(xs, m1, v1);
    MeanVariance(ys, m2, v2);
    if (v1 == 0 || v2 == 0) return Value::Fail(Error::Div0);
    const FisherF d(double(xs.size()) - 1, double(ys.size()) - 1);
    const double f = v1 / v2;
    return Value::Number(2 * std::min(cdf(d, f), cdf(complement(d, f))));
}

// CHISQ.TEST and CHITEST: observed against expected counts, place by place;
// the degrees of freedom from the table's shape.
Value ChiSqTest(Context& cx, Args& args) {
    const Sample observed = SampleOf(args.Get(0));
    if (observed.V.IsError()) return observed.V;
    const Sample expected = SampleOf(args.Get(1));
    if (expected.V.IsError()) return expected.V;
    if (observed.Cols != expected.Cols || observed.Rows != expected.Rows) return Value::Fail(Error::NA);
    const int64_t cols = observed.Cols, rows = observed.Rows;
    if (cols == 1 && rows == 1) return Value::Fail(Error::NA);
    const double df = cols > 1 && rows > 1 ? double(cols - 1) * double(rows - 1) : double(cols * rows - 1);
    double chi = 0;
    Value failed;
    const bool complete = ForEachHeld(cx, observed, [&](int64_t col, int64_t row, const Value& v) {
        if (v.IsError()) {
            failed = v;
            return false;
        }
        if (!v.IsNumber()) return true;
        const Value e = SampleAt(cx, expected, col, row);
        if (e.IsError()) {
            failed = e;
            return false;
        }
        if (!e.IsNumber()) return true;
        if (e.Num == 0) {
            failed = Value::Fail(Error::Div0);
            return false;
        }
        chi += (v.Num - e.Num) * (v.Num - e.Num) / e.Num;
        return true;
    });
    if (failed.IsError()) return failed;
    if (!complete) return Value::Fail(Error::Calc);
    if (chi < 0) return NumError();
    return Value::Number(cdf(complement(ChiSquared(df), chi)));
}

// ---- Single values ----------------------------------------------------------

Value GammaOf(Context&, const Argv& a) {
    const double x = a.Num(0);
    if (x <= 0 && x == std::floor(x)) return NumError();
    return Value::Number(boost::math::tgamma(x, ErrnoPolicy()));
}

Value Fisher(Context&, const Argv& a) {
    const double x = a.Num(0);
    if (x <= -1 || x >= 1) return NumError();
    return Value::Number(boost::math::atanh(x, ErrnoPolicy()));
}

// ---- The rows ---------------------------------------------------------------

// A probability, inclusive; degrees of freedom of chi-squared and F, whole
// and at most a spreadsheet's most (t takes any from 1).
constexpr Param kProb = arg::Num().Between(0, 1);
constexpr Param kFreedom = arg::Int().Between(1, kMostFreedom);
constexpr Param kPositive = arg::Num().Above(0);
constexpr Param kNotNegative = arg::Num().AtLeast(0);

Value NormSDistLegacy(Context&, const Argv& a) { return Value::Number(cdf(Normal(), a.Num(0))); }
Value Phi(Context&, const Argv& a) { return Value::Number(pdf(Normal(), a.Num(0))); }
Value ErfPrecise(Context&, const Argv& a) { return Value::Number(boost::math::erf(a.Num(0), Pol())); }
Value Erfc(Context&, const Argv& a) { return Value::Number(boost::math::erfc(a.Num(0), Pol())); }
// LOGNORMDIST: always cumulative.
Value LogNormDistLegacy(Context&, const Argv& a) { return Value::Number(cdf(LogNormal(a.Num(1), a.Num(2)), a.Num(0))); }
Value TDist2T(Context&, const Argv& a) { return Value::Number(2 * cdf(complement(StudentT(a.Num(1)), a.Num(0)))); }
Value TDistRt(Context&, const Argv& a) { return Value::Number(cdf(complement(StudentT(a.Num(1)), a.Num(0)))); }
// TDIST: x not below 0, one tail or two.
Value TDistLegacy(Context&, const Argv& a) { return Value::Number(a.Num(2) * cdf(complement(StudentT(a.Num(1)), a.Num(0)))); }
// CHISQ.DIST.RT and CHIDIST, F.DIST.RT and FDIST: the right tails.
Value ChiSqDistRt(Context&, const Argv& a) { return Value::Number(cdf(complement(ChiSquared(a.Num(1)), a.Num(0)))); }
Value ChiSqInv(Context&, const Argv& a) { return Value::Number(quantile(ChiSquared(a.Num(1)), a.Num(0))); }
Value ChiSqInvRt(Context&, const Argv& a) { return Value::Number(quantile(complement(ChiSquared(a.Num(1)), a.Num(0)))); }
Value FDistRt(Context&, const Argv& a) { return Value::Number(cdf(complement(FisherF(a.Num(1), a.Num(2)), a.Num(0)))); }
Value FInv(Context&, const Argv& a) { return Value::Number(quantile(FisherF(a.Num(1), a.Num(2)), a.Num(0))); }
Value FInvRt(Context&, const Argv& a) { return Value::Number(quantile(complement(FisherF(a.Num(1), a.Num(2)), a.Num(0)))); }
Value BetaDist(Context&, const Argv& a) { return BetaOf(a.Num(0), a.Num(1), a.Num(2), a.Bool(3), a.Num(4), a.Num(5)); }
Value BetaDistLegacy(Context&, const Argv& a) { return BetaOf(a.Num(0), a.Num(1), a.Num(2), true, a.Num(3), a.Num(4)); }
Value GammaInv(Context&, const Argv& a) { return Value::Number(quantile(Gamma(a.Num(1), a.Num(2)), a.Num(0))); }
// BINOM.INV and CRITBINOM: the fewest successes whose cumulative
// probability reaches alpha.
Value BinomInv(Context&, const Argv& a) { return Value::Number(BinomialInverse(a.Num(0), a.Num(1), a.Num(2))); }
Value NegBinomDistLegacy(Context&, const Argv& a) { return Value::Number(pdf(NegBinomial(a.Num(1), a.Num(2)), a.Num(0))); }
Value HypGeomDist(Context&, const Argv& a) { return HypGeomOf(a.Num(0), a.Num(1), a.Num(2), a.Num(3), a.Bool(4)); }
Value HypGeomDistLegacy(Context&, const Argv& a) { return HypGeomOf(a.Num(0), a.Num(1), a.Num(2), a.Num(3), false); }

constexpr std::initializer_list<Param> kBetaInv = {arg::Num(), kPositive, kPositive, arg::Num(0), arg::Num(1)};
constexpr std::initializer_list<Param> kConfidence = {arg::Num(), kPositive, arg::Int().AtLeast(1)};
constexpr std::initializer_list<Param> kNormDist = {arg::Num(), arg::Num(), kPositive, arg::Bool()};
constexpr std::initializer_list<Param> kNormInv = {arg::Num(), arg::Num(), kPositive};
constexpr std::initializer_list<Param> kChiSq = {kNotNegative, kFreedom};
constexpr std::initializer_list<Param> kChiSqInv = {kProb, kFreedom};
constexpr std::initializer_list<Param> kFRight = {kNotNegative, kFreedom, kFreedom};
constexpr std::initializer_list<Param> kFInv = {kProb, kFreedom, kFreedom};
constexpr std::initializer_list<Param> kGammaDist = {kNotNegative, kPositive, kPositive, arg::Bool()};
constexpr std::initializer_list<Param> kGammaInv = {kProb, kPositive, kPositive};
constexpr std::initializer_list<Param> kHypGeom = {arg::Int(), arg::Int(), arg::Int(), arg::Int(), arg::Bool()};
constexpr std::initializer_list<Param> kBinomDist = {arg::Int().AtLeast(0), arg::Int(), kProb, arg::Bool()};
constexpr std::initializer_list<Param> kBinomInv = {arg::Int().AtLeast(0), kProb, kProb};
constexpr std::initializer_list<Param> kNegBinom = {arg::Int().AtLeast(0), arg::Int().AtLeast(1), kProb, arg::Bool()};
constexpr std::initializer_list<Param> kLogNormDist = {kPositive, arg::Num(), kPositive, arg::Bool()};
constexpr std::initializer_list<Param> kPoisson = {arg::Int().AtLeast(0), kNotNegative, arg::Bool()};
constexpr std::initializer_list<Param> kTInv = {arg::Num(), arg::Int().AtLeast(1)};
constexpr std::initializer_list<Param> kTests = {arg::Ref(), arg::Ref(), arg::Int(), arg::Int()};
constexpr std::initializer_list<Param> kWeibull = {kNotNegative, kPositive, kPositive, arg::Bool()};
constexpr std::initializer_list<Param> kZTest = {arg::Ref(), arg::Num(), arg::Num()};

const FunctionInfo kDistributionsRows[] = {
    Row("BETA.DIST", 4, BetaDist, {arg::Num(), kPositive, kPositive, arg::Bool(), arg::Num(0), arg::Num(1)}),
    Row("BETA.INV", 3, BetaInv, kBetaInv),
    Row("BETADIST", 3, BetaDistLegacy, {arg::Num(), kPositive, kPositive, arg::Num(0), arg::Num(1)}),
    Row("BETAINV", 3, BetaInv, kBetaInv),
    Row("BINOM.DIST", 4, BinomDist, kBinomDist),
    Row("BINOM.DIST.RANGE", 3, BinomDistRange, {arg::Int().AtLeast(0), kProb, arg::Int().AtLeast(0), arg::Int().AtLeast(0)}),
    Row("BINOM.INV", 3, BinomInv, kBinomInv),
    Row("BINOMDIST", 4, BinomDist, kBinomDist),
    Row("CHIDIST", 2, ChiSqDistRt, kChiSq),
    Row("CHIINV", 2, ChiSqInvRt, kChiSqInv),
    Row("CHISQ.DIST", 3, ChiSqDist, {kNotNegative, kFreedom, arg::Bool()}),
    Row("CHISQ.DIST.RT", 2, ChiSqDistRt, kChiSq),
    Row("CHISQ.INV", 2, ChiSqInv, kChiSqInv),
    Row("CHISQ.INV.RT", 2, ChiSqInvRt, kChiSqInv),
    RawRow("CHISQ.TEST", 2, 2, ChiSqTest),
    RawRow("CHITEST", 2, 2, ChiSqTest),
    Row("CONFIDENCE", 3, ConfidenceNorm, kConfidence),
    Row("CONFIDENCE.NORM", 3, ConfidenceNorm, kConfidence),
    Row("CONFIDENCE.T", 3, ConfidenceT, kConfidence),
    Row("CRITBINOM", 3, BinomInv, kBinomInv),
    Row("ERF", 1, Erf, {arg::Num(), arg::Num()}),
    Row("ERF.PRECISE", 1, ErfPrecise, {arg::Num()}),
    Row("ERFC", 1, Erfc, {arg::Num()}),
    Row("ERFC.PRECISE", 1, Erfc, {arg::Num()}),
    Row("EXPON.DIST", 3, ExponDist, {kNotNegative, kPositive, arg::Bool()}),
    Row("EXPONDIST", 3, ExponDist, {kNotNegative, kPositive, arg::Bool()}),
    Row("F.DIST", 4, FDist, {kNotNegative, kFreedom, kFreedom, arg::Bool()}),
    Row("F.DIST.RT", 3, FDistRt, kFRight),
    Row("F.INV", 3, FInv, kFInv),
    Row("F.INV.RT", 3, FInvRt, kFInv),
    RawRow("F.TEST", 2, 2, FTest),
    Row("FDIST", 3, FDistRt, kFRight),
    Row("FINV", 3, FInvRt, kFInv),
    RawRow("FTEST", 2, 2, FTest),
    Row("GAMMA.DIST", 4, GammaDist, kGammaDist),
    Row("GAMMA.INV", 3, GammaInv, kGammaInv),
    Row("GAMMADIST", 4, GammaDist, kGammaDist),
    Row("GAMMAINV", 3, GammaInv, kGammaInv),
    Row("FISHER", 1, Fisher, {arg::Num()}),
    Row("FISHERINV", 1, [](Context&, const Argv& a) { return Value::Number(std::tanh(a.Num(0))); }, {arg::Num()}),
    Row("GAMMA", 1, GammaOf, {arg::Num()}),
    Row("GAMMALN", 1, [](Context&, const Argv& a) { return Value::Number(boost::math::lgamma(a.Num(0), ErrnoPolicy())); }, {kPositive}),
    Row("GAMMALN.PRECISE", 1, [](Context&, const Argv& a) { return Value::Number(boost::math::lgamma(a.Num(0), ErrnoPolicy())); }, {kPositive}),
    Row("GAUSS", 1, Gauss, {arg::Num()}),
    Row("HYPGEOM.DIST", 5, HypGeomDist, kHypGeom),
    Row("HYPGEOMDIST", 4, HypGeomDistLegacy, {arg::Int(), arg::Int(), arg::Int(), arg::Int()}),
    Row("LOGINV", 3, LogNormInv, kNormInv),
    Row("LOGNORM.DIST", 4, LogNormDist, kLogNormDist),
    Row("LOGNORM.INV", 3, LogNormInv, kNormInv),
    Row("LOGNORMDIST", 3, LogNormDistLegacy, {kPositive, arg::Num(), kPositive}),
    Row("NEGBINOM.DIST", 4, NegBinomDist, kNegBinom),
    Row("NEGBINOMDIST", 3, NegBinomDistLegacy, {arg::Int().AtLeast(0), arg::Int().AtLeast(1), kProb}),
    Row("NORM.DIST", 4, NormDist, kNormDist),
    Row("NORM.INV", 3, NormInv, kNormInv),
    Row("NORM.S.DIST", 2, NormSDist, {arg::Num(), arg::Bool()}),
    Row("NORM.S.INV", 1, NormSInv, {arg::Num()}),
    Row("NORMDIST", 4, NormDist, kNormDist),
    Row("NORMINV", 3, NormInv, kNormInv),
    Row("NORMSDIST", 1, NormSDistLegacy, {arg::Num()}),
    Row("NORMSINV", 1, NormSInv, {arg::Num()}),
    Row("PHI", 1, Phi, {arg::Num()}),
    Row("POISSON", 3, PoissonDist, kPoisson),
    Row("POISSON.DIST", 3, PoissonDist, kPoisson),
    Row("STANDARDIZE", 3, [](Context&, const Argv& a) { return Value::Number((a.Num(0) - a.Num(1)) / a.Num(2)); },
        {arg::Num(), arg::Num(), kPositive}),
    Row("T.DIST", 3, TDist, {arg::Num(), arg::Int().AtLeast(1), arg::Bool()}),
    Row("T.DIST.2T", 2, TDist2T, {kNotNegative, arg::Int().AtLeast(1)}),
    Row("T.DIST.RT", 2, TDistRt, kTInv),
    Row("T.INV", 2, TInv, kTInv),
    Row("T.INV.2T", 2, TInv2T, kTInv),
    Row("T.TEST", 4, TTest, kTests),
    Row("TDIST", 3, TDistLegacy, {kNotNegative, arg::Int().AtLeast(1), arg::Int().OneOf({1, 2})}),
    Row("TINV", 2, TInv2T, kTInv),
    Row("TTEST", 4, TTest, kTests),
    Row("WEIBULL", 4, WeibullDist, kWeibull),
    Row("WEIBULL.DIST", 4, WeibullDist, kWeibull),
    Row("Z.TEST", 2, ZTest, kZTest),
    Row("ZTEST", 2, ZTest, kZTest),
};

} // namespace fdist

FunctionRows DistributionsRows() { return {fdist::kDistributionsRows, std::size(fdist::kDistributionsRows)}; }

} // namespace platform::sheet::formula::fn
