#include "platform/sheet/formula/FormulaRangeMoments.h"

#include "platform/sheet/formula/FormulaFunctions.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace platform::sheet::formula {

namespace fmoments {

// Double-double arithmetic (Dekker, Knuth); fma makes products exact on
// every machine alike.
TwoDouble Quick(double s, double e) {
    const double h = s + e;
    return {h, e - (h - s)};
}
TwoDouble Sum2(double a, double b) {
    const double s = a + b;
    const double v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}
TwoDouble Add(TwoDouble a, TwoDouble b) {
    TwoDouble s = Sum2(a.Hi, b.Hi);
    const TwoDouble t = Sum2(a.Lo, b.Lo);
    s = Quick(s.Hi, s.Lo + t.Hi);
    return Quick(s.Hi, s.Lo + t.Lo);
}
TwoDouble Minus(double x, TwoDouble a) { return Add({x, 0}, {-a.Hi, -a.Lo}); }
TwoDouble Mul(TwoDouble a, TwoDouble b) {
    const double p = a.Hi * b.Hi;
    const double e = std::fma(a.Hi, b.Hi, -p);
    return Quick(p, e + (a.Hi * b.Lo + a.Lo * b.Hi));
}
TwoDouble Div(TwoDouble a, double b) {
    const double q = a.Hi / b;
    const double p = q * b;
    const double pe = std::fma(q, b, -p);
    const TwoDouble r = Add(a, {-p, -pe});
    return Quick(q, r.Hi / b);
}
bool IsZero(TwoDouble a) { return a.Hi == 0 && a.Lo == 0; }

// Squared deviations from the mean the walk rounds to, from those from
// the exact mean: S + n (mean - rounded)².
TwoDouble FromRounded(TwoDouble squares, double n, TwoDouble meanX, double roundedX, TwoDouble meanY,
                      double roundedY) {
    const TwoDouble dx = Add(meanX, {-roundedX, 0}), dy = Add(meanY, {-roundedY, 0});
    return Add(squares, Mul(Mul(dx, dy), {n, 0}));
}

// Whether the moments of n numbers keep the walk's digits: the carried
// squares lose about n κ 2^-104 of themselves (κ the numbers' size over
// their spread), kept far below a double's last digit; numbers whose
// squares leave the double-double's range are walked.
bool Keeps(double n, double big, TwoDouble squares) {
    if (!(big < 0x1p450) || (big != 0 && big < 0x1p-450) || !(squares.Hi > 0)) return false;
    const double kappa = std::sqrt(n) * big / std::sqrt(squares.Hi);
    return n * kappa < 0x1p52;
}

} // namespace fmoments

void SpreadMoments::Add(double x) {
    using namespace fmoments;
    N += 1;
    Sum.Add(x);
    Big = std::max(Big, std::fabs(x));
    const TwoDouble d = Minus(x, Mean);
    Mean = fmoments::Add(Mean, Div(d, N));
    M2 = fmoments::Add(M2, Mul(d, Minus(x, Mean)));
}

void PairMoments::Add(double x, double y) {
    using namespace fmoments;
    N += 1;
    SumX.Add(x);
    SumY.Add(y);
    BigX = std::max(BigX, std::fabs(x));
    BigY = std::max(BigY, std::fabs(y));
    const TwoDouble dx = Minus(x, MeanX), dy = Minus(y, MeanY);
    MeanX = fmoments::Add(MeanX, Div(dx, N));
    MeanY = fmoments::Add(MeanY, Div(dy, N));
    const TwoDouble ex = Minus(x, MeanX), ey = Minus(y, MeanY);
    Cxx = fmoments::Add(Cxx, Mul(dx, ex));
    Cyy = fmoments::Add(Cyy, Mul(dy, ey));
    Cxy = fmoments::Add(Cxy, Mul(dx, ey));
}

bool SpreadOf(const SpreadMoments& m, bool population, bool root, Value& out) {
    using namespace fmoments;
    const double n = m.N;
    if (n == 0 || (!population && n < 2)) {
        out = Value::Fail(Error::Div0);
        return true;
    }
    const double mean = m.Sum.Total() / n;
    double squares = 0;
    if (IsZero(m.M2)) {
        // All alike: the walk's deviations are nothing where its mean is
        // the number itself.
        if (mean != m.Mean.Hi || m.Mean.Lo != 0) return false;
    } else {
        if (!Keeps(n, m.Big, m.M2)) return false;
        squares = FromRounded(m.M2, n, m.Mean, mean, m.Mean, mean).Hi;
    }
    const double var = squares / (population ? n : n - 1);
    out = Value::Number(root ? std::sqrt(var) : var);
    return true;
}

bool CorrelationOf(const PairMoments& m, bool noneNA, Value& out) {
    using namespace fmoments;
    const double n = m.N;
    if (n == 0 && noneNA) {
        out = Value::Fail(Error::NA);
        return true;
    }
    if (n < 2) {
        out = Value::Fail(Error::Div0);
        return true;
    }
    const double mx = m.SumX.Total() / n, my = m.SumY.Total() / n;
    // A side all alike: nothing to correlate where the walk's mean is that number.
    for (const auto& [mean, rounded, squares] :
         {std::tuple(m.MeanX, mx, m.Cxx), std::tuple(m.MeanY, my, m.Cyy)})
        if (IsZero(squares)) {
            if (rounded != mean.Hi || mean.Lo != 0) return false;
            out = Value::Fail(Error::Div0);
            return true;
        }
    if (!Keeps(n, m.BigX, m.Cxx) || !Keeps(n, m.BigY, m.Cyy)) return false;
    const double sxx = FromRounded(m.Cxx, n, m.MeanX, mx, m.MeanX, mx).Hi;
    const double syy = FromRounded(m.Cyy, n, m.MeanY, my, m.MeanY, my).Hi;
    const double sxy = FromRounded(m.Cxy, n, m.MeanX, mx, m.MeanY, my).Hi;
    if (sxx == 0 || syy == 0) {
        out = Value::Fail(Error::Div0);
        return true;
    }
    const double r = sxy / std::sqrt(sxx * syy);
    // The walk's products round r by about 1e-15 whatever r is, so near no
    // correlation its last digits are noise the moments do not share; very
    // near (where the walk keeps fewer than seven digits) the walk answers
    // as it always did. (At 2^-20 uncorrelated columns of 100,000 rows
    // walked a hundred times.)
    if (std::fabs(r) < 0x1p-26) return false;
    out = Value::Number(r);
    return true;
}

bool DeviationsOf(const PairMoments& m, PairDeviations& out) {
    using namespace fmoments;
    const double n = m.N;
    out = PairDeviations{};
    out.N = n;
    if (n == 0) return true;
    const double mx = m.SumX.Total() / n, my = m.SumY.Total() / n;
    // A side all alike deviates by nothing only where the walk's mean is
    // that number itself.
    for (const auto& [mean, rounded, squares, big] :
         {std::tuple(m.MeanX, mx, m.Cxx, m.BigX), std::tuple(m.MeanY, my, m.Cyy, m.BigY)})
        if (IsZero(squares) ? rounded != mean.Hi || mean.Lo != 0 : !Keeps(n, big, squares)) return false;
    out.MeanX = mx;
    out.MeanY = my;
    if (!IsZero(m.Cxx)) out.Sxx = FromRounded(m.Cxx, n, m.MeanX, mx, m.MeanX, mx).Hi;
    if (!IsZero(m.Cyy)) out.Syy = FromRounded(m.Cyy, n, m.MeanY, my, m.MeanY, my).Hi;
    if (!IsZero(m.Cxx) && !IsZero(m.Cyy)) out.Sxy = FromRounded(m.Cxy, n, m.MeanX, mx, m.MeanY, my).Hi;
    return true;
}

RunningMoments::RunningMoments(const Ref& x, const Ref* y)
    : X_{x, -1, Value()}, Y_{y ? *y : x, -1, Value()}, Paired_(y != nullptr), Read_(x.Top - 1) {}

bool RunningMoments::Read(Context& cx, Strip& s, int32_t top, int32_t bottom,
                          std::vector<std::pair<int32_t, double>>& out) {
    Ref r = s.R;
    r.Top = top;
    r.Bottom = bottom;
    cx.ForEachStored(r, [&](int32_t, int32_t row, const Value& v) {
        if (v.IsNumber())
            out.emplace_back(row, v.Num);
        else if (v.IsError() && s.ErrorRow < 0) {
            s.ErrorRow = row;
            s.Error = v;
        }
        return true;
    });
    return !cx.Exhausted();
}

bool RunningMoments::Upto(Context& cx, int32_t bottom, SpreadMoments* one, PairMoments* two, Value& failed) {
    if (bottom > Read_) {
        const int32_t errX = X_.ErrorRow, errY = Y_.ErrorRow;
        std::vector<std::pair<int32_t, double>> xs, ys;
        if (!Read(cx, X_, Read_ + 1, bottom, xs) || (Paired_ && !Read(cx, Y_, Read_ + 1, bottom, ys))) {
            // A row may be read in part: none of this walk is kept.
            X_.ErrorRow = errX;
            Y_.ErrorRow = errY;
            return false;
        }
        if (!Paired_) {
            SpreadMoments s = One_.empty() ? SpreadMoments{} : One_.back();
            for (size_t i = 0; i < xs.size(); ++i) {
                s.Add(xs[i].second);
                if (i + 1 == xs.size() || xs[i + 1].first != xs[i].first) {
                    Rows_.push_back(xs[i].first);
                    One_.push_back(s);
                }
            }
        } else {
            PairMoments s = Two_.empty() ? PairMoments{} : Two_.back();
            for (size_t i = 0, j = 0; i < xs.size() && j < ys.size();) {
                if (xs[i].first < ys[j].first) {
                    ++i;
                } else if (ys[j].first < xs[i].first) {
                    ++j;
                } else {
                    s.Add(xs[i].second, ys[j].second);
                    Rows_.push_back(xs[i].first);
                    Two_.push_back(s);
                    ++i;
                    ++j;
                }
            }
        }
        Read_ = bottom;
    }
    const auto k = size_t(std::upper_bound(Rows_.begin(), Rows_.end(), bottom) - Rows_.begin());
    if (one) *one = k == 0 ? SpreadMoments{} : One_[k - 1];
    if (two) *two = k == 0 ? PairMoments{} : Two_[k - 1];
    if (X_.ErrorRow >= 0 && X_.ErrorRow <= bottom)
        failed = X_.Error;
    else if (Paired_ && Y_.ErrorRow >= 0 && Y_.ErrorRow <= bottom)
        failed = Y_.Error;
    else
        failed = Value();
    return true;
}

void RunningMoments::DropFrom(int32_t row) {
    if (row > Read_) return;
    Read_ = std::max(row, X_.R.Top) - 1;
    const auto k = size_t(std::lower_bound(Rows_.begin(), Rows_.end(), row) - Rows_.begin());
    Rows_.resize(k);
    if (Paired_)
        Two_.resize(k);
    else
        One_.resize(k);
    for (Strip* s : {&X_, &Y_})
        if (s->ErrorRow >= row) s->ErrorRow = -1;
}

size_t RunningMoments::Bytes() const {
    return Rows_.size() * (sizeof(int32_t) + (Paired_ ? sizeof(PairMoments) : sizeof(SpreadMoments)));
}

} // namespace platform::sheet::formula
