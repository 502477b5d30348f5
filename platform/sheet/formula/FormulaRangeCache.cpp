#include "platform/sheet/formula/FormulaRangeCache.h"

#include "platform/sheet/formula/FormulaCriteriaIndex.h"
#include "platform/sheet/formula/FormulaEqualKeys.h"
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaRangeMoments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::sheet::formula {

namespace frangecache {

// Ranges spanning fewer cells are walked: an index would cost more.
constexpr int64_t kMinCachedCells = 64;
// What the cache may hold in all, in bytes (indexes, totals, criteria
// groups and tables, answers kept); past it the oldest entries go.
constexpr size_t kMaxBytes = size_t(256) << 20;
// Bytes of one running total, one answer kept.
constexpr size_t kTotalBytes = sizeof(RangeStats) + sizeof(int32_t);
constexpr size_t kAnswerBytes = 256;
// Answers kept a formula may ask and still be worked out ahead.
constexpr uint8_t kMostAsked = 8;
// Ranges are watched by column up to this width, wider ones per sheet.
constexpr int64_t kWatchedColumns = 64;

enum class What : uint8_t { Index, Sums, Totals, Answer, Table, Numbers, Prefix, EqualTotals, PrefixSums, Moments, Keys, Kept };

// For each text of a column strip (by its folded letters), the rows that
// hold it and, row by row, the sum and count of the numbers beside them in
// the summed strip; the first row whose summed cell is an error.
struct PrefixSums {
    struct Text {
        std::vector<int32_t> Rows;
        std::vector<CompensatedSum> Sums;  // after each row
        std::vector<double> Numbers;
        int32_t ErrRow = INT32_MAX;
        Value Err;
    };
    int32_t Read = 0;
    std::unordered_map<std::u32string, Text> Texts;
    size_t Bytes = 0;
};

// The rows of a strip holding each text (by its folded letters) and each
// number (texts that read as one too), read from the top as far as asked.
struct PrefixIndex {
    int32_t Read = 0;  // rows Top..Read are read
    std::unordered_map<std::u32string, std::vector<int32_t>> Texts;
    std::map<double, std::vector<int32_t>> Numbers;
    size_t Bytes = 0;
};

// What an entry is of: its kind, the ranges it reads (a change of a cell
// in them drops it) and what else tells it apart (an answer's criteria, a
// table's layout), the ranges and the rest packed in one block, so that a
// cache of many answers keeps one small key each.
class Key {
public:
    Key() = default;
    explicit Key(What w, std::initializer_list<Ref> refs = {}) : W(w) {
        for (const Ref& r : refs) Add(r);
    }
    Key(What w, uint16_t refs, std::string bytes) : W(w), N_(refs), Bytes_(std::move(bytes)) {}
    const std::string& Bytes() const { return Bytes_; }
    What W = What::Index;

    void Add(const Ref& r) { Bytes_.insert(size_t(N_++) * sizeof(Ref), reinterpret_cast<const char*>(&r), sizeof r); }
    std::string& Extra() { return Bytes_; }  // appended after the ranges
    std::string_view ExtraView() const { return std::string_view(Bytes_).substr(size_t(N_) * sizeof(Ref)); }
    size_t Refs() const { return N_; }
    Ref RefAt(size_t i) const {
        Ref r;
        std::memcpy(&r, Bytes_.data() + i * sizeof(Ref), sizeof r);
        return r;
    }
    bool SameRefs(const Key& o) const {
        return N_ == o.N_ && std::memcmp(Bytes_.data(), o.Bytes_.data(), size_t(N_) * sizeof(Ref)) == 0;
    }
    void Reserve(size_t bytes) { Bytes_.reserve(bytes); }
    void Fit() { Bytes_.shrink_to_fit(); }
    size_t Hash() const {
        return std::hash<std::string>()(Bytes_) ^ ((uint64_t(W) << 16 | N_) * 0x9E3779B97F4A7C15ull);
    }
    bool operator==(const Key&) const = default;

private:
    uint16_t N_ = 0;
    std::string Bytes_;
};
// Ranges compare as their bytes.
static_assert(std::has_unique_object_representations_v<Ref>);
struct KeyHash {
    size_t operator()(const Key& k) const noexcept { return k.Hash(); }
};

// The formula a thread works out ahead with a frozen cache notes here.
thread_local RangeCache::Aside* Noting = nullptr;

bool Holds(const Ref& r, int sheet, int32_t col, int32_t row) {
    return r.Sheet == sheet && col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom;
}

uint64_t ColumnKey(int sheet, int32_t col) { return (uint64_t(uint32_t(sheet)) << 32) | uint32_t(col); }

// A criterion's value as a key: its kind and contents.
void AddValue(std::string& key, const Value& v) {
    key += char(v.K);
    if (v.IsText()) {
        const uint32_t n = uint32_t(v.Text.size());
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        key += v.Text.Str();
        return;
    }
    if (v.IsError()) key += char(v.Err);
    key.append(reinterpret_cast<const char*>(&v.Num), sizeof v.Num);
}

// An answer's key: the criteria ranges, then the range summed; its aim
// and the criteria's values.
Key AnswerKey(CriteriaAim aim, const Ref* sum, const std::vector<CriteriaCondition>& conds) {
    Key k(What::Answer);
    size_t bytes = (conds.size() + 1) * sizeof(Ref) + 2;
    for (const CriteriaCondition& c : conds) bytes += 1 + sizeof(uint32_t) + sizeof(double) + c.Raw.Text.size();
    k.Reserve(bytes);
    for (const CriteriaCondition& c : conds) k.Add(c.R);
    if (sum) k.Add(*sum);
    std::string& key = k.Extra();
    key += char(aim);
    key += sum ? 's' : 'c';
    for (const CriteriaCondition& c : conds) AddValue(key, c.Raw);
    return k;
}

} // namespace frangecache

struct RangeCache::Impl {
    using Key = frangecache::Key;
    using KeyHash = frangecache::KeyHash;
    using What = frangecache::What;
    // What an entry holds beside a plain answer, behind one pointer: a
    // cache of many answers keeps a small entry each.
    struct Payload {
        std::shared_ptr<const LookupIndex> Index;
        std::vector<std::shared_ptr<const LookupIndex>> Indexes;  // of the sums
        std::shared_ptr<const GroupSums> Sums;
        std::unique_ptr<RunningTotals> Totals;
        std::unique_ptr<RunningMoments> Moments;
        std::shared_ptr<const EqualKeys> Keys;
        std::shared_ptr<const CriteriaTable> Table;
        std::shared_ptr<const std::vector<double>> Numbers;
        std::unique_ptr<frangecache::PrefixIndex> Prefix;
        std::unique_ptr<frangecache::PrefixSums> PrefixTotals;
        std::shared_ptr<const EqualSums> EqualTotals;
        std::shared_ptr<const void> Kept;
        Value Answer;  // one holding more than a kind, an error and a number; a range's first error (Numbers)
    };
    struct Entry {
        Key K;
        size_t Held = 0;  // bytes
        // An answer holding no more than these (a count, a sum, an error).
        double Num = 0;
        Value::Kind Kind = Value::Kind::Blank;
        Error Err = Error::Value;
        bool Boxed = false;  // else in More
        std::unique_ptr<Payload> More;

        Payload& Of() {
            if (!More) More = std::make_unique<Payload>();
            return *More;
        }
        bool HasTotals() const { return More && (More->Totals || More->Moments); }
        // Totals and moments are cut back from a changed row.
        size_t CutFrom(int32_t row) {
            if (More->Totals) {
                More->Totals->DropFrom(row);
                return More->Totals->Size() * frangecache::kTotalBytes;
            }
            More->Moments->DropFrom(row);
            return More->Moments->Bytes();
        }
        void SetAnswer(const Value& v) {
            if (v.Text.empty() && !v.Text.SharedBuffer() && v.R == Ref{} && !v.Arr) {
                Kind = v.K;
                Err = v.Err;
                Num = v.Num;
                return;
            }
            Of().Answer = v;
            Boxed = true;
        }
        Value Answer() const {
            if (Boxed) return More->Answer;
            Value v;
            v.K = Kind;
            v.Err = Err;
            v.Num = Num;
            return v;
        }
    };
    // The key inside its entry's node (which never moves) stands for it.
    struct KeyAt {
        size_t operator()(const Key* k) const noexcept { return KeyHash()(*k); }
        bool operator()(const Key* a, const Key* b) const noexcept { return *a == *b; }
    };
    // By id: the oldest first.
    std::map<uint64_t, Entry> Entries;
    std::unordered_map<const Key*, uint64_t, KeyAt, KeyAt> ByKey;
    std::unordered_map<uint64_t, std::vector<uint64_t>> Watch;  // by sheet and column
    std::unordered_map<int, std::vector<uint64_t>> WideWatch;
    struct Asked {
        uint8_t Times = 0;
        uint64_t By = 0;  // the formula's cell that asked last
    };
    // By the key's hash: keys alike in it share one count, which may only
    // keep an entry or not, never change what one answers.
    std::unordered_map<uint64_t, Asked> Seen;
    // The answer the formula under way asked for and did not find, and
    // whether it is kept: the first one, one over the same ranges as the
    // one missed before it, or one another formula asked for before. A
    // column of criteria over ranges each of its own (a count of the rows
    // so far) would keep an answer a cell, never asked again.
    Key Missed{What::Answer};
    bool KeepMissed = false;
    uint64_t NextId = 1;
    size_t Held = 0;
    uint64_t Losses = 0;

    void Clear() {
        Entries.clear();
        ByKey.clear();
        Watch.clear();
        WideWatch.clear();
        Seen.clear();
        KeepMissed = false;
        Missed = Key(What::Answer);
        Held = 0;
    }

    Entry* Find(const Key& k) {
        auto it = ByKey.find(&k);
        return it == ByKey.end() ? nullptr : &Entries.at(it->second);
    }
    uint64_t IdOf(const Key& k) const { return ByKey.at(&k); }

    // Whether a range asked for is worth keeping: asked before by another
    // formula (one formula asking twice, as a criteria function trying
    // its ways, is no reader to come).
    bool AskedBefore(const Key& k, const Context& cx, bool eager = false) {
        return eager || AskedBefore(k, cx.Sheet(), cx.Col(), cx.Row());
    }
    bool AskedBefore(const Key& k, int sheet, int32_t col, int32_t row) {
        if (Seen.size() > (size_t(1) << 16)) Seen.clear();
        const uint64_t cell =
            (uint64_t(uint32_t(sheet)) << 52) ^ (uint64_t(uint32_t(col)) << 32) ^ uint64_t(uint32_t(row));
        auto [it, added] = Seen.try_emplace(uint64_t(KeyHash()(k)), Asked{1, cell});
        if (added) return false;
        if (it->second.Times < 2 && it->second.By != cell) ++it->second.Times;
        it->second.By = cell;
        return it->second.Times >= 2;
    }

    // Room for `bytes` more: the oldest entries (but `keep`) go.
    void MakeRoom(size_t bytes, uint64_t keep = 0) {
        while (Held + bytes > frangecache::kMaxBytes) {
            auto it = Entries.begin();
            if (it != Entries.end() && it->first == keep) ++it;
            if (it == Entries.end()) break;
            ++Losses;
            Drop(it->first);
        }
    }

    // Entries dropped through another column of their range stay in a
    // list until it is walked or grows to a power of two.
    void Listed(std::vector<uint64_t>& list, uint64_t id) {
        if (list.size() >= 16 && (list.size() & (list.size() - 1)) == 0)
            list.erase(std::remove_if(list.begin(), list.end(), [&](uint64_t e) { return !Entries.count(e); }),
                       list.end());
        list.push_back(id);
    }

    void WatchRef(const Ref& r, uint64_t id) {
        if (r.Width() > frangecache::kWatchedColumns) {
            Listed(WideWatch[r.Sheet], id);
            return;
        }
        for (int32_t c = r.Left; c <= r.Right; ++c) Listed(Watch[frangecache::ColumnKey(r.Sheet, c)], id);
    }

    Entry& Add(Entry e) {
        // One entry a key: the index points at its entry's own key, so an
        // older one of the same key goes first.
        if (auto same = ByKey.find(&e.K); same != ByKey.end()) Drop(same->second);
        const uint64_t id = NextId++;
        Held += e.Held;
        e.K.Fit();
        Entry& added = Entries.emplace(id, std::move(e)).first->second;
        ByKey[&added.K] = id;
        for (size_t i = 0; i < added.K.Refs(); ++i) WatchRef(added.K.RefAt(i), id);
        return added;
    }

    void Drop(uint64_t id) {
        auto it = Entries.find(id);
        if (it == Entries.end()) return;
        Held -= std::min(Held, it->second.Held);
        ByKey.erase(&it->second.K);
        Entries.erase(it);
    }

    // Each entry of the list reading the cell is dropped (running totals
    // cut back); entries gone leave the list.
    void Changed(std::vector<uint64_t>& list, int sheet, int32_t col, int32_t row) {
        for (size_t i = 0; i < list.size();) {
            auto it = Entries.find(list[i]);
            if (it == Entries.end()) {
                list[i] = list.back();
                list.pop_back();
                continue;
            }
            Entry& e = it->second;
            bool holds = false;
            for (size_t r = 0; r < e.K.Refs() && !holds; ++r)
                holds = frangecache::Holds(e.K.RefAt(r), sheet, col, row);
            if (e.HasTotals()) {
                if (holds) {
                    const size_t held = e.CutFrom(row);
                    Held -= std::min(Held, e.Held);
                    e.Held = held;
                    Held += e.Held;
                }
            } else if (holds) {
                // A strip is keyed wider than the formulas that read it.
                if (e.K.W == What::Prefix || e.K.W == What::PrefixSums) ++Losses;
                Drop(list[i]);
                list[i] = list.back();
                list.pop_back();
                continue;
            }
            ++i;
        }
    }
};

RangeCache::RangeCache() : P(std::make_unique<Impl>()) {}
RangeCache::~RangeCache() = default;

void RangeCache::Clear() {
    ++P->Losses;
    P->Clear();
}

uint64_t RangeCache::Losses() const { return P->Losses; }

void RangeCache::Note(Aside* aside) { frangecache::Noting = aside; }

void RangeCache::Refuse(Context& cx) {
    if (frangecache::Noting) frangecache::Noting->Refused = true;
    cx.Charge(UINT64_MAX);
}

bool RangeCache::Replay(const Aside& aside, int sheet, int32_t col, int32_t row, uint64_t& spent) {
    using namespace frangecache;
    if (aside.Refused) return false;
    if (aside.Asked == 0) return true;
    // First whether the one thread would have found each answer as it was
    // found, nothing changed: a formula refused is computed again in turn,
    // asking as if none of its answers had been replayed. The answers
    // missed are of keys of their own (one asked again is refused ahead),
    // so keeping one finds no later one; nor pushes one out, with the room
    // for all but the last there.
    Key keys[kMostAsked];
    bool now[kMostAsked];
    uint64_t would = spent;
    size_t room = 0;
    for (size_t i = 0; i < aside.Asked; ++i) {
        const Ask& a = aside.At(i);
        keys[i] = Key(What::Answer, a.KeyRefs, a.KeyBytes);
        now[i] = P->Find(keys[i]) != nullptr;
        // Found then, found now: the one thread would have found it too.
        if (now[i]) {
            if (a.Found) continue;
            // An answer its walk gave and another formula has kept since.
            if (!a.Keep || a.Missing > would) return false;
            // The walk's cost given back, the kept answer's probe charged instead.
            would = would - a.Missing + kIndexProbeUnits;
            continue;
        }
        if (a.Found) return false;
        if (a.Keep && i + 1 < aside.Asked) room += kAnswerBytes + a.KeyBytes.size() + a.Answer.Text.size();
    }
    if (room > 0 && P->Held + room > kMaxBytes) return false;
    spent = would;
    for (size_t i = 0; i < aside.Asked; ++i) {
        if (now[i]) continue;
        const Ask& a = aside.At(i);
        P->KeepMissed = P->Missed.Refs() == 0 || P->Missed.SameRefs(keys[i]) || P->AskedBefore(keys[i], sheet, col, row);
        P->Missed = keys[i];
        if (a.Keep && P->KeepMissed) Keep(std::move(keys[i]), a.Answer);
    }
    return true;
}

void RangeCache::CellChanged(int sheet, int32_t col, int32_t row) {
    using namespace frangecache;
    if (P->Entries.empty()) return;
    auto w = P->Watch.find(ColumnKey(sheet, col));
    if (w != P->Watch.end()) P->Changed(w->second, sheet, col, row);
    auto wide = P->WideWatch.find(sheet);
    if (wide != P->WideWatch.end()) P->Changed(wide->second, sheet, col, row);
}

std::shared_ptr<const LookupIndex> RangeCache::Index(Context& cx, const Ref& r, bool eager) {
    using namespace frangecache;
    if (r.Width() * r.Height() < kMinCachedCells) return nullptr;
    const Key k(What::Index, {r});
    if (Impl::Entry* e = P->Find(k)) {
        if (!cx.Charge(1)) return nullptr;
        return e->More->Index;
    }
    if (Frozen) return Refuse(cx), nullptr;
    if (!P->AskedBefore(k, cx, eager)) return nullptr;
    auto index = std::make_shared<LookupIndex>();
    if (!index->Build(cx, r)) return nullptr;
    const size_t held = index->Bytes();
    P->MakeRoom(held);
    Impl::Entry e;
    e.K = k;
    e.Held = held;
    e.Of().Index = index;
    P->Add(std::move(e));
    return index;
}

std::shared_ptr<const EqualKeys> RangeCache::Keys(Context& cx, const Ref& r) {
    using namespace frangecache;
    if (r.Width() * r.Height() < kMinCachedCells) return nullptr;
    const Key k(What::Keys, {r});
    if (Impl::Entry* e = P->Find(k)) {
        if (!cx.Charge(1)) return nullptr;
        return e->More->Keys;
    }
    if (Frozen) return Refuse(cx), nullptr;
    auto keys = std::make_shared<EqualKeys>();
    if (!keys->Build(cx, r)) return nullptr;
    const size_t held = keys->Bytes();
    P->MakeRoom(held);
    Impl::Entry e;
    e.K = k;
    e.Held = held;
    e.Of().Keys = keys;
    P->Add(std::move(e));
    return keys;
}

RangeCache::Made RangeCache::Kept(Context& cx, const std::vector<Ref>& refs, std::string_view tag,
                                  const std::function<Made(size_t& bytes)>& make) {
    using namespace frangecache;
    Key k(What::Kept);
    for (const Ref& r : refs) k.Add(r);
    k.Extra().append(tag);
    if (Impl::Entry* e = P->Find(k)) {
        if (!cx.Charge(1)) return nullptr;
        return e->More->Kept;
    }
    if (Frozen) return Refuse(cx), nullptr;
    size_t bytes = 0;
    Made made = make(bytes);
    if (!made || cx.Exhausted()) return nullptr;
    Impl::Entry e;
    e.K = std::move(k);
    e.Held = bytes + 64;
    P->MakeRoom(e.Held);
    e.Of().Kept = made;
    P->Add(std::move(e));
    return made;
}

std::string GroupSums::KeyOf(const std::vector<uint32_t>& groups) {
    return std::string(reinterpret_cast<const char*>(groups.data()), groups.size() * sizeof(uint32_t));
}

std::shared_ptr<const GroupSums> RangeCache::Sums(Context& cx, const std::vector<Ref>& criteria, const Ref* sum,
                                                  std::vector<std::shared_ptr<const LookupIndex>>& indexes,
                                                  bool eager) {
    using namespace frangecache;
    indexes.clear();
    for (const Ref& r : criteria) {
        indexes.push_back(Index(cx, r, eager));
        if (!indexes.back()) return nullptr;
    }
    Key k(What::Sums);
    for (const Ref& r : criteria) k.Add(r);
    if (sum) k.Add(*sum);
    if (Impl::Entry* e = P->Find(k)) {
        // Sums of an index since dropped and built anew are of no use.
        if (e->More->Indexes == indexes) return e->More->Sums;
        if (Frozen) return Refuse(cx), nullptr;
        P->Drop(P->IdOf(k));
    }
    if (Frozen) return Refuse(cx), nullptr;
    // Totals asked once (a summed range that moves with each formula) are
    // not worth their groups.
    if (!P->AskedBefore(k, cx, eager)) return nullptr;
    auto sums = std::make_shared<GroupSums>();
    const LookupIndex& first = *indexes[0];
    const int64_t width = criteria[0].Width();
    std::vector<uint32_t> groups(criteria.size());
    std::string key;
    if (!cx.Charge(first.Size() * criteria.size())) return nullptr;
    for (uint32_t place = 0; place < first.Size(); ++place) {
        const int64_t at = first.Offset(place);
        groups[0] = first.Group(place);
        bool all = true;
        for (size_t i = 1; i < indexes.size() && all; ++i) {
            const int64_t there = indexes[i]->PlaceAt(at);
            all = there >= 0;
            if (all) groups[i] = indexes[i]->Group(uint32_t(there));
        }
        if (!all) continue;
        GroupSums::Total& t = sums->By[GroupSums::KeyOf(groups)];
        ++t.Count;
        const int64_t dc = at % width, dr = at / width;
        if (!sum || t.Failed || dc >= sum->Width() || dr >= sum->Height()) continue;
        const Value v = cx.CellValue(sum->Sheet, sum->Left + int32_t(dc), sum->Top + int32_t(dr));
        if (v.IsNumber()) {
            t.Sum.Add(v.Num);
            ++t.Numbers;
        } else if (v.IsError()) {
            t.Failed = true;
            t.Err = v;
        }
    }
    if (cx.Exhausted()) return nullptr;
    Impl::Entry e;
    e.K = std::move(k);
    e.Held = sums->By.size() * (96 + 4 * criteria.size());
    P->MakeRoom(e.Held);
    e.Of().Indexes = indexes;
    e.Of().Sums = sums;
    P->Add(std::move(e));
    return sums;
}

bool RangeCache::Stats(Context& cx, const Ref& r, RangeStats& out, Value& failed, bool eager) {
    using namespace frangecache;
    if (r.Width() * r.Height() < kMinCachedCells) return false;
    // Ranges of the same columns from the same top row share one strip.
    Ref strip = r;
    strip.Bottom = INT32_MAX;
    const Key k(What::Totals, {strip});
    Impl::Entry* e = P->Find(k);
    // Frozen, totals are read only as far as they were read.
    if (Frozen && (!e || r.Bottom > e->More->Totals->ReadTo())) return Refuse(cx), false;
    if (!e) {
        if (!P->AskedBefore(k, cx, eager)) return false;
        Impl::Entry added;
        added.K = k;
        added.Of().Totals = std::make_unique<RunningTotals>(r);
        e = &P->Add(std::move(added));
    }
    if (!cx.Charge(1)) {
        failed = Value::Fail(Error::Calc);
        return true;
    }
    if (!e->More->Totals->Upto(cx, r.Bottom, out, failed)) {
        failed = Value::Fail(Error::Calc);
        return true;
    }
    const size_t held = e->More->Totals->Size() * kTotalBytes;
    if (held != e->Held && !Frozen) {
        P->Held += held - std::min(held, e->Held);
        e->Held = held;
        P->MakeRoom(0, P->IdOf(k));
    }
    return true;
}

bool RangeCache::Moments(Context& cx, const Ref& x, const Ref* y, SpreadMoments* one, PairMoments* two,
                         Value& failed) {
    using namespace frangecache;
    if (x.Width() * x.Height() < kMinCachedCells) return false;
    if (y && (x.Width() != 1 || y->Width() != 1 || y->Top != x.Top || y->Bottom != x.Bottom)) return false;
    // Ranges of the same columns from the same top row share one strip.
    Ref strip = x, other = y ? *y : x;
    strip.Bottom = other.Bottom = INT32_MAX;
    const Key k = y ? Key(What::Moments, {strip, other}) : Key(What::Moments, {strip});
    Impl::Entry* e = P->Find(k);
    // Frozen, moments are read only as far as they were read.
    if (Frozen && (!e || x.Bottom > e->More->Moments->ReadTo())) return Refuse(cx), false;
    if (!e) {
        if (!P->AskedBefore(k, cx)) return false;
        Impl::Entry added;
        added.K = k;
        added.Of().Moments = std::make_unique<RunningMoments>(strip, y ? &other : nullptr);
        e = &P->Add(std::move(added));
    }
    if (!cx.Charge(1) || !e->More->Moments->Upto(cx, x.Bottom, one, two, failed)) {
        failed = Value::Fail(Error::Calc);
        return true;
    }
    const size_t held = e->More->Moments->Bytes();
    if (held != e->Held && !Frozen) {
        P->Held += held - std::min(held, e->Held);
        e->Held = held;
        P->MakeRoom(0, P->IdOf(k));
    }
    return true;
}

size_t RangeCache::HeldBytes() const { return P->Held; }

bool RangeCache::Criteria(Context& cx, CriteriaAim aim, const Ref* sum, const std::vector<CriteriaCondition>& conds,
                          Value& out, bool eager) {
    using namespace frangecache;
    if (conds.empty()) return false;
    Key k = AnswerKey(aim, sum, conds);
    Impl::Entry* kept = P->Find(k);
    if (Frozen) {
        // The answers asked are noted, and replayed in turn. One missed
        // and asked again would be found then, kept by its first walk:
        // such a formula is computed in turn.
        Aside* a = Noting;
        if (!a || a->Asked >= kMostAsked) return Refuse(cx), false;
        for (size_t i = 0; i < a->Asked; ++i)
            if (!a->At(i).Found && a->At(i).KeyRefs == k.Refs() && a->At(i).KeyBytes == k.Bytes())
                return Refuse(cx), false;
        if (a->Asked > 0) a->Later.emplace_back();
        Ask& n = a->At(a->Asked++);
        n.KeyRefs = uint16_t(k.Refs());
        n.KeyBytes = k.Bytes();
        n.Found = kept != nullptr;
        if (a->Left) n.Missing = *a->Left;
    }
    if (kept) {
        if (!cx.Charge(kIndexProbeUnits)) return false;
        out = kept->Answer();
        return true;
    }
    if (!Frozen) {
        P->KeepMissed = P->Missed.Refs() == 0 || P->Missed.SameRefs(k) || P->AskedBefore(k, cx);
        P->Missed = std::move(k);
    }
    // Through a table: criteria asking equal values group the cells, those
    // asking an order (all of one range) pick a stretch of each group.
    std::vector<const CriteriaCondition*> equal, ordered;
    const Ref* orderRef = nullptr;
    Value probe;
    for (const CriteriaCondition& c : conds) {
        int kind = 0;
        bool above = false;
        if (c.C.EqualTo(probe)) {
            equal.push_back(&c);
        } else if (c.C.OrderOn(kind, above) && (!orderRef || *orderRef == c.R)) {
            ordered.push_back(&c);
            orderRef = &c.R;
        } else {
            return false;
        }
    }
    // Counts and sums of equal values only: the totals by groups answer.
    if (ordered.empty() && aim != CriteriaAim::Max && aim != CriteriaAim::Min) return false;
    if (conds[0].R.Width() * conds[0].R.Height() < kMinCachedCells) return false;
    Key tk(What::Table);
    for (const CriteriaCondition* c : equal) tk.Add(c->R);
    if (orderRef) tk.Add(*orderRef);
    if (sum) tk.Add(*sum);
    // Tables for the largest or least keep the extremes of their stretches.
    const bool extremes = aim == CriteriaAim::Max || aim == CriteriaAim::Min;
    tk.Extra() += {char(equal.size()), orderRef ? 'o' : '-', sum ? 's' : '-', extremes ? 'x' : '-'};
    std::vector<std::shared_ptr<const LookupIndex>> indexes;
    for (const CriteriaCondition* c : equal) {
        indexes.push_back(Index(cx, c->R, eager));
        if (!indexes.back()) return false;
    }
    std::shared_ptr<const CriteriaTable> table;
    if (Impl::Entry* e = P->Find(tk)) {
        // A table of an index since dropped and built anew is of no use.
        if (e->More->Table->Indexes() == indexes) {
            if (!cx.Charge(1)) return false;
            table = e->More->Table;
        } else if (!Frozen) {
            P->Drop(P->IdOf(tk));
        }
    }
    if (!table && Frozen) return Refuse(cx), false;
    if (!table) {
        if (!P->AskedBefore(tk, cx, eager)) return false;
        auto built = std::make_shared<CriteriaTable>();
        if (!built->Build(cx, indexes, orderRef, sum, extremes)) return false;
        Impl::Entry e;
        e.K = std::move(tk);
        e.Held = built->Bytes();
        if (e.Held > kMaxBytes / 2) return false;
        P->MakeRoom(e.Held);
        e.Of().Table = built;
        P->Add(std::move(e));
        table = std::move(built);
    }
    return table->Answer(cx, aim, equal, ordered, out);
}

void RangeCache::KeepCriteria(CriteriaAim aim, const Ref* sum, const std::vector<CriteriaCondition>& conds,
                              const Value& answer) {
    using namespace frangecache;
    // An answer cut short by the budget is no answer; a small range walks.
    if (conds.empty() || (answer.IsError() && answer.Err == Error::Calc)) return;
    if (conds[0].R.Width() * conds[0].R.Height() < kMinCachedCells) return;
    Key k = AnswerKey(aim, sum, conds);
    if (Frozen) {
        // Kept in turn, if the one thread would have kept it: the answer
        // asked last, missed.
        Aside* a = Noting;
        Ask* last = a && a->Asked > 0 ? &a->At(a->Asked - 1u) : nullptr;
        if (!last || last->Found || last->Keep || last->KeyRefs != k.Refs() || last->KeyBytes != k.Bytes()) {
            if (a) a->Refused = true;
            return;
        }
        last->Keep = a->Left != nullptr;
        last->Missing = a->Left ? last->Missing - *a->Left : 0;
        last->Answer = answer;
        return;
    }
    if (!P->KeepMissed || !(P->Missed == k) || P->Find(k)) return;
    Keep(std::move(k), answer);
}

void RangeCache::Keep(frangecache::Key&& k, const Value& answer) {
    using namespace frangecache;
    P->KeepMissed = false;
    Impl::Entry e;
    e.Held = kAnswerBytes + k.ExtraView().size() + (answer.IsText() ? answer.Text.size() : 0);
    e.K = std::move(k);
    e.SetAnswer(answer);
    P->MakeRoom(e.Held);
    P->Add(std::move(e));
}

std::shared_ptr<const std::vector<double>> RangeCache::SortedNumbers(Context& cx, const Ref& r) {
    Value failed;
    return SortedNumbers(cx, r, failed);
}

std::shared_ptr<const std::vector<double>> RangeCache::SortedNumbers(Context& cx, const Ref& r, Value& failed) {
    using namespace frangecache;
    failed = Value::Blank();
    if (r.Width() * r.Height() < kMinCachedCells) return nullptr;
    const Key k(What::Numbers, {r});
    if (Impl::Entry* e = P->Find(k)) {
        if (!cx.Charge(1)) return nullptr;
        failed = e->More->Answer;
        return e->More->Numbers;
    }
    if (Frozen) return Refuse(cx), nullptr;
    if (!P->AskedBefore(k, cx)) return nullptr;
    auto numbers = std::make_shared<std::vector<double>>();
    Value firstError;
    cx.ForEachStored(r, [&](int32_t, int32_t, const Value& v) {
        if (v.IsNumber()) numbers->push_back(v.Num);
        if (v.IsError() && !firstError.IsError()) firstError = v;
        return true;
    });
    const double n = double(numbers->size());
    if (cx.Exhausted() || !cx.Charge(uint64_t(n * std::log2(n + 2)))) return nullptr;
    std::sort(numbers->begin(), numbers->end());
    Impl::Entry e;
    e.K = k;
    e.Held = numbers->size() * sizeof(double) + 64;
    P->MakeRoom(e.Held);
    e.Of().Numbers = numbers;
    e.More->Answer = firstError;  // the first error among the numbers
    failed = firstError;
    P->Add(std::move(e));
    return numbers;
}

bool RangeCache::PrefixCount(Context& cx, const Ref& r, const fn::Criterion& c, double& count) {
    using namespace frangecache;
    if (r.Width() * r.Height() < kMinCachedCells || r.Width() > kWatchedColumns) return false;
    Value probe;
    if (!c.EqualTo(probe) || !(probe.IsText() || probe.IsNumber())) return false;
    Ref strip = r;
    strip.Bottom = INT32_MAX;
    const Key k(What::Prefix, {strip});
    Impl::Entry* e = P->Find(k);
    // Frozen, a strip is read only as far as it was read.
    if (Frozen && (!e || r.Bottom > e->More->Prefix->Read)) return Refuse(cx), false;
    if (!e) {
        if (!P->AskedBefore(k, cx)) return false;
        Impl::Entry added;
        added.K = k;
        added.Of().Prefix = std::make_unique<PrefixIndex>();
        added.More->Prefix->Read = r.Top - 1;
        e = &P->Add(std::move(added));
    }
    const uint64_t id = P->IdOf(k);
    PrefixIndex& x = *e->More->Prefix;
    if (!cx.Charge(kIndexProbeUnits)) return false;
    if (r.Bottom > x.Read) {
        Ref more = strip;
        more.Top = x.Read + 1;
        more.Bottom = r.Bottom;
        uint64_t letters = 0;
        cx.ForEachStored(more, [&](int32_t, int32_t row, const Value& v) {
            double d = 0;
            Error err{};
            if (v.IsText()) {
                letters += v.Text.size();
                auto& rows = x.Texts[fn::FoldedLetters(v.Text)];
                if (rows.empty()) x.Bytes += 64 + 4 * v.Text.size();
                rows.push_back(row);
                x.Bytes += sizeof(int32_t);
                if (!ToNumber(v, d, err)) return true;
            } else if (v.IsNumber()) {
                d = v.Num;
            } else {
                return true;
            }
            auto& rows = x.Numbers[d == 0 ? 0 : d];
            if (rows.empty()) x.Bytes += 64;
            rows.push_back(row);
            x.Bytes += sizeof(int32_t);
            return true;
        });
        // A row read in part is no index: it goes.
        if (cx.Exhausted() || !cx.Charge(letters / 4)) {
            P->Drop(id);
            return false;
        }
        x.Read = r.Bottom;
        P->Held += x.Bytes - std::min(x.Bytes, e->Held);
        e->Held = x.Bytes;
        if (e->Held > kMaxBytes / 2) {
            P->Drop(id);
            return false;
        }
        P->MakeRoom(0, id);
    }
    const auto upto = [&](const std::vector<int32_t>& rows) {
        return double(std::upper_bound(rows.begin(), rows.end(), r.Bottom) - rows.begin());
    };
    count = 0;
    if (probe.IsText()) {
        if (!cx.Charge(kFoldedTextUnits + probe.Text.size() / 4)) return false;
        auto it = x.Texts.find(fn::FoldedLetters(probe.Text));
        if (it != x.Texts.end()) count = upto(it->second);
        return true;
    }
    // Numbers nearly equal differ by a share 2^-48 of the larger; the
    // criterion judges each in a wider window.
    const double spread = std::fabs(probe.Num) * 0x1p-46;
    for (auto it = x.Numbers.lower_bound(probe.Num - spread); it != x.Numbers.end() && it->first <= probe.Num + spread;
         ++it)
        if (c.Matches(Value::Number(it->first))) count += upto(it->second);
    return true;
}

bool RangeCache::PrefixSum(Context& cx, const Ref& r, const Ref& sum, const fn::Criterion& c, double& total,
                           double& numbers, Value& failed) {
    using namespace frangecache;
    if (r.Height() < kMinCachedCells || r.Width() != 1 || sum.Width() != 1 || sum.Height() != r.Height()) return false;
    Value probe;
    if (!c.EqualTo(probe) || !probe.IsText()) return false;
    Ref strip = r, sumStrip = sum;
    strip.Bottom = sumStrip.Bottom = INT32_MAX;
    const Key k(What::PrefixSums, {strip, sumStrip});
    Impl::Entry* e = P->Find(k);
    if (Frozen && (!e || r.Bottom > e->More->PrefixTotals->Read)) return Refuse(cx), false;
    if (!e) {
        if (!P->AskedBefore(k, cx)) return false;
        Impl::Entry added;
        added.K = k;
        added.Of().PrefixTotals = std::make_unique<PrefixSums>();
        added.More->PrefixTotals->Read = r.Top - 1;
        e = &P->Add(std::move(added));
    }
    const uint64_t id = P->IdOf(k);
    PrefixSums& x = *e->More->PrefixTotals;
    if (!cx.Charge(kIndexProbeUnits)) return false;
    if (r.Bottom > x.Read) {
        Ref more = strip;
        more.Top = x.Read + 1;
        more.Bottom = r.Bottom;
        uint64_t letters = 0;
        cx.ForEachStored(more, [&](int32_t, int32_t row, const Value& v) {
            if (!v.IsText()) return true;
            letters += v.Text.size();
            auto [it, added] = x.Texts.try_emplace(fn::FoldedLetters(v.Text));
            PrefixSums::Text& t = it->second;
            if (added) x.Bytes += 96 + 4 * v.Text.size();
            const Value s = cx.CellValue(sum.Sheet, sum.Left, sum.Top + (row - r.Top));
            t.Rows.push_back(row);
            t.Sums.push_back(t.Sums.empty() ? CompensatedSum{} : t.Sums.back());
            if (s.IsNumber()) t.Sums.back().Add(s.Num);
            t.Numbers.push_back((t.Numbers.empty() ? 0.0 : t.Numbers.back()) + (s.IsNumber() ? 1 : 0));
            if (s.IsError() && t.ErrRow == INT32_MAX) t.ErrRow = row, t.Err = s;
            x.Bytes += sizeof(int32_t) + sizeof(CompensatedSum) + sizeof(double);
            return true;
        });
        // A row read in part is no index: it goes.
        if (cx.Exhausted() || !cx.Charge(letters / 4)) {
            P->Drop(id);
            return false;
        }
        x.Read = r.Bottom;
        P->Held += x.Bytes - std::min(x.Bytes, e->Held);
        e->Held = x.Bytes;
        if (e->Held > kMaxBytes / 2) {
            P->Drop(id);
            return false;
        }
        P->MakeRoom(0, id);
    }
    total = numbers = 0;
    failed = Value();
    if (!cx.Charge(kFoldedTextUnits + probe.Text.size() / 4)) return false;
    auto it = x.Texts.find(fn::FoldedLetters(probe.Text));
    if (it == x.Texts.end()) return true;
    const PrefixSums::Text& t = it->second;
    if (t.ErrRow <= r.Bottom) {
        failed = t.Err;
        return true;
    }
    const size_t upto = size_t(std::upper_bound(t.Rows.begin(), t.Rows.end(), r.Bottom) - t.Rows.begin());
    if (upto == 0) return true;
    total = t.Sums[upto - 1].Total();
    numbers = t.Numbers[upto - 1];
    return true;
}

std::shared_ptr<const EqualSums> RangeCache::EqualTotals(Context& cx, const Ref& keys, const Ref& amounts, bool eager) {
    using namespace frangecache;
    if (keys.Width() * keys.Height() < kMinCachedCells || keys.Width() != amounts.Width() ||
        keys.Height() != amounts.Height())
        return nullptr;
    const Key k(What::EqualTotals, {keys, amounts});
    if (Impl::Entry* e = P->Find(k)) {
        if (!cx.Charge(1)) return nullptr;
        return e->More->EqualTotals;
    }
    if (Frozen) return Refuse(cx), nullptr;
    if (!P->AskedBefore(k, cx, eager)) return nullptr;
    // The keys by offset (their part of the sums), then the amounts in
    // order, each added to its key's part; a blank key's is Blanks.
    const int64_t width = keys.Width();
    auto sums = std::make_shared<EqualSums>();
    struct Keyed {
        EqualSums::Part* Part = nullptr;
        Value Err;
    };
    std::unordered_map<int64_t, Keyed> keyed;
    int64_t firstFail = INT64_MAX;
    size_t bytes = 0;
    cx.ForEachStored(keys, [&](int32_t col, int32_t row, const Value& v) {
        const int64_t at = int64_t(row - keys.Top) * width + (col - keys.Left);
        Keyed& kd = keyed[at];
        bytes += 48;
        if (v.IsError()) {
            kd.Err = v;
            firstFail = std::min(firstFail, at);
        } else if (v.IsText()) {
            auto [it, added] = sums->Texts.try_emplace(fn::FoldedLetters(v.Text));
            if (added) bytes += 96 + 4 * v.Text.size();
            kd.Part = &it->second;
        } else if (v.IsBoolean()) {
            kd.Part = &sums->Truths[v.Num != 0];
        } else if (v.IsNumber()) {
            auto [it, added] = sums->Numbers.try_emplace(v.Num);
            if (added) bytes += 64;
            kd.Part = &it->second;
        } else {
            kd.Part = &sums->Blanks;
        }
        return true;
    });
    if (cx.Exhausted()) return nullptr;
    std::unordered_map<EqualSums::Part*, RangeStats> added;
    cx.ForEachStored(amounts, [&](int32_t col, int32_t row, const Value& v) {
        const int64_t at = int64_t(row - amounts.Top) * width + (col - amounts.Left);
        const auto kd = keyed.find(at);
        double x = 0;
        Error err{};
        if (v.IsError() || !ToNumber(v, x, err)) {
            // A text that reads as no number fails after any error there.
            if (at < firstFail) {
                firstFail = at;
                sums->KeyErr = Value::Blank();
                sums->AmountErr = v.IsError() ? v : Value::Blank();
            } else if (at == firstFail) {
                sums->AmountErr = v.IsError() ? v : Value::Blank();
            }
            return true;
        }
        if (firstFail != INT64_MAX || (kd != keyed.end() && !kd->second.Part)) return true;
        EqualSums::Part* part = kd == keyed.end() ? &sums->Blanks : kd->second.Part;
        added[part].Add(x);
        part->Held = true;
        return true;
    });
    if (cx.Exhausted() || !cx.Charge(bytes / 16)) return nullptr;
    if (firstFail != INT64_MAX) {
        sums->Failed = true;
        // An error of the key where the first failing element stands.
        if (const auto kd = keyed.find(firstFail); kd != keyed.end() && kd->second.Err.IsError())
            sums->KeyErr = kd->second.Err;
        if (!sums->KeyErr.IsError() && !sums->AmountErr.IsError()) sums->AmountErr = Value::Fail(Error::Value);
    }
    for (const auto& [part, s] : added) part->Sum = s.Total();
    Impl::Entry e;
    e.K = k;
    e.Held = bytes + 64;
    P->MakeRoom(e.Held);
    e.Of().EqualTotals = sums;
    P->Add(std::move(e));
    return sums;
}

} // namespace platform::sheet::formula
