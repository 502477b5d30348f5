// Bonds, bills and coupons: coupon dates and the days between them by each
// day-count basis, prices and yields, accrued interest and the French
// depreciation of assets, as a spreadsheet's financial functions count them.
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

bool BasisArg(Context& cx, Args& args, size_t i, int& basis, Value& fail) {
    double b = 0;
    if (!IntegerArg(cx, args, i, 0, b, fail)) return false;
    if (b < 0 || b > 4) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    basis = int(b);
    return true;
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

// Settlement, maturity, frequency and basis at arguments 0, 1, f, b: the
// dates whole days with settlement before maturity, frequency 1, 2 or 4.
bool BondDates(Context& cx, Args& args, double& settle, double& mat, size_t f, int& freq, size_t b, int& basis,
               Value& fail) {
    double fr = 1;
    if (!fdate::DayArg(cx, args, 0, settle, fail) || !fdate::DayArg(cx, args, 1, mat, fail)) return false;
    if (f != size_t(-1) && !IntegerArg(cx, args, f, 0, fr, fail)) return false;
    if (!BasisArg(cx, args, b, basis, fail)) return false;
    freq = int(fr);
    if (settle >= mat || (fr != 1 && fr != 2 && fr != 4)) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    return true;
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

} // namespace fmoney

using namespace fmoney;

// COUPDAYBS, COUPDAYS, COUPDAYSNC, COUPNCD, COUPNUM, COUPPCD: the coupon
// period that holds the settlement.
static Value CouponFunction(Context& cx, Args& args, int what) {
    double settle = 0, mat = 0;
    int freq = 1, basis = 0;
    Value failed;
    if (!BondDates(cx, args, settle, mat, 2, freq, 3, basis, failed)) return failed;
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

Value FnCoupDayBs(Context& cx, Args& args) { return CouponFunction(cx, args, 0); }
Value FnCoupDays(Context& cx, Args& args) { return CouponFunction(cx, args, 1); }
Value FnCoupDaysNc(Context& cx, Args& args) { return CouponFunction(cx, args, 2); }
Value FnCoupNcd(Context& cx, Args& args) { return CouponFunction(cx, args, 3); }
Value FnCoupNum(Context& cx, Args& args) { return CouponFunction(cx, args, 4); }
Value FnCoupPcd(Context& cx, Args& args) { return CouponFunction(cx, args, 5); }

// PRICE: a bond's price per 100 of face value at a yield.
Value FnPrice(Context& cx, Args& args) {
    double settle = 0, mat = 0, rate = 0, yield = 0, redemption = 0;
    int freq = 1, basis = 0;
    Value failed;
    if (!BondDates(cx, args, settle, mat, 5, freq, 6, basis, failed) || !NumberArg(cx, args, 2, 0, rate, failed) ||
        !NumberArg(cx, args, 3, 0, yield, failed) || !NumberArg(cx, args, 4, 0, redemption, failed))
        return failed;
    if (rate < 0 || yield < 0 || redemption <= 0) return Value::Fail(Error::Num);
    return Value::Number(PriceOf(settle, mat, rate, yield, redemption, freq, basis));
}

// YIELD: the yield of a bond bought at a price; with one coupon period or
// less left the simple-interest form, else found by iteration.
Value FnYield(Context& cx, Args& args) {
    double settle = 0, mat = 0, rate = 0, price = 0, redemption = 0;
    int freq = 1, basis = 0;
    Value failed;
    if (!BondDates(cx, args, settle, mat, 5, freq, 6, basis, failed) || !NumberArg(cx, args, 2, 0, rate, failed) ||
        !NumberArg(cx, args, 3, 0, price, failed) || !NumberArg(cx, args, 4, 0, redemption, failed))
        return failed;
    if (rate < 0 || price <= 0 || redemption <= 0) return Value::Fail(Error::Num);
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
// one.
static Value DurationOf(Context& cx, Args& args, bool modified) {
    double settle = 0, mat = 0, coupon = 0, yield = 0;
    int freq = 1, basis = 0;
    Value failed;
    if (!BondDates(cx, args, settle, mat, 4, freq, 5, basis, failed) || !NumberArg(cx, args, 2, 0, coupon, failed) ||
        !NumberArg(cx, args, 3, 0, yield, failed))
        return failed;
    if (coupon < 0 || yield < 0) return Value::Fail(Error::Num);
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

Value FnDuration(Context& cx, Args& args) { return DurationOf(cx, args, false); }
Value FnMDuration(Context& cx, Args& args) { return DurationOf(cx, args, true); }

// Settlement, maturity and basis (argument b) of the discounted securities,
// and the numbers between.
static bool DiscountArgs(Context& cx, Args& args, double& settle, double& mat, double* x, size_t count, size_t b,
                         int& basis, Value& fail) {
    int freq = 1;
    if (!BondDates(cx, args, settle, mat, size_t(-1), freq, b, basis, fail)) return false;
    for (size_t k = 0; k < count; ++k)
        if (!NumberArg(cx, args, 2 + k, 0, x[k], fail)) return false;
    return true;
}

// PRICEDISC: the price per 100 of a discounted security.
Value FnPriceDisc(Context& cx, Args& args) {
    double s = 0, m = 0, x[2];
    int basis = 0;
    Value failed;
    if (!DiscountArgs(cx, args, s, m, x, 2, 4, basis, failed)) return failed;
    if (x[0] <= 0 || x[1] <= 0) return Value::Fail(Error::Num);
    return Value::Number(x[1] * (1 - x[0] * YearFrac(s, m, basis)));
}

// YIELDDISC: the yearly yield of a discounted security.
Value FnYieldDisc(Context& cx, Args& args) {
    double s = 0, m = 0, x[2];
    int basis = 0;
    Value failed;
    if (!DiscountArgs(cx, args, s, m, x, 2, 4, basis, failed)) return failed;
    if (x[0] <= 0 || x[1] <= 0) return Value::Fail(Error::Num);
    return Value::Number((x[1] / x[0] - 1) / YearFrac(s, m, basis));
}

// DISC: the discount rate of a security.
Value FnDisc(Context& cx, Args& args) {
    double s = 0, m = 0, x[2];
    int basis = 0;
    Value failed;
    if (!DiscountArgs(cx, args, s, m, x, 2, 4, basis, failed)) return failed;
    if (x[0] <= 0 || x[1] <= 0) return Value::Fail(Error::Num);
    return Value::Number((1 - x[0] / x[1]) / YearFrac(s, m, basis));
}

// INTRATE: the interest rate of a fully invested security.
Value FnIntRate(Context& cx, Args& args) {
    double s = 0, m = 0, x[2];
    int basis = 0;
    Value failed;
    if (!DiscountArgs(cx, args, s, m, x, 2, 4, basis, failed)) return failed;
    if (x[0] <= 0 || x[1] <= 0) return Value::Fail(Error::Num);
    return Value::Number((x[1] / x[0] - 1) / YearFrac(s, m, basis));
}

// RECEIVED: what a fully invested security pays at maturity.
Value FnReceived(Context& cx, Args& args) {
    double s = 0, m = 0, x[2];
    int basis = 0;
    Value failed;
    if (!DiscountArgs(cx, args, s, m, x, 2, 4, basis, failed)) return failed;
    if (x[0] <= 0 || x[1] <= 0) return Value::Fail(Error::Num);
    return Value::Number(x[0] / (1 - x[1] * YearFrac(s, m, basis)));
}

// PRICEMAT and YIELDMAT: a security that pays its interest at maturity.
static Value AtMaturity(Context& cx, Args& args, bool price) {
    double s = 0, m = 0, issue = 0, rate = 0, x = 0;
    int basis = 0, freq = 1;
    Value failed;
    if (!BondDates(cx, args, s, m, size_t(-1), freq, 5, basis, failed) || !fdate::DayArg(cx, args, 2, issue, failed) ||
        !NumberArg(cx, args, 3, 0, rate, failed) || !NumberArg(cx, args, 4, 0, x, failed))
        return failed;
    if (rate < 0 || x < 0 || (!price && x == 0)) return Value::Fail(Error::Num);
    const double im = YearFrac(issue, m, basis), is = YearFrac(issue, s, basis), sm = YearFrac(s, m, basis);
    if (price) return Value::Number(((1 + im * rate) / (1 + sm * x) - is * rate) * 100);
    return Value::Number(((1 + im * rate) / (x / 100 + is * rate) - 1) / sm);
}

Value FnPriceMat(Context& cx, Args& args) { return AtMaturity(cx, args, true); }
Value FnYieldMat(Context& cx, Args& args) { return AtMaturity(cx, args, false); }

// The Treasury bills: settlement, maturity (within a year of it) and a
// positive number; the days between.
static bool BillArgs(Context& cx, Args& args, double& days, double& x, Value& fail) {
    double s = 0, m = 0;
    if (!fdate::DayArg(cx, args, 0, s, fail) || !fdate::DayArg(cx, args, 1, m, fail) ||
        !NumberArg(cx, args, 2, 0, x, fail))
        return false;
    int y = 0, mo = 0, d = 0;
    double yearOn = 0;
    SerialDate(s, y, mo, d);
    DateSerial(y + 1, mo, d, yearOn);
    if (s > m || m > yearOn || x <= 0) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    days = m - s;
    return true;
}

// TBILLEQ: a bill's yield equivalent to a bond's: within half a year the
// simple form; past it the yield of a bond that pays a coupon at the half
// year, the root of price x (1 + y/2) x (1 + y x (t - 1/2)) = 100, t the
// term in years.
Value FnTBillEq(Context& cx, Args& args) {
    double dsm = 0, rate = 0;
    Value failed;
    if (!BillArgs(cx, args, dsm, rate, failed)) return failed;
    if (dsm <= 182) return Value::Number(365 * rate / (360 - rate * dsm));
    const double price = 1 - rate * dsm / 360, t = dsm / (dsm == 366 ? 366 : 365);
    const double disc = t * t - (2 * t - 1) * (1 - 1 / price);
    if (price <= 0 || disc < 0) return Value::Fail(Error::Num);
    return Value::Number(2 * (std::sqrt(disc) - t) / (2 * t - 1));
}

// TBILLPRICE: a bill's price per 100.
Value FnTBillPrice(Context& cx, Args& args) {
    double dsm = 0, rate = 0;
    Value failed;
    if (!BillArgs(cx, args, dsm, rate, failed)) return failed;
    return Value::Number(100 * (1 - rate * dsm / 360));
}

// TBILLYIELD: a bill's yield from its price.
Value FnTBillYield(Context& cx, Args& args) {
    double dsm = 0, price = 0;
    Value failed;
    if (!BillArgs(cx, args, dsm, price, failed)) return failed;
    return Value::Number((100 - price) / price * 360 / dsm);
}

// ACCRINT: the interest accrued by a security that pays it periodically,
// from the issue (or, with calc_method FALSE, from the first interest date
// once settlement is past it) to settlement.
Value FnAccrint(Context& cx, Args& args) {
    double issue = 0, first = 0, settle = 0, rate = 0, par = 1000, fr = 1;
    int basis = 0;
    bool fromIssue = true;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, issue, failed) || !fdate::DayArg(cx, args, 1, first, failed) ||
        !fdate::DayArg(cx, args, 2, settle, failed) || !NumberArg(cx, args, 3, 0, rate, failed) ||
        !NumberArg(cx, args, 4, 1000, par, failed) || !IntegerArg(cx, args, 5, 0, fr, failed) ||
        !BasisArg(cx, args, 6, basis, failed) || !BooleanArg(cx, args, 7, true, fromIssue, failed))
        return failed;
    if (rate <= 0 || par <= 0 || (fr != 1 && fr != 2 && fr != 4) || issue >= settle) return Value::Fail(Error::Num);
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

// ACCRINTM: the interest accrued by a security that pays it at maturity.
Value FnAccrintM(Context& cx, Args& args) {
    double issue = 0, settle = 0, rate = 0, par = 1000;
    int basis = 0;
    Value failed;
    if (!fdate::DayArg(cx, args, 0, issue, failed) || !fdate::DayArg(cx, args, 1, settle, failed) ||
        !NumberArg(cx, args, 2, 0, rate, failed) || !NumberArg(cx, args, 3, 1000, par, failed) ||
        !BasisArg(cx, args, 4, basis, failed))
        return failed;
    if (rate <= 0 || par <= 0 || issue >= settle) return Value::Fail(Error::Num);
    return Value::Number(par * rate * YearFrac(issue, settle, basis));
}

// AMORLINC and AMORDEGRC: the French depreciation of an asset in each
// accounting period, straight-line or degressive (its rate raised by a
// coefficient of the asset's life), the first period prorated.
static Value FrenchDepreciation(Context& cx, Args& args, bool degressive) {
    double cost = 0, bought = 0, firstEnd = 0, salvage = 0, period = 0, rate = 0;
    int basis = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, cost, failed) || !fdate::DayArg(cx, args, 1, bought, failed) ||
        !fdate::DayArg(cx, args, 2, firstEnd, failed) || !NumberArg(cx, args, 3, 0, salvage, failed) ||
        !NumberArg(cx, args, 4, 0, period, failed) || !NumberArg(cx, args, 5, 0, rate, failed) ||
        !BasisArg(cx, args, 6, basis, failed))
        return failed;
    if (cost < 0 || salvage < 0 || bought > firstEnd || rate <= 0 || salvage > cost || period < 0 || basis == 2)
        return Value::Fail(Error::Num);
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

Value FnAmorLinc(Context& cx, Args& args) { return FrenchDepreciation(cx, args, false); }
Value FnAmorDegrc(Context& cx, Args& args) { return FrenchDepreciation(cx, args, true); }

// The odd-period bonds: settlement, maturity, the issue and first coupon
// (or the last coupon), rate, yield or price, redemption, frequency, basis.
static bool OddArgs(Context& cx, Args& args, size_t dates, double* d, double* x, int& freq, int& basis, Value& fail) {
    double fr = 0;
    for (size_t k = 0; k < dates; ++k)
        if (!fdate::DayArg(cx, args, k, d[k], fail)) return false;
    for (size_t k = 0; k < 3; ++k)
        if (!NumberArg(cx, args, dates + k, 0, x[k], fail)) return false;
    if (!IntegerArg(cx, args, dates + 3, 0, fr, fail) || !BasisArg(cx, args, dates + 4, basis, fail)) return false;
    freq = int(fr);
    if (fr != 1 && fr != 2 && fr != 4) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    return true;
}

// ODDFPRICE and ODDFYIELD: a bond whose first period is odd (short or long).
static Value OddFirst(Context& cx, Args& args, bool price) {
    double d[4], x[3];
    int freq = 1, basis = 0;
    Value failed;
    if (!OddArgs(cx, args, 4, d, x, freq, basis, failed)) return failed;
    const double settle = d[0], mat = d[1], issue = d[2], first = d[3];
    const double rate = x[0], yp = x[1], redemption = x[2];
    if (!(mat > first && first > settle && settle > issue) || rate < 0 || yp < 0 || redemption <= 0 ||
        (!price && yp == 0))
        return Value::Fail(Error::Num);
    const auto p = [&](double y) { return OddFirstPrice(settle, mat, issue, first, rate, y, redemption, freq, basis); };
    if (price) return Value::Number(p(yp));
    double y = 0;
    if (!YieldFor(p, yp, y)) return Value::Fail(Error::Num);
    return Value::Number(y);
}

Value FnOddFPrice(Context& cx, Args& args) { return OddFirst(cx, args, true); }
Value FnOddFYield(Context& cx, Args& args) { return OddFirst(cx, args, false); }

// ODDLPRICE and ODDLYIELD: a bond whose last period is odd.
static Value OddLast(Context& cx, Args& args, bool price) {
    double d[3], x[3];
    int freq = 1, basis = 0;
    Value failed;
    if (!OddArgs(cx, args, 3, d, x, freq, basis, failed)) return failed;
    const double settle = d[0], mat = d[1], last = d[2];
    const double rate = x[0], yp = x[1], redemption = x[2];
    if (!(mat > settle && settle > last) || rate < 0 || yp < 0 || redemption <= 0 || (!price && yp == 0))
        return Value::Fail(Error::Num);
    const double f = freq;
    const double dc = YearFrac(last, mat, basis) * f, dsc = YearFrac(settle, mat, basis) * f,
                 a = YearFrac(last, settle, basis) * f;
    if (price)
        return Value::Number((redemption + dc * 100 * rate / f) / (dsc * yp / f + 1) - a * 100 * rate / f);
    return Value::Number(((redemption + dc * 100 * rate / f) / (yp + a * 100 * rate / f) - 1) * f / dsc);
}

Value FnOddLPrice(Context& cx, Args& args) { return OddLast(cx, args, true); }
Value FnOddLYield(Context& cx, Args& args) { return OddLast(cx, args, false); }

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kBondsRows[] = {
    RawRow("ACCRINT", 6, 8, Lifted<FnAccrint>),
    RawRow("ACCRINTM", 3, 5, Lifted<FnAccrintM>),
    RawRow("AMORDEGRC", 6, 7, Lifted<FnAmorDegrc>),
    RawRow("AMORLINC", 6, 7, Lifted<FnAmorLinc>),
    RawRow("COUPDAYBS", 3, 4, Lifted<FnCoupDayBs>),
    RawRow("COUPDAYS", 3, 4, Lifted<FnCoupDays>),
    RawRow("COUPDAYSNC", 3, 4, Lifted<FnCoupDaysNc>),
    RawRow("COUPNCD", 3, 4, Lifted<FnCoupNcd>),
    RawRow("COUPNUM", 3, 4, Lifted<FnCoupNum>),
    RawRow("COUPPCD", 3, 4, Lifted<FnCoupPcd>),
    RawRow("DISC", 4, 5, Lifted<FnDisc>),
    RawRow("DURATION", 5, 6, Lifted<FnDuration>),
    RawRow("INTRATE", 4, 5, Lifted<FnIntRate>),
    RawRow("MDURATION", 5, 6, Lifted<FnMDuration>),
    RawRow("ODDFPRICE", 8, 9, Lifted<FnOddFPrice>),
    RawRow("ODDFYIELD", 8, 9, Lifted<FnOddFYield>),
    RawRow("ODDLPRICE", 7, 8, Lifted<FnOddLPrice>),
    RawRow("ODDLYIELD", 7, 8, Lifted<FnOddLYield>),
    RawRow("PRICE", 6, 7, Lifted<FnPrice>),
    RawRow("PRICEDISC", 4, 5, Lifted<FnPriceDisc>),
    RawRow("PRICEMAT", 5, 6, Lifted<FnPriceMat>),
    RawRow("RECEIVED", 4, 5, Lifted<FnReceived>),
    RawRow("TBILLEQ", 3, 3, Lifted<FnTBillEq>),
    RawRow("TBILLPRICE", 3, 3, Lifted<FnTBillPrice>),
    RawRow("TBILLYIELD", 3, 3, Lifted<FnTBillYield>),
    RawRow("YIELD", 6, 7, Lifted<FnYield>),
    RawRow("YIELDDISC", 4, 5, Lifted<FnYieldDisc>),
    RawRow("YIELDMAT", 5, 6, Lifted<FnYieldMat>),
};

} // namespace

FunctionRows BondsRows() { return {kBondsRows, std::size(kBondsRows)}; }

} // namespace platform::sheet::formula::fn
