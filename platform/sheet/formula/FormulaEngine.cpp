// The engine ties its parts: the formulas by cell with their groups, the
// index of what they read, the book's cells as a calculation reads and
// writes them, and the scheduler; it reads the book anew and finds what an
// edit reaches.
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/formula/FormulaThreadCount.h"

#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaBookCells.h"
#include "platform/sheet/formula/FormulaRangeIndex.h"
#include "platform/sheet/formula/FormulaScheduler.h"
#include "platform/sheet/formula/FormulaStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::sheet::formula {

struct Engine::Impl {
    Sheets& Book;
    bool Stale = true;
    bool KeepStored = false;  // the next reading anew keeps stored results
    uint64_t Budget = kBookBudget;
    bool FixedBudget = false;
    size_t StoredCells = 0;  // when everything was last read anew
    // Work outside the budget: the cells walked as the book is read anew.
    uint64_t Unbudgeted = 0;

    FormulaStore Formulas;
    using Formula = FormulaStore::Formula;
    RangeIndex Index{Formulas};
    BookCells Cells{Book, Formulas};
    Scheduler Sched{Formulas, Cells};

    std::vector<uint64_t> ChangedCells;

    // A formula's text as the book holds it now, for the store to tell
    // groups of one key's hash apart.
    struct BookTexts final : FormulaTexts {
        const Sheets& Book;
        explicit BookTexts(const Sheets& book) : Book(book) {}
        bool FormulaText(int sheet, int32_t col, int32_t row, std::string& text) const override {
            if (sheet < 0 || size_t(sheet) >= Book.size()) return false;
            const CellData* d = Book[size_t(sheet)]->Find(col, row);
            if (!d || d->Kind != CellKind::Formula) return false;
            text = d->InputAt(col, row);
            text.erase(0, text.empty() ? 0 : 1);
            return true;
        }
    } Texts{Book};

    explicit Impl(Sheets& s) : Book(s) { Formulas.Texts = &Texts; }

    uint32_t Add(int sheet, int32_t col, int32_t row, std::string_view input, const SheetNames& names) {
        const uint32_t id = Formulas.Add(sheet, col, row, input, names);
        Index.Add(id);
        return id;
    }
    // A formula that is a copy of one of group g's (moved by its offset).
    void AddToGroup(int sheet, int32_t col, int32_t row, uint32_t g, size_t letters) {
        Index.Add(Formulas.AddToGroup(sheet, col, row, g, letters));
    }

    void Remove(uint32_t id) {
        const Formula& f = Formulas[id];
        Sched.Unstop(FormulaCellKey(f.Sheet, f.Col, f.Row));
        Formulas.Remove(id);
        Index.Removed();
    }

    void RebuildAll() {
        Formulas.Clear();
        Sched.ClearStops();
        Index.Clear();
        ChangedCells.clear();
        const SheetNames names = Cells.Names();
        size_t count = 0;
        StoredCells = 0;
        for (const auto& sheet : Book)
            for (const auto& [r, cells] : sheet->Rows) {
                StoredCells += cells.size();
                for (const auto& cell : cells) count += cell.second.Kind == CellKind::Formula;
            }
        Unbudgeted += StoredCells;
        Formulas.BeginBulk();
        Formulas.Reserve(count);
        Index.BeginBulk();
        for (size_t s = 0; s < Book.size(); ++s) {
            // A form is held by the cells of one sheet.
            std::unordered_map<const void*, uint32_t> formGroups;
            for (const auto& [r, cells] : Book[s]->Rows)
                for (const auto& [c, d] : cells) {
                    if (d.Kind != CellKind::Formula) continue;
                    if (!d.SharesForm()) {
                        Add(int(s), c, r, d.OwnInput(), names);
                        continue;
                    }
                    // The copies of one form are one group: the form is
                    // read at its first cell met, and its group kept.
                    const auto [at, added] = formGroups.try_emplace(d.OwnInput().Block(), UINT32_MAX);
                    if (!added && at->second != UINT32_MAX) {
                        AddToGroup(int(s), c, r, at->second, d.OwnInput().size());
                        continue;
                    }
                    const uint32_t g = Formulas[Add(int(s), c, r, d.InputAt(c, r), names)].Grp;
                    // Only a group found by its relative form takes copies.
                    if (Formulas.GroupAt(g).Keyed) at->second = g;
                }
        }
        Formulas.EndBulk();
        Index.EndBulk();
        // A column of formulas reading one range left its nodes' lists with
        // room to grow into: given back, as the whole book is in.
        Index.Trim();
        Stale = false;
    }

    // Entries of formulas since removed are dropped once they outweigh the
    // live ones.
    void CompactIndex() {
        if (!Index.Outweighed(Formulas.size())) return;
        Index.Clear();
        // Row after row, as the book was registered first, so that runs form.
        std::vector<bool> done(Formulas.Ids(), false);
        Index.BeginBulk();
        for (size_t s = 0; s < Book.size(); ++s)
            for (const auto& [r, cells] : Book[s]->Rows)
                for (const auto& [c, d] : cells)
                    if (d.Kind == CellKind::Formula)
                        if (const uint32_t id = Formulas.FormulaAt(FormulaCellKey(int(s), c, r)); id != FormulaCells::kNone) {
                            Index.Add(id);
                            done[id] = true;
                        }
        Index.EndBulk();
        // A formula whose cell no longer says so (its change not yet told).
        for (uint32_t id = 0; id < Formulas.Ids(); ++id)
            if (Formulas[id].Alive && !done[id]) Index.Add(id);
    }

    void CellChanged(int sheet, int32_t col, int32_t row) {
        Cells.CellChanged(sheet, col, row);
        if (Stale) return;
        if (const uint32_t id = Formulas.FormulaAt(FormulaCellKey(sheet, col, row)); id != FormulaCells::kNone) Remove(id);
        const CellData* d = sheet >= 0 && sheet < int(Book.size()) ? Book[size_t(sheet)]->Find(col, row) : nullptr;
        if (d && d->Kind == CellKind::Formula) Add(sheet, col, row, d->InputAt(col, row), Cells.Names());
        ChangedCells.push_back(FormulaCellKey(sheet, col, row));
    }

    // The formulas a book opened with its stored results must compute:
    // the volatile ones, those the file gave no result, and whatever reads
    // them (the list grows as it is walked).
    void MarkUnstored() {
        Sched.MakeRoom();
        const auto mark = [&](uint32_t id) { Sched.Mark(id); };
        for (uint32_t id = 0; id < Formulas.Ids(); ++id)
            if (Formulas[id].Alive && !Cells.HoldsStored(Formulas[id])) mark(id);
        for (uint32_t id : Formulas.Volatile()) mark(id);
        for (size_t i = 0; i < Sched.Marked(); ++i) {
            const Formula& f = Formulas[Sched.MarkedAt(i)];
            Index.Readers(f.Sheet, f.Col, f.Row, mark);
        }
        Index.Unmark();
    }

    // ---- one calculation ----

    // Starts a calculation of `initial` (formula ids; those of a calculation
    // an edit interrupted) and of what the edits since reach.
    void Start(std::vector<uint32_t> initial, bool fresh, bool sliced) {
        Sched.Begin(fresh);
        const bool all = Stale;
        if (all) {
            // Everything is computed: no formula need be found by what it reads.
            RebuildAll();
            if (KeepStored && !Sched.Again()) {
                MarkUnstored();
            } else {
                Sched.MarkAll();
            }
            KeepStored = false;
            ChangedCells.clear();
        } else {
            CompactIndex();
            Sched.MakeRoom();
            const auto mark = [&](uint32_t id) { Sched.Mark(id); };
            if (Sched.Again()) {
                // Calculate Now: every formula, none found by what it reads.
                for (uint32_t id = 0; id < Formulas.Ids(); ++id)
                    if (Formulas[id].Alive) mark(id);
                ChangedCells.clear();
                Sched.Arrange(Book.size(), Granted(sliced));
                return;
            }
            for (uint32_t id : initial)
                if (id < Formulas.Ids() && Formulas[id].Alive) mark(id);
            // What reads a formula an interrupted calculation left is left
            // too (it computes after it), or did not read it: only what the
            // edits reach is searched.
            const size_t reached = Sched.Marked();
            for (uint64_t key : ChangedCells) {
                const int sheet = int(key >> 48);
                const int32_t col = int32_t((key >> 24) & 0xFFFFFF), row = int32_t(key & 0xFFFFFF);
                if (const uint32_t id = Formulas.FormulaAt(key); id != FormulaCells::kNone) mark(id);
                Index.Readers(sheet, col, row, mark);
            }
            ChangedCells.clear();
            for (uint32_t id : Formulas.Volatile()) mark(id);
            // Formulas stopped (by the user or the budget) wait for an edit
            // of what they read, or for Calculate Now: a book stopped once
            // does not stop again on every key.
            // Every formula that reads a dirty one is dirty (the list grows
            // as it is walked); each range is found once.
            for (size_t i = reached; i < Sched.Marked(); ++i) {
                const Formula& f = Formulas[Sched.MarkedAt(i)];
                Index.Readers(f.Sheet, f.Col, f.Row, mark);
            }
            Index.Unmark();
        }
        // In slices (a window) the user's Stop is the only stop: a book
        // computes to its end, showing its progress.
        Sched.Arrange(Book.size(), Granted(sliced));
    }

    uint64_t Granted(bool sliced) const {
        if (sliced) return kNoBudget;
        return FixedBudget ? Budget : Budget + kBudgetPerFormula * Formulas.size() + kBudgetPerCell * StoredCells;
    }

    bool Calculate(const std::function<void(int, int32_t, int32_t)>& shown, const std::function<bool()>& more) {
        Sched.TellStops(shown);
        if (Sched.StopOnly(Stale || !ChangedCells.empty())) return true;
        if (!Sched.Busy()) {
            Start({}, true, bool(more));
        } else if (Stale || Sched.Again() || !ChangedCells.empty()) {
            // Edits between slices join what is left: the formulas not yet
            // computed and what the edits reach, in one order again.
            // Calculate Now starts over with every formula.
            const bool again = Sched.Again() && !Stale;
            std::vector<uint32_t> left = Sched.TakeLeft();
            Start(again ? std::vector<uint32_t>{} : std::move(left), again, bool(more));
        }
        return Sched.Calculate(shown, more);
    }
};

Engine::Engine(Sheets& sheets) : P(std::make_unique<Impl>(sheets)) {}
Engine::~Engine() = default;
void Engine::Invalidate() {
    P->Stale = true;
    P->KeepStored = false;
    P->Cells.ClearCaches();
}
void Engine::InvalidateKeepingStored() {
    Invalidate();
    P->KeepStored = true;
}
void Engine::SetNames(const NameLookup* names) {
    P->Formulas.Defined = names;
    Invalidate();
}
void Engine::SetLook(const BookLook* look) { P->Cells.Look = look; }
void Engine::CellChanged(int sheet, int32_t col, int32_t row) { P->CellChanged(sheet, col, row); }
bool Engine::Calculate(const std::function<void(int, int32_t, int32_t)>& shown, const std::function<bool()>& more) {
    return P->Calculate(shown, more);
}
bool Engine::Busy() const { return P->Sched.Busy(); }
void Engine::Progress(size_t& done, size_t& total) const { P->Sched.Progress(done, total); }
void Engine::Stop() { P->Sched.Stop(P->Stale); }
void Engine::CalculateNow() { P->Sched.CalculateNow(); }
bool Engine::Stopped() const { return P->Sched.Stopped(); }
size_t Engine::StoppedFormulas() const { return P->Sched.StoppedFormulas(); }
size_t Engine::LastComputed() const { return P->Sched.LastComputed(); }
size_t Engine::LastComputedAhead() const { return P->Sched.LastComputedAhead(); }
void Engine::SetBudget(uint64_t units, bool grows) {
    P->Budget = units;
    P->FixedBudget = !grows;
}
uint64_t Engine::WorkDone() const {
    return P->Sched.BudgetSpent() + P->Unbudgeted + P->Formulas.Work() + P->Index.Work() + P->Cells.Work() + P->Sched.Work();
}
uint64_t Engine::WorkBudgeted() const { return P->Sched.BudgetGranted(); }
size_t Engine::Groups() const { return P->Formulas.Groups(); }
void Engine::SetGrouping(bool on) { FormulaStore::SetGrouping(on); }
void Engine::SetThreads(unsigned count) { Scheduler::SetThreads(count); }
unsigned Engine::Threads() { return Scheduler::Threads(); }
unsigned CalculationThreads() { return Scheduler::Threads(); }

} // namespace platform::sheet::formula
