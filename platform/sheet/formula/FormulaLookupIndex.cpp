#include "platform/sheet/formula/FormulaLookupIndex.h"

#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::sheet::formula {

namespace flookupindex {

uint64_t NumberBits(double d) {
    if (d == 0) d = 0;  // -0 is 0
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Whether two texts read as the same number, or both as none.
bool SameNumberReading(const Value& a, const Value& b) {
    double x = 0, y = 0;
    Error e{};
    const bool ax = ToNumber(a, x, e), by = ToNumber(b, y, e);
    return ax == by && (!ax || x == y);
}

} // namespace flookupindex

int LookupIndex::Compare(uint32_t a, uint32_t b) const {
    const GroupData& x = Groups_[a];
    const GroupData& y = Groups_[b];
    // Texts in the order the walk compares them (the collation), so that
    // the largest so far stops where the walk stops.
    if (x.Rep.IsText()) return fn::CompareSameKind(x.Rep, y.Rep);
    return x.Rep.Num == y.Rep.Num ? 0 : (x.Rep.Num < y.Rep.Num ? -1 : 1);
}

bool LookupIndex::Build(Context& cx, const Ref& r) {
    R_ = r;
    const int64_t width = r.Width();
    std::unordered_map<uint64_t, uint32_t> numbers;
    uint64_t letters = 0;
    const auto group = [&](const Value& v) {
        Groups_.push_back({Pos_.back(), v, nullptr, {}});
        return uint32_t(Groups_.size() - 1);
    };
    const auto order = [&](Ordered& o, uint32_t place, uint32_t g) {
        const auto i = uint32_t(o.At.size());
        o.At.push_back(place);
        if (i == 0) {
            o.MaxAt.push_back(0);
            o.MinAt.push_back(0);
            return;
        }
        o.MaxAt.push_back(Compare(g, Gid_[o.At[o.MaxAt.back()]]) > 0 ? i : o.MaxAt.back());
        o.MinAt.push_back(Compare(g, Gid_[o.At[o.MinAt.back()]]) < 0 ? i : o.MinAt.back());
    };
    cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
        const auto place = uint32_t(Pos_.size());
        Pos_.push_back(int64_t(row - r.Top) * width + (col - r.Left));
        uint32_t g = 0;
        Ordered* o = nullptr;
        switch (v.K) {
        case Value::Kind::Number: {
            auto [it, added] = numbers.try_emplace(flookupindex::NumberBits(v.Num), uint32_t(Groups_.size()));
            if (added) group(v);
            g = it->second;
            o = &OrderedNumbers_;
            break;
        }
        case Value::Kind::Boolean: {
            int32_t& b = Booleans_[v.Num != 0 ? 1 : 0];
            if (b < 0) b = int32_t(group(v));
            g = uint32_t(b);
            o = &OrderedBooleans_;
            break;
        }
        case Value::Kind::Text: {
            letters += v.Text.size();
            auto [it, added] = Texts_.try_emplace(fn::FoldedLetters(v.Text), uint32_t(Groups_.size()));
            if (added) {
                group(v);
                Groups_.back().Folded = &it->first;
            } else if (v.Text != Groups_[it->second].Rep.Text && !flookupindex::SameNumberReading(v, Groups_[it->second].Rep)) {
                MixedNumberTexts_ = true;
            }
            g = it->second;
            o = &OrderedTexts_;
            break;
        }
        default: {
            const auto code = uint8_t(v.Err);
            auto it = std::find_if(Errors_.begin(), Errors_.end(), [&](const auto& e) { return e.first == code; });
            if (it == Errors_.end()) {
                Errors_.push_back({code, group(v)});
                it = Errors_.end() - 1;
            }
            g = it->second;
            break;
        }
        }
        Gid_.push_back(g);
        Groups_[g].Places.push_back(place);
        if (o) order(*o, place, g);
        return true;
    });
    // A text's letters cost as a criterion reading them would charge.
    if (cx.Exhausted() || !cx.Charge(letters / 4)) return false;
    for (uint32_t g = 0; g < Groups_.size(); ++g) {
        const Value& v = Groups_[g].Rep;
        double d = 0;
        Error e{};
        if (v.IsNumber()) Numbers_.push_back({v.Num, g});
        if (v.IsText() && ToNumber(v, d, e)) NumberTexts_.push_back({d, g});
        if (v.IsText()) SortedTexts_.push_back(g);
    }
    std::sort(Numbers_.begin(), Numbers_.end());
    MaxNumbers_.reserve(OrderedNumbers_.At.size());
    for (const uint32_t at : OrderedNumbers_.MaxAt) MaxNumbers_.push_back(Groups_[Gid_[OrderedNumbers_.At[at]]].Rep.Num);
    for (size_t i = 0; i < Numbers_.size(); i += kStep) NumberSteps_.push_back(Numbers_[i].first);
    std::sort(NumberTexts_.begin(), NumberTexts_.end());
    // Texts by their folded letters' code points: those that begin alike
    // lie together.
    std::sort(SortedTexts_.begin(), SortedTexts_.end(),
              [&](uint32_t a, uint32_t b) { return *Groups_[a].Folded < *Groups_[b].Folded; });
    const double k = double(SortedTexts_.size());
    return cx.Charge(uint64_t(k * std::log2(k + 2)));
}

// Groups whose value may be nearly equal to x (each is checked after).
void LookupIndex::Near(const std::vector<std::pair<double, uint32_t>>& by, const std::vector<double>* steps, double x,
                       std::vector<uint32_t>& out) const {
    // Nearly equal numbers differ by a share 2^-48 of the larger; a wider
    // window only adds candidates.
    const double spread = std::fabs(x) * 0x1p-46;
    auto from = by.begin(), to = by.end();
    if (steps) {
        // The first number not below x - spread lies after the last step
        // below it, up to the first step not below it.
        const auto j = size_t(std::lower_bound(steps->begin(), steps->end(), x - spread) - steps->begin());
        from = by.begin() + std::ptrdiff_t(j == 0 ? 0 : (j - 1) * kStep);
        to = by.begin() + std::ptrdiff_t(std::min(by.size(), j * kStep + 1));
    }
    auto it = std::lower_bound(from, to, x - spread, [](const auto& p, double v) { return p.first < v; });
    for (; it != by.end() && it->first <= x + spread; ++it) out.push_back(it->second);
}

bool LookupIndex::Matching(const fn::Criterion& c, std::vector<uint32_t>& groups) const {
    Value probe;
    std::u32string prefix;
    std::vector<uint32_t> candidates;
    if (c.Pattern(prefix)) {
        // A pattern matches texts only, each beginning with the letters
        // before its first wildcard.
        auto it = std::lower_bound(SortedTexts_.begin(), SortedTexts_.end(), prefix,
                                   [&](uint32_t g, const std::u32string& p) { return *Groups_[g].Folded < p; });
        for (; it != SortedTexts_.end() && Groups_[*it].Folded->compare(0, prefix.size(), prefix) == 0; ++it)
            candidates.push_back(*it);
        probe = Value::Blank();
    } else if (!c.EqualTo(probe)) {
        return false;
    }
    switch (probe.K) {
    case Value::Kind::Number:
        if (MixedNumberTexts_) return false;
        Near(Numbers_, &NumberSteps_, probe.Num, candidates);
        Near(NumberTexts_, nullptr, probe.Num, candidates);
        break;
    case Value::Kind::Text: {
        auto it = Texts_.find(fn::FoldedLetters(probe.Text));
        if (it != Texts_.end()) candidates.push_back(it->second);
        break;
    }
    case Value::Kind::Boolean:
        if (Booleans_[probe.Num != 0 ? 1 : 0] >= 0) candidates.push_back(uint32_t(Booleans_[probe.Num != 0 ? 1 : 0]));
        break;
    case Value::Kind::Error:
        for (const auto& [code, g] : Errors_)
            if (code == uint8_t(probe.Err)) candidates.push_back(g);
        break;
    default: break;
    }
    groups.clear();
    // The criterion itself judges each group by its first cell: every cell
    // of a group is equal to it as criteria compare.
    for (uint32_t g : candidates)
        if (c.Matches(Groups_[g].Rep)) groups.push_back(g);
    return true;
}

int64_t LookupIndex::PlaceAt(int64_t offset) const {
    auto it = std::lower_bound(Pos_.begin(), Pos_.end(), offset);
    return it != Pos_.end() && *it == offset ? it - Pos_.begin() : -1;
}

int64_t LookupIndex::FirstOffset(const std::vector<uint32_t>& groups) const {
    int64_t first = -1;
    for (uint32_t g : groups) {
        const int64_t at = Groups_[g].First;
        if (first < 0 || at < first) first = at;
    }
    return first;
}

size_t LookupIndex::Count(const std::vector<uint32_t>& groups) const {
    size_t n = 0;
    for (uint32_t g : groups) n += Groups_[g].Places.size();
    return n;
}

void LookupIndex::Places(const std::vector<uint32_t>& groups, std::vector<uint32_t>& out) const {
    out.clear();
    for (uint32_t g : groups) out.insert(out.end(), Groups_[g].Places.begin(), Groups_[g].Places.end());
    if (groups.size() > 1) std::sort(out.begin(), out.end());
}

int64_t LookupIndex::Sorted(const Value& lookup, bool downward) const {
    const Ordered* o = lookup.IsNumber()    ? &OrderedNumbers_
                       : lookup.IsText()    ? &OrderedTexts_
                       : lookup.IsBoolean() ? &OrderedBooleans_
                                            : nullptr;
    if (!o || o->At.empty()) return -1;
    // The walk stops at the first value past the lookup: where the largest
    // so far first is past it (downward the smallest before it).
    const auto stopped = [&](size_t i) {
        const uint32_t place = o->At[downward ? o->MinAt[i] : o->MaxAt[i]];
        const int c = fn::CompareSameKind(Groups_[Gid_[place]].Rep, lookup);
        return downward ? c < 0 : c > 0;
    };
    size_t lo = 0, hi = o->At.size();
    if (o == &OrderedNumbers_ && !downward && MaxNumbers_.size() == hi) {
        // The same halving over the largest numbers so far, as
        // CompareSameKind compares them.
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            const double m = MaxNumbers_[mid];
            if (m > lookup.Num && !fn::NearlyEqual(m, lookup.Num))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo == 0 ? -1 : Pos_[o->At[lo - 1]];
    }
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (stopped(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo == 0 ? -1 : Pos_[o->At[lo - 1]];
}

} // namespace platform::sheet::formula
