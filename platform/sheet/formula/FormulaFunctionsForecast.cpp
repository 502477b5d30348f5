// Forecasts by triple exponential smoothing (Holt-Winters): a level, a
// trend and a seasonal pattern, each smoothed by its own factor, the factors
// chosen to fit the series best. The series is a column of values against a
// timeline of even steps: values at one point of time are aggregated into
// one, a point missing from the steps is filled in. Additive (the season
// adds to the level) or multiplicative (the season scales it); Calc's names
// (FORECAST.ETS.ADD and kin) and Excel's (FORECAST.ETS and kin).
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaRangeCache.h"

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <limits>
#include <iterator>
#include <utility>
#include <vector>

namespace platform::sheet::formula::fn {

namespace fets {

// The most points a series may span once its missing steps are filled in.
constexpr size_t kMostEtsPoints = size_t(1) << 20;
// Excel's longest season (the hours of a year).
constexpr double kLongestSeason = 8760;
// The most steps past the series a forecast reaches.
constexpr double kFarthestSteps = 1e12;
// The smoothing factors are searched to this fineness.
constexpr double kFinestFactorStep = 1.0 / 1024;

enum class Model : uint8_t { Add, Mult };

// A series of even steps: Y[i] at Start + i * Step; in a monthly series
// Start and Step count months (year * 12 + month - 1), on day Day of each.
struct EtsSeries {
    std::vector<double> Y;
    double Start = 0, Step = 1;
    bool Monthly = false;
    int Day = 1;
};

// The cells of a values or timeline argument in reading order.
Value CellsOf(Context& cx, const Value& v, std::vector<Value>& out) {
    if (v.IsError()) return v;
    Value arr = v;
    if (v.IsRef()) {
        Value fail;
        if (!fcommon::RangeArray(cx, v.R, arr, fail)) return fail;
    }
    if (arr.K == Value::Kind::Array) {
        if (!arr.Arr) return Value::Fail(Error::Value);
        out = arr.Arr->Cells;
    } else {
        out.assign(1, arr);
    }
    return Value::Blank();
}

double Aggregated(std::vector<double> xs, int how) {
    switch (how) {
    case 2:
    case 3: return double(xs.size());  // COUNT, COUNTA: every value here is a number
    case 4: return *std::max_element(xs.begin(), xs.end());
    case 5: {
        std::sort(xs.begin(), xs.end());
        const size_t m = xs.size() / 2;
        return xs.size() % 2 ? xs[m] : (xs[m - 1] + xs[m]) / 2;
    }
    case 6: return *std::min_element(xs.begin(), xs.end());
    case 7: {
        double s = 0;
        for (const double x : xs) s += x;
        return s;
    }
    default: {
        double s = 0;
        for (const double x : xs) s += x;
        return s / double(xs.size());
    }
    }
}

// Reads the series: numbers only ("#VALUE!" for a blank or a text, the
// cell's error for an error), as many values as timeline points ("#N/A"
// otherwise), points of one time aggregated, the timeline's steps all whole
// multiples of its first, or dates a whole number of months apart on one day
// of the month ("#VALUE!" otherwise), the missing points filled
// in by the line between their neighbours (fillLine) or with 0.
Value ReadSeries(Context& cx, const Value& values, const Value& timeline, bool fillLine, int aggregation,
                 EtsSeries& s) {
    std::vector<Value> vs, ts;
    Value failed = CellsOf(cx, values, vs);
    if (failed.IsError()) return failed;
    failed = CellsOf(cx, timeline, ts);
    if (failed.IsError()) return failed;
    if (vs.size() != ts.size()) return Value::Fail(Error::NA);
    std::vector<std::pair<double, double>> points;
    points.reserve(vs.size());
    for (size_t i = 0; i < vs.size(); ++i) {
        if (vs[i].IsError()) return vs[i];
        if (ts[i].IsError()) return ts[i];
        if (!vs[i].IsNumber() || !ts[i].IsNumber()) return Value::Fail(Error::Value);
        points.emplace_back(ts[i].Num, vs[i].Num);
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> times, ys, same;
    for (size_t i = 0; i < points.size();) {
        size_t j = i;
        same.clear();
        while (j < points.size() && points[j].first == points[i].first) same.push_back(points[j++].second);
        times.push_back(points[i].first);
        // A point of its own keeps its value (COUNT counts only where
        // several points share a time, as Calc does).
        ys.push_back(same.size() == 1 ? same[0] : Aggregated(same, aggregation));
        i = j;
    }
    if (times.size() < 2) return Value::Fail(Error::Num);
    // Each point's place on the steps, the steps all whole multiples of the
    // first; false when they are not.
    // Spanning more than kMostEtsPoints steps is "#NUM!".
    std::vector<size_t> at(times.size());
    bool tooMany = false;
    const auto placed = [&](const std::vector<double>& places) {
        const double step = places[1] - places[0];
        for (size_t i = 1; i < places.size(); ++i) {
            const double k = (places[i] - places[0]) / step;
            const double whole = std::round(k);
            if (!(std::fabs(k - whole) <= 1e-9 * std::max(1.0, whole)) || whole <= double(at[i - 1])) return false;
            if (whole >= double(kMostEtsPoints)) {
                tooMany = true;
                return false;
            }
            at[i] = size_t(whole);
        }
        return true;
    };
    s.Monthly = false;
    const bool even = placed(times);
    if (tooMany) return Value::Fail(Error::Num);
    if (even) {
        s.Start = times[0];
        s.Step = times[1] - times[0];
    } else {
        // Dates on one day of the month, whole months apart: a monthly series
        // (its steps are months of unequal days).
        std::vector<double> months(times.size());
        int day = 0;
        for (size_t i = 0; i < times.size(); ++i) {
            int y = 0, m = 0, d = 0;
            if (times[i] != std::floor(times[i]) || !SerialDate(times[i], y, m, d) || d > 28 || (i && d != day))
                return Value::Fail(Error::Value);
            day = d;
            months[i] = double(y) * 12 + (m - 1);
        }
        if (!placed(months)) return tooMany ? Value::Fail(Error::Num) : Value::Fail(Error::Value);
        s.Monthly = true;
        s.Day = day;
        s.Start = months[0];
        s.Step = months[1] - months[0];
    }
    const size_t n = at.back() + 1;
    if (!cx.Charge(n)) return Value::Fail(Error::Calc);
    s.Y.assign(n, 0.0);
    for (size_t i = 0; i < at.size(); ++i) {
        s.Y[at[i]] = ys[i];
        if (fillLine && i > 0)
            for (size_t k = at[i - 1] + 1; k < at[i]; ++k) {
                const double f = double(k - at[i - 1]) / double(at[i] - at[i - 1]);
                s.Y[k] = ys[i - 1] + (ys[i] - ys[i - 1]) * f;
            }
    }
    return Value::Blank();
}

// The season the series shows: the lag (2 to half the series) at which the
// steps of the series (each point less the one before) correlate best with
// themselves, if they correlate at all; else 1 (none). A straight line has
// none. False when the budget ran out.
bool DetectedSeason(Context& cx, const std::vector<double>& y, int& season) {
    const size_t n = y.size();
    season = 1;
    if (n < 4) return true;
    const size_t m = n - 1;
    std::vector<double> d(m);
    double mean = 0;
    for (size_t i = 0; i < m; ++i) mean += (d[i] = y[i + 1] - y[i]);
    mean /= double(m);
    double var = 0, scale = 0;
    for (size_t i = 0; i < m; ++i) {
        d[i] -= mean;
        var += d[i] * d[i];
        scale = std::max(scale, std::fabs(y[i]));
    }
    if (!(var > 1e-24 * double(m) * (scale * scale + 1))) return true;
    double bestAcf = 0;
    for (size_t lag = 2; lag <= n / 2 && lag < m && double(lag) <= kLongestSeason; ++lag) {
        if (!cx.Charge(m)) return false;
        double c = 0;
        for (size_t i = lag; i < m; ++i) c += d[i] * d[i - lag];
        // The mean product at this lag against the mean square.
        const double acf = (c / double(m - lag)) / (var / double(m));
        if (acf > bestAcf) bestAcf = acf, season = int(lag);
    }
    return true;
}

// A model fitted with its factors: where it stands after the last point,
// and its one-step errors over the points it forecast.
struct EtsFit {
    double Alpha = 0, Beta = 0, Gamma = 0;
    double Level = 0, Trend = 0;
    std::vector<double> Season;  // by position in the season, after the last point
    std::vector<double> Fitted;  // each point's one-step forecast (kept when asked; the first season's its own)
    double Sse = 0, AbsSum = 0, Smape = 0;
    size_t Errors = 0;
};

// Runs the smoothing with the factors of `f` over the series; false when
// a step leaves the numbers (a season of 0 in a multiplicative model).
bool Smooth(const std::vector<double>& y, int season, Model m, EtsFit& f, bool keepFitted = false) {
    const size_t n = y.size();
    const size_t p = season > 1 ? size_t(season) : 0;
    size_t first;
    f.Season.assign(p, m == Model::Mult ? 1.0 : 0.0);
    if (p) {
        double m1 = 0, m2 = 0;
        for (size_t i = 0; i < p; ++i) m1 += y[i], m2 += y[i + p];
        m1 /= double(p), m2 /= double(p);
        f.Trend = (m2 - m1) / double(p);
        // The first season's mean stands at its middle.
        for (size_t i = 0; i < p; ++i) {
            const double line = m1 + f.Trend * (double(i) - double(p - 1) / 2);
            f.Season[i] = m == Model::Mult ? y[i] / line : y[i] - line;
        }
        f.Level = m1 + f.Trend * double(p - 1) / 2;
        first = p;
    } else {
        // The line from the first point to the last.
        f.Level = y[0];
        f.Trend = (y[n - 1] - y[0]) / double(n - 1);
        first = 1;
    }
    f.Sse = f.AbsSum = f.Smape = 0;
    // The first season is fitted exactly: its errors count as 0.
    f.Errors = p;
    if (keepFitted) f.Fitted.assign(y.begin(), y.begin() + std::ptrdiff_t(first));
    for (size_t t = first; t < n; ++t) {
        double& s = p ? f.Season[t % p] : f.Level;  // unused without a season
        const double seasonal = p ? s : (m == Model::Mult ? 1.0 : 0.0);
        const double base = f.Level + f.Trend;
        const double forecast = m == Model::Mult ? base * seasonal : base + seasonal;
        const double e = y[t] - forecast;
        if (keepFitted) f.Fitted.push_back(forecast);
        f.Sse += e * e;
        f.AbsSum += std::fabs(e);
        const double sum = std::fabs(y[t]) + std::fabs(forecast);
        if (sum != 0) f.Smape += 2 * std::fabs(e) / sum;
        ++f.Errors;
        const double deseason = m == Model::Mult ? y[t] / seasonal : y[t] - seasonal;
        const double level = f.Alpha * deseason + (1 - f.Alpha) * base;
        f.Trend = f.Beta * (level - f.Level) + (1 - f.Beta) * f.Trend;
        f.Level = level;
        // The last point's season is left as it was, as Calc leaves it.
        if (p && t + 1 < n) s = f.Gamma * (m == Model::Mult ? y[t] / level : y[t] - level) + (1 - f.Gamma) * s;
        if (!std::isfinite(f.Level) || !std::isfinite(f.Trend) || (p && !std::isfinite(s))) return false;
    }
    return std::isfinite(f.Sse);
}

// The factors that fit the series best (least squared one-step errors):
// a pattern search over 0..1 from the middle, its step halved down to
// kFinestFactorStep. False when no factors fit, or the budget ran out.
bool Fit(Context& cx, const std::vector<double>& y, int season, Model m, EtsFit& best, Value& fail) {
    const bool seasonal = season > 1;
    double x[3] = {0.5, 0.5, seasonal ? 0.5 : 0.0};
    const int dims = seasonal ? 3 : 2;
    const auto cost = [&](const double* at, EtsFit& f) {
        f.Alpha = at[0], f.Beta = at[1], f.Gamma = at[2];
        if (!cx.Charge(y.size())) return std::numeric_limits<double>::quiet_NaN();
        return Smooth(y, season, m, f) ? f.Sse : std::numeric_limits<double>::infinity();
    };
    EtsFit f;
    double bestCost = cost(x, best);
    if (std::isnan(bestCost)) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    for (double step = 0.25; step >= kFinestFactorStep; step /= 2) {
        for (bool moved = true; moved;) {
            moved = false;
            for (int d = 0; d < dims; ++d)
                for (const double dir : {-1.0, 1.0}) {
                    double trial[3] = {x[0], x[1], x[2]};
                    trial[d] = std::clamp(x[d] + dir * step, 0.0, 1.0);
                    if (trial[d] == x[d]) continue;
                    const double c = cost(trial, f);
                    if (std::isnan(c)) {
                        fail = Value::Fail(Error::Calc);
                        return false;
                    }
                    if (c < bestCost) {
                        bestCost = c;
                        std::copy(std::begin(trial), std::end(trial), x);
                        best = f;
                        moved = true;
                    }
                }
        }
    }
    if (!std::isfinite(bestCost)) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    // The state after the last point, with the chosen factors.
    best.Alpha = x[0], best.Beta = x[1], best.Gamma = x[2];
    Smooth(y, season, m, best, true);
    return true;
}

// The season argument: 1 (or left out) finds it, 0 takes none; a whole
// number up to Excel's 8760, no more than half the series.
Value SeasonOf(Context& cx, const std::vector<double>& y, double arg, int& season) {
    if (arg < 0 || arg != std::floor(arg)) return Value::Fail(Error::Num);
    // Two whole seasons at least, then no longer than Excel's longest.
    if (arg > 1 && arg * 2 > double(y.size())) return Value::Fail(Error::Value);
    if (arg > kLongestSeason) return Value::Fail(Error::Num);
    season = int(arg);
    if (arg == 1 && !DetectedSeason(cx, y, season)) return Value::Fail(Error::Calc);
    return Value::Blank();
}

// A series with its season and fitted model.
struct Prepared {
    EtsSeries S;
    int Season = 1;
    EtsFit Fit;
};

// What the series of ranges `values` and `timeline` gives, made by `make`
// (an error, or the thing made and its bytes): kept by the book while its
// cells stay as they are, so that the forecasts of one series (a column of
// FORECAST.ETS over 10,000 points, each of its own target) find its season
// and fit it once. `tag` tells apart what differs with the other arguments.
template <class T>
Value KeptOf(Context& cx, const Value& values, const Value& timeline, const std::string& tag,
             const std::function<Value(T&)>& make, std::shared_ptr<const T>& out) {
    RangeCache* rc = values.IsRef() && timeline.IsRef() ? cx.Ranges() : nullptr;
    Value failed;
    const auto made = [&](size_t& bytes) -> RangeCache::Made {
        auto t = std::make_shared<T>();
        failed = make(*t);
        if (failed.IsError()) return nullptr;
        bytes = t->S.Y.size() * sizeof(double) * 2 + sizeof(T);
        return t;
    };
    if (rc) {
        out = std::static_pointer_cast<const T>(rc->Kept(cx, {values.R, timeline.R}, tag, made));
    } else {
        size_t bytes = 0;
        out = std::static_pointer_cast<const T>(made(bytes));
    }
    if (failed.IsError()) return failed;
    if (!out || cx.Exhausted()) return Value::Fail(Error::Calc);
    return Value::Blank();
}

// The arguments that tell a kept series apart beside its ranges.
std::string TagOf(char what, std::initializer_list<double> args) {
    std::string tag(1, what);
    for (const double x : args) tag.append(reinterpret_cast<const char*>(&x), sizeof x);
    return tag;
}

// The series and its fitted model, for the arguments values, timeline,
// season, completion, aggregation at the given positions.
Value Prepare(Context& cx, const Argv& a, size_t values, size_t seasonArg, Model m,
              std::shared_ptr<const Prepared>& out) {
    const std::function<Value(Prepared&)> make = [&](Prepared& p) {
        Value failed = ReadSeries(cx, a.Val(values), a.Val(values + 1), a.Num(seasonArg + 1) != 0,
                                  int(a.Num(seasonArg + 2)), p.S);
        if (failed.IsError()) return failed;
        failed = SeasonOf(cx, p.S.Y, a.Num(seasonArg), p.Season);
        if (failed.IsError()) return failed;
        if (!Fit(cx, p.S.Y, p.Season, m, p.Fit, failed)) return failed;
        return Value::Blank();
    };
    const std::string tag =
        TagOf(m == Model::Mult ? 'm' : 'a', {a.Num(seasonArg), a.Num(seasonArg + 1), a.Num(seasonArg + 2)});
    return KeptOf(cx, a.Val(values), a.Val(values + 1), tag, make, out);
}

// The forecast h steps past the last point (h may be a fraction of a step:
// the season is the one of the step it falls in).
double ForecastAt(const EtsFit& f, size_t n, int season, Model m, double h) {
    const double base = f.Level + h * f.Trend;
    if (season <= 1) return base;
    const size_t p = size_t(season);
    const size_t k = (n - 1 + size_t(std::ceil(h))) % p;
    return m == Model::Mult ? base * f.Season[k] : base + f.Season[k];
}

// The target's place past the series' last point, in steps; a target
// before the first point is "#NUM!".
Value StepsPast(const EtsSeries& s, double target, double& h) {
    double place = target;
    if (s.Monthly) {
        // The target's month, and its days past the series' day in it as a
        // part of a month.
        int y = 0, m = 0, d = 0;
        if (!SerialDate(std::floor(target), y, m, d)) return Value::Fail(Error::Num);
        place = double(y) * 12 + (m - 1) + (d - s.Day + (target - std::floor(target))) / 31;
    }
    if (place < s.Start) return Value::Fail(Error::Num);
    h = (place - s.Start) / s.Step - double(s.Y.size() - 1);
    // Past any horizon a forecast means anything at.
    if (!(h < kFarthestSteps)) return Value::Fail(Error::Num);
    return Value::Blank();
}

// A value inside the series: the point's own; between points, the line
// from the point before to the model's forecast of the point after (as
// Calc answers it).
double Within(const EtsSeries& s, const EtsFit& f, double h) {
    const double at = double(s.Y.size() - 1) + h;
    const size_t i = std::min(size_t(std::floor(at)), s.Y.size() - 1);
    const double part = at - double(i);
    return part > 0 && i + 1 < f.Fitted.size() ? s.Y[i] + part * (f.Fitted[i + 1] - s.Y[i]) : s.Y[i];
}

Value Forecast(Context& cx, const Argv& a, Model m) {
    std::shared_ptr<const Prepared> p;
    const Value failed = Prepare(cx, a, 1, 3, m, p);
    if (failed.IsError()) return failed;
    const EtsSeries& s = p->S;
    const EtsFit& fit = p->Fit;
    const int season = p->Season;
    double h = 0;
    const Value before = StepsPast(s, a.Num(0), h);
    if (before.IsError()) return before;
    const double v = h <= 0 ? Within(s, fit, h) : ForecastAt(fit, s.Y.size(), season, m, h);
    return std::isfinite(v) ? Value::Number(v) : Value::Fail(Error::Num);
}

// Half the width of the prediction interval at the confidence level: the
// normal quantile times the one-step errors' root mean square, widened for
// each step further by what the smoothing carries of an error.
Value Interval(Context& cx, const Argv& a, Model m) {
    const double level = a.Num(3);
    if (!(level >= 0 && level < 1)) return Value::Fail(Error::Num);
    std::shared_ptr<const Prepared> p;
    const Value failed = Prepare(cx, a, 1, 4, m, p);
    if (failed.IsError()) return failed;
    const EtsSeries& s = p->S;
    const EtsFit& fit = p->Fit;
    const int season = p->Season;
    double h = 0;
    const Value before = StepsPast(s, a.Num(0), h);
    if (before.IsError()) return before;
    if (h <= 0) return Value::Fail(Error::Num);
    if (fit.Errors == 0) return Value::Fail(Error::Div0);
    const double rmse = std::sqrt(fit.Sse / double(fit.Errors));
    double widen = 1;
    const size_t steps = size_t(std::ceil(h));
    for (size_t j = 1; j < steps && j < kMostEtsPoints; ++j) {
        double c = fit.Alpha * (1 + double(j) * fit.Beta);
        if (season > 1 && j % size_t(season) == 0) c += fit.Gamma * (1 - fit.Alpha);
        widen += c * c;
    }
    const double z = boost::math::quantile(boost::math::normal_distribution<double>(), (1 + level) / 2);
    const double v = z * rmse * std::sqrt(widen);
    return std::isfinite(v) ? Value::Number(v) : Value::Fail(Error::Num);
}

// The statistics of the fit: 1 alpha, 2 beta, 3 gamma (the smoothing
// factors of level, trend and season), 4 MASE, 5 SMAPE, 6 MAE, 7 RMSE, 8
// the timeline's step, 9 the season's length (0: none).
Value Statistic(Context& cx, const Argv& a, Model m) {
    std::shared_ptr<const Prepared> p;
    const Value failed = Prepare(cx, a, 0, 3, m, p);
    if (failed.IsError()) return failed;
    const EtsSeries& s = p->S;
    const EtsFit& fit = p->Fit;
    const int season = p->Season;
    const double count = double(std::max<size_t>(fit.Errors, 1));
    switch (int(a.Num(2))) {
    case 1: return Value::Number(fit.Alpha);
    case 2: return Value::Number(fit.Beta);
    case 3: return Value::Number(fit.Gamma);
    case 4: {
        // The mean error against that of the naive forecast (the point
        // before), as Calc measures it: from the third point on.
        if (s.Y.size() < 3) return Value::Fail(Error::Div0);
        double naive = 0;
        for (size_t i = 2; i < s.Y.size(); ++i) naive += std::fabs(s.Y[i] - s.Y[i - 1]);
        naive /= double(s.Y.size() - 2);
        return naive == 0 ? Value::Fail(Error::Div0) : Value::Number(fit.AbsSum / count / naive);
    }
    case 5: return Value::Number(fit.Smape / count);
    case 6: return Value::Number(fit.AbsSum / count);
    case 7: return Value::Number(std::sqrt(fit.Sse / count));
    case 8: return Value::Number(s.Step);  // in months for a monthly series
    default: return Value::Number(season > 1 ? season : 0);
    }
}

Value Seasonality(Context& cx, const Argv& a) {
    const std::function<Value(Prepared&)> make = [&](Prepared& p) {
        const Value failed = ReadSeries(cx, a.Val(0), a.Val(1), a.Num(2) != 0, int(a.Num(3)), p.S);
        if (failed.IsError()) return failed;
        p.Season = 1;
        if (!DetectedSeason(cx, p.S.Y, p.Season)) return Value::Fail(Error::Calc);
        return Value::Blank();
    };
    std::shared_ptr<const Prepared> p;
    const Value failed = KeptOf(cx, a.Val(0), a.Val(1), TagOf('s', {a.Num(2), a.Num(3)}), make, p);
    if (failed.IsError()) return failed;
    return Value::Number(p->Season);
}

// ---- The rows ---------------------------------------------------------------

constexpr Param kCompletion = arg::Num(1).EmptyLeftOut().OneOf({0, 1});
constexpr Param kAggregation = arg::Num(1).EmptyLeftOut().OneOf({1, 2, 3, 4, 5, 6, 7});
constexpr Param kSeason = arg::Num(1).EmptyLeftOut();
constexpr std::initializer_list<Param> kEtsForecast = {arg::Num(), arg::Ref(), arg::Ref(), kSeason, kCompletion,
                                                       kAggregation};
constexpr std::initializer_list<Param> kEtsInterval = {
    arg::Num(), arg::Ref(), arg::Ref(), arg::Num(0.95).EmptyLeftOut(), kSeason, kCompletion, kAggregation};
constexpr std::initializer_list<Param> kEtsStatistic = {arg::Ref(), arg::Ref(), arg::Num().OneOf({1, 2, 3, 4, 5, 6, 7, 8, 9}),
                                                        kSeason, kCompletion, kAggregation};

Value EtsAdd(Context& cx, const Argv& a) { return Forecast(cx, a, Model::Add); }
Value EtsMult(Context& cx, const Argv& a) { return Forecast(cx, a, Model::Mult); }
Value EtsIntervalAdd(Context& cx, const Argv& a) { return Interval(cx, a, Model::Add); }
Value EtsIntervalMult(Context& cx, const Argv& a) { return Interval(cx, a, Model::Mult); }
Value EtsStatAdd(Context& cx, const Argv& a) { return Statistic(cx, a, Model::Add); }
Value EtsStatMult(Context& cx, const Argv& a) { return Statistic(cx, a, Model::Mult); }

const FunctionInfo kForecastRows[] = {
    // Excel's names for the additive forms.
    Row("FORECAST.ETS", 3, EtsAdd, kEtsForecast),
    Row("FORECAST.ETS.ADD", 3, EtsAdd, kEtsForecast),
    Row("FORECAST.ETS.CONFINT", 3, EtsIntervalAdd, kEtsInterval),
    Row("FORECAST.ETS.MULT", 3, EtsMult, kEtsForecast),
    Row("FORECAST.ETS.PI.ADD", 3, EtsIntervalAdd, kEtsInterval),
    Row("FORECAST.ETS.PI.MULT", 3, EtsIntervalMult, kEtsInterval),
    Row("FORECAST.ETS.SEASONALITY", 2, Seasonality, {arg::Ref(), arg::Ref(), kCompletion, kAggregation}),
    Row("FORECAST.ETS.STAT", 3, EtsStatAdd, kEtsStatistic),
    Row("FORECAST.ETS.STAT.ADD", 3, EtsStatAdd, kEtsStatistic),
    Row("FORECAST.ETS.STAT.MULT", 3, EtsStatMult, kEtsStatistic),
};

} // namespace fets

FunctionRows ForecastRows() { return {fets::kForecastRows, std::size(fets::kForecastRows)}; }

} // namespace platform::sheet::formula::fn
