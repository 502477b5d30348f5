// Arithmetic of single numbers: rounding (ROUND and kin, to multiples:
// CEILING, FLOOR, MROUND and their MATH and PRECISE forms), ABS, SIGN, MOD,
// QUOTIENT, SQRT, POWER, EXP and the logarithms; whole numbers (ODD, EVEN,
// FACT, COMBIN, PERMUT, GCD, LCM, MULTINOMIAL, the bit functions); random
// numbers; SERIESSUM.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/binomial.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace farith {

// Boost's functions answer a value out of range (+inf) rather than throw.
using QuietPolicy = boost::math::policies::policy<boost::math::policies::overflow_error<boost::math::policies::errno_on_error>,
                                                  boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
                                                  boost::math::policies::evaluation_error<boost::math::policies::errno_on_error>>;

// From here on a double holds only whole numbers, and not every one.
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
    // Past 15 digits a number is whole already, and exact: rounding it to
    // 15 digits would make another number (2^53+2).
    const auto whole = [](double d) { return std::trunc(std::fabs(d) >= 1e15 ? d : Approx15(d)); };
    for (size_t i = first; i < args.Count(); ++i) {
        Value failed;
        const Value a = args.Get(i);
        if (a.IsRef() && a.R.IsCell()) {
            // A cell named alone reads as an argument given directly: an
            // empty one is 0, a text as a number ("" and others "#VALUE!").
            const Value v = cx.CellValue(a.R.Sheet, a.R.Left, a.R.Top);
            double d = 0;
            Error e{};
            if (!ToNumber(v, d, e)) return Value::Fail(e);
            out.push_back(whole(d));
            continue;
        }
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
            out.push_back(whole(d));
            return true;
        });
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
    }
    return Value::Blank();
}

// A number the bit functions take: whole, 0 up to 2^48 exclusive.
bool BitOk(double x) { return !(x < 0 || x >= kBitLimit || x != std::floor(x)); }

template <class F>
Value Bitwise(const Argv& args, F f) {
    const double a = args.Num(0), b = args.Num(1);
    if (!BitOk(a) || !BitOk(b)) return Value::Fail(Error::Num);
    return Value::Number(double(f(uint64_t(a), uint64_t(b))));
}

// BITLSHIFT and BITRSHIFT: a shift of at most 53 places either way (a
// negative one shifts the other way); bits shifted out to the right are lost.
Value Shifted(const Argv& a, bool left) {
    const double x = a.Num(0);
    if (!BitOk(x)) return Value::Fail(Error::Num);
    double shift = std::floor(Approx15(a.Num(1)));  // -2.5 places are 3 to the right
    if (std::fabs(shift) > 53) return Value::Fail(Error::Num);
    if (!left) shift = -shift;
    if (shift >= 0) return Value::Number(std::ldexp(x, int(shift)));
    return Value::Number(std::floor(std::ldexp(x, int(shift))));
}

// A quotient taken at 15 digits, so that 0.3/0.1 counts as 3 multiples.
double Multiples(double x, double step) { return Approx15(x / step); }

// x to a multiple of |step| up (toward plus infinity) or down; a step of 0
// gives 0. The quotient is taken at 15 digits, so that 0.3 is 3 steps of 0.1.
Value ToMultiple(double x, double step, bool up) {
    step = std::fabs(step);
    if (x == 0 || step == 0) return Value::Number(0);
    const double q = Approx15(x / step);
    return Value::Number((up ? std::ceil(q) : std::floor(q)) * step);
}

// CEILING.MATH and FLOOR.MATH: a step of 1 unless given; a negative number
// with a mode other than 0 goes the other way (away from zero for
// CEILING.MATH, toward it for FLOOR.MATH).
Value MathRounded(const Argv& a, bool up) {
    const double x = a.Num(0);
    if (x < 0 && a.Num(2) != 0) up = !up;
    return ToMultiple(x, a.Num(1), up);
}

// CEILING and FLOOR to a multiple of the step: a positive number with a
// negative step is "#NUM!"; a negative number with a positive step goes
// toward plus infinity (CEILING) or minus infinity (FLOOR), with a negative
// step away from zero (CEILING) or toward it (FLOOR).
Value Ceiling(Context&, const Argv& a) {
    const double x = a.Num(0), step = a.Num(1);
    if (x == 0 || step == 0) return Value::Number(0);
    if (x > 0 && step < 0) return Value::Fail(Error::Num);
    return Value::Number(std::ceil(Multiples(x, step)) * step);
}

Value Floor(Context&, const Argv& a) {
    const double x = a.Num(0), step = a.Num(1);
    if (x == 0) return Value::Number(0);
    if (step == 0) return Value::Fail(Error::Div0);
    if (x > 0 && step < 0) return Value::Fail(Error::Num);
    return Value::Number(std::floor(Multiples(x, step)) * step);
}

// LOG: to base 10 unless given; a base of 1 "#DIV/0!".
Value Log(Context&, const Argv& a) {
    const double x = a.Num(0), base = a.Num(1);
    if (base == 1) return Value::Fail(Error::Div0);
    // Powers of ten come out whole (LOG(1000) is 3, not 2.9999999999999996).
    if (base == 10) return Value::Number(std::log10(x));
    return Value::Number(std::log(x) / std::log(base));
}

// MOD: the remainder takes the divisor's sign (MOD(-7,3) is 2).
Value Mod(Context&, const Argv& args) {
    const double a = args.Num(0), b = args.Num(1);
    // By a whole divisor the remainder is exact (MOD(1E+15,7) is 6): no
    // quotient is rounded on the way. From 2^53, where a number's last
    // digits are lost, Calc's rounded way stays (MOD(1E+20,3) is 0).
    if (b == std::trunc(b) && std::fabs(a) < kWholeLimit) {
        double r = std::fmod(a, b);
        if (r != 0 && ((r < 0) != (b < 0))) r += b;
        return Value::Number(r);
    }
    // a - b*INT(a/b), the quotient taken at 15 digits and a remainder lost
    // in the last bits counted as none: MOD(3,0.1) is 0, not 0.0999...
    const double q = std::floor(Approx15(a / b));
    const double whole = q * b;
    if (NearlyEqual(a, whole)) return Value::Number(0);
    double r = a - whole;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return Value::Number(r);
}

Value Power(Context&, const Argv& args) {
    const double a = args.Num(0), b = args.Num(1);
    if (a == 0 && b == 0) return Value::Fail(Error::Num);
    if (a == 0 && b < 0) return Value::Fail(Error::Div0);
    if (a < 0 && b != std::trunc(b)) return Value::Fail(Error::Num);
    return Value::Number(std::pow(a, b));
}

// k steps, where the product lands a bit or two off the number of 15
// digits it stands for (61 x 0.1 is 6.1000000000000005): that number. A
// product far from any such number (a whole number past 15 digits) stays.
double StepsOf(double k, double step) {
    const double p = k * step, near = Approx15(p);
    return std::fabs(near - p) <= std::fabs(p) * 0x1p-50 ? near : p;
}

// MROUND: to the nearest multiple, halves away from zero; a number and a
// multiple of different signs "#NUM!".
Value MRound(Context&, const Argv& a) {
    const double x = a.Num(0), step = a.Num(1);
    if (x == 0 || step == 0) return Value::Number(0);
    if ((x < 0) != (step < 0)) return Value::Fail(Error::Num);
    return Value::Number(StepsOf(std::round(Approx15(x / step)), step));
}

// ODD and EVEN: away from zero to the next odd or even whole number.
Value Odd(Context&, const Argv& a) {
    const double x = a.Num(0);
    double up = std::ceil(Approx15(std::fabs(x)));
    if (std::fmod(up, 2) == 0) up += 1;
    return Value::Number(x < 0 ? -up : up);
}

Value Even(Context&, const Argv& a) {
    const double x = a.Num(0);
    const double up = std::ceil(Approx15(std::fabs(x) / 2)) * 2;
    return Value::Number(x < 0 ? -up : up);
}

// FACT: 1 x 2 x ... up to the number cut to a whole one.
Value Fact(Context&, const Argv& a) {
    const double n = std::trunc(a.Num(0));
    if (n > 170) return Value::Fail(Error::Num);
    double f = 1;
    for (double k = 2; k <= n; ++k) f *= k;
    return Value::Number(f);
}

// COMBIN: the ways to choose k of n, both cut to whole numbers.
Value Combin(Context&, const Argv& a) {
    const double n = a.Num(0), k = a.Num(1);
    if (n < 0 || k < 0 || k > n) return Value::Fail(Error::Num);
    return Value::Number(Binomial(n, k));
}

// COMBINA: the same with each of the n chosen any number of times; k at
// most n, and none of none is 0.
Value CombinA(Context&, const Argv& a) {
    const double n = a.Num(0), k = a.Num(1);
    if (n < 0 || k < 0 || n < k) return Value::Fail(Error::Num);
    if (n == 0) return Value::Number(0);
    return Value::Number(Binomial(n + k - 1, k));
}

// PERMUT: the ordered choices of k of n (both cut to whole numbers).
Value Permut(Context&, const Argv& a) {
    const double n = a.Num(0), k = a.Num(1);
    if (n <= 0 || k < 0 || n < k) return Value::Fail(Error::Num);
    double p = 1;
    // Every factor but the last is 2 or more: past a thousand or so the
    // product is no finite number.
    for (double f = n; f > n - k && std::isfinite(p); --f) p *= f;
    return Value::Number(p);
}

// GCD and LCM of whole numbers from 0, of any size (as Calc: Excel answers
// "#NUM!" from 2^53, where a double no longer holds every whole number);
// an LCM from 2^53 on is "#NUM!", as it may not be the one it stands for.
Value FnGcd(Context& cx, Args& args) {
    std::vector<double> xs;
    Value failed = WholeNumbersOf(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    double g = 0;
    for (const double x : xs) {
        if (x < 0) return Value::Fail(Error::Num);
        g = WholeGcd(x, g);
    }
    return Value::Number(g);
}

Value FnLcm(Context& cx, Args& args) {
    std::vector<double> xs;
    Value failed = WholeNumbersOf(cx, args, 0, xs);
    if (failed.IsError()) return failed;
    double l = 1;
    for (const double x : xs) {
        if (x < 0) return Value::Fail(Error::Num);
        if (x == 0 || l == 0) {
            l = 0;
            continue;
        }
        l = l / WholeGcd(l, x) * x;
        // A multiple from 2^53 on may not be the whole number it stands for.
        if (l >= kWholeLimit) return Value::Fail(Error::Num);
    }
    return Value::Number(xs.empty() ? 0 : l);
}

// MULTINOMIAL: (a+b+...)! / (a! b! ...), as a product of binomials so that
// it stays in range while the answer does.
Value FnMultinomial(Context& cx, Args& args) {
    std::vector<double> xs;
    Value failed = WholeNumbersOf(cx, args, 0, xs);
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


// A number in 0 (included) to 1 (excluded), of 53 random bits.
double RandomFraction() { return double(RandomBits()() >> 11) * 0x1.0p-53; }

Value FnRand(Context&, Args&) { return Value::Number(RandomFraction()); }

// RANDBETWEEN: a whole number from the bottom (rounded up) to the top
// (rounded down), each as likely.
Value RandBetween(Context&, const Argv& a) {
    double lo = 0, hi = 0;
    if (!DrawBounds(a.Num(0), a.Num(1), lo, hi)) return Value::Fail(Error::Num);
    return Value::Number(DrawBetween(RandomBits(), lo, hi));
}

// SERIESSUM(x, n, m, coefficients): the sum of a(i) x^(n + i m) over the
// coefficients in order (row by row); what of a range or an array is no
// number adds nothing. Powers as POWER takes them: 0^0 "#NUM!", 0 to a
// negative power "#DIV/0!".
Value SeriesSum(Context& cx, const Argv& args) {
    const double x = args.Num(0), n = args.Num(1), m = args.Num(2);
    const Value& a = args.Val(3);
    if (a.IsError()) return a;
    Value failed;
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

// ---- The rows ---------------------------------------------------------------

// A row drawn again at every calculation.
constexpr FunctionInfo Drawn(FunctionInfo f) {
    f.Volatile = true;
    return f;
}

Value FnPi(Context&, Args&) { return Value::Number(std::numbers::pi); }

constexpr Param kNum = arg::Num();
constexpr Param kStep = arg::Num(1).EmptyLeftOut();  // the step of the MATH and PRECISE forms

const FunctionInfo kArithmeticRows[] = {
    Row("ABS", 1, [](Context&, const Argv& a) { return Value::Number(std::fabs(a.Num(0))); }, {kNum}),
    Row("BITAND", 2, [](Context&, const Argv& a) { return Bitwise(a, [](uint64_t x, uint64_t y) { return x & y; }); }, {kNum, kNum}),
    Row("BITLSHIFT", 2, [](Context&, const Argv& a) { return Shifted(a, true); }, {kNum, kNum}),
    Row("BITOR", 2, [](Context&, const Argv& a) { return Bitwise(a, [](uint64_t x, uint64_t y) { return x | y; }); }, {kNum, kNum}),
    Row("BITRSHIFT", 2, [](Context&, const Argv& a) { return Shifted(a, false); }, {kNum, kNum}),
    Row("BITXOR", 2, [](Context&, const Argv& a) { return Bitwise(a, [](uint64_t x, uint64_t y) { return x ^ y; }); }, {kNum, kNum}),
    Row("CEILING", 2, Ceiling, {kNum, kNum}),
    Row("CEILING.MATH", 1, [](Context&, const Argv& a) { return MathRounded(a, true); }, {kNum, kStep, kNum}),
    // CEILING.PRECISE, ISO.CEILING and FLOOR.PRECISE: the step's sign
    // ignored, always up or always down.
    Row("CEILING.PRECISE", 1, [](Context&, const Argv& a) { return ToMultiple(a.Num(0), a.Num(1), true); }, {kNum, kStep}),
    Row("COMBIN", 2, Combin, {arg::Int(), arg::Int()}),
    Row("COMBINA", 2, CombinA, {arg::Int(), arg::Int()}),
    Row("EVEN", 1, Even, {kNum}),
    Row("EXP", 1, [](Context&, const Argv& a) { return Value::Number(std::exp(a.Num(0))); }, {kNum}),
    Row("FACT", 1, Fact, {arg::Num().AtLeast(0)}),
    Row("FLOOR", 2, Floor, {kNum, kNum}),
    Row("FLOOR.MATH", 1, [](Context&, const Argv& a) { return MathRounded(a, false); }, {kNum, kStep, kNum}),
    Row("FLOOR.PRECISE", 1, [](Context&, const Argv& a) { return ToMultiple(a.Num(0), a.Num(1), false); }, {kNum, kStep}),
    RawRow("GCD", 1, 255, FnGcd),
    Row("INT", 1, [](Context&, const Argv& a) { return Value::Number(std::floor(a.Num(0))); }, {kNum}),
    Row("ISO.CEILING", 1, [](Context&, const Argv& a) { return ToMultiple(a.Num(0), a.Num(1), true); }, {kNum, kStep}),
    RawRow("LCM", 1, 255, FnLcm),
    Row("LN", 1, [](Context&, const Argv& a) { return Value::Number(std::log(a.Num(0))); }, {arg::Num().Above(0)}),
    Row("LOG", 1, Log, {arg::Num().Above(0), arg::Num(10).Above(0)}),
    Row("LOG10", 1, [](Context&, const Argv& a) { return Value::Number(std::log10(a.Num(0))); }, {arg::Num().Above(0)}),
    Row("MOD", 2, Mod, {kNum, arg::Num().NotZero()}),
    Row("MROUND", 2, MRound, {kNum, kNum}),
    RawRow("MULTINOMIAL", 1, 255, FnMultinomial),
    Row("ODD", 1, Odd, {kNum}),
    Row("PERMUT", 2, Permut, {arg::Int(), arg::Int()}),
    // PERMUTATIONA: choices of k of n with repetition, n to the power k.
    Row("PERMUTATIONA", 2, [](Context&, const Argv& a) { return Value::Number(std::pow(a.Num(0), a.Num(1))); },
        {arg::Int().AtLeast(0), arg::Int().AtLeast(0)}),
    RawRow("PI", 0, 0, FnPi),
    Row("POWER", 2, Power, {kNum, kNum}),
    // QUOTIENT: the whole part of the quotient, cut toward zero.
    Row("QUOTIENT", 2, [](Context&, const Argv& a) { return Value::Number(std::trunc(Approx15(a.Num(0) / a.Num(1)))); },
        {kNum, arg::Num().NotZero()}),
    RawRow("RAND", 0, 0, FnRand, true),
    Drawn(Row("RANDBETWEEN", 2, RandBetween, {kNum, kNum})),
    Row("ROUND", 2, [](Context&, const Argv& a) { return Value::Number(RoundDecimal(a.Num(0), a.Num(1), RoundMode::HalfUp)); }, {kNum, kNum}),
    Row("ROUNDDOWN", 2, [](Context&, const Argv& a) { return Value::Number(RoundDecimal(a.Num(0), a.Num(1), RoundMode::Down)); }, {kNum, kNum}),
    Row("ROUNDUP", 2, [](Context&, const Argv& a) { return Value::Number(RoundDecimal(a.Num(0), a.Num(1), RoundMode::Up)); }, {kNum, kNum}),
    Row("SERIESSUM", 4, SeriesSum, {kNum, kNum, kNum, arg::Ref()}),
    Row("SIGN", 1, [](Context&, const Argv& a) {
        const double x = a.Num(0);
        return Value::Number(x > 0 ? 1 : (x < 0 ? -1 : 0));
    }, {kNum}),
    Row("SQRT", 1, [](Context&, const Argv& a) { return Value::Number(std::sqrt(a.Num(0))); }, {arg::Num().AtLeast(0)}),
    Row("TRUNC", 1, [](Context&, const Argv& a) { return Value::Number(RoundDecimal(a.Num(0), a.Num(1), RoundMode::Down)); }, {kNum, arg::Num(0)}),
};

} // namespace farith

std::mt19937_64& RandomBits() {
    thread_local std::mt19937_64 bits{std::random_device{}()};
    return bits;
}

bool DrawBounds(double bottom, double top, double& lo, double& hi) {
    lo = std::ceil(Approx15(bottom));
    hi = std::floor(Approx15(top));
    return lo <= hi;
}

FunctionRows ArithmeticRows() { return {farith::kArithmeticRows, std::size(farith::kArithmeticRows)}; }

} // namespace platform::sheet::formula::fn
