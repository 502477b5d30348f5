/*
 * Files each formula's references so that a changed cell leads back to its readers. A lone cell
 * goes into a table by key, and a range goes to the tree nodes that together cover its columns.
 * Between BeginBulk and EndBulk, cells that move down with their formulas are first held back in
 * maps for the row at hand and the next, to be joined into runs; whatever finds no neighbour ends
 * in the cell table. Unmark undoes the marks that finding ranges leaves, so that the next
 * calculation can find them again.
 */
#include "platform/sheet/formula/FormulaRangeIndex.h"

namespace platform::sheet::formula {

void RangeIndex::Register(uint32_t id, const Ref& r) {
    ++Entries;
    ++Work_;
    if (r.IsCell()) {
        CellReaders.Add(FormulaCellKey(r.Sheet, r.Left, r.Top), {id, Formulas[id].Gen});
        // Readers skips the table for a column whose bit is unset, so an entry without its bit
        // would not be found. Columns outside the tree need none: they are always searched.
        if (r.Sheet >= 0 && r.Left >= 0 && r.Left < kColumnLeaves) SetBit(CellColumns, r.Sheet, size_t(r.Left), kColumnLeaves);
        return;
    }
    const int32_t left = std::max(r.Left, 0), right = std::min(r.Right, kColumnLeaves - 1);
    if (r.Sheet < 0 || left > right || r.Bottom < 0 || r.Top > r.Bottom) return;
    const auto keep = [&](size_t node) {
        auto& at = RangeReaders[NodeKey(r.Sheet, node)];
        if (!at) {
            at = std::make_unique<RowStab>();
            SetBit(RangeNodes, r.Sheet, node, 2 * kColumnLeaves);
        }
        const Formula& f = Formulas[id];
        at->Add(r.Top, r.Bottom, {id, f.Gen}, {f.Sheet, f.Col, f.Row, f.Grp});
        ++Entries;
        ++Work_;
    };
    // Climbs from the leaves at both ends, keeping a node where its parent would reach outside the
    // range. Columns 1 to 3 give lo 16385 and hi 16388: leaf 16385 is kept, then node 8193, which
    // covers columns 2 and 3.
    for (size_t lo = size_t(left) + kColumnLeaves, hi = size_t(right) + kColumnLeaves + 1; lo < hi;
         lo >>= 1, hi >>= 1) {
        if (lo & 1) keep(lo++);
        if (hi & 1) keep(--hi);
    }
}

// Not for use during a bulk load: the row maps point into RunReaders.
void RangeIndex::Clear() {
    CellReaders.Clear();
    RangeReaders.clear();
    RunReaders.clear();
    RangeNodes.clear();
    CellColumns.clear();
    Marked.clear();
    MarkedRuns.clear();
    Entries = 0;
    DeadFormulas = 0;
}

void RangeIndex::Add(uint32_t id) {
    const Formula& f = Formulas[id];
    const size_t n = Formulas.RefCount(f);
    if (Bulk && (f.Sheet != BulkSheet || f.Row != BulkRow)) {
        // Only a run of the row just left may go on.
        EndPending(RunsHere);
        // What the last row began or extended becomes what this row may extend. After a gap or on
        // another sheet nothing can go on, so both maps are ended.
        if (f.Sheet == BulkSheet && f.Row == BulkRow + 1) {
            RunsHere.swap(RunsNext);
        } else {
            EndPending(RunsNext);
            RunsHere.clear();
        }
        RunsNext.clear();
        BulkSheet = f.Sheet, BulkRow = f.Row;
    }
    for (size_t i = 0; i < n; ++i) {
        const Ref r = Formulas.RefAt(f, i);
        if (!(Bulk && InRun(id, i, r))) Register(id, r);
    }
}

bool RangeIndex::InRun(uint32_t id, size_t i, const Ref& r) {
    const Formula& f = Formulas[id];
    // The limits on i and the column keep the three parts of the key below from overlapping.
    if (!r.IsCell() || r.Sheet < 0 || i >= 256 || f.Col < 0 || f.Col >= (1 << 24) ||
        !(Formulas.GroupAt(f.Grp).P.RefMoves[i] & kMovesTop))
        return false;
    ++Entries;
    ++Work_;
    const uint64_t key = (uint64_t(f.Grp) << 32) | (uint64_t(uint32_t(f.Col)) << 8) | i;
    const int32_t dr = r.Top - f.Row;
    CellRuns& at = RunReaders[FormulaCellKey(r.Sheet, r.Left, 0)];
    if (auto it = RunsHere.find(key); it != RunsHere.end() && it->second.At == &at) {
        if (it->second.Item == kPending) {
            const Formula& first = Formulas[it->second.Id];
            const Ref was = Formulas.RefAt(first, i);
            // The offset must be the same and the cell one lower. Formulas on rows 5 and 6 reading
            // rows 4 and 5 both have dr -1, and make an item of rows 4 to 5.
            if (was.Top - first.Row == dr && was.Top + 1 == r.Top) {
                at.Items.push_back({was.Top, r.Top, f.Col, dr, f.Grp, f.Sheet});
                at.Sorted = false;
                RunsNext[key] = {&at, at.Items.size() - 1};
                // Left here, the first formula would also get a cell entry from EndPending.
                RunsHere.erase(it);
                return true;
            }
        } else {
            CellRuns::Item& run = at.Items[it->second.Item];
            if (run.Dr == dr && run.Bottom + 1 == r.Top) {
                run.Bottom = r.Top;
                RunsNext[key] = it->second;
                return true;
            }
        }
    }
    // Nothing is findable yet: the reference waits for the next row, or for EndPending to register
    // it.
    RunsNext[key] = {&at, kPending, id};
    return true;
}

void RangeIndex::EndPending(const std::unordered_map<uint64_t, RunAt>& runs) {
    for (const auto& [key, run] : runs) {
        if (run.Item != kPending) continue;
        const Ref r = Formulas.RefAt(Formulas[run.Id], size_t(key & 0xFF));
        CellReaders.Add(FormulaCellKey(r.Sheet, r.Left, r.Top), {run.Id, Formulas[run.Id].Gen});
        if (r.Left >= 0 && r.Left < kColumnLeaves) SetBit(CellColumns, r.Sheet, size_t(r.Left), kColumnLeaves);
    }
}

void RangeIndex::BeginBulk() {
    Bulk = true;
    BulkSheet = -1, BulkRow = -1;
}

void RangeIndex::EndBulk() {
    Bulk = false;
    // Both maps must be settled and emptied before the loop below erases columns they point to.
    EndPending(RunsHere);
    EndPending(RunsNext);
    std::unordered_map<uint64_t, RunAt>().swap(RunsHere);
    std::unordered_map<uint64_t, RunAt>().swap(RunsNext);
    // A run of one formula (one of its own on its row) is a cell's entry
    // like any other: kept as a run it would cost more room and, at the
    // first edit, a sort and a tree over every such formula in the book.
    for (auto at = RunReaders.begin(); at != RunReaders.end();) {
        const int sheet = int(at->first >> 48);
        const int32_t col = int32_t((at->first >> 24) & 0xFFFFFF);
        std::vector<CellRuns::Item>& items = at->second.Items;
        size_t kept = 0;
        for (const CellRuns::Item& run : items) {
            if (run.Top != run.Bottom) {
                items[kept++] = run;
                continue;
            }
            const uint32_t id = Formulas.MemberAt(run.Sheet, run.Col, run.Top - run.Dr, run.Grp);
            if (id == FormulaCells::kNone) continue;
            CellReaders.Add(FormulaCellKey(sheet, col, run.Top), {id, Formulas[id].Gen});
            if (sheet >= 0 && col < kColumnLeaves) SetBit(CellColumns, sheet, size_t(col), kColumnLeaves);
        }
        // A column whose references all stayed pending has no items, only the empty place InRun
        // made.
        if (kept == 0) {
            at = RunReaders.erase(at);
            continue;
        }
        if (kept < items.size()) {
            items.resize(kept);
            items.shrink_to_fit();
        }
        ++at;
    }
}

void RangeIndex::Trim() {
    for (auto& [node, at] : RangeReaders) at->Trim();
}

void RangeIndex::Unmark() {
    // Marks of one node come together (one Find each), its leaves
    // restored and the tree above repaired once a run.
    size_t j = 0;
    // Each pair holds the end of its node's marks: ends 3 and 5 mean marks 0 to 2, then 3 and 4.
    // Marking changed only the tree, so the bottoms are still in Items.
    for (const auto& [at, end] : MarkedRuns) {
        for (size_t k = j; k < end; ++k) at->Max[at->Leaves + Marked[k]] = at->Items[Marked[k]].Bottom;
        at->Repair(end - j, [&](size_t k) { return size_t(Marked[j + k]); });
        j = end;
    }
    Marked.clear();
    MarkedRuns.clear();
}

} // namespace platform::sheet::formula
