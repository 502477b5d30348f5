#pragma once
// The totals of a range read from its top (sum, count, values, least,
// largest, the first error), kept after each row that holds cells: every
// range of the same columns from the same top row (SUM(A:A) read by many
// formulas, running totals SUM($A$1:A1)..SUM($A$1:A10000)) answers from
// one walk, added in the walk's order so that a total is the very number
// the walk gives.
#include "platform/sheet/formula/FormulaValue.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace platform::sheet::formula {

class Context;

struct RangeStats {
    // The sum as SUM keeps it: what each addition rounds away kept beside
    // it (Neumaier); the total is S + C.
    double S = 0, C = 0;
    double Numbers = 0;  // numbers (COUNT)
    double Values = 0;   // cells holding anything (COUNTA)
    double Lo = HUGE_VAL, Hi = -HUGE_VAL;
    void Add(double x) {
        const double t = S + x;
        C += std::fabs(S) >= std::fabs(x) ? (S - t) + x : (x - t) + S;
        S = t;
        ++Numbers;
        Lo = std::min(Lo, x);
        Hi = std::max(Hi, x);
    }
    double Total() const { return S + C; }
};

class RunningTotals {
public:
    // Columns Left..Right of one sheet from row Top down (Bottom unused).
    explicit RunningTotals(const Ref& strip);
    // The totals of rows Top..bottom, walking through cx what was not read
    // yet; `failed` the first error met, if any (SUM stops there). False
    // when the budget ran out.
    bool Upto(Context& cx, int32_t bottom, RangeStats& out, Value& failed);
    // A cell at this row changed: what was read from it on is read anew.
    void DropFrom(int32_t row);
    const Ref& Strip() const { return Strip_; }
    // The last row read: totals up to it are answered without reading.
    int32_t ReadTo() const { return Read_; }
    size_t Size() const { return Rows_.size(); }

private:
    Ref Strip_;
    int32_t Read_;                  // rows Top..Read_ are read
    // Each row read that holds cells, and the totals after it: grown a
    // block at a time, a row at a time, with no copy of all so far.
    std::deque<int32_t> Rows_;
    std::deque<RangeStats> After_;
    int32_t ErrorRow_ = -1;         // the first error's row, -1 none
    Value Error_;
};

} // namespace platform::sheet::formula
