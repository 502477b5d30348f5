/*
 * Extends a strip's saved totals downward on demand and finds those for a given bottom row by
 * binary search. Upto walks only rows below Read_, continuing from the last saved totals; Rows_
 * and After_ stay parallel. DropFrom cuts both back, so the next Upto rereads from there.
 */
#include "platform/sheet/formula/FormulaRangeTotals.h"

#include "platform/sheet/formula/FormulaFunctions.h"

#include <algorithm>

namespace platform::sheet::formula {

RunningTotals::RunningTotals(const Ref& strip) : Strip_(strip), Read_(strip.Top - 1) {}

bool RunningTotals::Upto(Context& cx, int32_t bottom, RangeStats& out, Value& failed) {
    if (bottom > Read_) {
        const size_t before = Rows_.size();
        const int32_t errorBefore = ErrorRow_;
        Ref more = Strip_;
        more.Top = Read_ + 1;
        more.Bottom = bottom;
        RangeStats s = After_.empty() ? RangeStats{} : After_.back();
        int32_t current = -1;
        cx.ForEachStored(more, [&](int32_t, int32_t row, const Value& v) {
            // A row may hold several cells, so its totals are saved once the next row begins;
            // cells must arrive row by row.
            if (row != current) {
                if (current >= 0) {
                    Rows_.push_back(current);
                    After_.push_back(s);
                }
                current = row;
            }
            ++s.Values;
            if (v.IsNumber()) {
                s.Add(v.Num);
            } else if (v.IsError() && ErrorRow_ < 0) {
                ErrorRow_ = row;
                Error_ = v;
            }
            return true;
        });
        if (cx.Exhausted()) {
            // A row may be read in part: none of this walk is kept.
            Rows_.resize(before);
            After_.resize(before);
            // Error_ can stay: it is read only while ErrorRow_ is set.
            ErrorRow_ = errorBefore;
            return false;
        }
        if (current >= 0) {
            Rows_.push_back(current);
            After_.push_back(s);
        }
        Read_ = bottom;
    }
    // With Rows_ 2, 5, 9 and bottom 7, k is 2 and After_[1] answers.
    const auto k = size_t(std::upper_bound(Rows_.begin(), Rows_.end(), bottom) - Rows_.begin());
    out = k == 0 ? RangeStats{} : After_[k - 1];
    failed = ErrorRow_ >= 0 && ErrorRow_ <= bottom ? Error_ : Value();
    return true;
}

void RunningTotals::DropFrom(int32_t row) {
    if (row > Read_) return;
    // A row above the strip leaves Read_ at Top - 1, as when nothing was read.
    Read_ = std::max(row, Strip_.Top) - 1;
    const auto k = size_t(std::lower_bound(Rows_.begin(), Rows_.end(), row) - Rows_.begin());
    Rows_.resize(k);
    After_.resize(k);
    if (ErrorRow_ >= row) ErrorRow_ = -1;
}

} // namespace platform::sheet::formula
