#include "platform/sheet/formula/FormulaCriteriaIndex.h"
#include "platform/sheet/formula/FormulaRangeCache.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace platform::sheet::formula {

namespace fcriteriaindex {

// Sums of whole numbers below this stay exact whatever the order of
// adding: any part of them is the very number the walk gives.
constexpr double kExactSums = 9007199254740992.0;  // 2^53

} // namespace fcriteriaindex

void CriteriaTable::Extremes::Add(const Member& x, uint32_t m) {
    if (x.SumKind == 2) ErrAt = std::min(ErrAt, m);
    if (x.SumKind != 1) return;
    if (HiAt == kNone || x.SumNum > Hi || (x.SumNum == Hi && m < HiAt)) Hi = x.SumNum, HiAt = m;
    if (LoAt == kNone || x.SumNum < Lo || (x.SumNum == Lo && m < LoAt)) Lo = x.SumNum, LoAt = m;
}

bool CriteriaTable::Build(Context& cx, const std::vector<std::shared_ptr<const LookupIndex>>& equal, const Ref* ordered,
                          const Ref* sum, bool extremes) {
    Indexes_ = equal;
    Ordered_ = ordered != nullptr;
    const Ref shape = equal.empty() ? *ordered : equal[0]->Range();
    const int64_t width = shape.Width();
    std::vector<int64_t> offsets;
    std::vector<uint32_t> groupOf;
    // The ordered range's value of each member as the table keeps it: its
    // kind and number, a text aside (a whole value each would be large).
    std::vector<std::pair<Kind, double>> orders;
    std::vector<std::pair<uint32_t, std::string>> orderTexts;
    const auto keepOrder = [&](const Value& v) {
        const Kind k = v.IsNumber() ? Numbers : v.IsText() ? Texts : v.IsBoolean() ? Booleans : Others;
        if (k == Texts) orderTexts.emplace_back(uint32_t(orders.size()), v.Text.Str());
        orders.emplace_back(k, v.Num);
    };
    if (equal.empty()) {
        // One group: the stored cells of the ordered range.
        Groups_.emplace_back();
        ByKey_.emplace(std::string(), 0);
        cx.ForEachStored(*ordered, [&](int32_t col, int32_t row, const Value& v) {
            offsets.push_back(int64_t(row - shape.Top) * width + (col - shape.Left));
            groupOf.push_back(0);
            keepOrder(v);
            return true;
        });
    } else {
        const LookupIndex& first = *equal[0];
        if (!cx.Charge(first.Size() * equal.size())) return false;
        std::vector<uint32_t> key(equal.size());
        for (uint32_t place = 0; place < first.Size(); ++place) {
            const int64_t at = first.Offset(place);
            key[0] = first.Group(place);
            bool all = true;
            for (size_t i = 1; i < equal.size() && all; ++i) {
                const int64_t there = equal[i]->PlaceAt(at);
                all = there >= 0;
                if (all) key[i] = equal[i]->Group(uint32_t(there));
            }
            if (!all) continue;
            const auto [it, added] = ByKey_.try_emplace(GroupSums::KeyOf(key), uint32_t(Groups_.size()));
            if (added) Groups_.emplace_back();
            offsets.push_back(at);
            groupOf.push_back(it->second);
        }
        if (ordered) orders.reserve(offsets.size());
        if (ordered)
            for (const int64_t at : offsets)
                keepOrder(
                    cx.CellValue(ordered->Sheet, ordered->Left + int32_t(at % width), ordered->Top + int32_t(at / width)));
    }
    if (cx.Exhausted()) return false;
    Members_.resize(offsets.size());
    // Texts by member only where the ordered range holds any.
    if (!orderTexts.empty()) Texts_.resize(offsets.size());
    for (auto& [m, t] : orderTexts) {
        TextBytes_ += t.size();
        Texts_[m] = std::move(t);
    }
    for (size_t m = 0; m < offsets.size(); ++m) {
        Member& x = Members_[m];
        if (ordered) std::tie(x.K, x.OrderNum) = orders[m];
        const int64_t dc = offsets[m] % width, dr = offsets[m] / width;
        if (sum && dc < sum->Width() && dr < sum->Height()) {
            const Value s = cx.CellValue(sum->Sheet, sum->Left + int32_t(dc), sum->Top + int32_t(dr));
            if (s.IsNumber()) {
                x.SumKind = 1;
                x.SumNum = s.Num;
            } else if (s.IsError()) {
                x.SumKind = 2;
                x.SumErr = s.Err;
            }
        }
        Groups_[groupOf[m]].Members.push_back(uint32_t(m));
    }
    if (cx.Exhausted()) return false;
    if (!ordered) return true;
    // Sorting costs its comparisons; texts their letters besides.
    const double n = double(Members_.size());
    if (!cx.Charge(uint64_t(n * std::log2(n + 2)) + TextBytes_ / 4)) return false;
    for (Group& g : Groups_) {
        for (const uint32_t m : g.Members)
            if (Members_[m].K != Others) g.Sorted[Members_[m].K].push_back(m);
        auto& nums = g.Sorted[Numbers];
        std::stable_sort(nums.begin(), nums.end(),
                         [&](uint32_t a, uint32_t b) { return Members_[a].OrderNum < Members_[b].OrderNum; });
        auto& bools = g.Sorted[Booleans];
        std::stable_sort(bools.begin(), bools.end(),
                         [&](uint32_t a, uint32_t b) { return Members_[a].OrderNum < Members_[b].OrderNum; });
        auto& texts = g.Sorted[Texts];
        std::stable_sort(texts.begin(), texts.end(),
                         [&](uint32_t a, uint32_t b) { return fn::CompareFolded(Texts_[a], Texts_[b]) < 0; });
        bool exact = true;
        double magnitude = 0;
        for (const uint32_t m : g.Members) {
            const Member& x = Members_[m];
            if (x.SumKind == 2) exact = false;
            if (x.SumKind != 1) continue;
            magnitude += std::fabs(x.SumNum);
            if (x.SumNum != std::trunc(x.SumNum)) exact = false;
        }
        exact = exact && magnitude < fcriteriaindex::kExactSums;
        for (int k = 0; k < 3; ++k) {
            for (uint32_t i = 0; i < g.Sorted[k].size(); ++i) Members_[g.Sorted[k][i]].Rank = i;
            if (sum && extremes && g.Sorted[k].size() > 1) {
                const std::vector<uint32_t>& sorted = g.Sorted[k];
                g.Starts[k].assign(sorted.size() + 1, {});
                g.Ends[k].assign(sorted.size() + 1, {});
                for (size_t i = 0; i < sorted.size(); ++i) {
                    g.Starts[k][i + 1] = g.Starts[k][i];
                    g.Starts[k][i + 1].Add(Members_[sorted[i]], sorted[i]);
                }
                for (size_t i = sorted.size(); i-- > 0;) {
                    g.Ends[k][i] = g.Ends[k][i + 1];
                    g.Ends[k][i].Add(Members_[sorted[i]], sorted[i]);
                }
            }
            if (!exact || !sum) continue;
            g.Sums[k].assign(1, 0);
            g.Counts[k].assign(1, 0);
            for (const uint32_t m : g.Sorted[k]) {
                const bool number = Members_[m].SumKind == 1;
                g.Sums[k].push_back(g.Sums[k].back() + (number ? Members_[m].SumNum : 0));
                g.Counts[k].push_back(g.Counts[k].back() + (number ? 1 : 0));
            }
        }
    }
    return !cx.Exhausted();
}

size_t CriteriaTable::Bytes() const {
    size_t bytes = Members_.size() * (sizeof(Member) + 3 * sizeof(uint32_t)) + Texts_.size() * sizeof(std::string) +
                   TextBytes_ + Groups_.size() * (sizeof(Group) + 64);
    for (const Group& g : Groups_)
        for (int k = 0; k < 3; ++k)
            bytes += (g.Sums[k].size() + g.Counts[k].size()) * sizeof(double) +
                     (g.Starts[k].size() + g.Ends[k].size()) * sizeof(Extremes);
    return bytes;
}

bool CriteriaTable::Answer(Context& cx, CriteriaAim aim, const std::vector<const CriteriaCondition*>& equal,
                           const std::vector<const CriteriaCondition*>& ordered, Value& out) const {
    if (equal.size() != Indexes_.size() || ordered.empty() != !Ordered_) return false;
    const auto none = [&] {
        out = aim == CriteriaAim::Average ? Value::Fail(Error::Div0) : Value::Number(0);
        return true;
    };
    std::vector<uint32_t> key, groups;
    for (size_t i = 0; i < equal.size(); ++i) {
        // Values of a criterion in several groups (numbers nearly equal)
        // are walked.
        if (!Indexes_[i]->Matching(equal[i]->C, groups) || groups.size() > 1) return false;
        if (groups.empty()) return none();
        key.push_back(groups[0]);
    }
    auto it = ByKey_.find(GroupSums::KeyOf(key));
    if (it == ByKey_.end()) return none();
    const Group& g = Groups_[it->second];
    // The cells of one kind whose values every order criterion holds for:
    // places lo..hi of the kind's sorted list.
    int kind = -1;
    size_t lo = 0, hi = 0;
    if (!ordered.empty()) {
        bool above = false;
        if (!ordered[0]->C.OrderOn(kind, above)) return false;
        const std::vector<uint32_t>& sorted = g.Sorted[kind];
        hi = sorted.size();
        const auto valueOf = [&](uint32_t m) {
            return kind == Numbers ? Value::Number(Members_[m].OrderNum)
                   : kind == Texts ? Value::Str(Texts_[m])
                                   : Value::Boolean(Members_[m].OrderNum != 0);
        };
        for (const CriteriaCondition* c : ordered) {
            int k = -1;
            if (!c->C.OrderOn(k, above) || k != kind) return false;
            const auto from = [&](uint32_t m) { return c->C.Matches(valueOf(m)) != above; };
            const size_t at = size_t(std::partition_point(sorted.begin(), sorted.end(), from) - sorted.begin());
            if (above)
                lo = std::max(lo, at);
            else
                hi = std::min(hi, at);
        }
        if (!cx.Charge(uint64_t(ordered.size()) * 2 * uint64_t(std::log2(double(sorted.size()) + 2)))) return false;
        if (lo >= hi) return none();
    }
    const auto holds = [&](uint32_t m) {
        const Member& x = Members_[m];
        return kind < 0 || (x.K == kind && x.Rank >= lo && x.Rank < hi);
    };
    if (aim == CriteriaAim::Count) {
        out = Value::Number(double(kind < 0 ? g.Members.size() : hi - lo));
        return true;
    }
    if ((aim == CriteriaAim::Sum || aim == CriteriaAim::Average) && kind >= 0 && !g.Sums[kind].empty()) {
        const double total = g.Sums[kind][hi] - g.Sums[kind][lo], n = g.Counts[kind][hi] - g.Counts[kind][lo];
        if (aim == CriteriaAim::Average)
            out = n == 0 ? Value::Fail(Error::Div0) : Value::Number(total / n);
        else
            out = Value::Number(total);
        return true;
    }
    // Extremes of the cells from either end of the sorted list.
    if ((aim == CriteriaAim::Max || aim == CriteriaAim::Min) && kind >= 0 && !g.Starts[kind].empty() &&
        (lo == 0 || hi == g.Sorted[kind].size())) {
        const Extremes& e = lo == 0 ? g.Starts[kind][hi] : g.Ends[kind][lo];
        const bool largest = aim == CriteriaAim::Max;
        if (e.ErrAt != Extremes::kNone)
            out = Value::Fail(Members_[e.ErrAt].SumErr);
        else if ((largest ? e.HiAt : e.LoAt) == Extremes::kNone)
            out = Value::Number(0);
        else
            out = Value::Number(largest ? e.Hi : e.Lo);
        return true;
    }
    // The cells that hold, in the range's order, as the walk adds them.
    if (!cx.Charge(g.Members.size() / 16 + 1)) return false;
    double total = 0, n = 0, best = 0;
    bool any = false;
    const bool largest = aim == CriteriaAim::Max;
    for (const uint32_t m : g.Members) {
        const Member& x = Members_[m];
        if (x.SumKind == 0 || !holds(m)) continue;
        if (x.SumKind == 2) {
            out = Value::Fail(x.SumErr);
            return true;
        }
        total += x.SumNum;
        ++n;
        if (!any || (largest ? x.SumNum > best : x.SumNum < best)) best = x.SumNum;
        any = true;
    }
    switch (aim) {
    case CriteriaAim::Sum: out = Value::Number(total); break;
    case CriteriaAim::Average: out = n == 0 ? Value::Fail(Error::Div0) : Value::Number(total / n); break;
    default: out = Value::Number(any ? best : 0); break;
    }
    return true;
}

} // namespace platform::sheet::formula
