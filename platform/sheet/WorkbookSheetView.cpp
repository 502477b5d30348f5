/*
 * Keeps a sheet's hidden rows or columns as sorted runs, both ends included, that neither overlap
 * nor touch. Set and Move rebuild the list and swap it in, except that hiding at or after the last
 * run's start works on the end in place. Contains relies on the order for its binary search.
 */
#include "platform/sheet/WorkbookSheetView.h"

#include "platform/sheet/WorkbookTypes.h"

#include <algorithm>

namespace platform::sheet {

// The search gives the first run starting after i, so only the run before it can hold i.
bool SectionRuns::Contains(int32_t i) const {
    auto it = std::upper_bound(Runs_.begin(), Runs_.end(), i, [](int32_t v, const auto& run) { return v < run.first; });
    return it != Runs_.begin() && std::prev(it)->second >= i;
}

void SectionRuns::Set(int32_t first, int32_t last, bool hidden) {
    if (first > last) return;
    // Runs added in order (a file's rows one by one) cost no copy.
    if (hidden && (Runs_.empty() || int64_t(first) > int64_t(Runs_.back().second) + 1)) {
        Runs_.emplace_back(first, last);
        return;
    }
    if (hidden && first >= Runs_.back().first) {
        Runs_.back().second = std::max(Runs_.back().second, last);
        return;
    }
    std::vector<std::pair<int32_t, int32_t>> out;
    out.reserve(Runs_.size() + 2);
    // Runs wholly before, those that meet first..last, then those after.
    size_t i = 0;
    // Hiding widens the window by one on both sides so that touching runs join: with 2-4 and 8-9
    // held, hiding 5-6 gives lo = 4 and hi = 7, and leaves 2-6 and 8-9.
    const int64_t lo = int64_t(first) - (hidden ? 1 : 0), hi = int64_t(last) + (hidden ? 1 : 0);
    for (; i < Runs_.size() && Runs_[i].second < lo; ++i) out.push_back(Runs_[i]);
    int32_t a = first, b = last;
    for (; i < Runs_.size() && Runs_[i].first <= hi; ++i) {
        const auto [f, l] = Runs_[i];
        if (hidden) {
            a = std::min(a, f), b = std::max(b, l);
        } else {
            if (f < first) out.emplace_back(f, first - 1);
            if (l > last) out.emplace_back(last + 1, l);
        }
    }
    if (hidden) {
        out.emplace_back(a, b);
    }
    for (; i < Runs_.size(); ++i) out.push_back(Runs_[i]);
    std::sort(out.begin(), out.end());
    Runs_ = std::move(out);
}

void SectionRuns::Move(int32_t first, int32_t count, int32_t end) {
    if (count == 0 || Runs_.empty()) return;
    std::vector<std::pair<int32_t, int32_t>> out;
    out.reserve(Runs_.size() + 1);
    // Clips a piece to 0..end-1, drops it when nothing is left, and joins it to the piece before
    // when they touch, so pieces must come in rising order.
    auto keep = [&](int64_t f, int64_t l) {
        f = std::max<int64_t>(f, 0), l = std::min<int64_t>(l, int64_t(end) - 1);
        if (f > l) return;
        if (!out.empty() && out.back().second + 1 >= f) out.back().second = int32_t(std::max<int64_t>(out.back().second, l));
        else out.emplace_back(int32_t(f), int32_t(l));
    };
    for (const auto& [f, l] : Runs_) {
        if (count > 0) {
            // Put in: a run across `first` splits; the new sections are shown.
            if (l < first) keep(f, l);
            else if (f >= first) keep(int64_t(f) + count, int64_t(l) + count);
            else keep(f, first - 1), keep(int64_t(first) + count, int64_t(l) + count);
        } else {
            // With first 5 and count -3, gone is 3 and past is 8; a run 3-9 yields 3-4 and 5-6,
            // which keep joins into 3-6.
            const int64_t gone = -int64_t(count), past = int64_t(first) + gone;  // first..past-1 taken out
            if (l < first) keep(f, l);
            else if (f >= past) keep(f - gone, l - gone);
            else {
                if (f < first) keep(f, first - 1);
                if (l >= past) keep(first, l - gone);
            }
        }
    }
    Runs_ = std::move(out);
}

void SheetView::Move(bool rows, int32_t first, int32_t count) {
    (rows ? HiddenRows : HiddenColumns).Move(first, count, rows ? kSheetRows : kSheetColumns);
}

} // namespace platform::sheet
