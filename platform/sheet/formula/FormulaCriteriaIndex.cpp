#include "platform/sheet/formula/FormulaCriteriaIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace platform::sheet::formula {

namespace fcriteriaindex {

// A foretold list's room to spare: enough that a range a little fuller
// below than above is not moved again.
constexpr double kSlack = 1.0625;

} // namespace fcriteriaindex

void CriteriaTable::Extremes::Add(Summed s, double x, uint32_t m) {
    if (s == Failed) ErrAt = std::min(ErrAt, m);
    if (s != Number) return;
    if (HiAt == kNone || x > Hi || (x == Hi && m < HiAt)) Hi = x, HiAt = m;
    if (LoAt == kNone || x < Lo || (x == Lo && m < LoAt)) Lo = x, LoAt = m;
}

std::string_view CriteriaTable::TextNumbered(size_t t) const {
    return std::string_view(Letters_).substr(TextAt_[t], TextAt_[t + 1] - TextAt_[t]);
}

namespace fcriteriaindex {

size_t HashKey(const uint32_t* key, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ key[i]) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return size_t(h);
}

} // namespace fcriteriaindex

uint32_t CriteriaTable::FindGroup(const uint32_t* key) const {
    const size_t n = Indexes_.size();
    if (n == 0) return Groups() > 0 ? 0 : kNoGroup;
    if (Slots_.empty()) return kNoGroup;
    const size_t mask = Slots_.size() - 1;
    for (size_t s = fcriteriaindex::HashKey(key, n) & mask;; s = (s + 1) & mask) {
        const uint32_t g = Slots_[s];
        if (g == kNoGroup || std::equal(key, key + n, Keys_.begin() + ptrdiff_t(g * n))) return g;
    }
}

uint32_t CriteriaTable::AddGroup(const uint32_t* key) {
    const size_t n = Indexes_.size();
    const uint32_t groups = uint32_t(Keys_.size() / n);
    // At least half the slots free: a search ends soon.
    if (2 * (size_t(groups) + 1) > Slots_.size()) {
        Slots_.assign(std::max<size_t>(16, 2 * Slots_.size()), kNoGroup);
        const size_t mask = Slots_.size() - 1;
        for (uint32_t g = 0; g < groups; ++g) {
            size_t s = fcriteriaindex::HashKey(&Keys_[g * n], n) & mask;
            while (Slots_[s] != kNoGroup) s = (s + 1) & mask;
            Slots_[s] = g;
        }
    }
    const size_t mask = Slots_.size() - 1;
    size_t s = fcriteriaindex::HashKey(key, n) & mask;
    for (; Slots_[s] != kNoGroup; s = (s + 1) & mask)
        if (std::equal(key, key + n, Keys_.begin() + ptrdiff_t(Slots_[s] * n))) return Slots_[s];
    Slots_[s] = groups;
    Keys_.insert(Keys_.end(), key, key + n);
    return groups;
}

bool CriteriaTable::Build(Context& cx, const std::vector<std::shared_ptr<const LookupIndex>>& equal, const Ref* ordered,
                          const Ref* sum, bool extremes) {
    Indexes_ = equal;
    Ordered_ = ordered != nullptr;
    const Ref shape = equal.empty() ? *ordered : equal[0]->Range();
    const int64_t width = shape.Width();
    // The ordered range's value of a member as the table keeps it: its
    // kind, and its number or the number of its text.
    const auto keepOrder = [&](size_t m, const Value& v) {
        const Kind k = v.IsNumber() ? Numbers : v.IsText() ? Texts : v.IsBoolean() ? Booleans : Others;
        Info_[m] = uint8_t((Info_[m] & ~3u) | k);
        if (k != Texts) {
            OrderNum_[m] = v.Num;
            return;
        }
        const std::string& t = v.Text.Str();
        if (TextAt_.empty()) TextAt_.push_back(0);
        OrderNum_[m] = double(TextAt_.size() - 1);
        Letters_ += t;
        TextAt_.push_back(Letters_.size());
    };
    const auto keepSum = [&](size_t m, int64_t at) {
        const int64_t dc = at % width, dr = at / width;
        if (dc >= sum->Width() || dr >= sum->Height()) return;
        const Value s = cx.CellValue(sum->Sheet, sum->Left + int32_t(dc), sum->Top + int32_t(dr));
        if (s.IsNumber()) {
            Info_[m] = uint8_t((Info_[m] & 3) | Number << 2);
            SumNum_[m] = s.Num;
        } else if (s.IsError()) {
            Info_[m] = uint8_t((Info_[m] & 3) | Failed << 2);
            SumNum_[m] = double(s.Err);
        }
    };
    if (equal.empty()) {
        // One group: the stored cells of the ordered range, their offsets
        // only while the sums are read. The lists make room at once for
        // what the cells read so far foretell of the rows the sheet holds
        // (a full column moves once), else twice as much.
        const int32_t lastRow = cx.LastStoredRow(ordered->Sheet);
        const int64_t most =
            lastRow == INT32_MAX
                ? INT64_MAX
                : std::clamp<int64_t>(int64_t(std::min(lastRow, ordered->Bottom)) - ordered->Top + 1, 0,
                                      ordered->Height()) * width;
        std::vector<int64_t> offsets;
        cx.ForEachStored(*ordered, [&](int32_t col, int32_t row, const Value& v) {
            const int64_t at = int64_t(row - shape.Top) * width + (col - shape.Left);
            const size_t m = Info_.size();
            if (m == Info_.capacity()) {
                size_t room = std::max<size_t>(64, 2 * m);
                const double foretold = double(m + 1) / double(at + 1) * double(most);
                if (most != INT64_MAX && int64_t(m) < most && foretold >= double(m) * 1.125)
                    room = size_t(std::min(std::ceil(foretold * fcriteriaindex::kSlack), double(most)));
                Info_.reserve(room);
                OrderNum_.reserve(room);
                if (sum) offsets.reserve(room);
            }
            if (sum) offsets.push_back(at);
            Info_.push_back(Others);
            OrderNum_.push_back(0);
            keepOrder(m, v);
            return true;
        });
        if (cx.Exhausted()) return false;
        // Room left unused goes, unless little.
        if (Info_.capacity() > Info_.size() + Info_.size() / 8 + 64) {
            Info_.shrink_to_fit();
            OrderNum_.shrink_to_fit();
        }
        Start_ = {0, uint32_t(Info_.size())};
        if (sum) {
            SumNum_.assign(offsets.size(), 0);
            for (size_t m = 0; m < offsets.size(); ++m) keepSum(m, offsets[m]);
        }
    } else {
        const LookupIndex& first = *equal[0];
        if (!cx.Charge(first.Size() * equal.size())) return false;
        // Each place's group, counted by group: members are numbered by
        // group once every group's count is known.
        std::vector<uint32_t> groupOf(first.Size(), kNoGroup);
        std::vector<uint32_t> key(equal.size());
        Start_.assign(1, 0);
        // One range's groups are known up front: no list grows.
        if (equal.size() == 1) {
            Keys_.reserve(first.Groups());
            Start_.reserve(first.Groups() + 1);
            Slots_.assign(std::bit_ceil(2 * (first.Groups() + 1)), kNoGroup);
        }
        size_t members = 0;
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
            const uint32_t g = AddGroup(key.data());
            if (g + 1 == Start_.size()) Start_.push_back(0);
            ++Start_[g + 1];
            groupOf[place] = g;
            ++members;
        }
        Keys_.shrink_to_fit();
        Start_.shrink_to_fit();
        for (size_t g = 1; g < Start_.size(); ++g) Start_[g] += Start_[g - 1];
        Info_.assign(members, Others);
        if (ordered) OrderNum_.assign(members, 0);
        if (sum) SumNum_.assign(members, 0);
        std::vector<uint32_t> next(Start_.begin(), Start_.end() - 1);
        for (uint32_t place = 0; place < first.Size(); ++place) {
            if (groupOf[place] == kNoGroup) continue;
            const uint32_t m = next[groupOf[place]]++;
            const int64_t at = first.Offset(place);
            if (ordered)
                keepOrder(m, cx.CellValue(ordered->Sheet, ordered->Left + int32_t(at % width),
                                          ordered->Top + int32_t(at / width)));
            if (sum) keepSum(m, at);
            if (cx.Exhausted()) return false;
        }
    }
    if (cx.Exhausted()) return false;
    if (!ordered) return true;
    // Sorting costs its comparisons; texts their letters besides.
    const double n = double(Info_.size());
    if (!cx.Charge(uint64_t(n * std::log2(n + 2)) + Letters_.size() / 4)) return false;
    uint64_t collated = 0;
    Sort(sum != nullptr, extremes, collated);
    // The ordered values laid out in their sorted places: the halvings of
    // an answer read one stretch of numbers, not a member's number at each
    // step, which in a large table is a miss a step. Moved along the
    // permutation's cycles in place (no second copy at the table's peak);
    // a place done points at itself.
    for (size_t i = 0; i < Sorted_.size(); ++i) {
        if (Sorted_[i] == i) continue;
        const double first = OrderNum_[i];
        for (size_t j = i;;) {
            const size_t k = Sorted_[j];
            Sorted_[j] = uint32_t(j);
            if (k == i) {
                OrderNum_[j] = first;
                break;
            }
            OrderNum_[j] = OrderNum_[k];
            j = k;
        }
    }
    std::vector<uint32_t>().swap(Sorted_);
    Coarse_.resize((OrderNum_.size() + kCoarse - 1) / kCoarse);
    for (size_t j = 0; j < Coarse_.size(); ++j) Coarse_[j] = OrderNum_[j * kCoarse];
    return cx.Charge(collated * kCollatedCompareUnits) && !cx.Exhausted();
}

void CriteriaTable::Sort(bool sum, bool extremes, uint64_t& collated) {
    const size_t groups = Groups();
    Sorted_.resize(Info_.size());
    // Ranks pick the cells summed in the range's order: a count needs none.
    if (sum) Rank_.resize(Info_.size());
    KindAt_.resize(3 * groups);
    if (sum) Exact_.assign(groups, 0);
    bool anyExact = false;
    for (size_t g = 0; g < groups; ++g) {
        const uint32_t from = Start_[g], to = Start_[g + 1];
        // The group's members by kind, each kind in the range's order.
        uint32_t at[4] = {0, 0, 0, 0};
        for (uint32_t m = from; m < to; ++m) ++at[KindOf(m)];
        uint32_t place[4] = {from, from + at[0], from + at[0] + at[1], from + at[0] + at[1] + at[2]};
        for (int k = 1; k < 4; ++k) KindAt_[3 * g + size_t(k) - 1] = place[k];
        for (uint32_t m = from; m < to; ++m) Sorted_[place[KindOf(m)]++] = m;
        // Sorted by value, equals in the range's order (their numbers):
        // numbers and truth values without a stable sort's buffer; texts
        // by a stable sort, which stays within the list and keeps its
        // order whatever the collation answers.
        const auto byNumber = [&](uint32_t a, uint32_t b) {
            return OrderNum_[a] < OrderNum_[b] || (!(OrderNum_[b] < OrderNum_[a]) && a < b);
        };
        std::sort(Sorted_.begin() + KindFrom(g, Numbers), Sorted_.begin() + KindTo(g, Numbers), byNumber);
        std::sort(Sorted_.begin() + KindFrom(g, Booleans), Sorted_.begin() + KindTo(g, Booleans), byNumber);
        std::stable_sort(Sorted_.begin() + KindFrom(g, Texts), Sorted_.begin() + KindTo(g, Texts),
                         [&](uint32_t a, uint32_t b) {
                             return fn::CompareFolded(TextNumbered(size_t(OrderNum_[a])), TextNumbered(size_t(OrderNum_[b])), &collated) < 0;
                         });
        if (!sum) continue;
        for (int k = 0; k < 3; ++k)
            for (uint32_t i = KindFrom(g, k); i < KindTo(g, k); ++i) Rank_[Sorted_[i]] = i - KindFrom(g, k);
        bool exact = true;
        for (uint32_t m = from; m < to && exact; ++m) exact = SumOf(m) != Failed;
        Exact_[g] = exact;
        anyExact = anyExact || Exact_[g];
    }
    if (!sum) return;
    const size_t lists = Info_.size() + 3 * groups;
    if (anyExact) {
        Sums_.assign(lists, {});
        Counts_.assign(lists, 0);
    }
    if (extremes) {
        Starts_.assign(lists, {});
        Ends_.assign(lists, {});
    }
    for (size_t g = 0; g < groups; ++g)
        for (int k = 0; k < 3; ++k) {
            const uint32_t from = KindFrom(g, k), size = KindTo(g, k) - from;
            const size_t list = ListAt(g, k);
            if (extremes && size > 1) {
                for (uint32_t i = 0; i < size; ++i) {
                    const uint32_t m = Sorted_[from + i];
                    Starts_[list + i + 1] = Starts_[list + i];
                    Starts_[list + i + 1].Add(SumOf(m), SumNum_[m], m);
                }
                for (uint32_t i = size; i-- > 0;) {
                    const uint32_t m = Sorted_[from + i];
                    Ends_[list + i] = Ends_[list + i + 1];
                    Ends_[list + i].Add(SumOf(m), SumNum_[m], m);
                }
            }
            if (!Exact_[g]) continue;
            for (uint32_t i = 0; i < size; ++i) {
                const uint32_t m = Sorted_[from + i];
                const bool number = SumOf(m) == Number;
                Sums_[list + i + 1] = Sums_[list + i];
                if (number) Sums_[list + i + 1].Add(SumNum_[m]);
                Counts_[list + i + 1] = Counts_[list + i] + (number ? 1 : 0);
            }
        }
}

size_t CriteriaTable::Bytes() const {
    // The weight the cache counts a table at: a fixed measure by member,
    // text, group and list entry rather than the bytes held, so that which
    // tables the cache keeps does not turn on how they are laid out.
    constexpr size_t kMember = 36, kGroup = 448, kSumEntry = 24, kExtremesEntry = 64;
    const size_t members = Info_.size(), groups = Groups();
    size_t bytes = members * kMember + (TextAt_.empty() ? 0 : members * sizeof(std::string)) + Letters_.size() +
                   groups * kGroup;
    if (!Ordered_) return bytes;
    for (size_t g = 0; g < groups; ++g)
        for (int k = 0; k < 3; ++k) {
            const size_t size = KindTo(g, k) - KindFrom(g, k);
            if (!Exact_.empty() && Exact_[g]) bytes += (size + 1) * kSumEntry;
            if (!Starts_.empty() && size > 1) bytes += (size + 1) * kExtremesEntry;
        }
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
        if (!Indexes_[i]->Matching(equal[i]->C, groups, &cx) || groups.size() > 1) return false;
        if (groups.empty()) return none();
        key.push_back(groups[0]);
    }
    const uint32_t found = FindGroup(key.data());
    if (found == kNoGroup) return none();
    const size_t g = found;
    // The cells of one kind whose values every order criterion holds for:
    // places lo..hi of the kind's sorted list.
    int kind = -1;
    size_t lo = 0, hi = 0;
    if (!ordered.empty()) {
        bool above = false;
        if (!ordered[0]->C.OrderOn(kind, above)) return false;
        const size_t a = KindFrom(g, kind), b = KindTo(g, kind);
        hi = b - a;
        const auto valueOf = [&](double x) {
            return kind == Numbers ? Value::Number(x)
                   : kind == Texts ? Value::Str(std::string(TextNumbered(size_t(x))))
                                   : Value::Boolean(x != 0);
        };
        for (const CriteriaCondition* c : ordered) {
            int k = -1;
            if (!c->C.OrderOn(k, above) || k != kind) return false;
            const auto before = [&](double x) { return c->C.Matches(valueOf(x)) != above; };
            // The first place the criterion turns at: among every
            // kCoarse-th place of the list first (a short array that stays
            // in the cache), then among the places between two of those.
            const size_t j0 = (a + kCoarse - 1) / kCoarse, j1 = (b + kCoarse - 1) / kCoarse;
            const size_t j = size_t(std::partition_point(Coarse_.begin() + j0, Coarse_.begin() + j1, before) - Coarse_.begin());
            const size_t from = j == j0 ? a : (j - 1) * kCoarse + 1, to = std::min(b, j * kCoarse);
            const size_t at = size_t(std::partition_point(OrderNum_.begin() + from, OrderNum_.begin() + to, before) - OrderNum_.begin()) - a;
            if (above)
                lo = std::max(lo, at);
            else
                hi = std::min(hi, at);
        }
        if (!cx.Charge(uint64_t(ordered.size()) * 2 * uint64_t(std::log2(double(b - a) + 2)))) return false;
        if (lo >= hi) return none();
    }
    const auto holds = [&](uint32_t m) { return kind < 0 || (KindOf(m) == kind && Rank_[m] >= lo && Rank_[m] < hi); };
    const uint32_t from = Start_[g], to = Start_[g + 1];
    if (aim == CriteriaAim::Count) {
        out = Value::Number(double(kind < 0 ? to - from : hi - lo));
        return true;
    }
    if ((aim == CriteriaAim::Sum || aim == CriteriaAim::Average) && kind >= 0 && !Sums_.empty() && Exact_[g]) {
        const size_t list = ListAt(g, kind);
        const double total = SumBetween(Sums_[list + lo], Sums_[list + hi]);
        const double n = double(Counts_[list + hi] - Counts_[list + lo]);
        if (aim == CriteriaAim::Average)
            out = n == 0 ? Value::Fail(Error::Div0) : Value::Number(total / n);
        else
            out = Value::Number(total);
        return true;
    }
    // Extremes of the cells from either end of the sorted list.
    const size_t listSize = kind < 0 ? 0 : KindTo(g, kind) - KindFrom(g, kind);
    if ((aim == CriteriaAim::Max || aim == CriteriaAim::Min) && kind >= 0 && !Starts_.empty() && listSize > 1 &&
        (lo == 0 || hi == listSize)) {
        const size_t list = ListAt(g, kind);
        const Extremes& e = lo == 0 ? Starts_[list + hi] : Ends_[list + lo];
        const bool largest = aim == CriteriaAim::Max;
        if (e.ErrAt != Extremes::kNone)
            out = Value::Fail(Error(uint8_t(SumNum_[e.ErrAt])));
        else if ((largest ? e.HiAt : e.LoAt) == Extremes::kNone)
            out = Value::Number(0);
        else
            out = Value::Number(largest ? e.Hi : e.Lo);
        return true;
    }
    // The cells that hold, in the range's order, as the walk adds them.
    if (!cx.Charge((to - from) / 16 + 1)) return false;
    CompensatedSum total;
    double n = 0, best = 0;
    bool any = false;
    const bool largest = aim == CriteriaAim::Max;
    for (uint32_t m = from; m < to; ++m) {
        if (SumOf(m) == Nothing || !holds(m)) continue;
        const double x = SumNum_[m];
        if (SumOf(m) == Failed) {
            out = Value::Fail(Error(uint8_t(x)));
            return true;
        }
        total.Add(x);
        ++n;
        if (!any || (largest ? x > best : x < best)) best = x;
        any = true;
    }
    switch (aim) {
    case CriteriaAim::Sum: out = Value::Number(total.Total()); break;
    case CriteriaAim::Average: out = n == 0 ? Value::Fail(Error::Div0) : Value::Number(total.Total() / n); break;
    default: out = Value::Number(any ? best : 0); break;
    }
    return true;
}

} // namespace platform::sheet::formula
