// The money family's loans and cash flows: payments of loans and annuities,
// depreciation (the French AMORLINC and AMORDEGRC too), and the worth and
// return of cash flows, as a spreadsheet's financial functions compute them.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsFinance.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsDateParts.h"

#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>
#include <iterator>
#include <limits>

namespace platform::sheet::formula::fn {

namespace fmoney {

// The payment of each period that pays off pv (and leaves fv), paid at the
// end of each period or (begin) at its start; the sign opposite pv's.
double PmtOf(double r, double n, double pv, double fv, bool begin) {
    if (r == 0) return -(pv + fv) / n;
    const double lg = std::log1p(r);
    const double grown = std::exp(n * lg);
    const double p = begin ? (fv + pv * grown) * r / (std::expm1((n + 1) * lg) - r)
                           : (fv + pv * grown) * r / std::expm1(n * lg);
    return -p;
}

// What is left after n periods of payments pmt on pv, with the sign a
// spreadsheet's FV gives it.
double FvOf(double r, double n, double pmt, double pv, bool begin) {
    if (r == 0) return -(pv + pmt * n);
    // (1 + r)^n - 1 without the loss of a tiny rate's digits.
    const double grown = std::expm1(n * std::log1p(r)), term = grown + 1;
    const double fv = begin ? pv * term + pmt * (1 + r) * grown / r : pv * term + pmt * grown / r;
    return -fv;
}

// The interest part of payment `per` (1-based).
double IpmtOf(double r, double per, double n, double pv, double fv, bool begin, double& pmt) {
    pmt = PmtOf(r, n, pv, fv, begin);
    double i = 0;
    if (per == 1)
        i = begin ? 0 : -pv;
    else
        i = begin ? FvOf(r, per - 2, pmt, pv, true) - pmt : FvOf(r, per - 1, pmt, pv, false);
    return i * r;
}

// A root by Newton's method from the guess, within at most `cap` steps;
// false where it does not settle (the spreadsheet's "#NUM!"), never a hang.
// f answers the function's value, its slope, and the size of the terms it
// sums: a root is a place where the value is nil beside them.
template <class F>
bool NewtonRoot(F f, double guess, std::uintmax_t cap, double& root) {
    std::uintmax_t iterations = cap;
    const auto g = [&](double x) {
        const auto [value, slope, size] = f(x);
        (void)size;
        return std::make_pair(value, slope);
    };
    try {
        root = boost::math::tools::newton_raphson_iterate(g, guess, -1 + 1e-10, 1e10, 48, iterations);
    } catch (...) {
        return false;
    }
    if (!std::isfinite(root)) return false;
    const auto [value, slope, size] = f(root);
    (void)slope;
    return std::isfinite(value) && std::fabs(value) <= 1e-9 * size;
}

// The numbers of a cash-flow argument in order (texts, truth values and
// empty cells of ranges skipped; given directly, converted).
bool FlowNumbers(Context& cx, const Value& v, std::vector<double>& out, Value& fail) {
    if (v.IsError()) {
        fail = v;
        return false;
    }
    if (!v.IsRef() && !v.IsArray()) {
        double d = 0;
        Error e{};
        if (!ToNumber(ToScalar(cx, v), d, e)) {
            fail = Value::Fail(e);
            return false;
        }
        out.push_back(d);
        return true;
    }
    const bool complete = ForEachValue(cx, v, [&](const Value& c, bool) {
        if (c.IsError()) {
            fail = c;
            return false;
        }
        if (c.IsNumber()) out.push_back(c.Num);
        return true;
    });
    if (fail.IsError()) return false;
    if (!complete) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    return true;
}

// Every cell of a value in order, empty ones included (XNPV's values and
// dates pair up by place).
bool CellsOf(Context& cx, const Value& v, std::vector<Value>& out, Value& fail) {
    if (v.IsArray()) {
        if (v.Arr) out = v.Arr->Cells;
        return true;
    }
    if (!v.IsRef()) {
        out.push_back(ToScalar(cx, v));
        return true;
    }
    const int64_t w = v.R.Width(), h = v.R.Height();
    if (w * h > kMaxArrayCells || !cx.Charge(uint64_t(w * h))) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    out.assign(size_t(w * h), Value::Blank());
    cx.ForEachStored(v.R, [&](int32_t col, int32_t row, const Value& c) {
        out[size_t((row - v.R.Top) * w + (col - v.R.Left))] = c;
        return true;
    });
    if (cx.Exhausted()) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    return true;
}

// XNPV's and XIRR's payments and their days: as many of each, every one a
// number, no day before the first; rows empty in both left out.
bool DatedFlows(Context& cx, Value a, Value b, std::vector<double>& v, std::vector<double>& d, Value& fail) {
    for (const Value* x : {&a, &b})
        if (x->IsError()) {
            fail = *x;
            return false;
        }
    // Whole columns: only the rows down to the last that holds a cell in
    // either.
    if (a.IsRef() && b.IsRef() && a.R.Width() == b.R.Width() && a.R.Height() == b.R.Height()) {
        const auto used = [&](const Ref& r) {
            return std::min<int64_t>(r.Height(), int64_t(cx.LastStoredRow(r.Sheet)) - r.Top + 1);
        };
        const int64_t rows = std::max<int64_t>({used(a.R), used(b.R), 1});
        a.R.Bottom = int32_t(a.R.Top + rows - 1);
        b.R.Bottom = int32_t(b.R.Top + rows - 1);
    }
    std::vector<Value> vs, ds;
    if (!CellsOf(cx, a, vs, fail) || !CellsOf(cx, b, ds, fail)) return false;
    if (vs.size() != ds.size()) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    for (size_t k = 0; k < vs.size(); ++k) {
        if (vs[k].IsBlank() && ds[k].IsBlank()) continue;  // a row left empty
        for (const Value* c : {&vs[k], &ds[k]})
            if (c->IsError()) {
                fail = *c;
                return false;
            }
        double x = 0, day = 0;
        Error e{};
        if (!vs[k].IsNumber() || !ds[k].IsNumber()) {
            if (!ToNumber(vs[k], x, e) || !ToNumber(ds[k], day, e) || vs[k].IsBlank() || ds[k].IsBlank() ||
                vs[k].IsBoolean() || ds[k].IsBoolean()) {
                fail = Value::Fail(Error::Value);
                return false;
            }
        }
        x = vs[k].IsNumber() ? vs[k].Num : x;
        day = std::floor(ds[k].IsNumber() ? ds[k].Num : day);
        if (day < 0 || (!d.empty() && day < d[0])) {
            fail = Value::Fail(Error::Num);
            return false;
        }
        v.push_back(x);
        d.push_back(day);
    }
    if (v.size() < 2) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    return true;
}

// Whether the flows hold a payment in and a payment out (a return exists).
bool BothSigns(const std::vector<double>& v) {
    bool in = false, out = false;
    for (const double x : v) in |= x > 0, out |= x < 0;
    return in && out;
}

// The depreciation of one period by the declining balance at `factor` times
// the straight-line rate, never below the salvage.
double DdbOf(double cost, double salvage, double life, double period, double factor) {
    double rate = factor / life, before = 0;
    if (rate >= 1) {
        rate = 1;
        before = period == 1 ? cost : 0;
    } else {
        before = cost * std::pow(1 - rate, period - 1);
    }
    const double after = cost * std::pow(1 - rate, period);
    const double d = after < salvage ? before - salvage : before - after;
    return std::max(d, 0.0);
}

// The declining balance over whole periods 1..ceil(period), switching to the
// straight line once that gives more; the last period taken in part.
double VdbWhole(double cost, double salvage, double life, double life1, double period, double factor) {
    const double end = std::ceil(period);
    double total = 0, sln = 0, left = cost - salvage;
    bool straight = false;
    for (double i = 1; i <= end; ++i) {
        double term = 0;
        if (!straight) {
            const double ddb = DdbOf(cost, salvage, life, i, factor);
            sln = left / (life1 - (i - 1));
            if (sln > ddb) {
                term = sln;
                straight = true;
            } else {
                term = ddb;
                left -= ddb;
            }
        } else {
            term = sln;
        }
        if (i == end) term *= period + 1 - end;
        total += term;
    }
    return total;
}

// A number given as it was written (a guess, a rate read after the flows):
// converted where the body reaches it, so that the flows' errors come first.
bool NumberOf(const Value& v, double dflt, bool given, double& out, Value& fail) {
    if (!given) {
        out = dflt;
        return true;
    }
    Error e{};
    if (ToNumber(v, out, e)) return true;
    fail = Value::Fail(e);
    return false;
}

// The arguments a row converted, as a function that walks its own
// arguments reads them (NPV's values through SUM's walk).
class HeldArgs final : public Args {
public:
    explicit HeldArgs(const Argv& a) : A(a) {}
    size_t Count() const override { return A.Count(); }
    bool IsEmpty(size_t) const override { return false; }
    Value Get(size_t i) override { return A.Val(i); }
    Value GetArray(size_t i) override { return A.Val(i); }

private:
    const Argv& A;
};

// PV: what a series of payments (and a final sum) is worth now.
Value Pv(Context&, const Argv& a) {
    const double r = a.Num(0), n = a.Num(1), pmt = a.Num(2), fv = a.Num(3);
    const bool begin = a.Bool(4);
    if (r == 0) return Value::Number(-(fv + pmt * n));
    const double lg = std::log1p(r);
    const double pv = begin ? fv * std::exp(-n * lg) - pmt * std::expm1((1 - n) * lg) / r + pmt
                            : fv * std::exp(-n * lg) - pmt * std::expm1(-n * lg) / r;
    return Value::Number(-pv);
}

// NPER: how many periods of payments pay off the present value.
Value NPer(Context&, const Argv& a) {
    const double r = a.Num(0), pmt = a.Num(1), pv = a.Num(2), fv = a.Num(3);
    if (r == 0) {
        if (pmt == 0) return Value::Fail(Error::Num);
        return Value::Number(-(pv + fv) / pmt);
    }
    const double p = a.Bool(4) ? pmt * (1 + r) : pmt;
    return Value::Number(std::log(-(r * fv - p) / (r * pv + p)) / std::log1p(r));
}

// RATE: the interest rate of each period, by Newton's method from the guess
// (0.1) in at most 20 steps; "#NUM!" where it does not settle. The steps
// follow the payment each rate asks for, which grows about evenly with the
// rate where the value of the payments (their sum over 1 + rate to the
// periods) is all but flat over long terms.
Value Rate(Context&, const Argv& a) {
    const double n = a.Num(0), pmt = a.Num(1), pv = a.Num(2), fv = a.Num(3), t = a.Bool(4) ? 1 : 0, guess = a.Num(5);
    if ((pv + fv) / n + pmt == 0) return Value::Number(0);
    // The payment the rate asks for, plus the one given.
    const auto asked = [&](double r) {
        if (std::fabs(r) < 1e-10) return (pv + fv) / n;
        const double g = std::exp(-n * std::log1p(r));
        return (pv + fv * g) * r / ((1 + r * t) * -std::expm1(-n * std::log1p(r)));
    };
    const auto f = [&](double r) {
        const double h = 1e-6 * std::max(1.0, std::fabs(r));
        const double slope = (asked(r + h) - asked(r - h)) / (2 * h);
        const double x = asked(r);
        return std::make_tuple(x + pmt, slope, std::fabs(x) + std::fabs(pmt));
    };
    double root = 0;
    if (!NewtonRoot(f, guess, 20, root)) return Value::Fail(Error::Num);
    return Value::Number(root);
}

// A loan's parts worked from what is still owed, each a power of
// v = 1 / (1 + rate) no greater than 1 times the loan: the balance after j
// payments is pv (1 - v^(n-j)) / (1 - v^n), so nothing is subtracted from a
// balance grown to (1 + rate)^n (1e30 and more on long loans at high rates,
// where the difference keeps no digit), and a run of payments is a
// geometric series, one step however long. Worked in long double, so that
// the answer rounds to the double nearest the exact one.
using LoanWide = long double;

struct LoanTerms {
    LoanWide R, Lg, N, Left; // the rate, log(1 + rate), the periods, 1 - v^n
};

LoanTerms LoanTermsOf(double r, double n) {
    const LoanWide lg = std::log1p(LoanWide(r));
    return {LoanWide(r), lg, LoanWide(n), -std::expm1(-LoanWide(n) * lg)};
}

// Whether the payment's own working (PMT's) leaves the doubles' range: the
// spreadsheets' parts that need the payment are "#NUM!" there.
bool LoanPaymentOverflows(const LoanTerms& t, double r, double n, double pv, double fv, bool begin) {
    // Far inside the range it is always a number.
    if (t.N * t.Lg < 600 && r < 1e10 && std::fabs(pv) + std::fabs(fv) < 1e30) return false;
    return !std::isfinite(PmtOf(r, n, pv, fv, begin));
}

// The payment at each period's end that pays off pv and leaves fv.
LoanWide LoanPayment(const LoanTerms& t, LoanWide pv, LoanWide fv) {
    return -(fv == 0 ? pv : pv + fv * std::exp(-t.N * t.Lg)) * t.R / t.Left;
}

// What is owed after j payments at the periods' ends (pv's sign).
LoanWide LoanBalance(const LoanTerms& t, LoanWide pv, LoanWide fv, LoanWide j) {
    const LoanWide owed = -std::expm1((j - t.N) * t.Lg);
    if (fv == 0) return pv * owed / t.Left;
    // v^(n-j) - v^n, as a product where the two are close.
    const LoanWide grown = j * t.Lg;
    const LoanWide saved = grown < 1 ? std::exp(-t.N * t.Lg) * std::expm1(grown)
                                     : std::exp(grown - t.N * t.Lg) - std::exp(-t.N * t.Lg);
    return (pv * owed - fv * saved) / t.Left;
}

// IPMT and PPMT: the interest and the principal parts of one payment. A
// payment at a period's start is one at its end a period early: each part
// over 1 + rate, the first payment all principal.
Value PaymentPart(const Argv& a, bool interest) {
    const double r = a.Num(0), per = a.Num(1), n = a.Num(2), pv = a.Num(3), fv = a.Num(4);
    const bool begin = a.Bool(5);
    if (per > n) return Value::Fail(Error::Num);
    if (!(r > 0)) {
        double pmt = 0;
        const double i = IpmtOf(r, per, n, pv, fv, begin, pmt);
        return Value::Number(interest ? i : pmt - i);
    }
    if (per == 1 && interest) return Value::Number(begin ? 0 : -pv * r);
    const LoanTerms t = LoanTermsOf(r, n);
    if (LoanPaymentOverflows(t, r, n, pv, fv, begin)) return Value::Fail(Error::Num);
    if (begin && per == 1) return Value::Number(double(LoanPayment(t, pv, fv) / (1 + t.R)));
    // The principal is what the balance falls by: (pv + fv) r v^(n-per+1) / (1 - v^n).
    LoanWide part = interest ? -t.R * LoanBalance(t, pv, fv, LoanWide(per) - 1)
                             : -(LoanWide(pv) + fv) * t.R * std::exp((LoanWide(per) - 1 - t.N) * t.Lg) / t.Left;
    if (begin) part /= 1 + t.R;
    return Value::Number(double(part));
}

// CUMIPMT and CUMPRINC: the interest or the principal paid from one period
// to another, both counted. The principal of payment k is pmt v^(n-k+1), so
// that of payments start..end is pmt v^(n-end) (1 - v^m) / rate over their
// count m, and the interest the rest of the m payments.
Value CumulativePart(Context&, const Argv& args, bool interest) {
    double a[6];
    for (size_t k = 0; k < 6; ++k) a[k] = args.Num(k);
    const double r = a[0], n = a[1], pv = a[2], type = a[5];
    const double start = std::trunc(a[3]), end = std::trunc(a[4]);
    if (r <= 0 || n <= 0 || pv <= 0 || start < 1 || end < start || end > n || (type != 0 && type != 1))
        return Value::Fail(Error::Num);
    if (end == 1 && interest) return Value::Number(type == 1 ? 0 : -pv * r);
    const LoanTerms t = LoanTermsOf(r, n);
    if (LoanPaymentOverflows(t, r, n, pv, 0, type == 1)) return Value::Fail(Error::Num);
    LoanWide pmt = LoanPayment(t, pv, 0), principal = 0, first = start;
    if (type == 1) {
        pmt /= 1 + t.R;
        // The first payment, at the loan's start, is all principal.
        if (start == 1) {
            principal = pmt;
            first = 2;
        }
    }
    if (first > end) return Value::Number(interest ? 0 : double(principal));
    const LoanWide m = LoanWide(end) - first + 1;
    const LoanWide repaid = std::exp(-(t.N - end) * t.Lg) * -std::expm1(-m * t.Lg) / t.R;
    return Value::Number(double(interest ? pmt * (m - repaid) : principal + pmt * repaid));
}

// DB: fixed-declining-balance depreciation, its rate rounded to three
// decimals, the first year taken for the months given.
Value Db(Context&, const Argv& a) {
    const double cost = a.Num(0), salvage = a.Num(1), life = a.Num(2), period = a.Num(3), months = std::trunc(a.Num(4));
    if (months < 1 || months > 12 || life > 1200 || period > life + 1 || salvage > cost) return Value::Fail(Error::Num);
    double rate = 1 - std::pow(salvage / cost, 1 / life);
    rate = std::floor(rate * 1000 + 0.5) / 1000;
    const double first = cost * rate * months / 12;
    if (std::floor(period) == 1) return Value::Number(first);
    double sum = first, db = 0;
    const int last = int(std::floor(std::min(life, period)));
    for (int i = 2; i <= last; ++i) {
        db = (cost - sum) * rate;
        sum += db;
    }
    if (period > life) db = (cost - sum) * rate * (12 - months) / 12;
    return Value::Number(db);
}

// DDB: double (or `factor` times) declining-balance depreciation.
Value Ddb(Context&, const Argv& a) {
    const double cost = a.Num(0), salvage = a.Num(1), life = a.Num(2), period = a.Num(3), factor = a.Num(4);
    if (salvage > cost || period > life) return Value::Fail(Error::Num);
    return Value::Number(DdbOf(cost, salvage, life, period, factor));
}

// VDB: declining-balance depreciation from one time to another (parts of
// periods too), switching to the straight line when that gives more unless
// told not to.
Value Vdb(Context& cx, const Argv& a) {
    double cost = a.Num(0);
    const double salvage = a.Num(1), life = a.Num(2), start = a.Num(3), end = a.Num(4), factor = a.Num(5);
    const bool noSwitch = a.Bool(6);
    if (end < start || end > life || salvage > cost) return Value::Fail(Error::Num);
    if (!cx.Charge(uint64_t(std::min(life, 1e9)))) return Value::Fail(Error::Calc);
    const double intStart = std::floor(start), intEnd = std::ceil(end);
    double vdb = 0;
    if (noSwitch) {
        for (double i = intStart + 1; i <= intEnd; ++i) {
            double term = DdbOf(cost, salvage, life, i, factor);
            if (i == intStart + 1)
                term *= std::min(end, intStart + 1) - start;
            else if (i == intEnd)
                term *= end + 1 - intEnd;
            vdb += term;
        }
        return Value::Number(vdb);
    }
    double part = 0;
    if (start != intStart) {
        const double rest = cost - VdbWhole(cost, salvage, life, life, intStart, factor);
        part += (start - intStart) * VdbWhole(rest, salvage, life, life - intStart, 1, factor);
    }
    if (end != intEnd) {
        const double from = intEnd - 1;
        const double rest = cost - VdbWhole(cost, salvage, life, life, from, factor);
        part += (intEnd - end) * VdbWhole(rest, salvage, life, life - from, 1, factor);
    }
    cost -= VdbWhole(cost, salvage, life, life, intStart, factor);
    vdb = VdbWhole(cost, salvage, life, life - intStart, intEnd - intStart, factor) - part;
    return Value::Number(vdb);
}

// AMORLINC and AMORDEGRC: the French depreciation of an asset in each
// accounting period, straight-line or degressive (its rate raised by a
// coefficient of the asset's life), the first period prorated.
Value FrenchDepreciation(Context& cx, const Argv& a, bool degressive) {
    double cost = a.Num(0), rate = a.Num(5);
    const double bought = a.Num(1), firstEnd = a.Num(2), salvage = a.Num(3), period = a.Num(4);
    const int basis = int(a.Num(6));
    if (bought > firstEnd || salvage > cost) return Value::Fail(Error::Num);
    const double per = std::trunc(period);
    if (!cx.Charge(uint64_t(std::min(per, 1e9)))) return Value::Fail(Error::Calc);
    const double first = YearFrac(bought, firstEnd, basis);
    if (!degressive) {
        const double one = cost * rate, first0 = first * rate * cost;
        const double full = std::trunc((cost - salvage - first0) / one);
        if (per == 0) return Value::Number(first0);
        if (per <= full) return Value::Number(one);
        if (per == full + 1) return Value::Number(cost - salvage - one * full - first0);
        return Value::Number(0);
    }
    const double life = 1 / rate;
    const double coefficient = life < 3 ? 1 : life < 5 ? 1.5 : life <= 6 ? 2 : 2.5;
    rate *= coefficient;
    double n = std::round(first * rate * cost);
    cost -= n;
    double rest = cost - salvage;
    for (double k = 0; k < per; ++k) {
        n = std::round(rate * cost);
        rest -= n;
        if (rest < 0) return Value::Number(per - k <= 1 ? std::round(cost * 0.5) : 0);
        cost -= n;
    }
    return Value::Number(n);
}

// NPV: the worth now of payments at the ends of the coming periods.
Value Npv(Context& cx, const Argv& a) {
    const double r = a.Num(0);
    if (r == -1) return Value::Fail(Error::Num);
    double sum = 0, k = 1;
    HeldArgs held(a);
    const Value failed = ForEachNumber(cx, held, 1, [&](double v) { sum += v / std::pow(1 + r, k++); });
    if (failed.IsError()) return failed;
    return Value::Number(sum);
}

// IRR: the rate at which the payments' worth is nil, by Newton's method
// from the guess (0.1) in at most 20 steps.
Value Irr(Context& cx, const Argv& a) {
    std::vector<double> v;
    double guess = 0.1;
    Value failed;
    if (!FlowNumbers(cx, a.Val(0), v, failed) || !NumberOf(a.Val(1), 0.1, a.Given(1), guess, failed)) return failed;
    if (!BothSigns(v)) return Value::Fail(Error::Num);
    double total = 0;
    for (const double x : v) total += x;
    if (total == 0) return Value::Number(0);
    const auto f = [&](double r) {
        double value = 0, slope = 0, k = 0, size = 0;
        for (const double x : v) {
            value += x / std::pow(1 + r, k);
            size += std::fabs(x / std::pow(1 + r, k));
            slope -= k * x / std::pow(1 + r, k + 1);
            ++k;
        }
        return std::make_tuple(value, slope, size);
    };
    double root = 0;
    if (guess <= -1 || !NewtonRoot(f, guess, 20, root)) return Value::Fail(Error::Num);
    return Value::Number(root);
}

// MIRR: the return of the payments when those paid out are financed at one
// rate and those received reinvested at another.
Value Mirr(Context& cx, const Argv& a) {
    std::vector<double> v;
    double finance = 0, reinvest = 0;
    Value failed;
    if (!FlowNumbers(cx, a.Val(0), v, failed) || !NumberOf(a.Val(1), 0, true, finance, failed) ||
        !NumberOf(a.Val(2), 0, true, reinvest, failed))
        return failed;
    double npvIn = 0, npvOut = 0, powIn = 1, powOut = 1;
    for (const double x : v) {
        if (x > 0) npvIn += x * powIn;
        if (x < 0) npvOut += x * powOut;
        powIn /= 1 + reinvest;
        powOut /= 1 + finance;
    }
    if (npvOut == 0 || npvIn == 0 || v.size() < 2) return Value::Fail(Error::Div0);
    const double n = double(v.size());
    const double r = std::pow(-npvIn / npvOut * std::pow(1 + reinvest, n - 1), 1 / (n - 1));
    return Value::Number(r - 1);
}

// XNPV: the worth at the first day of payments made on the days given.
Value Xnpv(Context& cx, const Argv& a) {
    const double r = a.Num(0);
    std::vector<double> v, d;
    Value failed;
    if (!DatedFlows(cx, a.Val(1), a.Val(2), v, d, failed)) return failed;
    if (r <= -1) return Value::Fail(Error::Num);
    double sum = 0;
    for (size_t k = 0; k < v.size(); ++k) sum += v[k] / std::pow(1 + r, (d[k] - d[0]) / 365);
    return Value::Number(sum);
}

// XIRR: the rate at which XNPV is nil, by Newton's method from the guess
// (0.1) in at most 100 steps.
Value Xirr(Context& cx, const Argv& a) {
    std::vector<double> v, d;
    double guess = 0.1;
    Value failed;
    if (!DatedFlows(cx, a.Val(0), a.Val(1), v, d, failed) || !NumberOf(a.Val(2), 0.1, a.Given(2), guess, failed))
        return failed;
    if (!BothSigns(v) || guess <= -1) return Value::Fail(Error::Num);
    const auto f = [&](double r) {
        double value = 0, slope = 0, size = 0;
        for (size_t k = 0; k < v.size(); ++k) {
            const double t = (d[k] - d[0]) / 365;
            value += v[k] / std::pow(1 + r, t);
            size += std::fabs(v[k] / std::pow(1 + r, t));
            slope -= t * v[k] / std::pow(1 + r, t + 1);
        }
        return std::make_tuple(value, slope, size);
    };
    double root = 0;
    if (!NewtonRoot(f, guess, 100, root)) return Value::Fail(Error::Num);
    return Value::Number(root);
}

// FVSCHEDULE: the principal grown by each rate of the schedule in turn
// (empty cells as 0).
Value FvSchedule(Context& cx, const Argv& a) {
    double fv = a.Num(0);
    Value failed;
    const Value& s = a.Val(1);
    if (s.IsError()) return s;
    const bool complete = ForEachValue(cx, s, [&](const Value& c, bool) {
        double r = 0;
        Error e{};
        if (c.IsError()) {
            failed = c;
            return false;
        }
        if (c.IsText() || !ToNumber(c, r, e)) {
            failed = Value::Fail(Error::Value);
            return false;
        }
        fv *= 1 + r;
        return true;
    });
    if (failed.IsError()) return failed;
    if (!complete) return Value::Fail(Error::Calc);
    return Value::Number(fv);
}

// DOLLARDE and DOLLARFR: a price written in fractions (1.02 for 1 2/16) as
// a decimal, and back.
Value DollarConvert(const Argv& a, bool toDecimal) {
    const double fraction = std::trunc(a.Num(1));
    if (fraction < 0) return Value::Fail(Error::Num);
    if (fraction == 0) return Value::Fail(Error::Div0);
    const double whole = std::trunc(a.Num(0)), part = a.Num(0) - whole;
    const double tens = std::pow(10.0, std::ceil(std::log10(fraction)));
    return Value::Number(whole + (toDecimal ? part * tens / fraction : part * fraction / tens));
}

} // namespace fmoney

// ---- The rows ---------------------------------------------------------------

namespace {

// The money functions' numbers: an empty argument is 0, as a spreadsheet
// reads one; a payment's timing is 0 (at the ends of the periods) or not.
constexpr Param kFinNum = arg::Num();
constexpr Param kFinWhen = arg::Num();

const FunctionInfo kFinanceRows[] = {
    Row("AMORDEGRC", 6, [](Context& cx, const Argv& a) { return fmoney::FrenchDepreciation(cx, a, true); },
        {arg::Num().AtLeast(0), arg::Day(), arg::Day(), arg::Num().AtLeast(0), arg::Num().AtLeast(0),
         arg::Num().Above(0), arg::Int(0).OneOf({0, 1, 3, 4})}),
    Row("AMORLINC", 6, [](Context& cx, const Argv& a) { return fmoney::FrenchDepreciation(cx, a, false); },
        {arg::Num().AtLeast(0), arg::Day(), arg::Day(), arg::Num().AtLeast(0), arg::Num().AtLeast(0),
         arg::Num().Above(0), arg::Int(0).OneOf({0, 1, 3, 4})}),
    Row("CUMIPMT", 6, [](Context& cx, const Argv& a) { return fmoney::CumulativePart(cx, a, true); },
        {kFinNum, kFinNum, kFinNum, kFinNum, kFinNum, kFinNum}),
    Row("CUMPRINC", 6, [](Context& cx, const Argv& a) { return fmoney::CumulativePart(cx, a, false); },
        {kFinNum, kFinNum, kFinNum, kFinNum, kFinNum, kFinNum}),
    // DB: cost, salvage, life (at most 1200), period, months of the first
    // year (12).
    Row("DB", 4, fmoney::Db,
        {arg::Num().Above(0), arg::Num().AtLeast(0), arg::Num().Above(0), arg::Num().Above(0), arg::Num(12)}),
    Row("DDB", 4, fmoney::Ddb,
        {arg::Num().AtLeast(0), arg::Num().AtLeast(0), kFinNum, arg::Num().AtLeast(1), arg::Num(2).Above(0)}),
    Row("DOLLARDE", 2, [](Context&, const Argv& a) { return fmoney::DollarConvert(a, true); }, {kFinNum, kFinNum}),
    Row("DOLLARFR", 2, [](Context&, const Argv& a) { return fmoney::DollarConvert(a, false); }, {kFinNum, kFinNum}),
    // EFFECT and NOMINAL: the effective yearly rate of a nominal one
    // compounded so many times a year (cut to a whole number), and back.
    Row("EFFECT", 2, [](Context&, const Argv& a) {
        const double p = std::trunc(a.Num(1));
        return Value::Number(std::expm1(p * std::log1p(a.Num(0) / p)));
    }, {arg::Num().Above(0), arg::Num().AtLeast(1)}),
    // FV: what the present value and the payments come to after n periods.
    Row("FV", 3, [](Context&, const Argv& a) {
        return Value::Number(fmoney::FvOf(a.Num(0), a.Num(1), a.Num(2), a.Num(3), a.Bool(4)));
    }, {kFinNum, kFinNum, kFinNum, kFinNum, kFinWhen}),
    Row("FVSCHEDULE", 2, fmoney::FvSchedule, {kFinNum, arg::Ref()}),
    Row("IPMT", 4, [](Context&, const Argv& a) { return fmoney::PaymentPart(a, true); },
        {kFinNum, arg::Num().AtLeast(1), arg::Num().Above(0), kFinNum, kFinNum, kFinWhen}),
    // IRR, MIRR and XIRR read their rates after the flows, whose errors
    // come first.
    Row("IRR", 1, fmoney::Irr, {arg::Ref(), arg::Any()}),
    // ISPMT: the interest of a period of a loan repaid in equal parts of
    // principal.
    Row("ISPMT", 4, [](Context&, const Argv& a) {
        return Value::Number(a.Num(3) * a.Num(0) * (a.Num(1) / a.Num(2) - 1));
    }, {kFinNum, kFinNum, arg::Num().NotZero(Error::Num), kFinNum}),
    Row("MIRR", 3, fmoney::Mirr, {arg::Ref(), arg::Any(), arg::Any()}),
    Row("NOMINAL", 2, [](Context&, const Argv& a) {
        const double p = std::trunc(a.Num(1));
        return Value::Number(p * std::expm1(std::log1p(a.Num(0)) / p));
    }, {arg::Num().Above(0), arg::Num().AtLeast(1)}),
    Row("NPER", 3, fmoney::NPer, {kFinNum, kFinNum, kFinNum, kFinNum, kFinWhen}),
    // NPV: the rate lifts over an array; the values are walked as SUM walks.
    Row("NPV", 2, fmoney::Npv, {kFinNum, arg::Ref()}, true),
    // PDURATION: the periods an investment takes to grow to a value.
    Row("PDURATION", 3, [](Context&, const Argv& a) {
        return Value::Number((std::log(a.Num(2)) - std::log(a.Num(1))) / std::log1p(a.Num(0)));
    }, {arg::Num().Above(0), arg::Num().Above(0), arg::Num().Above(0)}),
    // PMT: the payment of each period of a loan or an annuity.
    Row("PMT", 3, [](Context&, const Argv& a) {
        return Value::Number(fmoney::PmtOf(a.Num(0), a.Num(1), a.Num(2), a.Num(3), a.Bool(4)));
    }, {kFinNum, arg::Num().NotZero(Error::Num), kFinNum, kFinNum, kFinWhen}),
    Row("PPMT", 4, [](Context&, const Argv& a) { return fmoney::PaymentPart(a, false); },
        {kFinNum, arg::Num().AtLeast(1), arg::Num().Above(0), kFinNum, kFinNum, kFinWhen}),
    Row("PV", 3, fmoney::Pv, {kFinNum, kFinNum, kFinNum, kFinNum, kFinWhen}),
    Row("RATE", 3, fmoney::Rate,
        {arg::Num().Above(0), kFinNum, kFinNum, kFinNum, kFinWhen, arg::Num(0.1).Above(-1)}),
    // RRI: the rate of each period at which a value grows to another.
    Row("RRI", 3, [](Context&, const Argv& a) {
        return Value::Number(std::pow(a.Num(2) / a.Num(1), 1 / a.Num(0)) - 1);
    }, {arg::Num().Above(0), arg::Num().NotZero(Error::Num), kFinNum}),
    // SLN: straight-line depreciation of one period.
    Row("SLN", 3, [](Context&, const Argv& a) { return Value::Number((a.Num(0) - a.Num(1)) / a.Num(2)); },
        {kFinNum, kFinNum, arg::Num().NotZero()}),
    // SYD: sum-of-years'-digits depreciation of a period.
    Row("SYD", 4, [](Context&, const Argv& a) {
        const double cost = a.Num(0), salvage = a.Num(1), life = a.Num(2), per = a.Num(3);
        return Value::Number((cost - salvage) * (life - per + 1) * 2 / (life * (life + 1)));
    }, {kFinNum, kFinNum, arg::Num().Above(0), kFinNum}),
    // VDB: cost, salvage, life, start, end, factor (2), no switch (FALSE).
    Row("VDB", 5, fmoney::Vdb,
        {arg::Num().AtLeast(0), kFinNum, arg::Num().Above(0), arg::Num().AtLeast(0), kFinNum, arg::Num(2).Above(0),
         arg::Bool(false)}),
    Row("XIRR", 2, fmoney::Xirr, {arg::Ref(), arg::Ref(), arg::Any()}),
    Row("XNPV", 3, fmoney::Xnpv, {kFinNum, arg::Ref(), arg::Ref()}),
};

} // namespace

FunctionRows FinanceRows() { return {kFinanceRows, std::size(kFinanceRows)}; }

} // namespace platform::sheet::formula::fn
