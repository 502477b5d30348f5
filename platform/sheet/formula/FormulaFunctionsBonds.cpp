// The money family's securities: bonds, bills and coupons; coupon dates and
// the days between them by each day-count basis, prices and yields, and
// accrued interest, as a spreadsheet's financial functions count them.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsDateParts.h"
#include "platform/sheet/formula/FormulaFunctionsFinance.h"

#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fmoney {

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int MonthDays(int y, int m) { return fdate::DaysInMonth(y, m); }

double YearFrac(double a, double b, int basis) {
    if (a == b) return 0;
    if (a > b) std::swap(a, b);
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    SerialDate(a, y1, m1, d1);
    SerialDate(b, y2, m2, d2);
    double days = b - a;
    if (basis == 0) {
        // US (NASD) 30/360: a month's 31st is its 30th, and the end of
        // February the 30th when the period starts there.
        if (d1 == 31) d1 = 30;
        if (d1 == 30 && d2 == 31)
            d2 = 30;
        else if (m1 == 2 && d1 == MonthDays(y1, 2)) {
            d1 = 30;
            if (m2 == 2 && d2 == MonthDays(y2, 2)) d2 = 30;
        }
        days = (y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (d2 - d1);
    } else if (basis == 4) {
        days = (y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (std::min(d2, 30) - std::min(d1, 30));
    }
    if (basis == 0 || basis == 2 || basis == 4) return days / 360;
    if (basis == 3) return days / 365;
    // Actual/actual: within a year a year of 366 days where a 29 February
    // falls in it, else 365; over more the average of the years spanned.
    const bool within = y1 == y2 || (y2 == y1 + 1 && (m1 > m2 || (m1 == m2 && d1 >= d2)));
    double year = 365;
    if (within) {
        if (y1 == y2 && LeapYear(y1))
            year = 366;
        else if (y1 != y2 && ((LeapYear(y1) && (m1 < 3)) || (LeapYear(y2) && (m2 > 2 || (m2 == 2 && d2 == 29)))))
            year = 366;
    } else {
        double total = 0;
        for (int y = y1; y <= y2; ++y) total += LeapYear(y) ? 366 : 365;
        year = total / (y2 - y1 + 1);
    }
    return days / year;
}

// A date of the coupon calendar: kept as the maturity's day of the month
// (and whether that is a month's last), so that stepping months keeps to
// it; in the 30/360 bases a month's days run to 30. Basis 5: the calendar
// only, without those rules.
struct CouponDate {
    int Y = 0, M = 1, Orig = 1, Day = 1;
    bool LastDay = false, LastDayMode = true, Days30 = false, Us = false;

    static CouponDate Of(double serial, int basis) {
        CouponDate c;
        SerialDate(serial, c.Y, c.M, c.Orig);
        c.LastDayMode = basis != 5;
        c.LastDay = c.Orig >= MonthDays(c.Y, c.M);
        c.Days30 = basis == 0 || basis == 4;
        c.Us = basis == 0;
        c.SetDay();
        return c;
    }
    void SetDay() {
        if (Days30) {
            Day = std::min(Orig, 30);
            if (LastDay || Day >= MonthDays(Y, M)) Day = 30;
        } else {
            const int last = MonthDays(Y, M);
            Day = LastDay ? last : std::min(Orig, last);
        }
    }
    void AddMonths(int k) {
        const int index = Y * 12 + (M - 1) + k;
        Y = index >= 0 ? index / 12 : -((11 - index) / 12);
        M = index - Y * 12 + 1;
        SetDay();
    }
    void SetYear(int y) {
        Y = y;
        SetDay();
    }
    bool operator<(const CouponDate& o) const {
        if (Y != o.Y) return Y < o.Y;
        if (M != o.M) return M < o.M;
        if (Day != o.Day) return Day < o.Day;
        if (LastDay || o.LastDay) return !LastDay && o.LastDay;
        return Orig < o.Orig;
    }
    double Serial() const {
        const int last = MonthDays(Y, M);
        double s = 0;
        DateSerial(Y, M, LastDayMode && LastDay ? last : std::min(last, Orig), s);
        return s;
    }
};

// The days from one coupon-calendar date to another by its basis.
double CouponDiff(CouponDate from, CouponDate to) {
    if (to < from) std::swap(from, to);
    if (to.Days30) {
        if (to.Us) {
            if ((from.M == 2 || from.Day < 30) && to.Orig == 31)
                to.Day = 31;
            else if (to.M == 2 && to.LastDay)
                to.Day = MonthDays(to.Y, 2);
        } else {
            if (from.M == 2 && from.Day == 30) from.Day = MonthDays(from.Y, 2);
            if (to.M == 2 && to.Day == 30) to.Day = MonthDays(to.Y, 2);
        }
        const double d = (to.Y - from.Y) * 360.0 + (to.M - from.M) * 30.0 + (to.Day - from.Day);
        return std::max(d, 0.0);
    }
    return double(DaysFromCivil(to.Y, unsigned(to.M), unsigned(to.Day)) -
                  DaysFromCivil(from.Y, unsigned(from.M), unsigned(from.Day)));
}

// The coupon date at or before settlement, and the one after it.
CouponDate PreviousCoupon(const CouponDate& settle, const CouponDate& mat, int freq) {
    CouponDate d = mat;
    d.SetYear(settle.Y);
    if (d < settle) d.SetYear(d.Y + 1);
    while (settle < d) d.AddMonths(-12 / freq);
    return d;
}

CouponDate NextCoupon(const CouponDate& settle, const CouponDate& mat, int freq) {
    CouponDate d = mat;
    d.SetYear(settle.Y);
    if (settle < d) d.SetYear(d.Y - 1);
    while (!(settle < d)) d.AddMonths(12 / freq);
    return d;
}

double CoupNum(double settle, double mat, int freq) {
    const CouponDate m = CouponDate::Of(mat, 5);
    const CouponDate p = PreviousCoupon(CouponDate::Of(settle, 5), m, freq);
    const int months = (m.Y - p.Y) * 12 + m.M - p.M;
    return double(months * freq / 12);
}

double CoupDays(double settle, double mat, int freq, int basis) {
    if (basis == 1) {
        const CouponDate p = PreviousCoupon(CouponDate::Of(settle, 1), CouponDate::Of(mat, 1), freq);
        CouponDate n = p;
        n.AddMonths(12 / freq);
        return CouponDiff(p, n);
    }
    return (basis == 3 ? 365.0 : 360.0) / freq;
}

double CoupDayBs(double settle, double mat, int freq, int basis) {
    const CouponDate s = CouponDate::Of(settle, basis);
    return CouponDiff(PreviousCoupon(s, CouponDate::Of(mat, basis), freq), s);
}

double CoupDaysNc(double settle, double mat, int freq, int basis) {
    if (basis != 0 && basis != 4) {
        const CouponDate s = CouponDate::Of(settle, basis);
        return CouponDiff(s, NextCoupon(s, CouponDate::Of(mat, basis), freq));
    }
    return CoupDays(settle, mat, freq, basis) - CoupDayBs(settle, mat, freq, basis);
}

// A bond's price per 100 of face value at a yield.
double PriceOf(double settle, double mat, double rate, double yield, double redemption, int freq, int basis) {
    const double e = CoupDays(settle, mat, freq, basis);
    const double dsc = CoupDaysNc(settle, mat, freq, basis) / e;
    const double n = CoupNum(settle, mat, freq);
    const double a = CoupDayBs(settle, mat, freq, basis);
    double p = redemption / std::pow(1 + yield / freq, n - 1 + dsc) - 100 * rate / freq * a / e;
    const double coupon = 100 * rate / freq, step = 1 + yield / freq;
    for (double k = 0; k < n; ++k) p += coupon / std::pow(step, k + dsc);
    return p;
}

// The yield at which a price function of the yield meets the price: the
// price falls as the yield grows, so a bracket is widened from [0, 1] and
// the root found within it in at most 100 steps; false where there is none.
template <class F>
bool YieldFor(F price, double target, double& yield) {
    double lo = 0, hi = 1;
    const auto g = [&](double y) { return price(y) - target; };
    int widen = 0;
    while (g(hi) > 0 && widen++ < 60) hi *= 2;
    while (g(lo) < 0 && widen++ < 120) lo = lo > -0.5 ? lo - 0.25 : (lo - 1) / 2 + 0.5 * lo;
    if (!(g(lo) >= 0 && g(hi) <= 0)) return false;
    std::uintmax_t iterations = 100;
    try {
        const auto r = boost::math::tools::toms748_solve(g, lo, hi, boost::math::tools::eps_tolerance<double>(52),
                                                         iterations);
        yield = (r.first + r.second) / 2;
    } catch (...) {
        return false;
    }
    return iterations < 100 && std::isfinite(yield);
}

// The days of a period by the basis (30/360 counts for 0 and 4).
double BasisDays(double a, double b, int basis) {
    if (basis == 0 || basis == 4) return YearFrac(a, b, basis) * 360 * (a <= b ? 1 : -1);
    return b - a;
}

// Odd first period: the price per 100 at a yield, summed over the
// quasi-coupon periods the odd period spans.
double OddFirstPrice(double settle, double mat, double issue, double first, double rate, double yield,
                     double redemption, int freq, int basis) {
    const int step = 12 / freq;
    const double coupon = 100 * rate / freq, g = 1 + yield / freq;
    const CouponDate f = CouponDate::Of(first, basis);
    const auto length = [&](const CouponDate& a, const CouponDate& b) {
        return basis == 1 ? CouponDiff(a, b) : (basis == 3 ? 365.0 : 360.0) / freq;
    };
    // Quasi-coupon dates back from the first coupon until one at or before
    // the issue.
    double dcSum = 0, aSum = 0, dsc = 0, nl = 1, nq = 0;
    CouponDate end = f;
    for (int k = 0; k < 2400; ++k) {
        CouponDate begin = end;
        begin.AddMonths(-step);
        const double b = begin.Serial(), e = end.Serial();
        const double len = length(begin, end);
        const double from = std::max(b, issue);
        dcSum += BasisDays(from, e, basis) / len;
        if (settle > from) aSum += BasisDays(from, std::min(settle, e), basis) / len;
        if (settle >= b && settle < e) {
            dsc = BasisDays(settle, e, basis);
            nl = len;
        } else if (settle < b) {
            ++nq;
        }
        if (b <= issue) break;
        end = begin;
    }
    const double n = CoupNum(first, mat, freq);
    const double t = nq + dsc / nl;
    double p = redemption / std::pow(g, n + t) + coupon * dcSum / std::pow(g, t) - coupon * aSum;
    for (double k = 1; k <= n; ++k) p += coupon / std::pow(g, k + t);
    return p;
}

// COUPDAYBS, COUPDAYS, COUPDAYSNC, COUPNCD, COUPNUM, COUPPCD: the coupon
// period that holds the settlement (settlement, maturity, frequency, basis).
Value CouponFunction(const Argv& a, int what) {
    const double settle = a.Num(0), mat = a.Num(1);
    const int freq = int(a.Num(2)), basis = int(a.Num(3));
    if (settle >= mat) return Value::Fail(Error::Num);
    switch (what) {
    case 0: return Value::Number(CoupDayBs(settle, mat, freq, basis));
    case 1: return Value::Number(CoupDays(settle, mat, freq, basis));
    case 2: return Value::Number(CoupDaysNc(settle, mat, freq, basis));
    case 3:
        return Value::Number(
            NextCoupon(CouponDate::Of(settle, basis), CouponDate::Of(mat, basis), freq).Serial());
    case 4: return Value::Number(CoupNum(settle, mat, freq));
    default:
        return Value::Number(
            PreviousCoupon(CouponDate::Of(settle, basis), CouponDate::Of(mat, basis), freq).Serial());
    }
}

template <int What>
Value CouponRow(Context&, const Argv& a) {
    return CouponFunction(a, What);
}

// PRICE: a bond's price per 100 of face value at a yield (settlement,
// maturity, rate, yield, redemption, frequency, basis).
Value Price(Context&, const Argv& a) {
    const double settle = a.Num(0), mat = a.Num(1), rate = a.Num(2), yield = a.Num(3), redemption = a.Num(4);
    if (settle >= mat) return Value::Fail(Error::Num);
    return Value::Number(PriceOf(settle, mat, rate, yield, redemption, int(a.Num(5)), int(a.Num(6))));
}

// YIELD: the yield of a bond bought at a price; with one coupon period or
// less left the simple-interest form, else found by iteration.
Value Yield(Context&, const Argv& args) {
    const double settle = args.Num(0), mat = args.Num(1), rate = args.Num(2), price = args.Num(3),
                 redemption = args.Num(4);
    const int freq = int(args.Num(5)), basis = int(args.Num(6));
    if (settle >= mat) return Value::Fail(Error::Num);
    if (CoupNum(settle, mat, freq) <= 1) {
        const double e = CoupDays(settle, mat, freq, basis), a = CoupDayBs(settle, mat, freq, basis);
        const double dsr = e - a, paid = price + a / e * 100 * rate / freq;
        return Value::Number((redemption + 100 * rate / freq - paid) / paid * (freq * e / dsr));
    }
    double y = 0;
    const auto p = [&](double yy) { return PriceOf(settle, mat, rate, yy, redemption, freq, basis); };
    if (!YieldFor(p, price, y)) return Value::Fail(Error::Num);
    return Value::Number(y);
}

// DURATION and MDURATION: a bond's Macaulay duration in years (the times
// of its payments weighted by their worth at the yield), and the modified
// one (settlement, maturity, coupon, yield, frequency, basis).
Value DurationOf(const Argv& a, bool modified) {
    const double settle = a.Num(0), mat = a.Num(1), coupon = a.Num(2), yield = a.Num(3);
    const int freq = int(a.Num(4)), basis = int(a.Num(5));
    if (settle >= mat) return Value::Fail(Error::Num);
    // The payments fall at the next coupon date and every period after it.
    const double n = CoupNum(settle, mat, freq);
    const double first = CoupDaysNc(settle, mat, freq, basis) / CoupDays(settle, mat, freq, basis);
    const double c = coupon * 100 / freq, g = 1 + yield / freq;
    double dur = 0, p = 0;
    for (double k = 0; k < n; ++k) {
        const double t = k + first, cash = k + 1 < n ? c : c + 100;
        dur += t * cash / std::pow(g, t);
        p += cash / std::pow(g, t);
    }
    dur = dur / p / freq;
    return Value::Number(modified ? dur / g : dur);
}

// PRICEDISC, YIELDDISC, DISC, INTRATE and RECEIVED: a discounted or fully
// invested security (settlement, maturity, two positive numbers, basis);
// `f` of the two numbers and the years between the dates.
template <class F>
Value Discounted(const Argv& a, F f) {
    const double s = a.Num(0), m = a.Num(1);
    if (s >= m) return Value::Fail(Error::Num);
    const double x[2] = {a.Num(2), a.Num(3)};
    return Value::Number(f(x, YearFrac(s, m, int(a.Num(4)))));
}

// PRICEMAT and YIELDMAT: a security that pays its interest at maturity
// (settlement, maturity, issue, rate, yield or price, basis).
Value AtMaturity(const Argv& a, bool price) {
    const double s = a.Num(0), m = a.Num(1), issue = a.Num(2), rate = a.Num(3), x = a.Num(4);
    const int basis = int(a.Num(5));
    if (s >= m || (!price && x == 0)) return Value::Fail(Error::Num);
    const double im = YearFrac(issue, m, basis), is = YearFrac(issue, s, basis), sm = YearFrac(s, m, basis);
    if (price) return Value::Number(((1 + im * rate) / (1 + sm * x) - is * rate) * 100);
    return Value::Number(((1 + im * rate) / (x / 100 + is * rate) - 1) / sm);
}

// The Treasury bills: settlement, maturity (within a year of it) and a
// positive number; the days between, "#NUM!" for a maturity out of reach
// or not after settlement (a bill due the day it is bought has no term).
bool BillDays(const Argv& a, double& days) {
    const double s = a.Num(0), m = a.Num(1);
    int y = 0, mo = 0, d = 0;
    double yearOn = 0;
    SerialDate(s, y, mo, d);
    DateSerial(y + 1, mo, d, yearOn);
    if (s >= m || m > yearOn) return false;
    days = m - s;
    return true;
}

// TBILLEQ: a bill's yield equivalent to a bond's: within half a year the
// simple form; past it the yield of a bond that pays a coupon at the half
// year, the root of price x (1 + y/2) x (1 + y x (t - 1/2)) = 100, t the
// term in years.
Value TBillEq(Context&, const Argv& a) {
    double dsm = 0;
    if (!BillDays(a, dsm)) return Value::Fail(Error::Num);
    const double rate = a.Num(2);
    if (dsm <= 182) return Value::Number(365 * rate / (360 - rate * dsm));
    const double price = 1 - rate * dsm / 360, t = dsm / (dsm == 366 ? 366 : 365);
    const double disc = t * t - (2 * t - 1) * (1 - 1 / price);
    if (price <= 0 || disc < 0) return Value::Fail(Error::Num);
    return Value::Number(2 * (std::sqrt(disc) - t) / (2 * t - 1));
}

// ACCRINT: the interest accrued by a security that pays it periodically,
// from the issue (or, with calc_method FALSE, from the first interest date
// once settlement is past it) to settlement.
Value Accrint(Context&, const Argv& a) {
    const double issue = a.Num(0), first = a.Num(1), settle = a.Num(2), rate = a.Num(3), par = a.Num(4);
    const double fr = a.Num(5);
    const int basis = int(a.Num(6));
    const bool fromIssue = a.Bool(7);
    if (issue >= settle) return Value::Fail(Error::Num);
    const double start = fromIssue || settle <= first ? issue : first;
    if (start >= settle) return Value::Number(0);
    if (basis != 1) return Value::Number(par * rate * YearFrac(start, settle, basis));
    // Actual/actual: each quasi-coupon period's days over its own length.
    const int freq = int(fr), step = 12 / freq;
    CouponDate end = CouponDate::Of(first, 1);
    while (end.Serial() < settle) end.AddMonths(step);
    double sum = 0;
    for (int k = 0; k < 48000; ++k) {
        CouponDate begin = end;
        begin.AddMonths(-step);
        const double b = begin.Serial(), e = end.Serial();
        const double from = std::max(b, start), to = std::min(e, settle);
        if (to > from) sum += (to - from) / (e - b);
        if (b <= start) break;
        end = begin;
    }
    return Value::Number(par * rate / freq * sum);
}

// ODDFPRICE and ODDFYIELD: a bond whose first period is odd (short or long):
// settlement, maturity, issue, first coupon, rate, yield or price,
// redemption, frequency, basis.
Value OddFirst(const Argv& a, bool price) {
    const double settle = a.Num(0), mat = a.Num(1), issue = a.Num(2), first = a.Num(3);
    const double rate = a.Num(4), yp = a.Num(5), redemption = a.Num(6);
    const int freq = int(a.Num(7)), basis = int(a.Num(8));
    if (!(mat > first && first > settle && settle > issue) || rate < 0 || yp < 0 || redemption <= 0 ||
        (!price && yp == 0))
        return Value::Fail(Error::Num);
    const auto p = [&](double y) { return OddFirstPrice(settle, mat, issue, first, rate, y, redemption, freq, basis); };
    if (price) return Value::Number(p(yp));
    double y = 0;
    if (!YieldFor(p, yp, y)) return Value::Fail(Error::Num);
    return Value::Number(y);
}

// ODDLPRICE and ODDLYIELD: a bond whose last period is odd: settlement,
// maturity, last coupon, rate, yield or price, redemption, frequency, basis.
Value OddLast(const Argv& args, bool price) {
    const double settle = args.Num(0), mat = args.Num(1), last = args.Num(2);
    const double rate = args.Num(3), yp = args.Num(4), redemption = args.Num(5);
    const int freq = int(args.Num(6)), basis = int(args.Num(7));
    if (!(mat > settle && settle > last) || rate < 0 || yp < 0 || redemption <= 0 || (!price && yp == 0))
        return Value::Fail(Error::Num);
    const double f = freq;
    const double dc = YearFrac(last, mat, basis) * f, dsc = YearFrac(settle, mat, basis) * f,
                 a = YearFrac(last, settle, basis) * f;
    if (price)
        return Value::Number((redemption + dc * 100 * rate / f) / (dsc * yp / f + 1) - a * 100 * rate / f);
    return Value::Number(((redemption + dc * 100 * rate / f) / (yp + a * 100 * rate / f) - 1) * f / dsc);
}

} // namespace fmoney

// ---- The rows ---------------------------------------------------------------

namespace {

// A coupon's frequency in a year, and the day-count basis (0 US 30/360,
// 1 actual/actual, 2 actual/360, 3 actual/365, 4 European 30/360).
constexpr Param kBondFreq = arg::Int().OneOf({1, 2, 4});
constexpr Param kBondBasis = arg::Int(0).Between(0, 4);
constexpr Param kBondDay = arg::Day();
constexpr Param kBondNum = arg::Num();
constexpr Param kBondPositive = arg::Num().Above(0);
constexpr Param kBondRate = arg::Num().AtLeast(0);

const FunctionInfo kBondsRows[] = {
    Row("ACCRINT", 6, fmoney::Accrint,
        {kBondDay, kBondDay, kBondDay, kBondPositive, arg::Num(1000).Above(0), kBondFreq, kBondBasis, arg::Bool(true)}),
    // ACCRINTM: the interest accrued by a security that pays it at maturity.
    Row("ACCRINTM", 3, [](Context&, const Argv& a) {
        const double issue = a.Num(0), settle = a.Num(1);
        if (issue >= settle) return Value::Fail(Error::Num);
        return Value::Number(a.Num(3) * a.Num(2) * fmoney::YearFrac(issue, settle, int(a.Num(4))));
    }, {kBondDay, kBondDay, kBondPositive, arg::Num(1000).Above(0), kBondBasis}),
    Row("COUPDAYBS", 3, fmoney::CouponRow<0>, {kBondDay, kBondDay, kBondFreq, kBondBasis}),
    Row("COUPDAYS", 3, fmoney::CouponRow<1>, {kBondDay, kBondDay, kBondFreq, kBondBasis}),
    Row("COUPDAYSNC", 3, fmoney::CouponRow<2>, {kBondDay, kBondDay, kBondFreq, kBondBasis}),
    Row("COUPNCD", 3, fmoney::CouponRow<3>, {kBondDay, kBondDay, kBondFreq, kBondBasis}),
    Row("COUPNUM", 3, fmoney::CouponRow<4>, {kBondDay, kBondDay, kBondFreq, kBondBasis}),
    Row("COUPPCD", 3, fmoney::CouponRow<5>, {kBondDay, kBondDay, kBondFreq, kBondBasis}),
    // DISC: the discount rate of a security.
    Row("DISC", 4, [](Context&, const Argv& a) {
        return fmoney::Discounted(a, [](const double* x, double years) { return (1 - x[0] / x[1]) / years; });
    }, {kBondDay, kBondDay, kBondPositive, kBondPositive, kBondBasis}),
    Row("DURATION", 5, [](Context&, const Argv& a) { return fmoney::DurationOf(a, false); },
        {kBondDay, kBondDay, kBondRate, kBondRate, kBondFreq, kBondBasis}),
    // INTRATE: the interest rate of a fully invested security.
    Row("INTRATE", 4, [](Context&, const Argv& a) {
        return fmoney::Discounted(a, [](const double* x, double years) { return (x[1] / x[0] - 1) / years; });
    }, {kBondDay, kBondDay, kBondPositive, kBondPositive, kBondBasis}),
    Row("MDURATION", 5, [](Context&, const Argv& a) { return fmoney::DurationOf(a, true); },
        {kBondDay, kBondDay, kBondRate, kBondRate, kBondFreq, kBondBasis}),
    Row("ODDFPRICE", 8, [](Context&, const Argv& a) { return fmoney::OddFirst(a, true); },
        {kBondDay, kBondDay, kBondDay, kBondDay, kBondNum, kBondNum, kBondNum, kBondFreq, kBondBasis}),
    Row("ODDFYIELD", 8, [](Context&, const Argv& a) { return fmoney::OddFirst(a, false); },
        {kBondDay, kBondDay, kBondDay, kBondDay, kBondNum, kBondNum, kBondNum, kBondFreq, kBondBasis}),
    Row("ODDLPRICE", 7, [](Context&, const Argv& a) { return fmoney::OddLast(a, true); },
        {kBondDay, kBondDay, kBondDay, kBondNum, kBondNum, kBondNum, kBondFreq, kBondBasis}),
    Row("ODDLYIELD", 7, [](Context&, const Argv& a) { return fmoney::OddLast(a, false); },
        {kBondDay, kBondDay, kBondDay, kBondNum, kBondNum, kBondNum, kBondFreq, kBondBasis}),
    Row("PRICE", 6, fmoney::Price, {kBondDay, kBondDay, kBondRate, kBondRate, kBondPositive, kBondFreq, kBondBasis}),
    // PRICEDISC: the price per 100 of a discounted security.
    Row("PRICEDISC", 4, [](Context&, const Argv& a) {
        return fmoney::Discounted(a, [](const double* x, double years) { return x[1] * (1 - x[0] * years); });
    }, {kBondDay, kBondDay, kBondPositive, kBondPositive, kBondBasis}),
    Row("PRICEMAT", 5, [](Context&, const Argv& a) { return fmoney::AtMaturity(a, true); },
        {kBondDay, kBondDay, kBondDay, kBondRate, kBondRate, kBondBasis}),
    // RECEIVED: what a fully invested security pays at maturity.
    Row("RECEIVED", 4, [](Context&, const Argv& a) {
        return fmoney::Discounted(a, [](const double* x, double years) { return x[0] / (1 - x[1] * years); });
    }, {kBondDay, kBondDay, kBondPositive, kBondPositive, kBondBasis}),
    Row("TBILLEQ", 3, fmoney::TBillEq, {kBondDay, kBondDay, kBondPositive}),
    // TBILLPRICE: a bill's price per 100.
    Row("TBILLPRICE", 3, [](Context&, const Argv& a) {
        double dsm = 0;
        if (!fmoney::BillDays(a, dsm)) return Value::Fail(Error::Num);
        return Value::Number(100 * (1 - a.Num(2) * dsm / 360));
    }, {kBondDay, kBondDay, kBondPositive}),
    // TBILLYIELD: a bill's yield from its price.
    Row("TBILLYIELD", 3, [](Context&, const Argv& a) {
        double dsm = 0;
        if (!fmoney::BillDays(a, dsm)) return Value::Fail(Error::Num);
        const double price = a.Num(2);
        return Value::Number((100 - price) / price * 360 / dsm);
    }, {kBondDay, kBondDay, kBondPositive}),
    Row("YIELD", 6, fmoney::Yield, {kBondDay, kBondDay, kBondRate, kBondPositive, kBondPositive, kBondFreq, kBondBasis}),
    // YIELDDISC: the yearly yield of a discounted security.
    Row("YIELDDISC", 4, [](Context&, const Argv& a) {
        return fmoney::Discounted(a, [](const double* x, double years) { return (x[1] / x[0] - 1) / years; });
    }, {kBondDay, kBondDay, kBondPositive, kBondPositive, kBondBasis}),
    Row("YIELDMAT", 5, [](Context&, const Argv& a) { return fmoney::AtMaturity(a, false); },
        {kBondDay, kBondDay, kBondDay, kBondRate, kBondRate, kBondBasis}),
};

} // namespace

FunctionRows BondsRows() { return {kBondsRows, std::size(kBondsRows)}; }

} // namespace platform::sheet::formula::fn
