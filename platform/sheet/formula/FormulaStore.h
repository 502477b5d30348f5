#pragma once
// The book's formulas by their cell, and their groups: formulas equal in
// relative form on one sheet share one tree, read once at the cell of the
// formula that made it. A formula is five words and its cell finds it
// through an open table of ids, a few bytes a formula.
#include "platform/sheet/formula/FormulaParse.h"
#include "platform/sheet/formula/FormulaRadixSort.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::sheet::formula {

inline uint64_t FormulaCellKey(int sheet, int32_t col, int32_t row) {
    return (uint64_t(uint32_t(sheet)) << 48) | (uint64_t(uint32_t(col) & 0xFFFFFF) << 24) | uint64_t(uint32_t(row) & 0xFFFFFF);
}

// The home slot of a cell's key in an open table of any size (the tables
// grow by half: a power of two would leave one just past it little more than
// a third full).
inline size_t HomeSlot(uint64_t key, size_t tableSize) {
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return size_t((static_cast<unsigned __int128>(h) * tableSize) >> 64);
}

// Formulas by their cell: an open table of formula ids alone, each id's
// cell read from the formula itself (`keyOf`), at four bytes a slot rather
// than a node per formula.
class FormulaCells {
public:
    static constexpr uint32_t kNone = UINT32_MAX;
    size_t size() const { return Count_; }
    void Clear() {
        std::vector<uint32_t>().swap(Slots_);
        Count_ = 0;
    }
    template <class KeyOf> void Reserve(size_t n, KeyOf&& keyOf) {
        if (RoomFor(n) > Slots_.size()) Rehash(RoomFor(n), keyOf);
    }
    template <class KeyOf> uint32_t Find(uint64_t key, KeyOf&& keyOf) const {
        if (Count_ == 0) return kNone;
        for (size_t i = Home(key);; i = Next(i)) {
            const uint32_t id = Slots_[i];
            if (id == kNone || keyOf(id) == key) return id;
        }
    }
    // The cell's formula is `id` from now on.
    template <class KeyOf> void Put(uint64_t key, uint32_t id, KeyOf&& keyOf) {
        if (RoomFor(Count_ + 1) > Slots_.size())
            Rehash(std::max(RoomFor(Count_ + 1), Slots_.size() + Slots_.size() / 2), keyOf);
        for (size_t i = Home(key);; i = Next(i)) {
            uint32_t& at = Slots_[i];
            if (at == kNone) {
                at = id;
                ++Count_;
                return;
            }
            if (keyOf(at) == key) {
                at = id;
                return;
            }
        }
    }
    // The table made anew of `ids`, each of a cell of its own: put in the
    // order of their home slots, so that the slots are written one after
    // another rather than each a miss in a table far larger than the cache,
    // as putting them one by one in the order of their cells makes them.
    // Any order of putting leaves each id reachable from its home as Find
    // walks.
    template <class KeyOf> void Fill(const std::vector<uint32_t>& ids, KeyOf&& keyOf) {
        const size_t room = RoomFor(ids.size());
        Clear();
        if (room > UINT32_MAX) {
            for (const uint32_t id : ids) Put(keyOf(id), id, keyOf);
            return;
        }
        Slots_.assign(room, kNone);
        std::vector<uint64_t> items(ids.size());
        for (size_t k = 0; k < ids.size(); ++k) items[k] = uint64_t(Home(keyOf(ids[k]))) << 32 | ids[k];
        RadixSort(items, [](uint64_t x) { return x >> 32; });
        // Each at its home or the first free slot after; those run past the
        // end go round to the first free slots from the start.
        size_t next = 0, wrapped = 0;
        for (const uint64_t x : items) {
            const size_t at = std::max(size_t(x >> 32), next);
            if (at >= room) {
                items[wrapped++] = x;
                continue;
            }
            Slots_[at] = uint32_t(x);
            next = at + 1;
        }
        for (size_t k = 0, at = 0; k < wrapped; ++k, ++at) {
            while (Slots_[at] != kNone) ++at;
            Slots_[at] = uint32_t(items[k]);
        }
        Count_ = ids.size();
    }
    // Those after it in its run move back, so that a search still stops
    // only at an empty slot.
    template <class KeyOf> void Erase(uint64_t key, KeyOf&& keyOf) {
        if (Count_ == 0) return;
        size_t i = Home(key);
        for (;; i = Next(i)) {
            if (Slots_[i] == kNone) return;
            if (keyOf(Slots_[i]) == key) break;
        }
        for (size_t j = Next(i); Slots_[j] != kNone; j = Next(j)) {
            const size_t home = Home(keyOf(Slots_[j]));
            // Stays when its home lies after the hole, up to where it is.
            const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (stays) continue;
            Slots_[i] = Slots_[j];
            i = j;
        }
        Slots_[i] = kNone;
        --Count_;
    }

private:
    std::vector<uint32_t> Slots_;  // any number of them (growing by half), or none
    size_t Count_ = 0;
    // At most three quarters full.
    static size_t RoomFor(size_t n) { return std::max<size_t>(16, n + n / 3 + 1); }
    size_t Home(uint64_t key) const { return HomeSlot(key, Slots_.size()); }
    size_t Next(size_t i) const { return i + 1 == Slots_.size() ? 0 : i + 1; }
    template <class KeyOf> void Rehash(size_t room, KeyOf&& keyOf) {
        std::vector<uint32_t> old(room, kNone);
        old.swap(Slots_);
        for (const uint32_t id : old) {
            if (id == kNone) continue;
            size_t i = Home(keyOf(id));
            while (Slots_[i] != kNone) i = Next(i);
            Slots_[i] = id;
        }
    }
};

// The text of the formula at a cell, without its "="; false for a cell
// holding none.
class FormulaTexts {
public:
    virtual ~FormulaTexts() = default;
    virtual bool FormulaText(int sheet, int32_t col, int32_t row, std::string& text) const = 0;
};

// The formulas and their groups, by id. An id freed by a formula removed is
// taken by the next one made; its generation tells an entry of the old
// formula from the new one.
class FormulaStore {
public:
    // Formulas equal in relative form on one sheet: one tree, read at the
    // cell of the formula that made it.
    struct Group {
        Parsed P;
        int32_t Col = 0, Row = 0;
        uint32_t Users = 0;
        bool Subtotal = false;      // calls SUBTOTAL or AGGREGATE somewhere
        bool ReadsUnnamed = false;  // reads cells it does not name (a reference made as it computes)
        // Computed on this thread only: volatile, SUBTOTAL, reading unnamed
        // cells, or asking the ranges' caches (their answers are built by
        // whoever asks first, and charged to that formula).
        bool Serial = false;
        bool Keyed = false;  // found by its relative form (a table entry made for it)
        // A formula of the group whose text, read again, tells a group
        // found by its key's hash from another key of the same hash.
        uint32_t Maker = 0;
        uint64_t KeyHash = 0;
    };

    // Five words a formula: a book holds hundreds of thousands. The sheet
    // takes the 16 bits its cell's key gives it.
    struct Formula {
        int32_t Col = 0, Row = 0;
        uint32_t Gen = 0;
        uint32_t Grp = 0;
        uint16_t Sheet = 0;
        bool Alive : 1 = false;
        bool Subtotal : 1 = false;
        bool ReadsUnnamed : 1 = false;
    };
    static_assert(sizeof(Formula) == 20);

    // Every formula read into a tree of its own, as if none shared.
    static void SetGrouping(bool on);
    // The bits of a relative form's hash kept (all by default): fewer make
    // forms of one hash, told apart by their members' texts (for tests).
    static void SetKeyHashMask(uint64_t mask);

    const Formula& operator[](uint32_t id) const { return F[id]; }
    // Ids are below this, of formulas alive or not.
    size_t Ids() const { return F.size(); }
    // Formulas alive.
    size_t size() const { return ByCell.size(); }
    const Group& GroupAt(uint32_t g) const { return G[g]; }
    // Groups are numbered below this; how many hold formulas.
    size_t GroupIds() const { return G.size(); }
    size_t Groups() const { return LiveGroups; }
    // The group turns out to ask the ranges' caches: computed on this thread
    // from now on.
    void SetSerial(uint32_t g) { G[g].Serial = true; }

    uint64_t KeyOf(uint32_t id) const { return FormulaCellKey(F[id].Sheet, F[id].Col, F[id].Row); }
    // The formula at a cell, FormulaCells::kNone when none.
    uint32_t FormulaAt(uint64_t key) const {
        return ByCell.Find(key, [this](uint32_t id) { return KeyOf(id); });
    }
    // A run's formula at a cell, if an edit left one of its group there
    // (another formula there has entries of its own).
    uint32_t MemberAt(int sheet, int32_t col, int32_t row, uint32_t grp) const {
        const uint32_t id = FormulaAt(FormulaCellKey(sheet, col, row));
        return id != FormulaCells::kNone && F[id].Grp == grp ? id : FormulaCells::kNone;
    }
    // Whether an entry made for formula `id` of generation `gen` is still its.
    bool Current(uint32_t id, uint32_t gen) const { return F[id].Alive && F[id].Gen == gen; }
    // The formula's references at its own cell.
    Ref RefAt(const Formula& f, size_t i) const {
        const Group& g = G[f.Grp];
        return MovedRef(g.P.Refs[i], g.P.RefMoves[i], f.Col - g.Col, f.Row - g.Row);
    }
    size_t RefCount(const Formula& f) const { return G[f.Grp].P.Refs.size(); }
    const std::unordered_set<uint32_t>& Volatile() const { return Volatile_; }
    size_t SubtotalFormulas() const { return SubtotalFormulas_; }
    // Work outside the budget: formula letters read.
    uint64_t Work() const { return Work_; }

    void Clear();
    void Reserve(size_t count);
    // Between these the formulas added (each of a cell of its own, the
    // store empty) are found by their cell only after the end, where they
    // are put in the table of cells all at once.
    void BeginBulk() { Bulk = true; }
    void EndBulk();
    // A formula read from its input (its leading "=" included) at a cell.
    // The book's defined names the formulas read (not owned; may be null).
    const NameLookup* Defined = nullptr;
    // The formula texts at the book's cells (not owned): without them no
    // formula is found by its relative form.
    const FormulaTexts* Texts = nullptr;
    uint32_t Add(int sheet, int32_t col, int32_t row, std::string_view input, const SheetNames& names);
    // A formula that is a copy of one of group g's (moved by its offset).
    uint32_t AddToGroup(int sheet, int32_t col, int32_t row, uint32_t g, size_t letters);
    void Remove(uint32_t id);

private:
    // In blocks: a book of formulas each of its own holds a group a
    // formula, and a vector growing by doubling would hold up to twice
    // their room, three times while it copies them.
    std::deque<Group> G;
    std::vector<uint32_t> FreeGroups;
    // Groups by their relative form: the keys' hashes alone, each checked
    // against a member's text when found (a key a formula would cost more
    // than its tree). The last few keys found or made are kept whole (the
    // columns of a row of formulas, each filled down).
    FormulaCells GroupByKey;
    std::string KeyBuf, CheckBuf, TextBuf;
    static constexpr size_t kLastKeys = 4;
    std::array<std::string, kLastKeys> LastKeys;
    std::array<uint32_t, kLastKeys> LastGroups{FormulaCells::kNone, FormulaCells::kNone, FormulaCells::kNone,
                                               FormulaCells::kNone};
    size_t LastNext = 0;
    void KeepLast(uint32_t g) {
        LastKeys[LastNext] = KeyBuf, LastGroups[LastNext] = g;
        LastNext = (LastNext + 1) % kLastKeys;
    }
    size_t LiveGroups = 0;

    std::vector<Formula> F;
    std::vector<uint32_t> Free;
    FormulaCells ByCell;
    bool Bulk = false;
    std::unordered_set<uint32_t> Volatile_;
    size_t SubtotalFormulas_ = 0;
    uint64_t Work_ = 0;

    uint32_t NewFormula();
    void Place(uint32_t id, int sheet, int32_t col, int32_t row, uint32_t g, size_t letters);
    uint32_t GroupOf(uint32_t id, std::string_view text, int sheet, int32_t col, int32_t row, const SheetNames& names);
    uint64_t HashOf(uint32_t g) const { return G[g].KeyHash; }
    bool SameForm(uint32_t g, const std::string& key, bool& kept);
    void LeaveGroup(uint32_t g);
};

} // namespace platform::sheet::formula
