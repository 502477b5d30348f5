#pragma once
// Sums that keep what each addition rounds away (Neumaier), so that long
// columns of decimals add up as written, whichever way a sum is found: the
// walk of a range, a group's total or the difference of two running sums.
#include <cmath>

namespace platform::sheet::formula {

struct CompensatedSum {
    double S = 0, C = 0;
    void Add(double x) {
        const double t = S + x;
        C += std::fabs(S) >= std::fabs(x) ? (S - t) + x : (x - t) + S;
        S = t;
    }
    double Total() const { return S + C; }
};

// The sum of the terms added between two states of one running sum: the
// rounding of the difference of the running parts is kept exactly, so the
// answer is within a rounding of the exact sum of those terms however
// large the sum before them.
inline double SumBetween(const CompensatedSum& from, const CompensatedSum& to) {
    const double d = to.S - from.S;
    const double back = d - to.S;
    const double lost = (to.S - (d - back)) + (-from.S - back);
    return d + ((to.C - from.C) + lost);
}

} // namespace platform::sheet::formula
