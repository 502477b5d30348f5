#include "platform/sheet/formula/FormulaLookupIndex.h"

#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <algorithm>
#include <bit>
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

// Lists begin with room for this many; past it they make room for what
// the cells read so far foretell of the whole range.
constexpr size_t kFirstRoom = 4096;
constexpr uint32_t kNoGroup = UINT32_MAX;

uint64_t Spread(uint64_t bits, int shift) { return (bits * 0x9E3779B97F4A7C15ull) >> shift; }

// A foretelling's room to spare: less than Fit gives back, enough that a
// range a little fuller below than above is not moved again.
constexpr double kSlack = 1.0625;

// Room for a full list: what the cells read so far foretell when that is
// well past what it holds (one move, never held twice over again), else
// twice as much; never past the most it can hold.
template <class T>
void MakeRoom(std::vector<T>& v, double foretold, int64_t most) {
    if (v.size() < v.capacity()) return;
    const size_t now = v.size();
    const size_t twice = std::max<size_t>(64, now * 2);
    // Past the most (a sheet that said less than it holds) it only doubles.
    if (now >= size_t(most)) return v.reserve(twice);
    const size_t room = foretold >= double(now) * 1.125 ? size_t(std::ceil(foretold * kSlack)) : twice;
    v.reserve(std::min(room, size_t(most)));
}

// Room for `more` letters in a store of `items` texts' letters, as much as
// `foretold` texts at that length would fill, else twice as much.
template <class C>
void MakeRoom(std::basic_string<C>& s, size_t more, size_t items, double foretold) {
    const size_t need = s.size() + more;
    if (need <= s.capacity()) return;
    const double guess = double(need) / double(items + 1) * foretold;
    s.reserve(guess >= double(need) * 1.125 ? size_t(std::ceil(guess * kSlack)) : std::max(need, s.size() * 2));
}

// Room left unused goes once the walk is done, unless little.
template <class T>
void Fit(std::vector<T>& v) {
    if (v.capacity() > v.size() + v.size() / 8 + 64) v.shrink_to_fit();
}

} // namespace flookupindex

Value LookupIndex::Rep(uint32_t group) const {
    switch (Kind_[group]) {
    case Value::Kind::Text: return Value::Str(std::string(TextOf(group)));
    case Value::Kind::Error: return Value::Fail(Error(uint32_t(Num_[group])));
    default: {
        Value v;
        v.K = Kind_[group];
        v.Num = Num_[group];
        return v;
    }
    }
}

int LookupIndex::CompareTo(uint32_t group, const Value& lookup, uint64_t* collated) const {
    const Value::Kind k = Kind_[group];
    if (k != lookup.K) return 2;
    if (k == Value::Kind::Text) return fn::CompareFolded(TextOf(group), lookup.Text, collated);
    const double x = Num_[group];
    if (fn::NearlyEqual(x, lookup.Num)) return 0;
    return x < lookup.Num ? -1 : 1;
}

int LookupIndex::Compare(uint32_t a, uint32_t b, uint64_t* collated) const {
    // Texts in the order the walk compares them (the collation), so that
    // the largest so far stops where the walk stops.
    if (Kind_[a] == Value::Kind::Text) return fn::CompareFolded(TextOf(a), TextOf(b), collated);
    const double x = Num_[a], y = Num_[b];
    return x == y ? 0 : (x < y ? -1 : 1);
}

size_t LookupIndex::TextSlot(std::u32string_view folded) const {
    const size_t mask = TextSlots_.size() - 1;
    size_t i = std::hash<std::u32string_view>{}(folded) & mask;
    while (TextSlots_[i] != flookupindex::kNoGroup && FoldedOf(TextSlots_[i]) != folded) i = (i + 1) & mask;
    return i;
}

bool LookupIndex::Build(Context& cx, const Ref& r) {
    BuildState s;
    if (!ReadCells(cx, r, s)) return false;
    OrderNumbers(s);
    ReadNumberTexts();
    LayOutGroups();
    uint64_t collated = 0;  // texts compared through the collator, charged at the end
    OrderKinds(s, collated);
    return SortTexts(cx, collated);
}

// The range's stored cells read once: each place's group (numbers by value,
// texts by their folded letters, truth values, errors), the places held
// densely or listed, the stores made to the size the cells foretell.
bool LookupIndex::ReadCells(Context& cx, const Ref& r, BuildState& s) {
    using namespace flookupindex;
    R_ = r;
    const int64_t width = r.Width();
    Wide_ = width * r.Height() > int64_t(UINT32_MAX);
    // Rows past the sheet's last stored one hold nothing: the cells up to
    // it bound the places (where the sheet does not say, nothing does).
    const int32_t lastRow = cx.LastStoredRow(r.Sheet);
    const bool bounded = lastRow != INT32_MAX;
    const int64_t bound = std::clamp<int64_t>(int64_t(std::min(lastRow, r.Bottom)) - r.Top + 1, 0, r.Height()) * width;
    if (bounded) {
        const auto first = size_t(std::min<int64_t>(bound, kFirstRoom));
        Num_.reserve(first);
        Kind_.reserve(first);
    }
    const int64_t most = bounded ? bound : INT64_MAX;
    size_t& places = s.Places;
    int64_t at = 0;
    // The places the range holds at the density of the cells read so far,
    // once they are enough to tell (none where the sheet does not say).
    const auto foretold = [&] {
        return bounded && places >= kFirstRoom ? double(places + 1) / double(at + 1) * double(bound) : 0.0;
    };
    // Numbers' groups by value: open addressing over the groups' own
    // values, wanted only while building, and only once a number is not
    // above every one before it (until then each is a group of its own).
    std::vector<uint32_t> slots;
    int shift = 0;
    size_t& numberGroups = s.NumberGroups;
    bool& rising = s.Rising;
    size_t* kinds = s.Kinds;
    double highest = 0;
    const auto slotOf = [&](uint64_t bits) -> uint32_t& {
        const size_t mask = slots.size() - 1;
        size_t i = size_t(Spread(bits, shift));
        while (slots[i] != kNoGroup && NumberBits(Num_[slots[i]]) != bits) i = (i + 1) & mask;
        return slots[i];
    };
    uint64_t letters = 0;
    bool tooLong = false;
    const auto group = [&](Value::Kind k, double num) {
        if (Kind_.size() == Kind_.capacity()) {
            const double share = foretold() * double(Kind_.size() + 1) / double(places + 1);
            MakeRoom(Num_, share, most);
            MakeRoom(Kind_, share, most);
        }
        Num_.push_back(num);
        Kind_.push_back(k);
        return uint32_t(Kind_.size() - 1);
    };
    cx.ForEachStored(r, [&](int32_t col, int32_t row, const Value& v) {
        at = int64_t(row - r.Top) * width + (col - r.Left);
        if (places == 0) Base_ = at;
        if (places == Dense_ && at == Base_ + int64_t(places)) {
            ++Dense_;
        } else if (Wide_) {
            if (WidePos_.size() == WidePos_.capacity()) MakeRoom(WidePos_, foretold() - Dense_, most - Dense_);
            WidePos_.push_back(at);
        } else {
            if (Pos_.size() == Pos_.capacity()) MakeRoom(Pos_, foretold() - Dense_, most - Dense_);
            Pos_.push_back(uint32_t(at));
        }
        uint32_t g = 0;
        switch (v.K) {
        case Value::Kind::Number: {
            ++kinds[0];
            if (rising && (numberGroups == 0 || v.Num > highest)) {
                g = group(v.K, v.Num);
                highest = v.Num;
                ++numberGroups;
                break;
            }
            if (rising) {
                rising = false;
                const size_t least = std::bit_ceil(std::max<size_t>(16, (numberGroups + 1) * 2));
                slots.assign(std::max(size_t(1) << std::clamp(int(std::bit_width(uint64_t(bound))) + 1, 4, 16), least),
                             kNoGroup);
                shift = 64 - std::countr_zero(slots.size());
                for (uint32_t h = 0; h < Kind_.size(); ++h)
                    if (Kind_[h] == Value::Kind::Number) slotOf(NumberBits(Num_[h])) = h;
            }
            const uint64_t bits = NumberBits(v.Num);
            uint32_t* slot = &slotOf(bits);
            if (*slot == kNoGroup) {
                if ((numberGroups + 1) * 2 > slots.size()) {
                    std::vector<uint32_t> old(slots.size() * 2, kNoGroup);
                    old.swap(slots);
                    --shift;
                    for (const uint32_t h : old)
                        if (h != kNoGroup) slotOf(NumberBits(Num_[h])) = h;
                    slot = &slotOf(bits);
                }
                *slot = group(v.K, v.Num);
                ++numberGroups;
            }
            g = *slot;
            break;
        }
        case Value::Kind::Boolean: {
            int32_t& b = Booleans_[v.Num != 0 ? 1 : 0];
            if (b < 0) b = int32_t(group(v.K, v.Num));
            g = uint32_t(b);
            ++kinds[2];
            break;
        }
        case Value::Kind::Text: {
            letters += v.Text.size();
            const std::u32string folded = fn::FoldedLetters(v.Text);
            if (TextSlots_.empty()) {
                TextSlots_.assign(16, kNoGroup);
                LetterAt_.push_back(0);
                FoldedAt_.push_back(0);
            }
            size_t slot = TextSlot(folded);
            if (TextSlots_[slot] == kNoGroup) {
                const size_t texts = SortedTexts_.size();
                if ((texts + 1) * 2 > TextSlots_.size()) {
                    std::vector<uint32_t> old(TextSlots_.size() * 2, kNoGroup);
                    old.swap(TextSlots_);
                    for (const uint32_t h : old)
                        if (h != kNoGroup) TextSlots_[TextSlot(FoldedOf(h))] = h;
                    slot = TextSlot(folded);
                }
                // Offsets into the stores are of 32 bits: past them the
                // range is walked.
                if (Letters_.size() + v.Text.size() > UINT32_MAX || Folded_.size() + folded.size() > UINT32_MAX) {
                    tooLong = true;
                    return false;
                }
                const double foretoldTexts = foretold() * double(texts + 1) / double(places + 1);
                MakeRoom(Letters_, v.Text.size(), texts, foretoldTexts);
                MakeRoom(Folded_, folded.size(), texts, foretoldTexts);
                MakeRoom(LetterAt_, foretoldTexts + 1, most);
                MakeRoom(FoldedAt_, foretoldTexts + 1, most);
                MakeRoom(SortedTexts_, foretoldTexts, most);
                Letters_ += v.Text.Str();
                Folded_ += folded;
                LetterAt_.push_back(uint32_t(Letters_.size()));
                FoldedAt_.push_back(uint32_t(Folded_.size()));
                g = group(v.K, double(texts));
                TextSlots_[slot] = g;
                SortedTexts_.push_back(g);
            } else {
                g = TextSlots_[slot];
                if (v.Text != TextOf(g) && !SameNumberReading(v, Rep(g))) MixedNumberTexts_ = true;
            }
            ++kinds[1];
            break;
        }
        default: {
            const auto code = uint8_t(v.Err);
            auto it = std::find_if(Errors_.begin(), Errors_.end(), [&](const auto& e) { return e.first == code; });
            if (it == Errors_.end()) {
                Errors_.push_back({code, group(Value::Kind::Error, code)});
                it = Errors_.end() - 1;
            }
            g = it->second;
            break;
        }
        }
        if (Singles_ && g != places) {
            // The first cell equal to one before it: from here each place's
            // group is kept.
            Singles_ = false;
            const double room = std::max(double(places) * 1.125 + 64, std::ceil(foretold() * kSlack));
            Gid_.reserve(std::max(places + 1, size_t(std::min(room, double(most)))));
            Gid_.resize(places);
            for (uint32_t p = 0; p < places; ++p) Gid_[p] = p;
        }
        if (!Singles_) {
            if (Gid_.size() == Gid_.capacity()) MakeRoom(Gid_, foretold(), most);
            Gid_.push_back(g);
        }
        ++places;
        return true;
    });
    Places_ = places;
    if (tooLong) return false;
    // A text's letters cost as a criterion reading them would charge.
    if (cx.Exhausted() || !cx.Charge(letters / 4)) return false;
    Fit(Pos_);
    Fit(WidePos_);
    Fit(Gid_);
    Fit(Num_);
    Fit(Kind_);
    Fit(LetterAt_);
    Fit(FoldedAt_);
    Fit(SortedTexts_);
    if (Letters_.capacity() > Letters_.size() + Letters_.size() / 8 + 64) Letters_.shrink_to_fit();
    if (Folded_.capacity() > Folded_.size() + Folded_.size() / 8 + 64) Folded_.shrink_to_fit();
    return true;
}

void LookupIndex::OrderNumbers(const BuildState& s) {
    const bool rising = s.Rising;
    const size_t numberGroups = s.NumberGroups;
    const size_t* kinds = s.Kinds;
    // Numbers by value: the table goes first. Groups that came rising are
    // in order already (and when all are numbers, their own values are the
    // list); else sorted by value, no two alike.
    NumbersAreGroups_ = rising && numberGroups == Kind_.size();
    if (!NumbersAreGroups_) {
        NumberGroups_.reserve(numberGroups);
        for (uint32_t g = 0; g < Kind_.size(); ++g)
            if (Kind_[g] == Value::Kind::Number) NumberGroups_.push_back(g);
        // Sorted, the groups are read through to their values (a search
        // reads a few); risen, their values are kept too, as the largest
        // so far of a sorted lookup.
        if (!rising)
            std::sort(NumberGroups_.begin(), NumberGroups_.end(),
                      [&](uint32_t a, uint32_t b) { return Num_[a] < Num_[b]; });
        else
            Numbers_.reserve(numberGroups);
        if (rising)
            for (const uint32_t g : NumberGroups_) Numbers_.push_back(Num_[g]);
    }
    const size_t numbers = NumbersAreGroups_ ? Num_.size() : NumberGroups_.size();
    NumberSteps_.reserve((numbers + kStep - 1) / kStep);
    for (size_t i = 0; i < numbers; i += kStep) NumberSteps_.push_back(NumberAt(i));
    // Numbers each above all before them are each the largest so far.
    MaxAreNumbers_ = rising && numberGroups == kinds[0];
}

// Texts that read as numbers, by the number they read as.
void LookupIndex::ReadNumberTexts() {
    std::vector<std::pair<double, uint32_t>> numberTexts;
    Value text = Value::Str(std::string());
    for (const uint32_t g : SortedTexts_) {
        double d = 0;
        Error e{};
        text.Text.assign(TextOf(g));
        if (ToNumber(text, d, e)) numberTexts.push_back({d, g});
    }
    std::sort(numberTexts.begin(), numberTexts.end());
    NumberTexts_.reserve(numberTexts.size());
    NumberTextGroups_.reserve(numberTexts.size());
    for (const auto& [d, g] : numberTexts) {
        NumberTexts_.push_back(d);
        NumberTextGroups_.push_back(g);
    }
}

void LookupIndex::LayOutGroups() {
    const size_t places = Places_;
    // Each group's places: counted, then laid out group after group.
    if (!Singles_) {
        Starts_.assign(Kind_.size() + 1, 0);
        for (const uint32_t g : Gid_) ++Starts_[g + 1];
        for (size_t g = 1; g < Starts_.size(); ++g) Starts_[g] += Starts_[g - 1];
        Members_.resize(places);
        for (uint32_t place = 0; place < places; ++place) Members_[Starts_[Gid_[place]]++] = place;
        for (size_t g = Starts_.size() - 1; g > 0; --g) Starts_[g] = Starts_[g - 1];
        Starts_[0] = 0;
    }
}

void LookupIndex::OrderKinds(const BuildState& s, uint64_t& collated) {
    using namespace flookupindex;
    const size_t places = Places_;
    const size_t* kinds = s.Kinds;
    // Each kind's values in order, with where a new largest or smallest
    // so far comes.
    Ordered* const ordered[3] = {&OrderedNumbers_, &OrderedTexts_, &OrderedBooleans_};
    for (int k = 0; k < 3; ++k) {
        Ordered& o = *ordered[k];
        o.Every = kinds[k] == places;
        if (!o.Every) o.At.reserve(kinds[k]);
    }
    // The numbers' changes counted first, so that their lists are made to
    // size. Numbers rising all but here and there keep the largest so far
    // at every one: it weighs less than each change with its place.
    size_t lows = 0, highs = 0;
    double least = 0, largest = 0;
    for (uint32_t place = 0; place < places; ++place) {
        const uint32_t g = Group(place);
        if (Kind_[g] != Value::Kind::Number) continue;
        const double x = Num_[g];
        if (lows == 0 || x < least) {
            ++lows;
            least = x;
        }
        if (highs == 0 || x > largest) {
            ++highs;
            largest = x;
        }
    }
    const bool maxAtEvery =
        !MaxAreNumbers_ && highs * (sizeof(double) + sizeof(uint32_t)) > kinds[0] * sizeof(double);
    OrderedNumbers_.Lows.reserve(lows);
    if (!MaxAreNumbers_) MaxNumbers_.reserve(maxAtEvery ? kinds[0] : highs);
    if (!MaxAreNumbers_ && !maxAtEvery) OrderedNumbers_.Highs.reserve(highs);
    // A text's order against the smallest and the largest text so far,
    // kept by group until that one changes: a column of a few names
    // repeated is collated a few times a name, not twice a row.
    struct Against {
        std::vector<uint32_t> Stamp;  // by group: the `Now` its answer is of
        std::vector<int8_t> Answer;
        uint32_t Now = 1;
    } lower, higher;
    const bool fewTexts = kinds[1] > 0 && Groups() < kinds[1];
    if (fewTexts)
        for (Against* a : {&lower, &higher}) {
            a->Stamp.assign(Groups(), 0);
            a->Answer.assign(Groups(), 0);
        }
    const auto against = [&](Against& a, uint32_t g, uint32_t other) {
        if (!fewTexts || Kind_[g] != Value::Kind::Text) return Compare(g, other, &collated);
        if (a.Stamp[g] != a.Now) {
            a.Answer[g] = int8_t(Compare(g, other, &collated));
            a.Stamp[g] = a.Now;
        }
        return int(a.Answer[g]);
    };
    for (uint32_t place = 0; place < places; ++place) {
        const uint32_t g = Group(place);
        const Value::Kind kind = Kind_[g];
        const int k = kind == Value::Kind::Number ? 0 : kind == Value::Kind::Text ? 1 : kind == Value::Kind::Boolean ? 2 : -1;
        if (k < 0) continue;
        Ordered& o = *ordered[k];
        const auto i = uint32_t(o.N++);
        if (!o.Every) o.At.push_back(place);
        if (i == 0) {
            o.Lows.push_back(0);
            if (k != 0 || (!MaxAreNumbers_ && !maxAtEvery)) o.Highs.push_back(0);
            if (k == 0 && !MaxAreNumbers_) MaxNumbers_.push_back(Num_[g]);
            continue;
        }
        if (against(lower, g, Group(o.Place(o.Lows.back()))) < 0) {
            o.Lows.push_back(i);
            if (k == 1) ++lower.Now;
        }
        if (k != 0) {
            if (against(higher, g, Group(o.Place(o.Highs.back()))) > 0) {
                o.Highs.push_back(i);
                if (k == 1) ++higher.Now;
            }
        } else if (maxAtEvery) {
            MaxNumbers_.push_back(Num_[g] > MaxNumbers_.back() ? Num_[g] : MaxNumbers_.back());
        } else if (!MaxAreNumbers_ && Num_[g] > MaxNumbers_.back()) {
            o.Highs.push_back(i);
            MaxNumbers_.push_back(Num_[g]);
        }
    }
    for (Ordered* x : ordered) {
        Fit(x->Lows);
        Fit(x->Highs);
    }
}

bool LookupIndex::SortTexts(Context& cx, uint64_t collated) {
    using namespace flookupindex;
    // Texts by their folded letters' code points: those that begin alike
    // lie together.
    std::sort(SortedTexts_.begin(), SortedTexts_.end(),
              [&](uint32_t a, uint32_t b) { return FoldedOf(a) < FoldedOf(b); });
    const double k = double(SortedTexts_.size());
    return cx.Charge(uint64_t(k * std::log2(k + 2)) + collated * kCollatedCompareUnits);
}

size_t LookupIndex::Bytes() const {
    const auto of = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    size_t bytes = sizeof *this + of(Pos_) + of(WidePos_) + of(Gid_) + of(Starts_) + of(Members_) + of(Num_) +
                   of(Kind_) + of(Letters_) + of(Folded_) + of(LetterAt_) + of(FoldedAt_) + of(TextSlots_) +
                   of(Numbers_) + of(NumberTexts_) + of(NumberGroups_) + of(NumberTextGroups_) + of(NumberSteps_) +
                   of(SortedTexts_) + of(Errors_) + of(MaxNumbers_);
    for (const Ordered* o : {&OrderedNumbers_, &OrderedTexts_, &OrderedBooleans_})
        bytes += of(o->At) + of(o->Lows) + of(o->Highs);
    return bytes;
}

// Groups whose value may be nearly equal to x (each is checked after):
// the i-th of `count` by value is value(i), of group group(i).
template <class ValueAt, class GroupAt>
void LookupIndex::Near(size_t count, ValueAt value, GroupAt group, const std::vector<double>* steps, double x,
                       std::vector<uint32_t>& out) const {
    // Nearly equal numbers differ by a share 2^-48 of the larger; a wider
    // window only adds candidates.
    const double spread = std::fabs(x) * 0x1p-46;
    size_t from = 0, to = count;
    if (steps) {
        // The first number not below x - spread lies after the last step
        // below it, up to the first step not below it.
        const auto j = size_t(std::lower_bound(steps->begin(), steps->end(), x - spread) - steps->begin());
        from = j == 0 ? 0 : (j - 1) * kStep;
        to = std::min(count, j * kStep + 1);
    }
    while (from < to) {
        const size_t mid = from + (to - from) / 2;
        if (value(mid) < x - spread)
            from = mid + 1;
        else
            to = mid;
    }
    for (size_t i = from; i < count && value(i) <= x + spread; ++i) out.push_back(group(i));
}

namespace flookupindex {

// Three letters as one key (a letter's code in 21 bits; keys that collide
// only add candidates, each tried in full after).
uint64_t GramKey(const char32_t* at) {
    return (uint64_t(at[0] & 0x1FFFFF) << 42) | (uint64_t(at[1] & 0x1FFFFF) << 21) | uint64_t(at[2] & 0x1FFFFF);
}

} // namespace flookupindex

const LookupIndex::Grams& LookupIndex::TextGrams(Context* cx) const {
    std::call_once(GramsMade_, [&] {
        auto grams = std::make_unique<Grams>();
        std::vector<std::pair<uint64_t, uint32_t>> pairs;
        for (const uint32_t g : SortedTexts_) {
            const std::u32string_view f = FoldedOf(g);
            for (size_t i = 0; i + 3 <= f.size(); ++i) pairs.emplace_back(flookupindex::GramKey(f.data() + i), g);
        }
        // Made once for the range, charged to the formula that asks first.
        const double n = double(pairs.size());
        if (cx) cx->Charge(uint64_t(n * std::log2(n + 2)));
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        grams->Groups.reserve(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (i == 0 || pairs[i].first != pairs[i - 1].first) {
                grams->Keys.push_back(pairs[i].first);
                grams->Start.push_back(uint32_t(grams->Groups.size()));
            }
            grams->Groups.push_back(pairs[i].second);
        }
        grams->Start.push_back(uint32_t(grams->Groups.size()));
        Grams_ = std::move(grams);
    });
    return *Grams_;
}

void LookupIndex::PatternCandidates(const fn::Criterion& c, std::u32string_view leading, std::vector<uint32_t>& out,
                                    Context* cx) const {
    // The texts beginning with the letters before the first wildcard lie
    // side by side in the sorted list.
    const auto lo = std::lower_bound(SortedTexts_.begin(), SortedTexts_.end(), leading,
                                     [&](uint32_t g, std::u32string_view p) { return FoldedOf(g) < p; });
    const auto hi = std::partition_point(lo, SortedTexts_.end(),
                                         [&](uint32_t g) { return FoldedOf(g).starts_with(leading); });
    // Fewer may hold the rarest run of three plain letters found anywhere
    // in the pattern.
    const fn::WildPattern* pattern = c.PatternOf();
    const uint32_t* best = nullptr;
    size_t fewest = size_t(hi - lo);
    if (pattern && fewest > 16) {
        for (const std::u32string_view run : pattern->Literals()) {
            if (run.size() < 3) continue;
            const Grams& grams = TextGrams(cx);
            for (size_t i = 0; i + 3 <= run.size() && fewest > 0; ++i) {
                const auto key = std::lower_bound(grams.Keys.begin(), grams.Keys.end(),
                                                  flookupindex::GramKey(run.data() + i));
                size_t n = 0;
                const uint32_t* from = nullptr;
                if (key != grams.Keys.end() && *key == flookupindex::GramKey(run.data() + i)) {
                    const size_t k = size_t(key - grams.Keys.begin());
                    from = grams.Groups.data() + grams.Start[k];
                    n = grams.Start[k + 1] - grams.Start[k];
                }
                if (n < fewest) {
                    fewest = n;
                    best = from;
                }
            }
        }
    }
    if (best || fewest == 0)
        out.assign(best, best + fewest);
    else
        out.assign(lo, hi);
}

bool LookupIndex::Matching(const fn::Criterion& c, std::vector<uint32_t>& groups, Context* cx) const {
    Value probe;
    std::u32string prefix;
    std::vector<uint32_t> candidates;
    if (c.Pattern(prefix)) {
        // A pattern matches texts only; each text group is tried once on
        // its folded letters (every cell of the group has them).
        PatternCandidates(c, prefix, candidates, cx);
        groups.clear();
        uint64_t letters = 0;
        for (const uint32_t g : candidates) {
            const std::u32string_view f = FoldedOf(g);
            letters += f.size();
            if (c.MatchesFolded(f)) groups.push_back(g);
        }
        if (cx && !cx->Charge(candidates.size() + letters / 16)) return false;
        return true;
    }
    if (!c.EqualTo(probe)) return false;
    if (cx && !cx->Charge(kIndexProbeUnits)) return false;
    switch (probe.K) {
    case Value::Kind::Number:
        if (MixedNumberTexts_) return false;
        Near(NumbersAreGroups_ ? Num_.size() : NumberGroups_.size(), [&](size_t i) { return NumberAt(i); },
             [&](size_t i) { return NumbersAreGroups_ ? uint32_t(i) : NumberGroups_[i]; }, &NumberSteps_, probe.Num,
             candidates);
        Near(NumberTexts_.size(), [&](size_t i) { return NumberTexts_[i]; },
             [&](size_t i) { return NumberTextGroups_[i]; }, nullptr, probe.Num, candidates);
        break;
    case Value::Kind::Text: {
        if (TextSlots_.empty()) break;
        if (cx && !cx->Charge(kFoldedTextUnits + probe.Text.size() / 4)) return false;
        const uint32_t g = TextSlots_[TextSlot(fn::FoldedLetters(probe.Text))];
        if (g != flookupindex::kNoGroup) candidates.push_back(g);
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
        if (c.Matches(Rep(g))) groups.push_back(g);
    return true;
}

int64_t LookupIndex::PlaceAt(int64_t offset) const {
    if (offset >= Base_ && offset - Base_ < int64_t(Dense_)) return offset - Base_;
    if (Wide_) {
        auto it = std::lower_bound(WidePos_.begin(), WidePos_.end(), offset);
        return it != WidePos_.end() && *it == offset ? Dense_ + (it - WidePos_.begin()) : -1;
    }
    if (offset < 0 || offset > int64_t(UINT32_MAX)) return -1;
    auto it = std::lower_bound(Pos_.begin(), Pos_.end(), uint32_t(offset));
    return it != Pos_.end() && *it == uint32_t(offset) ? Dense_ + (it - Pos_.begin()) : -1;
}

int64_t LookupIndex::FirstOffset(const std::vector<uint32_t>& groups) const {
    int64_t first = -1;
    for (uint32_t g : groups) {
        const int64_t at = Offset(FirstPlace(g));
        if (first < 0 || at < first) first = at;
    }
    return first;
}

size_t LookupIndex::Count(const std::vector<uint32_t>& groups) const {
    if (Singles_) return groups.size();
    size_t n = 0;
    for (uint32_t g : groups) n += Starts_[g + 1] - Starts_[g];
    return n;
}

void LookupIndex::Places(const std::vector<uint32_t>& groups, std::vector<uint32_t>& out) const {
    out.clear();
    if (Singles_) {
        out = groups;
    } else {
        for (uint32_t g : groups)
            out.insert(out.end(), Members_.begin() + Starts_[g], Members_.begin() + Starts_[g + 1]);
    }
    if (groups.size() > 1) std::sort(out.begin(), out.end());
}

int64_t LookupIndex::Sorted(const Value& lookup, bool downward, uint64_t* collated) const {
    const Ordered* o = lookup.IsNumber()    ? &OrderedNumbers_
                       : lookup.IsText()    ? &OrderedTexts_
                       : lookup.IsBoolean() ? &OrderedBooleans_
                                            : nullptr;
    if (!o || o->Size() == 0) return -1;
    size_t lo = 0, hi = o->Size();
    if (o == &OrderedNumbers_ && !downward) {
        const std::vector<double>& maxima = MaxAreNumbers_ ? ByValue() : MaxNumbers_;
        hi = maxima.size();
        // The walk stops at the first value past the lookup: where the
        // largest so far first is past it, as CompareSameKind compares.
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            const double m = maxima[mid];
            if (m > lookup.Num && !fn::NearlyEqual(m, lookup.Num))
                hi = mid;
            else
                lo = mid + 1;
        }
        // Kept where it changes only: the place it changed at.
        if (lo == maxima.size())
            lo = o->Size();
        else if (!o->Highs.empty())
            lo = o->Highs[lo];
        return lo == 0 ? -1 : Offset(o->Place(lo - 1));
    }
    // Likewise where the largest so far (downward the smallest) first
    // changes to one past it: only there can the walk first stop.
    const std::vector<uint32_t>& changes = downward ? o->Lows : o->Highs;
    const auto stop = std::partition_point(changes.begin(), changes.end(), [&](uint32_t i) {
        const int c = CompareTo(Group(o->Place(i)), lookup, collated);
        return !(downward ? c < 0 : c > 0);
    });
    lo = stop == changes.end() ? o->Size() : *stop;
    return lo == 0 ? -1 : Offset(o->Place(lo - 1));
}

} // namespace platform::sheet::formula
