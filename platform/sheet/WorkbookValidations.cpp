/*
 * Keeps a sheet's data validations in step when rows or columns are inserted or deleted. One pass
 * moves the ranges and re-bases relative formulas if their anchor cell is gone; the other offers
 * each formula to a caller's callback. Both edit formulas through one helper that adds and strips
 * the "=".
 */
#include "platform/sheet/WorkbookValidations.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <algorithm>
#include <utility>

namespace platform::sheet {

namespace {

bool FollowOne(DataValidation& v, const std::function<bool(std::string&)>& follow) {
    bool any = false;
    for (std::string* f : {&v.Formula1, &v.Formula2}) {
        if (f->empty()) continue;
        std::string input = "=" + *f;
        // A refused formula stays as it was, even if the callback altered its copy.
        if (!follow(input)) continue;
        *f = input.substr(1);
        any = true;
    }
    return any;
}

} // namespace

void MoveValidations(SheetValidations& validations, bool rows, int32_t first, int32_t count) {
    const int64_t end = rows ? kSheetRows : kSheetColumns;
    const auto move = [&](int64_t i, bool high) -> int64_t {
        if (i < first) return i;
        if (count > 0) return i + count;
        if (i >= int64_t(first) - count) return i + count;
        // Deleting rows 2 to 4 (first 2, count -3) turns range 3..6 into 2..3, while 2..4 becomes
        // 2..1, which the b < a test drops.
        return high ? int64_t(first) - 1 : first;  // inside the deleted ones
    };
    std::vector<DataValidation> kept;
    for (DataValidation& v : validations.List) {
        std::vector<CellRange> ranges;
        int32_t baseLeft = 0, baseTop = 0;
        for (CellRange r : v.Ranges) {
            int32_t& lo = rows ? r.Top : r.Left;
            int32_t& hi = rows ? r.Bottom : r.Right;
            const int64_t a = move(lo, false), b = std::min<int64_t>(move(hi, true), end - 1);
            if (b < a || a >= end) continue;
            lo = int32_t(a), hi = int32_t(b);
            if (ranges.empty()) {
                // The cell the formulas are seen from now, where it was.
                baseLeft = r.Left, baseTop = r.Top;
                int32_t& was = rows ? baseTop : baseLeft;
                // Undoes the shift, giving the anchor's place before the change: in that example
                // new top 2 was row 5, so dr is 5 - 3 = 2.
                if (was >= first) was -= count;
            }
            ranges.push_back(r);
        }
        // Also ensures v.Ranges[0] exists below.
        if (ranges.empty()) continue;
        // A first row (column) deleted: the formulas are written as seen
        // from the first one left, before they follow the shift.
        const int32_t dc = baseLeft - v.Ranges[0].Left, dr = baseTop - v.Ranges[0].Top;
        if (dc != 0 || dr != 0)
            FollowOne(v, [&](std::string& input) {
                std::string moved = "=" + formula::FormulaCopiedBy(std::string_view(input).substr(1), dc, dr);
                if (moved == input) return false;
                input = std::move(moved);
                return true;
            });
        v.Ranges = std::move(ranges);
        kept.push_back(std::move(v));
    }
    validations.List = std::move(kept);
}

bool FollowValidationFormulas(SheetValidations& validations, const std::function<bool(std::string&)>& follow) {
    bool any = false;
    // FollowOne stands first so that || cannot skip it once any is true.
    for (DataValidation& v : validations.List) any = FollowOne(v, follow) || any;
    return any;
}

} // namespace platform::sheet
