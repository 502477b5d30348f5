// Payments of loans and annuities, depreciation, and the worth and return
// of cash flows, as a spreadsheet's financial functions compute them.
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

namespace platform::sheet::formula::fn {

namespace fmoney {

// Numbers of arguments first..last (absent ones their defaults), false with
// `fail` set at the first that is no number.
bool Numbers(Context& cx, Args& args, std::initializer_list<std::pair<size_t, double>> want, double* out, Value& fail) {
    size_t k = 0;
    for (const auto& [i, dflt] : want)
        if (!NumberArg(cx, args, i, dflt, out[k++], fail)) return false;
    return true;
}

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
bool FlowNumbers(Context& cx, Args& args, size_t i, std::vector<double>& out, Value& fail) {
    const Value v = args.Get(i);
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
bool DatedFlows(Context& cx, Args& args, size_t values, size_t dates, std::vector<double>& v, std::vector<double>& d,
                Value& fail) {
    Value a = args.Get(values), b = args.Get(dates);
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

} // namespace fmoney

using namespace fmoney;

// PV: what a series of payments (and a final sum) is worth now.
Value FnPv(Context& cx, Args& args) {
    double a[5];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, a, failed)) return failed;
    const double r = a[0], n = a[1], pmt = a[2], fv = a[3];
    const bool begin = a[4] != 0;
    if (r == 0) return Value::Number(-(fv + pmt * n));
    const double lg = std::log1p(r);
    const double pv = begin ? fv * std::exp(-n * lg) - pmt * std::expm1((1 - n) * lg) / r + pmt
                            : fv * std::exp(-n * lg) - pmt * std::expm1(-n * lg) / r;
    return Value::Number(-pv);
}

// FV: what the present value and the payments come to after n periods.
Value FnFv(Context& cx, Args& args) {
    double a[5];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, a, failed)) return failed;
    return Value::Number(FvOf(a[0], a[1], a[2], a[3], a[4] != 0));
}

// PMT: the payment of each period of a loan or an annuity.
Value FnPmt(Context& cx, Args& args) {
    double a[5];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, a, failed)) return failed;
    if (a[1] == 0) return Value::Fail(Error::Num);
    return Value::Number(PmtOf(a[0], a[1], a[2], a[3], a[4] != 0));
}

// NPER: how many periods of payments pay off the present value.
Value FnNPer(Context& cx, Args& args) {
    double a[5];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, a, failed)) return failed;
    const double r = a[0], pmt = a[1], pv = a[2], fv = a[3];
    if (r == 0) {
        if (pmt == 0) return Value::Fail(Error::Num);
        return Value::Number(-(pv + fv) / pmt);
    }
    const double p = a[4] != 0 ? pmt * (1 + r) : pmt;
    return Value::Number(std::log(-(r * fv - p) / (r * pv + p)) / std::log1p(r));
}

// RATE: the interest rate of each period, by Newton's method from the guess
// (0.1) in at most 20 steps; "#NUM!" where it does not settle. The steps
// follow the payment each rate asks for, which grows about evenly with the
// rate where the value of the payments (their sum over 1 + rate to the
// periods) is all but flat over long terms.
Value FnRate(Context& cx, Args& args) {
    double a[6];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0.1}}, a, failed)) return failed;
    const double n = a[0], pmt = a[1], pv = a[2], fv = a[3], t = a[4] != 0 ? 1 : 0, guess = a[5];
    if (n <= 0 || guess <= -1) return Value::Fail(Error::Num);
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

// IPMT and PPMT: the interest and the principal parts of one payment.
static Value PaymentPart(Context& cx, Args& args, bool interest) {
    double a[6];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, a, failed)) return failed;
    const double r = a[0], per = a[1], n = a[2];
    if (per < 1 || per > n || n <= 0) return Value::Fail(Error::Num);
    double pmt = 0;
    const double i = IpmtOf(r, per, n, a[3], a[4], a[5] != 0, pmt);
    return Value::Number(interest ? i : pmt - i);
}

Value FnIpmt(Context& cx, Args& args) { return PaymentPart(cx, args, true); }
Value FnPpmt(Context& cx, Args& args) { return PaymentPart(cx, args, false); }

// CUMIPMT and CUMPRINC: the interest or the principal paid from one period
// to another, both counted.
// The interest (or principal) of payments start..end of a loan of pv over
// n periods, in closed form however many periods: the principal repaid is
// what the balance fell by, the interest the rest of the payments.
static double CumulativeOf(double r, double n, double pv, double start, double end, bool begin, bool interest) {
    const double pmt = PmtOf(r, n, pv, 0, begin);
    // The balance after payment k (k = 0: the loan), as the payments of
    // IPMT leave it: paid at each period's end, or at its start.
    const auto balance = [&](double k) {
        if (k <= 0) return pv;
        return begin ? pmt - FvOf(r, k - 1, pmt, pv, true) : -FvOf(r, k, pmt, pv, false);
    };
    const double principal = balance(end) - balance(start - 1);
    return interest ? (end - start + 1) * pmt - principal : principal;
}

static Value CumulativePart(Context& cx, Args& args, bool interest) {
    double a[6];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, a, failed)) return failed;
    const double r = a[0], n = a[1], pv = a[2], type = a[5];
    const double start = std::trunc(a[3]), end = std::trunc(a[4]);
    if (r <= 0 || n <= 0 || pv <= 0 || start < 1 || end < start || end > n || (type != 0 && type != 1))
        return Value::Fail(Error::Num);
    return Value::Number(CumulativeOf(r, n, pv, start, end, type == 1, interest));
}

Value FnCumIpmt(Context& cx, Args& args) { return CumulativePart(cx, args, true); }
Value FnCumPrinc(Context& cx, Args& args) { return CumulativePart(cx, args, false); }

// ISPMT: the interest of a period of a loan repaid in equal parts of
// principal.
Value FnIsPmt(Context& cx, Args& args) {
    double a[4];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, a, failed)) return failed;
    if (a[2] == 0) return Value::Fail(Error::Num);
    return Value::Number(a[3] * a[0] * (a[1] / a[2] - 1));
}

// SLN: straight-line depreciation of one period.
Value FnSln(Context& cx, Args& args) {
    double a[3];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}}, a, failed)) return failed;
    if (a[2] == 0) return Value::Fail(Error::Div0);
    return Value::Number((a[0] - a[1]) / a[2]);
}

// SYD: sum-of-years'-digits depreciation of a period.
Value FnSyd(Context& cx, Args& args) {
    double a[4];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, a, failed)) return failed;
    const double cost = a[0], salvage = a[1], life = a[2], per = a[3];
    if (life <= 0) return Value::Fail(Error::Num);
    return Value::Number((cost - salvage) * (life - per + 1) * 2 / (life * (life + 1)));
}

// DB: fixed-declining-balance depreciation, its rate rounded to three
// decimals, the first year taken for the months given.
Value FnDb(Context& cx, Args& args) {
    double a[5];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 12}}, a, failed)) return failed;
    const double cost = a[0], salvage = a[1], life = a[2], period = a[3], months = std::trunc(a[4]);
    if (months < 1 || months > 12 || life > 1200 || salvage < 0 || period > life + 1 || salvage > cost || cost <= 0 ||
        life <= 0 || period <= 0)
        return Value::Fail(Error::Num);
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
Value FnDdb(Context& cx, Args& args) {
    double a[5];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 2}}, a, failed)) return failed;
    const double cost = a[0], salvage = a[1], life = a[2], period = a[3], factor = a[4];
    if (cost < 0 || salvage < 0 || factor <= 0 || salvage > cost || period < 1 || period > life)
        return Value::Fail(Error::Num);
    return Value::Number(DdbOf(cost, salvage, life, period, factor));
}

// VDB: declining-balance depreciation from one time to another (parts of
// periods too), switching to the straight line when that gives more unless
// told not to.
Value FnVdb(Context& cx, Args& args) {
    double a[6];
    bool noSwitch = false;
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 2}}, a, failed) ||
        !BooleanArg(cx, args, 6, false, noSwitch, failed))
        return failed;
    double cost = a[0];
    const double salvage = a[1], life = a[2], start = a[3], end = a[4], factor = a[5];
    if (start < 0 || end < start || end > life || cost < 0 || salvage > cost || factor <= 0 || life <= 0)
        return Value::Fail(Error::Num);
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

// NPV: the worth now of payments at the ends of the coming periods.
Value FnNpv(Context& cx, Args& args) {
    double r = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, r, failed)) return failed;
    if (r == -1) return Value::Fail(Error::Num);
    double sum = 0, k = 1;
    failed = ForEachNumber(cx, args, 1, [&](double v) { sum += v / std::pow(1 + r, k++); });
    if (failed.IsError()) return failed;
    return Value::Number(sum);
}

// IRR: the rate at which the payments' worth is nil, by Newton's method
// from the guess (0.1) in at most 20 steps.
Value FnIrr(Context& cx, Args& args) {
    std::vector<double> v;
    double guess = 0.1;
    Value failed;
    if (!FlowNumbers(cx, args, 0, v, failed) || !NumberArg(cx, args, 1, 0.1, guess, failed)) return failed;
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
Value FnMirr(Context& cx, Args& args) {
    std::vector<double> v;
    double finance = 0, reinvest = 0;
    Value failed;
    if (!FlowNumbers(cx, args, 0, v, failed) || !NumberArg(cx, args, 1, 0, finance, failed) ||
        !NumberArg(cx, args, 2, 0, reinvest, failed))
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
Value FnXnpv(Context& cx, Args& args) {
    double r = 0;
    std::vector<double> v, d;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, r, failed) || !DatedFlows(cx, args, 1, 2, v, d, failed)) return failed;
    if (r <= -1) return Value::Fail(Error::Num);
    double sum = 0;
    for (size_t k = 0; k < v.size(); ++k) sum += v[k] / std::pow(1 + r, (d[k] - d[0]) / 365);
    return Value::Number(sum);
}

// XIRR: the rate at which XNPV is nil, by Newton's method from the guess
// (0.1) in at most 100 steps.
Value FnXirr(Context& cx, Args& args) {
    std::vector<double> v, d;
    double guess = 0.1;
    Value failed;
    if (!DatedFlows(cx, args, 0, 1, v, d, failed) || !NumberArg(cx, args, 2, 0.1, guess, failed)) return failed;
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
Value FnFvSchedule(Context& cx, Args& args) {
    double fv = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, fv, failed)) return failed;
    const Value s = args.Get(1);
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

// EFFECT and NOMINAL: the effective yearly rate of a nominal one
// compounded so many times a year, and back.
Value FnEffect(Context& cx, Args& args) {
    double a[2];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}}, a, failed)) return failed;
    const double p = std::trunc(a[1]);
    if (a[0] <= 0 || p < 1) return Value::Fail(Error::Num);
    return Value::Number(std::expm1(p * std::log1p(a[0] / p)));
}

Value FnNominal(Context& cx, Args& args) {
    double a[2];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}}, a, failed)) return failed;
    const double p = std::trunc(a[1]);
    if (a[0] <= 0 || p < 1) return Value::Fail(Error::Num);
    return Value::Number(p * std::expm1(std::log1p(a[0]) / p));
}

// DOLLARDE and DOLLARFR: a price written in fractions (1.02 for 1 2/16) as
// a decimal, and back.
static Value DollarConvert(Context& cx, Args& args, bool toDecimal) {
    double a[2];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}}, a, failed)) return failed;
    const double fraction = std::trunc(a[1]);
    if (fraction < 0) return Value::Fail(Error::Num);
    if (fraction == 0) return Value::Fail(Error::Div0);
    const double whole = std::trunc(a[0]), part = a[0] - whole;
    const double tens = std::pow(10.0, std::ceil(std::log10(fraction)));
    return Value::Number(whole + (toDecimal ? part * tens / fraction : part * fraction / tens));
}

Value FnDollarDe(Context& cx, Args& args) { return DollarConvert(cx, args, true); }
Value FnDollarFr(Context& cx, Args& args) { return DollarConvert(cx, args, false); }

// PDURATION: the periods an investment takes to grow to a value.
Value FnPDuration(Context& cx, Args& args) {
    double a[3];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}}, a, failed)) return failed;
    if (a[0] <= 0 || a[1] <= 0 || a[2] <= 0) return Value::Fail(Error::Num);
    return Value::Number((std::log(a[2]) - std::log(a[1])) / std::log1p(a[0]));
}

// RRI: the rate of each period at which a value grows to another.
Value FnRri(Context& cx, Args& args) {
    double a[3];
    Value failed;
    if (!Numbers(cx, args, {{0, 0}, {1, 0}, {2, 0}}, a, failed)) return failed;
    if (a[0] <= 0) return Value::Fail(Error::Num);
    if (a[1] == 0) return Value::Fail(Error::Num);
    return Value::Number(std::pow(a[2] / a[1], 1 / a[0]) - 1);
}

} // namespace platform::sheet::formula::fn
