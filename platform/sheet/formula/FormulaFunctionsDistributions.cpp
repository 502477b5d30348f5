// The probability distributions and the tests of samples, through Boost's
// distributions and special functions. Boost reports a domain, pole or
// overflow error by answering NaN or infinity rather than throwing; a
// result that is no finite number shows "#NUM!", as a spreadsheet shows it.
#include "platform/sheet/formula/FormulaFunctionsDistributions.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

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
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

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

Value NumError() { return Value::Fail(Error::Num); }

// A spreadsheet's largest degrees of freedom for chi-squared, F and t.
constexpr double kMostFreedom = 1e10;

// The arguments read in order, the first that fails kept to answer.
struct Reader {
    Context& Cx;
    Args& A;
    Value Fail;
    bool Num(size_t i, double& out, double dflt = 0) { return NumberArg(Cx, A, i, dflt, out, Fail); }
    // Counts and degrees of freedom, cut toward zero.
    bool Int(size_t i, double& out, double dflt = 0) { return IntegerArg(Cx, A, i, dflt, out, Fail); }
    bool Flag(size_t i, bool& out) { return BooleanArg(Cx, A, i, false, out, Fail); }
};

// Arguments already evaluated, held in place.
class HeldArgs final : public Args {
public:
    static constexpr size_t kMost = 6;
    Value V[kMost];
    bool Empty[kMost] = {};
    size_t N = 0;
    bool Elements = false;
    size_t Count() const override { return N; }
    bool IsEmpty(size_t i) const override { return Empty[i]; }
    Value Get(size_t i) override { return V[i]; }
    Value GetArray(size_t i) override { return V[i]; }
    bool ForElements() const override { return Elements; }
};

// Chi-squared and F refuse more than a spreadsheet's most; t takes any.
bool FreedomOk(double df) { return df >= 1 && df <= kMostFreedom; }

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
Value BetaOf(Reader& in, bool hasFlag) {
    double x = 0, a = 0, b = 0, lo = 0, hi = 1;
    bool cum = true;
    const size_t bounds = hasFlag ? 4 : 3;
    if (!in.Num(0, x) || !in.Num(1, a) || !in.Num(2, b) || (hasFlag && !in.Flag(3, cum)) ||
        !in.Num(bounds, lo, 0) || !in.Num(bounds + 1, hi, 1))
        return in.Fail;
    if (a <= 0 || b <= 0 || x < lo || x > hi || lo >= hi) return NumError();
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
Value HypGeomOf(Reader& in, bool hasFlag) {
    double k = 0, n = 0, m = 0, total = 0;
    bool cum = false;
    if (!in.Int(0, k) || !in.Int(1, n) || !in.Int(2, m) || !in.Int(3, total) || (hasFlag && !in.Flag(4, cum)))
        return in.Fail;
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

} // namespace fdist

Value LiftOverHeld(Context& cx, Args& args, FunctionBody body) {
    using namespace fdist;
    if (args.Count() > HeldArgs::kMost) return LiftOver(cx, args, body);
    HeldArgs held;
    held.N = args.Count();
    held.Elements = args.ForElements();
    bool arrays = false;
    for (size_t i = 0; i < held.N; ++i) {
        held.Empty[i] = args.IsEmpty(i);
        held.V[i] = args.Get(i);
        const Value& v = held.V[i];
        if (v.IsArray() || (held.Elements && v.IsRef() && !v.R.IsCell())) arrays = true;
    }
    return arrays ? LiftOver(cx, held, body) : body(cx, held);
}

// ---- Normal ---------------------------------------------------------------

// NORM.DIST and NORMDIST: x, mean, standard deviation, cumulative.
Value FnNormDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, mu = 0, sigma = 0;
    bool cum = false;
    if (!in.Num(0, x) || !in.Num(1, mu) || !in.Num(2, sigma) || !in.Flag(3, cum)) return in.Fail;
    if (sigma <= 0) return NumError();
    const Normal d(mu, sigma);
    return Value::Number(cum ? cdf(d, x) : pdf(d, x));
}

Value FnNormInv(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, mu = 0, sigma = 0;
    if (!in.Num(0, p) || !in.Num(1, mu) || !in.Num(2, sigma)) return in.Fail;
    if (p <= 0 || p >= 1 || sigma <= 0) return NumError();
    return Value::Number(quantile(Normal(mu, sigma), p));
}

// NORM.S.DIST: z and cumulative; NORMSDIST always cumulative.
Value FnNormSDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double z = 0;
    bool cum = false;
    if (!in.Num(0, z) || !in.Flag(1, cum)) return in.Fail;
    const Normal d;
    return Value::Number(cum ? cdf(d, z) : pdf(d, z));
}

Value FnNormSDistLegacy(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double z = 0;
    if (!in.Num(0, z)) return in.Fail;
    return Value::Number(cdf(Normal(), z));
}

Value FnNormSInv(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0;
    if (!in.Num(0, p)) return in.Fail;
    if (p <= 0 || p >= 1) return NumError();
    return Value::Number(quantile(Normal(), p));
}

Value FnPhi(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0;
    if (!in.Num(0, x)) return in.Fail;
    return Value::Number(pdf(Normal(), x));
}

// GAUSS: the chance of falling between the mean and z standard deviations
// from it; through erf, so that it keeps its digits near zero.
Value FnGauss(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double z = 0;
    if (!in.Num(0, z)) return in.Fail;
    return Value::Number(boost::math::erf(z / std::numbers::sqrt2, Pol()) / 2);
}

// CONFIDENCE and CONFIDENCE.NORM: half the width of the interval about a
// mean of n values with known standard deviation.
Value FnConfidence(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double alpha = 0, sigma = 0, n = 0;
    if (!in.Num(0, alpha) || !in.Num(1, sigma) || !in.Int(2, n)) return in.Fail;
    if (alpha <= 0 || alpha >= 1 || sigma <= 0 || n < 1) return NumError();
    return Value::Number(quantile(complement(Normal(), alpha / 2)) * sigma / std::sqrt(n));
}

Value FnConfidenceT(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double alpha = 0, sigma = 0, n = 0;
    if (!in.Num(0, alpha) || !in.Num(1, sigma) || !in.Int(2, n)) return in.Fail;
    if (alpha <= 0 || alpha >= 1 || sigma <= 0 || n < 1) return NumError();
    if (n == 1) return Value::Fail(Error::Div0);
    return Value::Number(quantile(complement(StudentT(n - 1), alpha / 2)) * sigma / std::sqrt(n));
}

// ---- The error function -----------------------------------------------------

// ERF: from 0 to the limit, or between two limits; the difference taken of
// the complements where both lie on one side, so that far tails keep their
// digits.
Value FnErf(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double a = 0, b = 0;
    if (!in.Num(0, a)) return in.Fail;
    if (args.Count() < 2) return Value::Number(boost::math::erf(a, Pol()));
    if (!in.Num(1, b)) return in.Fail;
    if (a >= 0 && b >= 0) return Value::Number(boost::math::erfc(a, Pol()) - boost::math::erfc(b, Pol()));
    if (a <= 0 && b <= 0) return Value::Number(boost::math::erfc(-b, Pol()) - boost::math::erfc(-a, Pol()));
    return Value::Number(boost::math::erf(b, Pol()) - boost::math::erf(a, Pol()));
}

Value FnErfPrecise(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0;
    if (!in.Num(0, x)) return in.Fail;
    return Value::Number(boost::math::erf(x, Pol()));
}

Value FnErfc(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0;
    if (!in.Num(0, x)) return in.Fail;
    return Value::Number(boost::math::erfc(x, Pol()));
}

// ---- Log-normal -------------------------------------------------------------

Value FnLogNormDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, mu = 0, sigma = 0;
    bool cum = false;
    if (!in.Num(0, x) || !in.Num(1, mu) || !in.Num(2, sigma) || !in.Flag(3, cum)) return in.Fail;
    if (x <= 0 || sigma <= 0) return NumError();
    const LogNormal d(mu, sigma);
    return Value::Number(cum ? cdf(d, x) : pdf(d, x));
}

// LOGNORMDIST: always cumulative.
Value FnLogNormDistLegacy(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, mu = 0, sigma = 0;
    if (!in.Num(0, x) || !in.Num(1, mu) || !in.Num(2, sigma)) return in.Fail;
    if (x <= 0 || sigma <= 0) return NumError();
    return Value::Number(cdf(LogNormal(mu, sigma), x));
}

Value FnLogNormInv(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, mu = 0, sigma = 0;
    if (!in.Num(0, p) || !in.Num(1, mu) || !in.Num(2, sigma)) return in.Fail;
    if (p <= 0 || p >= 1 || sigma <= 0) return NumError();
    return Value::Number(quantile(LogNormal(mu, sigma), p));
}

// ---- Student's t ------------------------------------------------------------

Value FnTDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, df = 0;
    bool cum = false;
    if (!in.Num(0, x) || !in.Int(1, df) || !in.Flag(2, cum)) return in.Fail;
    if (df < 1) return NumError();
    const StudentT d(df);
    return Value::Number(cum ? cdf(d, x) : pdf(d, x));
}

Value FnTDist2T(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, df = 0;
    if (!in.Num(0, x) || !in.Int(1, df)) return in.Fail;
    if (x < 0 || df < 1) return NumError();
    return Value::Number(2 * cdf(complement(StudentT(df), x)));
}

Value FnTDistRt(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, df = 0;
    if (!in.Num(0, x) || !in.Int(1, df)) return in.Fail;
    if (df < 1) return NumError();
    return Value::Number(cdf(complement(StudentT(df), x)));
}

// TDIST: x not below 0, one tail or two.
Value FnTDistLegacy(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, df = 0, tails = 0;
    if (!in.Num(0, x) || !in.Int(1, df) || !in.Int(2, tails)) return in.Fail;
    if (x < 0 || (tails != 1 && tails != 2) || df < 1) return NumError();
    return Value::Number(tails * cdf(complement(StudentT(df), x)));
}

Value FnTInv(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, df = 0;
    if (!in.Num(0, p) || !in.Int(1, df)) return in.Fail;
    if (p <= 0 || p >= 1 || df < 1) return NumError();
    return Value::Number(quantile(StudentT(df), p));
}

// T.INV.2T and TINV: the t whose two tails together hold p.
Value FnTInv2T(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, df = 0;
    if (!in.Num(0, p) || !in.Int(1, df)) return in.Fail;
    if (p <= 0 || p > 1 || df < 1) return NumError();
    return Value::Number(quantile(complement(StudentT(df), p / 2)));
}

// ---- Chi-squared ----------------------------------------------------------

Value FnChiSqDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, df = 0;
    bool cum = false;
    if (!in.Num(0, x) || !in.Int(1, df) || !in.Flag(2, cum)) return in.Fail;
    if (x < 0 || !FreedomOk(df)) return NumError();
    const ChiSquared d(df);
    return Value::Number(cum ? cdf(d, x) : pdf(d, x));
}

// CHISQ.DIST.RT and CHIDIST: the right tail.
Value FnChiSqDistRt(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, df = 0;
    if (!in.Num(0, x) || !in.Int(1, df)) return in.Fail;
    if (x < 0 || !FreedomOk(df)) return NumError();
    return Value::Number(cdf(complement(ChiSquared(df), x)));
}

Value FnChiSqInv(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, df = 0;
    if (!in.Num(0, p) || !in.Int(1, df)) return in.Fail;
    if (p < 0 || p > 1 || !FreedomOk(df)) return NumError();
    return Value::Number(quantile(ChiSquared(df), p));
}

Value FnChiSqInvRt(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, df = 0;
    if (!in.Num(0, p) || !in.Int(1, df)) return in.Fail;
    if (p < 0 || p > 1 || !FreedomOk(df)) return NumError();
    return Value::Number(quantile(complement(ChiSquared(df), p)));
}

// ---- F ----------------------------------------------------------------------

Value FnFDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, d1 = 0, d2 = 0;
    bool cum = false;
    if (!in.Num(0, x) || !in.Int(1, d1) || !in.Int(2, d2) || !in.Flag(3, cum)) return in.Fail;
    if (x < 0 || !FreedomOk(d1) || !FreedomOk(d2)) return NumError();
    const FisherF d(d1, d2);
    return Value::Number(cum ? cdf(d, x) : pdf(d, x));
}

// F.DIST.RT and FDIST: the right tail.
Value FnFDistRt(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, d1 = 0, d2 = 0;
    if (!in.Num(0, x) || !in.Int(1, d1) || !in.Int(2, d2)) return in.Fail;
    if (x < 0 || !FreedomOk(d1) || !FreedomOk(d2)) return NumError();
    return Value::Number(cdf(complement(FisherF(d1, d2), x)));
}

Value FnFInv(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, d1 = 0, d2 = 0;
    if (!in.Num(0, p) || !in.Int(1, d1) || !in.Int(2, d2)) return in.Fail;
    if (p < 0 || p > 1 || !FreedomOk(d1) || !FreedomOk(d2)) return NumError();
    return Value::Number(quantile(FisherF(d1, d2), p));
}

Value FnFInvRt(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, d1 = 0, d2 = 0;
    if (!in.Num(0, p) || !in.Int(1, d1) || !in.Int(2, d2)) return in.Fail;
    if (p < 0 || p > 1 || !FreedomOk(d1) || !FreedomOk(d2)) return NumError();
    return Value::Number(quantile(complement(FisherF(d1, d2), p)));
}

// ---- Beta and gamma -----------------------------------------------------------

Value FnBetaDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    return BetaOf(in, true);
}

Value FnBetaDistLegacy(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    return BetaOf(in, false);
}

// BETA.INV and BETAINV: the x between the bounds whose cumulative
// probability is p.
Value FnBetaInv(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, a = 0, b = 0, lo = 0, hi = 1;
    if (!in.Num(0, p) || !in.Num(1, a) || !in.Num(2, b) || !in.Num(3, lo, 0) || !in.Num(4, hi, 1)) return in.Fail;
    if (p <= 0 || p > 1 || a <= 0 || b <= 0 || lo >= hi) return NumError();
    return Value::Number(lo + (hi - lo) * BetaQuantile(a, b, p));
}

Value FnGammaDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, a = 0, b = 0;
    bool cum = false;
    if (!in.Num(0, x) || !in.Num(1, a) || !in.Num(2, b) || !in.Flag(3, cum)) return in.Fail;
    if (x < 0 || a <= 0 || b <= 0) return NumError();
    // At 0 the density is infinite below shape 1, the rate at 1, else 0.
    if (!cum && x == 0) return a < 1 ? NumError() : Value::Number(a == 1 ? 1 / b : 0);
    const Gamma d(a, b);
    return Value::Number(cum ? cdf(d, x) : pdf(d, x));
}

Value FnGammaInv(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double p = 0, a = 0, b = 0;
    if (!in.Num(0, p) || !in.Num(1, a) || !in.Num(2, b)) return in.Fail;
    if (p < 0 || p > 1 || a <= 0 || b <= 0) return NumError();
    return Value::Number(quantile(Gamma(a, b), p));
}

// ---- Exponential and Weibull --------------------------------------------------

Value FnExponDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, lambda = 0;
    bool cum = false;
    if (!in.Num(0, x) || !in.Num(1, lambda) || !in.Flag(2, cum)) return in.Fail;
    if (x < 0 || lambda <= 0) return NumError();
    const Exponential d(lambda);
    return Value::Number(cum ? cdf(d, x) : pdf(d, x));
}

Value FnWeibull(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double x = 0, a = 0, b = 0;
    bool cum = false;
    if (!in.Num(0, x) || !in.Num(1, a) || !in.Num(2, b) || !in.Flag(3, cum)) return in.Fail;
    if (x < 0 || a <= 0 || b <= 0) return NumError();
    const Weibull d(a, b);
    return Value::Number(cum ? cdf(d, x) : pdf(d, x));
}

// ---- Discrete -----------------------------------------------------------------

// BINOM.DIST and BINOMDIST: successes and trials cut to whole numbers.
Value FnBinomDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double k = 0, n = 0, p = 0;
    bool cum = false;
    if (!in.Int(0, k) || !in.Int(1, n) || !in.Num(2, p) || !in.Flag(3, cum)) return in.Fail;
    if (k < 0 || k > n || p < 0 || p > 1) return NumError();
    const Binomial d(n, p);
    return Value::Number(cum ? cdf(d, k) : pdf(d, k));
}

// BINOM.INV and CRITBINOM: the fewest successes whose cumulative
// probability reaches alpha.
Value FnBinomInv(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double n = 0, p = 0, alpha = 0;
    if (!in.Int(0, n) || !in.Num(1, p) || !in.Num(2, alpha)) return in.Fail;
    if (n < 0 || p < 0 || p > 1 || alpha < 0 || alpha > 1) return NumError();
    return Value::Number(BinomialInverse(n, p, alpha));
}

// NEGBINOM.DIST: failures before the s-th success.
Value FnNegBinomDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double f = 0, s = 0, p = 0;
    bool cum = false;
    if (!in.Int(0, f) || !in.Int(1, s) || !in.Num(2, p) || !in.Flag(3, cum)) return in.Fail;
    if (f < 0 || s < 1 || p < 0 || p > 1) return NumError();
    const NegBinomial d(s, p);
    return Value::Number(cum ? cdf(d, f) : pdf(d, f));
}

Value FnNegBinomDistLegacy(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double f = 0, s = 0, p = 0;
    if (!in.Int(0, f) || !in.Int(1, s) || !in.Num(2, p)) return in.Fail;
    if (f < 0 || s < 1 || p < 0 || p > 1) return NumError();
    return Value::Number(pdf(NegBinomial(s, p), f));
}

Value FnHypGeomDist(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    return HypGeomOf(in, true);
}

Value FnHypGeomDistLegacy(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    return HypGeomOf(in, false);
}

// POISSON and POISSON.DIST: events cut to a whole number.
Value FnPoisson(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    double k = 0, mean = 0;
    bool cum = false;
    if (!in.Int(0, k) || !in.Num(1, mean) || !in.Flag(2, cum)) return in.Fail;
    if (k < 0 || mean < 0) return NumError();
    if (mean == 0) return Value::Number(cum || k == 0 ? 1 : 0);
    const Poisson d(mean);
    return Value::Number(cum ? cdf(d, k) : pdf(d, k));
}

// ---- Tests of samples -----------------------------------------------------------

// T.TEST and TTEST: the chance of two samples' means differing so much by
// chance: paired (1), equal variances (2), unequal variances (3); one tail
// or two.
Value FnTTest(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    const Sample a = SampleOf(args.Get(0));
    if (a.V.IsError()) return a.V;
    const Sample b = SampleOf(args.Get(1));
    if (b.V.IsError()) return b.V;
    double tails = 0, type = 0;
    if (!in.Int(2, tails) || !in.Int(3, type)) return in.Fail;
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
        Value failed = NumbersIn(cx, a.V, xs);
        if (failed.IsError()) return failed;
        failed = NumbersIn(cx, b.V, ys);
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

// F.TEST and FTEST: the two-tailed chance that two samples' variances
// differ so much by chance.
Value FnFTest(Context& cx, Args& args) {
    using namespace fdist;
    std::vector<double> xs, ys;
    Value failed = NumbersIn(cx, args.Get(0), xs);
    if (failed.IsError()) return failed;
    failed = NumbersIn(cx, args.Get(1), ys);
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
Value FnChiSqTest(Context& cx, Args& args) {
    using namespace fdist;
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

// Z.TEST and ZTEST: the one-tailed chance of a sample's mean lying so far
// above x; the sample's own standard deviation unless one is given.
Value FnZTest(Context& cx, Args& args) {
    using namespace fdist;
    Reader in{cx, args, {}};
    std::vector<double> xs;
    Value failed = NumbersIn(cx, args.Get(0), xs);
    if (failed.IsError()) return failed;
    double x = 0, sigma = 0;
    if (!in.Num(1, x)) return in.Fail;
    const bool given = args.Count() > 2;
    if (given && !in.Num(2, sigma)) return in.Fail;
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

} // namespace platform::sheet::formula::fn
