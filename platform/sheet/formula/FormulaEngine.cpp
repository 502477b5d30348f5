#include "platform/sheet/formula/FormulaEngine.h"

#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaWideIndex.h"
#include "platform/sheet/formula/FormulaRangeCache.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_set>

namespace platform::sheet::formula {

namespace {

uint64_t FormulaCellKey(int sheet, int32_t col, int32_t row) {
    return (uint64_t(uint32_t(sheet)) << 48) | (uint64_t(uint32_t(col) & 0xFFFFFF) << 24) | uint64_t(uint32_t(row) & 0xFFFFFF);
}
bool RefHolds(const Ref& r, int sheet, int32_t col, int32_t row) {
    return r.Sheet == sheet && col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom;
}

// Ranges up to this many columns are found by their columns: in each block
// of 256 rows they touch, or (touching more than kMaxBlocks blocks) in their
// columns' lists. Wider ranges up to this many rows are found by their rows;
// the rest by their own index (FormulaWideIndex.h).
constexpr int64_t kNarrow = 64;
constexpr int32_t kBlockRows = 256;
constexpr int32_t kMaxBlocks = 8;

// The long texts of cells as formulas read them, one shared copy per cell
// for a calculation: a range of them read into an array holds each once.
// A formula's result written into its cell forgets its copy first.
class CellTexts {
public:
    void Load(const std::string& cell, SharedText& t) {
        if (cell.size() < SharedText::kSharedBytes) return t.assign(cell);
        auto& shared = Copies[&cell];
        if (!shared) shared = std::make_shared<const std::string>(cell);
        t.Share(shared);
    }
    // The cell's text is about to change.
    void Forget(const std::string& cell) { Copies.erase(&cell); }
    void Clear() { Copies.clear(); }

private:
    std::unordered_map<const std::string*, std::shared_ptr<const std::string>> Copies;
};

// A cell's value as a formula reads it, written into `v` (reused across a
// range's cells: a range costs no allocation per number).
void LoadValue(const CellData& d, Value& v, CellTexts& texts) {
    if (!v.Text.empty()) v.Text.clear();
    switch (d.Kind) {
    case CellKind::Number: v.K = Value::Kind::Number, v.Num = d.Value; return;
    case CellKind::Text: v.K = Value::Kind::Text, texts.Load(d.Input, v.Text); return;
    case CellKind::Formula:
        switch (d.ResultType) {
        case ResultKind::Number: v.K = Value::Kind::Number, v.Num = d.Value; return;
        case ResultKind::Boolean: v.K = Value::Kind::Boolean, v.Num = d.Value != 0 ? 1 : 0; return;
        case ResultKind::Text: v.K = Value::Kind::Text, texts.Load(d.Result, v.Text); return;
        case ResultKind::Error:
            v.K = Value::Kind::Error;
            v.Err = Error::Value;
            ParseErrorText(d.Result, v.Err);
            return;
        }
        break;
    default: break;
    }
    v.K = Value::Kind::Blank;
}

bool CallsSubtotal(const Node& n) {
    if (n.K == Node::Kind::Call && n.Fn && std::string_view(n.Fn->Name) == "SUBTOTAL") return true;
    for (const Node& k : n.Kids)
        if (CallsSubtotal(k)) return true;
    return false;
}

} // namespace

struct Engine::Impl {
    Sheets& Book;
    bool Stale = true;
    uint64_t Budget = kBookBudget;
    bool FixedBudget = false;
    size_t StoredCells = 0;  // when everything was last read anew
    // Work outside the budget (index entries, formula letters, cells
    // walked), and the budgets granted and spent.
    uint64_t Unbudgeted = 0, Granted = 0, Spent = 0;

    struct Formula {
        int Sheet = 0;
        int32_t Col = 0, Row = 0;
        uint32_t Gen = 0;
        bool Alive = false;
        bool Subtotal = false;  // calls SUBTOTAL somewhere
        Parsed P;
    };
    std::vector<Formula> F;
    std::vector<uint32_t> Free;
    std::unordered_map<uint64_t, uint32_t> ByCell;
    std::unordered_set<uint32_t> Volatile;
    std::unordered_set<uint64_t> StoppedCells;
    size_t SubtotalFormulas = 0;

    // Who reads what: (formula, its generation, which of its references).
    struct Entry {
        uint32_t Id, Gen, RefIdx;
    };
    using Lists = std::unordered_map<uint64_t, std::vector<Entry>>;
    Lists CellReaders, BlockReaders, ColumnReaders, RowReaders;
    WideRangeIndex<Entry> WideReaders;
    size_t Entries = 0, DeadFormulas = 0;

    std::vector<uint64_t> ChangedCells;
    size_t Computed = 0;
    RangeCache Ranges;

    explicit Impl(Sheets& s) : Book(s) {}

    SheetNames Names() const {
        SheetNames n;
        for (const auto& s : Book) n.push_back(s->Name);
        return n;
    }

    void Register(uint32_t id, uint32_t refIdx, const Ref& r) {
        const Entry e{id, F[id].Gen, refIdx};
        ++Entries;
        if (r.IsCell()) {
            CellReaders[FormulaCellKey(r.Sheet, r.Left, r.Top)].push_back(e);
            return;
        }
        if (r.Width() <= kNarrow) {
            const int32_t b0 = r.Top / kBlockRows, b1 = r.Bottom / kBlockRows;
            for (int32_t c = r.Left; c <= r.Right; ++c) {
                if (b1 - b0 + 1 <= kMaxBlocks)
                    for (int32_t b = b0; b <= b1; ++b) BlockReaders[FormulaCellKey(r.Sheet, c, b)].push_back(e);
                else
                    ColumnReaders[FormulaCellKey(r.Sheet, c, 0)].push_back(e);
            }
            return;
        }
        if (r.Height() <= kNarrow) {
            for (int32_t row = r.Top; row <= r.Bottom; ++row) RowReaders[FormulaCellKey(r.Sheet, 0, row)].push_back(e);
            return;
        }
        WideReaders.Add(r, e);
    }

    void ClearIndex() {
        CellReaders.clear();
        BlockReaders.clear();
        ColumnReaders.clear();
        RowReaders.clear();
        WideReaders.Clear();
        Entries = 0;
        DeadFormulas = 0;
    }

    void Add(int sheet, int32_t col, int32_t row, const std::string& input, const SheetNames& names) {
        uint32_t id;
        if (!Free.empty()) {
            id = Free.back();
            Free.pop_back();
        } else {
            id = uint32_t(F.size());
            F.emplace_back();
        }
        Formula& f = F[id];
        f.Sheet = sheet, f.Col = col, f.Row = row;
        f.Alive = true;
        f.P = ParseFormula(std::string_view(input).substr(input.empty() ? 0 : 1), sheet, names);
        Unbudgeted += input.size() + 1;
        f.Subtotal = CallsSubtotal(f.P.Root);
        SubtotalFormulas += f.Subtotal;
        ByCell[FormulaCellKey(sheet, col, row)] = id;
        if (f.P.Volatile) Volatile.insert(id);
        for (size_t i = 0; i < f.P.Refs.size(); ++i) Register(id, uint32_t(i), f.P.Refs[i]);
    }

    void Remove(uint32_t id) {
        Formula& f = F[id];
        ByCell.erase(FormulaCellKey(f.Sheet, f.Col, f.Row));
        StoppedCells.erase(FormulaCellKey(f.Sheet, f.Col, f.Row));
        Volatile.erase(id);
        f.Alive = false;
        SubtotalFormulas -= f.Subtotal;
        f.Subtotal = false;
        ++f.Gen;
        f.P = Parsed{};
        Free.push_back(id);
        ++DeadFormulas;
    }

    // Calls found(id) for each formula reference holding the cell.
    template <class Found> void Readers(int sheet, int32_t col, int32_t row, Found&& found) {
        const auto walk = [&](const std::vector<Entry>& list, bool check) {
            Unbudgeted += list.size();
            for (const Entry& e : list) {
                const Formula& f = F[e.Id];
                if (!f.Alive || f.Gen != e.Gen) continue;
                if (check && !RefHolds(f.P.Refs[e.RefIdx], sheet, col, row)) continue;
                found(e.Id);
            }
        };
        const auto in = [&](const Lists& lists, uint64_t key, bool check) {
            auto it = lists.find(key);
            if (it != lists.end()) walk(it->second, check);
        };
        in(CellReaders, FormulaCellKey(sheet, col, row), false);
        in(BlockReaders, FormulaCellKey(sheet, col, row / kBlockRows), true);
        in(ColumnReaders, FormulaCellKey(sheet, col, 0), true);
        in(RowReaders, FormulaCellKey(sheet, 0, row), true);
        // The index has held the cell against each range already.
        WideReaders.Find(sheet, col, row, [&](const std::vector<Entry>& list) { walk(list, false); });
    }

    void RebuildAll() {
        F.clear();
        Free.clear();
        ByCell.clear();
        Volatile.clear();
        StoppedCells.clear();
        SubtotalFormulas = 0;
        ClearIndex();
        ChangedCells.clear();
        const SheetNames names = Names();
        size_t count = 0;
        StoredCells = 0;
        for (const auto& sheet : Book)
            for (const auto& [r, cells] : sheet->Rows) {
                StoredCells += cells.size();
                for (const auto& cell : cells) count += cell.second.Kind == CellKind::Formula;
            }
        Unbudgeted += StoredCells;
        F.reserve(count);
        ByCell.reserve(count);
        for (size_t s = 0; s < Book.size(); ++s)
            for (const auto& [r, cells] : Book[s]->Rows)
                for (const auto& [c, d] : cells)
                    if (d.Kind == CellKind::Formula) Add(int(s), c, r, d.Input, names);
        Stale = false;
    }

    // Entries of formulas since removed are dropped once they outweigh the
    // live ones.
    void CompactIndex() {
        if (DeadFormulas < 1024 || DeadFormulas < ByCell.size()) return;
        ClearIndex();
        for (uint32_t id = 0; id < F.size(); ++id)
            if (F[id].Alive)
                for (size_t i = 0; i < F[id].P.Refs.size(); ++i) Register(id, uint32_t(i), F[id].P.Refs[i]);
    }

    void CellChanged(int sheet, int32_t col, int32_t row) {
        Ranges.CellChanged(sheet, col, row);
        if (Stale) return;
        auto it = ByCell.find(FormulaCellKey(sheet, col, row));
        if (it != ByCell.end()) Remove(it->second);
        const CellData* d = sheet >= 0 && sheet < int(Book.size()) ? Book[size_t(sheet)]->Find(col, row) : nullptr;
        if (d && d->Kind == CellKind::Formula) Add(sheet, col, row, d->Input, Names());
        ChangedCells.push_back(FormulaCellKey(sheet, col, row));
    }

    // ---- one calculation ----

    class Cx final : public Context {
    public:
        Cx(Impl& e, uint64_t& left) : E(e), Left(left) {}
        int S = 0;
        int32_t C = 0, R = 0;
        int Sheet() const override { return S; }
        int32_t Col() const override { return C; }
        int32_t Row() const override { return R; }
        Value CellValue(int sheet, int32_t col, int32_t row) override {
            if (!Charge(1)) return Value::Fail(Error::Calc);
            if (sheet < 0 || sheet >= int(E.Book.size())) return Value::Fail(Error::Ref);
            const CellData* d = E.Book[size_t(sheet)]->Find(col, row);
            if (d && Trial && Waits(*d, sheet, col, row)) return Value::Fail(Error::Circular);
            Value v;
            if (d) LoadValue(*d, v, E.Texts);
            // A text costs its length.
            if (v.IsText() && !Charge(TextUnits(v.Text.size()))) return Value::Fail(Error::Calc);
            return v;
        }
        void ForEachStored(const Ref& r,
                           const std::function<bool(int32_t col, int32_t row, const Value& v)>& visit) override {
            if (r.Sheet < 0 || r.Sheet >= int(E.Book.size())) return;
            const SheetData& s = *E.Book[size_t(r.Sheet)];
            if (s.Rows.empty()) return;
            const int32_t last = std::min<int32_t>(r.Bottom, s.Rows.rbegin()->first);
            Value v;
            const auto row = [&](int32_t y, const RowCells& cells) {
                // A row that holds cells costs its search too.
                if (!Charge(1)) return false;
                auto it = std::lower_bound(cells.begin(), cells.end(), r.Left,
                                           [](const auto& p, int32_t c) { return p.first < c; });
                for (; it != cells.end() && it->first <= r.Right; ++it) {
                    if (!Charge(1)) return false;
                    if (Trial && Waits(it->second, r.Sheet, it->first, y)) return false;
                    LoadValue(it->second, v, E.Texts);
                    if (v.IsBlank()) continue;
                    if (v.IsText() && !Charge(TextUnits(v.Text.size()))) return false;
                    if (!visit(it->first, y, v)) return false;
                }
                return true;
            };
            // Empty rows passed on the way in a short range cost a little too.
            if (last >= r.Top && last - r.Top < 4096 && !Charge(uint64_t(last - r.Top) / 64)) return;
            for (auto it = s.Rows.lower_bound(r.Top); it != s.Rows.end() && it->first <= last; ++it)
                if (!row(it->first, it->second)) return;
        }
        bool Charge(uint64_t units) override {
            if (units > Left) {
                Left = 0;
                Out = true;
                return false;
            }
            Left -= units;
            return true;
        }
        bool Exhausted() const override { return Out; }
        double Now() const override { return E.NowSerial; }
        // A formula on trial reads cell by cell: a kept index or total would
        // hide that it reads one not yet computed.
        RangeCache* Ranges() override { return Trial ? nullptr : &E.Ranges; }
        bool HoldsSubtotal(int sheet, int32_t col, int32_t row) override {
            if (E.SubtotalFormulas == 0) return false;
            auto it = E.ByCell.find(FormulaCellKey(sheet, col, row));
            return it != E.ByCell.end() && E.F[it->second].Subtotal;
        }
        bool Out = false;
        // On trial (a formula whose references name a loop): reading a
        // formula not yet computed stops it, and says which one it waits on.
        bool Trial = false;
        int32_t Self = -1, WaitsOn = -1;  // places in the calculation
        bool ReadsSelf = false;

    private:
        Impl& E;
        uint64_t& Left;

        bool Waits(const CellData& d, int sheet, int32_t col, int32_t row) {
            if (d.Kind != CellKind::Formula) return false;
            auto it = E.ByCell.find(FormulaCellKey(sheet, col, row));
            if (it == E.ByCell.end() || it->second >= E.CalcSlot->size()) return false;
            const int32_t at = (*E.CalcSlot)[it->second];
            if (at < 0 || (*E.CalcDone)[size_t(at)]) return false;
            // Its own value read before any other not yet computed: a loop
            // of one, whatever the others turn out to be.
            if (WaitsOn < 0) WaitsOn = at, ReadsSelf = at == Self;
            return true;
        }
    };
    // The calculation under way: each formula's place in it, and which are done.
    const std::vector<int32_t>* CalcSlot = nullptr;
    const std::vector<bool>* CalcDone = nullptr;

    double NowSerial = 0;
    CellTexts Texts;

    // Writes a formula's value into its cell; whether what it shows changed.
    bool Store(const Formula& f, const Value& v) {
        CellData* d = Book[size_t(f.Sheet)]->Find(f.Col, f.Row);
        if (!d) return false;
        ResultKind kind = ResultKind::Number;
        std::string text;
        double num = 0;
        switch (v.K) {
        case Value::Kind::Number:
            num = v.Num;
            text = NumberText(num);
            break;
        case Value::Kind::Boolean:
            kind = ResultKind::Boolean;
            num = v.Num != 0 ? 1 : 0;
            text = num != 0 ? "TRUE" : "FALSE";
            break;
        case Value::Kind::Text:
            kind = ResultKind::Text;
            text = v.Text;
            break;
        case Value::Kind::Error:
            kind = ResultKind::Error;
            text = ErrorText(v.Err);
            break;
        default:
            kind = ResultKind::Error;
            text = ErrorText(Error::Value);
            break;
        }
        const bool isNumber = kind == ResultKind::Number || kind == ResultKind::Boolean;
        Texts.Forget(d->Result);
        const bool changed = d->Result != text || d->ResultType != kind || d->ResultIsNumber != isNumber ||
                             (isNumber && d->Value != num);
        if (changed) Ranges.CellChanged(f.Sheet, f.Col, f.Row);
        d->Result = std::move(text);
        d->ResultType = kind;
        d->ResultIsNumber = isNumber;
        d->Value = isNumber ? num : 0;
        return changed;
    }

    // ---- the calculation under way, kept between slices ----
    struct Run {
        bool Active = false;
        std::vector<uint32_t> Dirty;  // formula ids, by place
        std::vector<int32_t> Slot;    // formula id -> place, -1 none
        std::vector<std::vector<uint32_t>> Next;
        std::vector<uint32_t> Waiting, Ready;
        std::vector<bool> Done;
        // Formulas on trial that read one not yet computed, by the one they wait on.
        std::vector<std::vector<uint32_t>> Waiters;
        std::vector<int32_t> WaitsOn;
        std::vector<uint32_t> Trials;  // in turn, first in first tried
        size_t NextTrial = 0;
        bool Seeded = false;  // every formula left was put on trial once
        uint64_t Budget = 0, Left = 0;
        bool Out = false;
        size_t DoneCount = 0, DoneBefore = 0;  // this run's, and earlier runs' of the same calculation
    };
    Run R;
    bool AgainAll = false;               // CalculateNow: stopped formulas are computed again
    bool JustStopped = false;            // the next call only tells what the stop changed
    std::vector<uint64_t> StopShown;     // cells whose shown value a stop changed
    size_t LastDone = 0, LastTotal = 0;  // progress of the last calculation

    void Account() {
        Granted += R.Budget;
        Spent += R.Budget - R.Left;
    }

    // Starts a calculation of `initial` (formula ids; those of a calculation
    // an edit interrupted) and of what the edits since reach.
    void Start(std::vector<uint32_t> initial, bool fresh) {
        Run& r = R;
        const size_t doneBefore = fresh ? 0 : r.DoneBefore + r.DoneCount;
        r = Run{};
        r.DoneBefore = doneBefore;
        if (fresh) Computed = 0;
        std::vector<uint32_t>& dirty = r.Dirty;
        std::vector<int32_t>& slot = r.Slot;
        if (Stale) {
            RebuildAll();
            initial.clear();
            for (uint32_t id = 0; id < F.size(); ++id)
                if (F[id].Alive) dirty.push_back(id);
        } else {
            CompactIndex();
        }
        slot.assign(F.size(), -1);
        for (size_t i = 0; i < dirty.size(); ++i) slot[dirty[i]] = int32_t(i);
        const auto mark = [&](uint32_t id) {
            if (slot[id] >= 0) return;
            slot[id] = int32_t(dirty.size());
            dirty.push_back(id);
        };
        for (uint32_t id : initial)
            if (id < F.size() && F[id].Alive) mark(id);
        for (uint64_t key : ChangedCells) {
            const int sheet = int(key >> 48);
            const int32_t col = int32_t((key >> 24) & 0xFFFFFF), row = int32_t(key & 0xFFFFFF);
            auto it = ByCell.find(key);
            if (it != ByCell.end()) mark(it->second);
            Readers(sheet, col, row, mark);
        }
        ChangedCells.clear();
        for (uint32_t id : Volatile) mark(id);
        // Formulas stopped (by the user or the budget) wait for an edit of
        // what they read, or for Calculate Now: a book stopped once does not
        // stop again on every key.
        if (AgainAll)
            for (uint64_t key : StoppedCells) {
                auto it = ByCell.find(key);
                if (it != ByCell.end()) mark(it->second);
            }
        AgainAll = false;
        // Every formula that reads a dirty one is dirty (the list grows as
        // it is walked); the edges between them give the order.
        auto& next = r.Next;
        auto& waiting = r.Waiting;
        for (size_t i = 0; i < dirty.size(); ++i) {
            const Formula& f = F[dirty[i]];
            std::vector<uint32_t> readers;
            Readers(f.Sheet, f.Col, f.Row, [&](uint32_t id) {
                mark(id);
                readers.push_back(id);
            });
            if (next.size() < dirty.size()) next.resize(dirty.size()), waiting.resize(dirty.size());
            for (uint32_t id : readers) ++waiting[size_t(slot[id])];
            next[i] = std::move(readers);
        }
        next.resize(dirty.size());
        waiting.resize(dirty.size());
        {
            // The local date and time as days since 1899-12-30.
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            NowSerial = 25569.0 + double(timegm(&local)) / 86400.0;
        }
        r.Budget = FixedBudget ? Budget : Budget + kBudgetPerFormula * ByCell.size() + kBudgetPerCell * StoredCells;
        r.Left = r.Budget;
        for (size_t i = 0; i < dirty.size(); ++i)
            if (waiting[i] == 0) r.Ready.push_back(uint32_t(i));
        r.Done.assign(dirty.size(), false);
        r.Waiters.resize(dirty.size());
        r.WaitsOn.assign(dirty.size(), -1);
        r.Active = true;
    }

    void Finish() {
        Account();
        LastDone = R.DoneBefore + R.DoneCount;
        LastTotal = R.DoneBefore + R.Dirty.size();
        R = Run{};
        CalcSlot = nullptr;
        CalcDone = nullptr;
    }

    void Release(size_t i) {
        Run& r = R;
        for (uint32_t id : r.Next[i]) {
            const size_t k = size_t(r.Slot[id]);
            if (!r.Done[k] && --r.Waiting[k] == 0) r.Ready.push_back(uint32_t(k));
        }
        for (uint32_t w : r.Waiters[i]) r.Trials.push_back(w);
        r.Waiters[i].clear();
    }

    void Settle(uint32_t i, const Value& v, const std::function<void(int, int32_t, int32_t)>& shown) {
        const Formula& f = F[R.Dirty[i]];
        R.Done[i] = true;
        ++R.DoneCount;
        if (Store(f, v) && shown) shown(f.Sheet, f.Col, f.Row);
        Release(i);
    }

    // Computes formula i; false when, on trial, it read one not yet computed.
    bool Compute(uint32_t i, bool trial, const std::function<void(int, int32_t, int32_t)>& shown) {
        Run& r = R;
        const Formula& f = F[r.Dirty[i]];
        Value v;
        const uint64_t key = FormulaCellKey(f.Sheet, f.Col, f.Row);
        if (r.Out) {
            v = Value::Fail(Error::Calc);
            StoppedCells.insert(key);
        } else {
            Cx cx(*this, r.Left);
            cx.S = f.Sheet, cx.C = f.Col, cx.R = f.Row;
            cx.Trial = trial;
            cx.Self = int32_t(i);
            v = f.P.Failed ? Value::Fail(f.P.Err) : EvaluateFormula(f.P.Root, cx);
            if (cx.Out) {
                r.Out = true;
                v = Value::Fail(Error::Calc);
                StoppedCells.insert(key);
            } else if (cx.ReadsSelf) {
                v = Value::Fail(Error::Circular);
                StoppedCells.erase(key);
            } else if (cx.WaitsOn >= 0) {
                r.WaitsOn[i] = cx.WaitsOn;
                r.Waiters[size_t(cx.WaitsOn)].push_back(i);
                return false;
            } else {
                StoppedCells.erase(key);
            }
            ++Computed;
        }
        Settle(i, v, shown);
        return true;
    }

    // One step of the order: a formula computed (or tried, or a loop
    // found). False when nothing is left.
    bool Step(const std::function<void(int, int32_t, int32_t)>& shown) {
        Run& r = R;
        while (!r.Ready.empty()) {
            const uint32_t i = r.Ready.back();
            r.Ready.pop_back();
            if (r.Done[i]) continue;
            Compute(i, false, shown);
            return true;
        }
        // What is left names a loop of references, or a formula on one. A
        // formula may name cells it does not read (ROW(A1) in A1, the
        // branch IF does not take): each is computed on trial, and stands
        // when it read no formula still waiting. Those that wait on each
        // other in a ring are a loop and show its error; the rest compute
        // after them, reading the error as a value like any other.
        if (!r.Seeded) {
            r.Seeded = true;
            for (size_t i = 0; i < r.Dirty.size(); ++i)
                if (!r.Done[i]) r.Trials.push_back(uint32_t(i));
        }
        // In turn: a column of formulas that each read the ones above
        // settles in one pass.
        while (r.NextTrial < r.Trials.size()) {
            const uint32_t i = r.Trials[r.NextTrial++];
            if (r.Done[i]) continue;
            r.WaitsOn[i] = -1;
            Compute(i, true, shown);
            return true;
        }
        // Every formula left waits on another left: follow them to rings.
        std::vector<uint8_t> seen(r.Dirty.size(), 0);
        std::vector<uint32_t> ring;
        for (size_t i = 0; i < r.Dirty.size(); ++i) {
            if (r.Done[i] || seen[i]) continue;
            std::vector<uint32_t> path;
            size_t k = i;
            while (!r.Done[k] && seen[k] == 0 && r.WaitsOn[k] >= 0) {
                seen[k] = 1;
                path.push_back(uint32_t(k));
                k = size_t(r.WaitsOn[k]);
            }
            if (!r.Done[k] && seen[k] == 1) {
                // k is on the path just walked: from it on is a ring.
                auto at = std::find(path.begin(), path.end(), uint32_t(k));
                ring.insert(ring.end(), at, path.end());
            }
            for (uint32_t p : path) seen[p] = 2;
        }
        if (ring.empty()) {
            // Never so (each one left waits on another left); shown as a loop all the same.
            for (size_t i = 0; i < r.Dirty.size(); ++i)
                if (!r.Done[i]) ring.push_back(uint32_t(i));
            if (ring.empty()) return false;
        }
        for (uint32_t i : ring) {
            r.Done[i] = true;
            ++r.DoneCount;
            const Formula& f = F[r.Dirty[i]];
            StoppedCells.erase(FormulaCellKey(f.Sheet, f.Col, f.Row));
            if (Store(f, Value::Fail(Error::Circular)) && shown) shown(f.Sheet, f.Col, f.Row);
        }
        for (uint32_t i : ring) Release(i);
        return true;
    }

    bool Calculate(const std::function<void(int, int32_t, int32_t)>& shown, const std::function<bool()>& more) {
        for (uint64_t key : StopShown)
            if (shown) shown(int(key >> 48), int32_t((key >> 24) & 0xFFFFFF), int32_t(key & 0xFFFFFF));
        StopShown.clear();
        if (JustStopped && ChangedCells.empty() && !AgainAll && !Stale) {
            JustStopped = false;
            Computed = 0;
            return true;
        }
        JustStopped = false;
        if (!R.Active) {
            Start({}, true);
        } else if (Stale || AgainAll || !ChangedCells.empty()) {
            // Edits between slices join what is left: the formulas not yet
            // computed and what the edits reach, in one order again.
            std::vector<uint32_t> left;
            for (size_t i = 0; i < R.Dirty.size(); ++i)
                if (!R.Done[i]) left.push_back(R.Dirty[i]);
            Account();
            Start(std::move(left), false);
        }
        CalcSlot = &R.Slot;
        CalcDone = &R.Done;
        bool finished = false;
        for (;;) {
            if (!Step(shown) || R.DoneCount == R.Dirty.size()) {
                finished = true;
                break;
            }
            if (more && !more()) break;
        }
        // Texts are shared by cell address: an edit before the next slice
        // may put another text there.
        Texts.Clear();
        if (finished) Finish();
        return finished;
    }

    void Stop() {
        if (!R.Active) return;
        JustStopped = true;
        if (Stale) {
            // Rows moved since: the next calculation computes everything.
            Finish();
            return;
        }
        for (size_t i = 0; i < R.Dirty.size(); ++i) {
            if (R.Done[i]) continue;
            const Formula& f = F[R.Dirty[i]];
            if (!f.Alive) continue;
            const uint64_t key = FormulaCellKey(f.Sheet, f.Col, f.Row);
            StoppedCells.insert(key);
            if (Store(f, Value::Fail(Error::Calc))) StopShown.push_back(key);
        }
        Finish();
    }
};

Engine::Engine(Sheets& sheets) : P(std::make_unique<Impl>(sheets)) {}
Engine::~Engine() = default;
void Engine::Invalidate() {
    P->Stale = true;
    P->Ranges.Clear();
}
void Engine::CellChanged(int sheet, int32_t col, int32_t row) { P->CellChanged(sheet, col, row); }
bool Engine::Calculate(const std::function<void(int, int32_t, int32_t)>& shown, const std::function<bool()>& more) {
    return P->Calculate(shown, more);
}
bool Engine::Busy() const { return P->R.Active; }
void Engine::Progress(size_t& done, size_t& total) const {
    if (P->R.Active) {
        done = P->R.DoneBefore + P->R.DoneCount;
        total = P->R.DoneBefore + P->R.Dirty.size();
    } else {
        done = P->LastDone;
        total = P->LastTotal;
    }
}
void Engine::Stop() { P->Stop(); }
void Engine::CalculateNow() { P->AgainAll = true; }
bool Engine::Stopped() const { return !P->StoppedCells.empty(); }
size_t Engine::StoppedFormulas() const { return P->StoppedCells.size(); }
size_t Engine::LastComputed() const { return P->Computed; }
void Engine::SetBudget(uint64_t units) {
    P->Budget = units;
    P->FixedBudget = true;
}
uint64_t Engine::WorkDone() const { return P->Spent + P->Unbudgeted; }
uint64_t Engine::WorkBudgeted() const { return P->Granted; }

} // namespace platform::sheet::formula
