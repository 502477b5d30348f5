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
    case CellKind::Text:
        v.K = Value::Kind::Text;
        // A long text the cell shares already is read as that buffer.
        if (d.Input.SharedBuffer())
            v.Text = d.Input;
        else
            texts.Load(d.Input, v.Text);
        return;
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

    void Calculate(const std::function<void(int, int32_t, int32_t)>& shown) {
        std::vector<uint32_t> dirty;
        std::vector<int32_t> slot;  // formula id -> place in dirty, -1 none
        if (Stale) {
            RebuildAll();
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
        for (uint64_t key : ChangedCells) {
            const int sheet = int(key >> 48);
            const int32_t col = int32_t((key >> 24) & 0xFFFFFF), row = int32_t(key & 0xFFFFFF);
            auto it = ByCell.find(key);
            if (it != ByCell.end()) mark(it->second);
            Readers(sheet, col, row, mark);
        }
        ChangedCells.clear();
        for (uint32_t id : Volatile) mark(id);
        // Formulas a calculation stopped at are computed again: a later edit
        // leaves none of them, nor what reads them, stale.
        for (uint64_t key : StoppedCells) {
            auto it = ByCell.find(key);
            if (it != ByCell.end()) mark(it->second);
        }
        // Every formula that reads a dirty one is dirty (the list grows as
        // it is walked); the edges between them give the order.
        std::vector<std::vector<uint32_t>> next;
        std::vector<uint32_t> waiting;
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

        Texts.Clear();
        {
            // The local date and time as days since 1899-12-30.
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            NowSerial = 25569.0 + double(timegm(&local)) / 86400.0;
        }
        const uint64_t budget =
            FixedBudget ? Budget : Budget + kBudgetPerFormula * ByCell.size() + kBudgetPerCell * StoredCells;
        uint64_t left = budget;
        Computed = 0;
        std::vector<uint32_t> ready;
        for (size_t i = 0; i < dirty.size(); ++i)
            if (waiting[i] == 0) ready.push_back(uint32_t(i));
        std::vector<bool> done(dirty.size(), false);
        CalcSlot = &slot;
        CalcDone = &done;
        bool out = false;
        // Formulas on trial that read one not yet computed, by the one they wait on.
        std::vector<std::vector<uint32_t>> waiters(dirty.size());
        std::vector<int32_t> waitsOn(dirty.size(), -1);
        std::vector<uint32_t> trials;  // in turn, first in first tried
        size_t nextTrial = 0;
        const auto release = [&](size_t i) {
            for (uint32_t id : next[i])
                if (!done[size_t(slot[id])] && --waiting[size_t(slot[id])] == 0) ready.push_back(uint32_t(slot[id]));
            for (uint32_t w : waiters[i]) trials.push_back(w);
            waiters[i].clear();
        };
        // Computes formula i; false when, on trial, it read one not yet computed.
        const auto compute = [&](uint32_t i, bool trial) {
            const Formula& f = F[dirty[i]];
            Value v;
            const uint64_t key = FormulaCellKey(f.Sheet, f.Col, f.Row);
            if (out) {
                v = Value::Fail(Error::Calc);
                StoppedCells.insert(key);
            } else {
                Cx cx(*this, left);
                cx.S = f.Sheet, cx.C = f.Col, cx.R = f.Row;
                cx.Trial = trial;
                cx.Self = int32_t(i);
                v = f.P.Failed ? Value::Fail(f.P.Err) : EvaluateFormula(f.P.Root, cx);
                if (cx.Out) {
                    out = true;
                    v = Value::Fail(Error::Calc);
                    StoppedCells.insert(key);
                } else if (cx.ReadsSelf) {
                    v = Value::Fail(Error::Circular);
                    StoppedCells.erase(key);
                } else if (cx.WaitsOn >= 0) {
                    waitsOn[i] = cx.WaitsOn;
                    waiters[size_t(cx.WaitsOn)].push_back(i);
                    return false;
                } else {
                    StoppedCells.erase(key);
                }
                ++Computed;
            }
            done[i] = true;
            if (Store(f, v) && shown) shown(f.Sheet, f.Col, f.Row);
            release(i);
            return true;
        };
        const auto computeReady = [&] {
            while (!ready.empty()) {
                const uint32_t i = ready.back();
                ready.pop_back();
                if (!done[i]) compute(i, false);
            }
        };
        computeReady();
        // What is left names a loop of references, or a formula on one. A
        // formula may name cells it does not read (ROW(A1) in A1, the
        // branch IF does not take): each is computed on trial, and stands
        // when it read no formula still waiting. Those that wait on each
        // other in a ring are a loop and show its error; the rest compute
        // after them, reading the error as a value like any other.
        for (size_t i = 0; i < dirty.size(); ++i)
            if (!done[i]) trials.push_back(uint32_t(i));
        std::vector<uint8_t> seen(dirty.size(), 0);
        for (;;) {
            // In turn: a column of formulas that each read the ones above
            // settles in one pass.
            while (nextTrial < trials.size()) {
                const uint32_t i = trials[nextTrial++];
                if (done[i]) continue;
                waitsOn[i] = -1;
                compute(i, true);
                computeReady();
            }
            // Every formula left waits on another left: follow them to rings.
            std::vector<uint32_t> ring;
            for (size_t i = 0; i < dirty.size(); ++i) {
                if (done[i] || seen[i]) continue;
                std::vector<uint32_t> path;
                size_t k = i;
                while (!done[k] && seen[k] == 0 && waitsOn[k] >= 0) {
                    seen[k] = 1;
                    path.push_back(uint32_t(k));
                    k = size_t(waitsOn[k]);
                }
                if (!done[k] && seen[k] == 1) {
                    // k is on the path just walked: from it on is a ring.
                    auto at = std::find(path.begin(), path.end(), uint32_t(k));
                    ring.insert(ring.end(), at, path.end());
                }
                for (uint32_t p : path) seen[p] = 2;
            }
            if (ring.empty()) {
                // Never so (each one left waits on another left); shown as a loop all the same.
                for (size_t i = 0; i < dirty.size(); ++i)
                    if (!done[i]) ring.push_back(uint32_t(i));
                if (ring.empty()) break;
            }
            for (uint32_t i : ring) {
                done[i] = true;
                const Formula& f = F[dirty[i]];
                StoppedCells.erase(FormulaCellKey(f.Sheet, f.Col, f.Row));
                if (Store(f, Value::Fail(Error::Circular)) && shown) shown(f.Sheet, f.Col, f.Row);
            }
            for (uint32_t i : ring) release(i);
            std::fill(seen.begin(), seen.end(), 0);
            computeReady();
        }
        CalcSlot = nullptr;
        CalcDone = nullptr;
        Texts.Clear();
        Granted += budget;
        Spent += budget - left;
    }
};

Engine::Engine(Sheets& sheets) : P(std::make_unique<Impl>(sheets)) {}
Engine::~Engine() = default;
void Engine::Invalidate() {
    P->Stale = true;
    P->Ranges.Clear();
}
void Engine::CellChanged(int sheet, int32_t col, int32_t row) { P->CellChanged(sheet, col, row); }
void Engine::Calculate(const std::function<void(int, int32_t, int32_t)>& shown) { P->Calculate(shown); }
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
