#pragma once
// The moments of the numbers of a range read from its top (STDEV, VAR,
// CORREL), kept after each row: a column of STDEV.S($E$2:E2)..
// STDEV.S($E$2:E100000) reads each row once instead of every row above it
// again. Mean and squared deviations are carried one number at a time
// (Welford) in double-double arithmetic, so that 1e9 plus small amounts
// lose none of the digits a two-pass walk keeps; the walk of a range of the
// same shape works the same moments out, so a value never depends on which
// way it was found. Where the moments cannot promise the walk's digits (a
// spread tiny beside the numbers) the caller walks in two passes.
#include "platform/sheet/formula/FormulaSum.h"
#include "platform/sheet/formula/FormulaValue.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace platform::sheet::formula {

class Context;

// Ranges of this many cells on are worked out through their moments (the
// shorter ones walked in two passes as ever).
constexpr int64_t kMomentCells = 64;

// hi + lo, about 106 bits.
struct TwoDouble {
    double Hi = 0, Lo = 0;
};

// One range's numbers, in the order a walk reads them.
struct SpreadMoments {
    double N = 0;
    CompensatedSum Sum;  // added as the walk adds for its mean
    TwoDouble Mean, M2;  // the exact mean, the squared deviations from it
    double Big = 0;      // the largest magnitude
    void Add(double x);
};

// Pairs of two ranges' numbers at the same places.
struct PairMoments {
    double N = 0;
    CompensatedSum SumX, SumY;
    TwoDouble MeanX, MeanY, Cxx, Cyy, Cxy;
    double BigX = 0, BigY = 0;
    void Add(double x, double y);
};

// VAR.S, VAR.P, STDEV.S, STDEV.P of the numbers as the two-pass walk gives
// them (deviations from the rounded mean); false where the moments cannot
// promise its digits and the caller walks.
bool SpreadOf(const SpreadMoments& m, bool population, bool root, Value& out);
// CORREL and PEARSON ("#DIV/0!" under two pairs or with a side constant;
// none at all `noneNA` "#N/A"); false as for SpreadOf.
bool CorrelationOf(const PairMoments& m, bool noneNA, Value& out);

// The sums a two-pass walk of the pairs works out: the means it rounds,
// the squares and products of the deviations from them (COVAR, SLOPE,
// INTERCEPT, FORECAST, STEYX); false as for SpreadOf.
struct PairDeviations {
    double N = 0, MeanX = 0, MeanY = 0, Sxx = 0, Syy = 0, Sxy = 0;
};
bool DeviationsOf(const PairMoments& m, PairDeviations& out);

// The moments after each row that added a number, of one strip (columns
// Left..Right from row Top down) or of the pairs of two one-column strips
// of the same top; grown a block of rows at a time as formulas ask further
// down, cut back from a row whose cell changed.
class RunningMoments {
public:
    RunningMoments(const Ref& x, const Ref* y);
    // The moments of rows Top..bottom, reading through cx what was not
    // read yet; `failed` the first error (x's strip before y's), Blank none.
    // False when the budget ran out.
    bool Upto(Context& cx, int32_t bottom, SpreadMoments* one, PairMoments* two, Value& failed);
    void DropFrom(int32_t row);
    int32_t ReadTo() const { return Read_; }
    size_t Bytes() const;

private:
    struct Strip {
        Ref R;
        int32_t ErrorRow = -1;
        Value Error;
    };
    Strip X_, Y_;
    bool Paired_;
    int32_t Read_;
    std::deque<int32_t> Rows_;
    std::deque<SpreadMoments> One_;
    std::deque<PairMoments> Two_;
    // Reads rows of a strip; false at the budget's end.
    bool Read(Context& cx, Strip& s, int32_t top, int32_t bottom, std::vector<std::pair<int32_t, double>>& out);
};

} // namespace platform::sheet::formula
