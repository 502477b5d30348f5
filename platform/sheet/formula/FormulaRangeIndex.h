#pragma once
// Who reads what: the cells and ranges the book's formulas read, found by a
// cell they hold, so that an edit finds each range holding it once, never a
// link per cell pair. Single cells by their key; ranges through a tree over
// each sheet's columns, a node's ranges by their rows; a group's formulas
// down a column, each reading a cell or one range, as one entry.
#include "platform/sheet/formula/FormulaStore.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::sheet::formula {

// Ranges are found by a cell they hold through a tree over the sheet's
// columns (each node a run of columns, halving down to one): a range is kept
// at the few nodes whose columns it covers whole (two a level at most), and
// at each node by its rows. A cell looks at the nodes over its column.
inline constexpr int32_t kColumnLeaves = 16384;

// Items sorted by top, found by a row they hold through a tree of the
// largest bottom below each of its nodes (a leaf of -1 is never found).
struct TopTree {
    size_t Leaves = 0;
    std::vector<int32_t> Max;

    template <class Items> void Build(const Items& items) {
        Leaves = 1;
        while (Leaves < items.size()) Leaves <<= 1;
        Max.assign(2 * Leaves, -1);
        for (size_t i = 0; i < items.size(); ++i) Max[Leaves + i] = items[i].Bottom;
        for (size_t k = Leaves - 1; k >= 1; --k) Max[k] = std::max(Max[2 * k], Max[2 * k + 1]);
    }
    // Calls leaf(i) for each item holding the row; answers the tree's nodes
    // looked at.
    template <class Items, class Leaf> uint64_t Stab(const Items& items, int32_t row, Leaf&& leaf) const {
        const size_t p = size_t(std::upper_bound(items.begin(), items.end(), row,
                                                 [](int32_t r, const auto& it) { return r < it.Top; }) -
                                items.begin());
        if (p == 0) return 1;
        uint64_t looked = 0;
        struct Span {
            size_t Node, Lo, Width;
        };
        Span stack[64];
        int depth = 0;
        stack[depth++] = {1, 0, Leaves};
        while (depth > 0) {
            const Span at = stack[--depth];
            ++looked;
            if (at.Lo >= p || Max[at.Node] < row) continue;
            if (at.Width == 1) {
                leaf(at.Lo);
                continue;
            }
            const size_t half = at.Width / 2;
            stack[depth++] = {2 * at.Node + 1, at.Lo + half, half};
            stack[depth++] = {2 * at.Node, at.Lo, half};
        }
        return looked;
    }
};

// The ranges kept at one node, found by a row they hold: sorted by top,
// with a tree of the largest bottom below each of its nodes. A range found
// is marked (its bottom -1) so that one calculation finds it once; the marks
// are taken back when the calculation has found what it reads. Formulas
// registering one range in a row (a column of formulas reading one column)
// share its item: each item holds a list of readers, or the run of them a
// group of formulas makes down a column (its readers the formulas of the
// group found at those cells).
struct RowStab : TopTree {
    struct Reader {
        uint32_t Id, Gen;
    };
    // Where a reader stands, and its group.
    struct Where {
        int Sheet;
        int32_t Col, Row;
        uint32_t Grp;
    };
    struct Run {
        int32_t Col, From, To;
        uint32_t Grp;
        int Sheet;
    };
    struct Item {
        int32_t Top, Bottom;
        uint32_t First, Count;  // its readers in Readers, or its run in Runs
        bool IsRun;
    };
    std::vector<Item> Items;  // sorted by top up to Sorted
    std::vector<Reader> Readers;
    std::vector<Run> Runs;
    size_t Sorted = 0;
    // The item whose readers end Readers (or whose run ends Runs), while it
    // may take more; and where its first reader stands.
    size_t Open = SIZE_MAX;
    Where OpenFirst{};

    void Add(int32_t top, int32_t bottom, Reader r, const Where& w) {
        if (Open < Items.size()) {
            Item& it = Items[Open];
            if (it.Top == top && it.Bottom == bottom) {
                if (it.IsRun) {
                    Run& run = Runs[it.First];
                    const bool along = w.Sheet == run.Sheet && w.Col == run.Col && w.Grp == run.Grp;
                    if (along && w.Row == run.To) return;  // the same formula again
                    if (along && w.Row == run.To + 1) {
                        ++run.To;
                        ++it.Count;
                        return;
                    }
                } else {
                    const Reader& last = Readers.back();
                    if (last.Id == r.Id && last.Gen == r.Gen) return;
                    if (it.Count == 1 && w.Sheet == OpenFirst.Sheet && w.Col == OpenFirst.Col &&
                        w.Grp == OpenFirst.Grp && w.Row == OpenFirst.Row + 1) {
                        // Its one reader and this one begin a run.
                        Readers.pop_back();
                        it.IsRun = true;
                        it.First = uint32_t(Runs.size());
                        it.Count = 2;
                        Runs.push_back({w.Col, OpenFirst.Row, w.Row, w.Grp, w.Sheet});
                        return;
                    }
                    Readers.push_back(r);
                    ++it.Count;
                    return;
                }
            }
        }
        Open = Items.size();
        OpenFirst = w;
        Items.push_back({top, bottom, uint32_t(Readers.size()), 1, false});
        Readers.push_back(r);
    }
    std::span<const Reader> ReadersOf(size_t i) const {
        return {Readers.data() + Items[i].First, Items[i].IsRun ? 0 : Items[i].Count};
    }
    const Run* RunOf(size_t i) const { return Items[i].IsRun ? &Runs[Items[i].First] : nullptr; }
    void Trim() {
        Items.shrink_to_fit();
        Readers.shrink_to_fit();
        Runs.shrink_to_fit();
    }

    void Sort() {
        if (Sorted == Items.size() && Leaves != 0) return;
        const auto byTop = [](const Item& a, const Item& b) { return a.Top < b.Top; };
        // Stable: ranges of one top stay in the order their formulas came,
        // so that what a cell reaches is found in the order of the sheet.
        // Formulas most often come in the sheet's order: ranges already in
        // order are left as they are.
        const auto tail = Items.begin() + std::ptrdiff_t(Sorted);
        if (!std::is_sorted(tail, Items.end(), byTop)) std::stable_sort(tail, Items.end(), byTop);
        if (Sorted > 0 && tail != Items.end() && byTop(*tail, *(tail - 1)))
            std::inplace_merge(Items.begin(), tail, Items.end(), byTop);
        Sorted = Items.size();
        Open = SIZE_MAX;  // its place may have moved
        Build(Items);
    }
    void Set(size_t i, int32_t bottom) {
        size_t k = Leaves + i;
        Max[k] = bottom;
        for (k >>= 1; k >= 1; k >>= 1) Max[k] = std::max(Max[2 * k], Max[2 * k + 1]);
    }
    // The nodes above leaves changed: each path, or the whole tree at once
    // when the leaves are many (a column of formulas reading one range).
    template <class Leaf> void Repair(size_t count, Leaf&& leaf) {
        if (count * 16 >= Items.size()) {
            for (size_t k = Leaves - 1; k >= 1; --k) Max[k] = std::max(Max[2 * k], Max[2 * k + 1]);
            return;
        }
        for (size_t j = 0; j < count; ++j) {
            const size_t i = leaf(j);
            Set(i, Max[Leaves + i]);
        }
    }
    // Calls found(i) for each item holding the row and not marked, marks
    // it and appends it to `marks`; answers the tree's nodes looked at.
    template <class Found> uint64_t Find(int32_t row, std::vector<uint32_t>& marks, Found&& found) {
        Sort();
        const size_t from = marks.size();
        const uint64_t looked = Stab(Items, row, [&](size_t i) {
            Max[Leaves + i] = -1;
            marks.push_back(uint32_t(i));
            found(i);
        });
        Repair(marks.size() - from, [&](size_t j) { return size_t(marks[from + j]); });
        return looked;
    }
};

// The cells read by runs of formulas: formulas of one group down a column,
// each reading the cell at one offset from its own (=A1*2 filled down), kept
// as one item for the whole run rather than an entry a cell. Items are found
// by a row they hold (sorted by top, with a tree of the largest bottom), and
// a cell's reader is the formula at the offset back from it, if it is still
// of the group (an edit may have put another formula there: it has entries
// of its own).
struct CellRuns : TopTree {
    struct Item {
        int32_t Top, Bottom;  // the rows read
        int32_t Col, Dr;      // the formulas' column; the row read less the formula's
        uint32_t Grp;
        int Sheet;            // the formulas'
    };
    std::vector<Item> Items;
    bool Sorted = true;

    // Items change only while the whole book is registered: searched after.
    void Sort() {
        if (Sorted) return;
        // Registered row after row, the items are mostly in order already:
        // the first edit after a load then costs a look, not a sort.
        const auto byTop = [](const Item& a, const Item& b) { return a.Top < b.Top; };
        if (!std::is_sorted(Items.begin(), Items.end(), byTop)) std::stable_sort(Items.begin(), Items.end(), byTop);
        Items.shrink_to_fit();
        Sorted = true;
        Build(Items);
    }
    // Calls found(item) for each item holding the row; answers the tree's
    // nodes looked at, and the items when they were sorted first.
    template <class Found> uint64_t Find(int32_t row, Found&& found) {
        const uint64_t sorted = Sorted ? 0 : Items.size();
        Sort();
        return sorted + Stab(Items, row, [&](size_t i) { found(Items[i]); });
    }
};

// The formulas reading each single cell, by the cell's key: an open table
// of the key and, in place, the cell's one reader (most cells have one) or
// its list; 16 bytes a cell and a byte, rather than a node and a bucket.
class CellReaderTable {
public:
    struct Entry {
        uint32_t Id, Gen;
    };
    CellReaderTable() = default;
    CellReaderTable(const CellReaderTable&) = delete;
    CellReaderTable& operator=(const CellReaderTable&) = delete;
    ~CellReaderTable() { Clear(); }
    void Clear() {
        for (size_t i = 0; i < Kinds_.size(); ++i)
            if (Kinds_[i] == kMany) delete Slots_[i].Many;
        std::vector<Slot>().swap(Slots_);
        std::vector<uint8_t>().swap(Kinds_);
        Count_ = 0;
    }
    // A formula naming the cell again adds nothing.
    void Add(uint64_t key, Entry e) {
        if ((Count_ + 1) * 5 > Slots_.size() * 4) Grow();
        size_t i = Home(key);
        while (Kinds_[i] != kEmpty && Slots_[i].Key != key) i = Next(i);
        Slot& at = Slots_[i];
        switch (Kinds_[i]) {
        case kEmpty:
            at.Key = key;
            at.One = e;
            Kinds_[i] = kOne;
            ++Count_;
            return;
        case kOne:
            if (at.One.Id == e.Id && at.One.Gen == e.Gen) return;
            at.Many = new std::vector<Entry>{at.One, e};
            Kinds_[i] = kMany;
            return;
        default:
            if (at.Many->back().Id == e.Id && at.Many->back().Gen == e.Gen) return;
            at.Many->push_back(e);
        }
    }
    // The cell's readers, as a run [first, last); none when it has none.
    std::pair<const Entry*, const Entry*> Find(uint64_t key) const {
        if (Count_ == 0) return {nullptr, nullptr};
        for (size_t i = Home(key); Kinds_[i] != kEmpty; i = Next(i)) {
            if (Slots_[i].Key != key) continue;
            if (Kinds_[i] == kOne) return {&Slots_[i].One, &Slots_[i].One + 1};
            const std::vector<Entry>& many = *Slots_[i].Many;
            return {many.data(), many.data() + many.size()};
        }
        return {nullptr, nullptr};
    }

private:
    enum : uint8_t { kEmpty, kOne, kMany };
    struct Slot {
        uint64_t Key;
        union {
            Entry One;
            std::vector<Entry>* Many;
        };
    };
    std::vector<Slot> Slots_;
    std::vector<uint8_t> Kinds_;
    size_t Count_ = 0;

    size_t Home(uint64_t key) const { return HomeSlot(key, Slots_.size()); }
    size_t Next(size_t i) const { return i + 1 == Slots_.size() ? 0 : i + 1; }
    // At most four fifths full.
    void Grow() {
        std::vector<Slot> was(std::max<size_t>(64, Slots_.size() + Slots_.size() / 2));
        std::vector<uint8_t> wasKinds(was.size(), kEmpty);
        was.swap(Slots_);
        wasKinds.swap(Kinds_);
        for (size_t j = 0; j < was.size(); ++j) {
            if (wasKinds[j] == kEmpty) continue;
            size_t i = Home(was[j].Key);
            while (Kinds_[i] != kEmpty) i = Next(i);
            Slots_[i] = was[j];
            Kinds_[i] = wasKinds[j];
        }
    }
};

class RangeIndex {
public:
    explicit RangeIndex(const FormulaStore& formulas) : Formulas(formulas) {}
    RangeIndex(const RangeIndex&) = delete;
    RangeIndex& operator=(const RangeIndex&) = delete;

    void Clear();
    // Formula id's references, read at its cell. Between BeginBulk and
    // EndBulk the whole book comes row after row, and the cells read by a
    // group's formulas down a column are kept as runs.
    void Add(uint32_t id);
    void BeginBulk();
    void EndBulk();
    // The lists' room to grow given back (the book is in).
    void Trim();
    // A formula removed: its entries stay, found no more, until Clear.
    void Removed() { ++DeadFormulas; }
    // Whether the entries of formulas removed outweigh those of the `live`
    // ones (and the index is better made anew).
    bool Outweighed(size_t live) const { return !(DeadFormulas < 1024 || DeadFormulas < live); }
    // Calls found(id) for each formula reference holding the cell; each
    // range once until Unmark.
    template <class Found> void Readers(int sheet, int32_t col, int32_t row, Found&& found) {
        const bool inTree = sheet >= 0 && col >= 0 && col < kColumnLeaves;
        if (!inTree || Bit(CellColumns, sheet, size_t(col))) {
            const auto [first, last] = CellReaders.Find(FormulaCellKey(sheet, col, row));
            Work_ += size_t(last - first);
            for (const CellReaderTable::Entry* e = first; e != last; ++e)
                if (Formulas.Current(e->Id, e->Gen)) found(e->Id);
        }
        if (!RunReaders.empty()) {
            if (auto runs = RunReaders.find(FormulaCellKey(sheet, col, 0)); runs != RunReaders.end())
                Work_ += runs->second.Find(row, [&](const CellRuns::Item& run) {
                    if (const uint32_t id = Formulas.MemberAt(run.Sheet, run.Col, row - run.Dr, run.Grp); id != FormulaCells::kNone)
                        found(id);
                });
        }
        if (!inTree || size_t(sheet) >= RangeNodes.size() || RangeNodes[size_t(sheet)].empty()) return;
        for (size_t node = size_t(col) + kColumnLeaves; node >= 1; node >>= 1) {
            if (!Bit(RangeNodes, sheet, node)) continue;
            auto kept = RangeReaders.find(NodeKey(sheet, node));
            if (kept == RangeReaders.end()) continue;
            RowStab* at = kept->second.get();
            Work_ += at->Find(row, Marked, [&](size_t i) {
                if (const RowStab::Run* run = at->RunOf(i)) {
                    Work_ += uint64_t(run->To - run->From) + 1;
                    for (int32_t y = run->From; y <= run->To; ++y)
                        if (const uint32_t id = Formulas.MemberAt(run->Sheet, run->Col, y, run->Grp); id != FormulaCells::kNone)
                            found(id);
                    return;
                }
                for (const RowStab::Reader& it : at->ReadersOf(i))
                    if (Formulas.Current(it.Id, it.Gen)) found(it.Id);
            });
            if (!MarkedRuns.empty() && MarkedRuns.back().first == at)
                MarkedRuns.back().second = Marked.size();
            else if (MarkedRuns.empty() ? !Marked.empty() : MarkedRuns.back().second < Marked.size())
                MarkedRuns.emplace_back(at, Marked.size());
        }
    }
    void Unmark();
    // Work outside the budget: entries made and looked at.
    uint64_t Work() const { return Work_; }

private:
    using Formula = FormulaStore::Formula;
    const FormulaStore& Formulas;

    // Who reads what: single cells by their key, ranges by the tree over
    // each sheet's columns (a node's ranges by their rows).
    CellReaderTable CellReaders;
    // By sheet and node; only the nodes that hold ranges.
    std::unordered_map<uint64_t, std::unique_ptr<RowStab>> RangeReaders;
    // Runs of formulas reading a cell each, by the sheet and column read
    // (the key of its row 0); made only while the whole book is registered
    // row after row.
    std::unordered_map<uint64_t, CellRuns> RunReaders;
    // Meanwhile: the runs the formulas of the row at hand may extend, and
    // those they extended or began (for the next row), by the formulas'
    // column, group and reference.
    // A run of one row so far is only its formula (kPending): most never
    // grow (a formula of its own on each row), and end as a cell's entry.
    static constexpr size_t kPending = SIZE_MAX;
    struct RunAt {
        CellRuns* At;
        size_t Item;
        uint32_t Id = 0;  // the formula of a pending run
    };
    bool Bulk = false;
    int BulkSheet = -1;
    int32_t BulkRow = -1;
    std::unordered_map<uint64_t, RunAt> RunsHere, RunsNext;
    // By sheet, a bit a node: whether it holds ranges (a cell's walk up the
    // tree skips the nodes that hold none without a search).
    std::vector<std::vector<uint64_t>> RangeNodes;
    // By sheet, a bit a column: whether a formula names a single cell of it
    // (the formulas of a column no one names skip the search of each).
    std::vector<std::vector<uint64_t>> CellColumns;
    // Ranges found in this calculation: their places in their nodes, and
    // the nodes by runs (a node, where its run ends in Marked).
    std::vector<uint32_t> Marked;
    std::vector<std::pair<RowStab*, size_t>> MarkedRuns;
    size_t Entries = 0, DeadFormulas = 0;
    uint64_t Work_ = 0;

    static void SetBit(std::vector<std::vector<uint64_t>>& bits, int sheet, size_t at, size_t size) {
        if (bits.size() <= size_t(sheet)) bits.resize(size_t(sheet) + 1);
        auto& b = bits[size_t(sheet)];
        if (b.empty()) b.assign(size / 64, 0);
        b[at / 64] |= uint64_t(1) << (at % 64);
    }
    static bool Bit(const std::vector<std::vector<uint64_t>>& bits, int sheet, size_t at) {
        if (size_t(sheet) >= bits.size() || bits[size_t(sheet)].empty()) return false;
        return (bits[size_t(sheet)][at / 64] >> (at % 64)) & 1;
    }
    static uint64_t NodeKey(int sheet, size_t node) { return (uint64_t(uint32_t(sheet)) << 16) | node; }
    void Register(uint32_t id, const Ref& r);
    // Whether a run holds the formula's reference i (a single cell moving
    // down with the formula): the run of the row above extended, or one
    // begun.
    bool InRun(uint32_t id, size_t i, const Ref& r);
    // The pending runs among these become their cells' entries.
    void EndPending(const std::unordered_map<uint64_t, RunAt>& runs);
};

} // namespace platform::sheet::formula
