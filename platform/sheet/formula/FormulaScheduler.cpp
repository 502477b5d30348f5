#include "platform/sheet/formula/FormulaScheduler.h"

#include "platform/sheet/formula/FormulaEval.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::sheet::formula {

namespace {

// Threads a calculation may use: 0 the machine's cores (at most
// kMostThreads), 1 none beside the calling one.
std::atomic<unsigned> ThreadsWanted{0};
constexpr unsigned kMostThreads = 8;

unsigned ThreadCount() {
    const unsigned n = ThreadsWanted.load(std::memory_order_relaxed);
    if (n != 0) return n;
    static const unsigned machine = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    return machine;
}

// A block of formulas is worked out on several threads only when it is
// long enough to repay waking them; a longer one is cut (its values wait
// aside, whole, until their turn), and one takes no more than a few
// milliseconds of the clock, so that a slice of the calculation still ends
// near its time.
constexpr size_t kMinBlock = 1024;
constexpr size_t kMaxBlock = 8192;
constexpr size_t kChunk = 32;
constexpr auto kBlockTime = std::chrono::milliseconds(8);

// A formula's value at its cell: a cell of an array formula shows its
// element of the whole result, worked out once a slice on this thread (a
// cell on trial computes its own). A group holding cells of an array is
// not worked out ahead on other threads, where each would compute the whole.
Value EvaluateAt(BookCells& cells, const FormulaStore::Group& g, BookContext& cx, const FormulaStore::Formula& f) {
    CellRange a;
    if (!cells.ArrayAt(f.Sheet, f.Col, f.Row, a)) return EvaluateFormula(g.P.Root, cx, f.Col - g.Col, f.Row - g.Row);
    if (cx.Aside) {
        cx.AskedRanges = true;
        return Value::Fail(Error::Calc);
    }
    const int32_t ec = f.Col - a.Left, er = f.Row - a.Top;
    if (cx.Trial) return EvaluateArrayElement(g.P.Root, cx, f.Col - g.Col, f.Row - g.Row, ec, er);
    if (const Value* whole = cells.ArrayResult(f.Sheet, a)) return ArrayElement(cx, *whole, ec, er);
    const Value whole = EvaluateArray(g.P.Root, cx, f.Col - g.Col, f.Row - g.Row);
    if (!cx.Out && !cx.ReadsSelf && cx.WaitsOn < 0 && !cx.AskedRanges) cells.KeepArrayResult(f.Sheet, a, whole);
    return ArrayElement(cx, whole, ec, er);
}

} // namespace

// Threads that run one job at a time together with the thread that gives
// it: each runs job(worker) (0 the giver), and Run returns when every one
// that took part has.
class Workers {
public:
    explicit Workers(unsigned count) {
        for (unsigned w = 1; w < count; ++w) Threads.emplace_back([this, w] { Serve(w); });
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> hold(M);
            Quit = true;
        }
        Wake.notify_all();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    unsigned Count() const { return unsigned(Threads.size()) + 1; }

    // A thread that wakes after the giver has finished its own part (all
    // of the job taken) stays out: the giver waits only for those inside.
    void Run(const std::function<void(unsigned)>& job) {
        {
            std::lock_guard<std::mutex> hold(M);
            Job = &job;
            Open = true;
            ++Round;
        }
        Wake.notify_all();
        job(0);
        std::unique_lock<std::mutex> hold(M);
        Open = false;
        Idle.wait(hold, [this] { return Inside == 0; });
        Job = nullptr;
    }

private:
    std::mutex M;
    std::condition_variable Wake, Idle;
    const std::function<void(unsigned)>* Job = nullptr;
    uint64_t Round = 0;
    unsigned Inside = 0;
    bool Open = false, Quit = false;
    std::vector<std::jthread> Threads;  // last: joined before the rest goes

    void Serve(unsigned w) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(unsigned)>* job = nullptr;
            {
                std::unique_lock<std::mutex> hold(M);
                Wake.wait(hold, [&] { return Quit || Round != seen; });
                if (Quit) return;
                seen = Round;
                if (!Open) continue;
                job = Job;
                ++Inside;
            }
            (*job)(w);
            std::lock_guard<std::mutex> hold(M);
            if (--Inside == 0 && !Open) Idle.notify_one();
        }
    }
};

Scheduler::Scheduler(FormulaStore& formulas, BookCells& cells) : Formulas(formulas), Cells(cells) {}
Scheduler::~Scheduler() = default;

void Scheduler::SetThreads(unsigned count) { ThreadsWanted.store(std::min(count, 64u), std::memory_order_relaxed); }
unsigned Scheduler::Threads() { return ThreadCount(); }

void Scheduler::Progress(size_t& done, size_t& total) const {
    if (R.Active) {
        done = R.DoneBefore + R.DoneCount;
        total = R.DoneBefore + R.Dirty.size();
    } else {
        done = LastDone;
        total = LastTotal;
    }
}

void Scheduler::ResetSlots() {
    for (uint32_t id : R.Dirty)
        if (id < Slots.size()) Slots[id] = -1;
}

void Scheduler::Account() {
    // Without a budget only what was spent counts as granted.
    Granted += R.Budget == kNoBudget ? R.Budget - R.Left : R.Budget;
    Spent += R.Budget - R.Left;
}

void Scheduler::Begin(bool fresh) {
    Run& r = R;
    const size_t doneBefore = fresh ? 0 : r.DoneBefore + r.DoneCount;
    ResetSlots();
    r = Run{};
    r.DoneBefore = doneBefore;
    if (fresh) Computed = ComputedAhead = 0;
}

void Scheduler::MarkAll() {
    std::vector<uint32_t>& dirty = R.Dirty;
    std::vector<int32_t>& slot = Slots;
    dirty.reserve(Formulas.size());
    for (uint32_t id = 0; id < Formulas.Ids(); ++id)
        if (Formulas[id].Alive) dirty.push_back(id);
    slot.assign(Formulas.Ids(), -1);
    for (size_t i = 0; i < dirty.size(); ++i) slot[dirty[i]] = int32_t(i);
}

void Scheduler::MakeRoom() {
    if (Slots.size() < Formulas.Ids()) Slots.resize(Formulas.Ids(), -1);
}

void Scheduler::Arrange(size_t sheets, uint64_t budget) {
    Run& r = R;
    std::vector<uint32_t>& dirty = r.Dirty;
    AgainAll = false;
    const size_t n = dirty.size();
    r.Done.assign(n, false);
    r.State.assign(n, kFresh);
    std::erase_if(r.Parked, [n](const auto& e) { return e.first >= n; });
    std::erase_if(r.Waiters, [n](const auto& e) { return e.first >= n; });
    r.WaitsOn.clear();
    r.At.clear();
    r.Columns.resize(sheets);
    {
        // By sheet, column and row (the cell's key orders them so): a
        // chain or a column found down its rows is in order already,
        // and needs no list of its order.
        bool inOrder = true;
        for (uint32_t i = 1; i < n && inOrder; ++i) inOrder = Formulas.KeyOf(dirty[i - 1]) < Formulas.KeyOf(dirty[i]);
        std::vector<std::pair<uint64_t, uint32_t>> order;
        if (!inOrder) {
            order.resize(n);
            for (uint32_t i = 0; i < n; ++i) order[i] = {Formulas.KeyOf(dirty[i]), i};
            std::sort(order.begin(), order.end());
            r.At.resize(n);
        }
        PendingColumn* column = nullptr;
        int sheet = -1;
        int32_t col = 0;
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t i = inOrder ? j : order[j].second;
            const Formula& f = Formulas[dirty[i]];
            if (!column || f.Sheet != sheet || f.Col != col) {
                sheet = f.Sheet, col = f.Col;
                column = &r.Columns[size_t(sheet)][col];
                r.ColumnList.push_back(column);
                r.ColumnBase.push_back(j);
                // A column's formulas come together: a list it needs
                // is made to size, not doubled as it grows.
                uint32_t end = j + 1;
                while (end < n) {
                    const Formula& g = Formulas[dirty[inOrder ? end : order[end].second]];
                    if (g.Sheet != sheet || g.Col != col) break;
                    ++end;
                }
                column->Expected = end - j;
            }
            // In order, a formula's column and place there follow from
            // its place (ColumnBase).
            if (!inOrder) r.At[i] = {uint32_t(r.ColumnList.size() - 1), column->Count};
            column->Append(f.Row, i);
        }
        for (auto& sheetColumns : r.Columns)
            for (auto& [c, pc] : sheetColumns) {
                pc.Left = pc.Size();
                pc.Skip.resize(pc.Size() + 1);
                for (uint32_t k = 0; k < pc.Skip.size(); ++k) pc.Skip[k] = k;
            }
        Work_ += n;
    }
    r.NextRoot = 0;
    Cells.ReadClock();
    r.Budget = budget;
    r.Left = r.Budget;
    r.Active = true;
}

void Scheduler::Finish() {
    Account();
    LastDone = R.DoneBefore + R.DoneCount;
    LastTotal = R.DoneBefore + R.Dirty.size();
    ResetSlots();
    R = Run{};
}

void Scheduler::Release(size_t i) {
    Run& r = R;
    const auto [c, k] = r.AtOf(i);
    PendingColumn* column = r.ColumnList[c];
    column->Skip[k] = k + 1;
    --column->Left;
    if (auto it = r.Parked.find(uint32_t(i)); it != r.Parked.end()) {
        for (uint32_t p : it->second)
            if (!r.Done[p] && r.State[p] == kParked) {
                r.State[p] = kFresh;
                r.Roots.push_back(p);
            }
        r.Parked.erase(it);
    }
    if (auto it = r.Waiters.find(uint32_t(i)); it != r.Waiters.end()) {
        for (uint32_t w : it->second) r.Trials.push_back(w);
        r.Waiters.erase(it);
    }
}

void Scheduler::Settle(uint32_t i, const Value& v, const std::function<void(int, int32_t, int32_t)>& shown) {
    const Formula& f = Formulas[R.Dirty[i]];
    R.Done[i] = true;
    ++R.DoneCount;
    if (Cells.Store(f, v) && shown) shown(f.Sheet, f.Col, f.Row);
    Release(i);
}

// Computes formula i; false when, on trial, it read one not yet computed.
bool Scheduler::Compute(uint32_t i, bool trial, const std::function<void(int, int32_t, int32_t)>& shown) {
    Run& r = R;
    const Formula& f = Formulas[r.Dirty[i]];
    Value v;
    const uint64_t key = FormulaCellKey(f.Sheet, f.Col, f.Row);
    if (r.Out && Cells.HoldsStored(f)) {
        // Out of budget: a result the book's file stored stays shown.
        r.Done[i] = true;
        ++r.DoneCount;
        Release(i);
        return true;
    } else if (r.Out) {
        v = Value::Fail(Error::Calc);
        StoppedCells.insert(key);
    } else if (!trial && TakeAhead(i, v)) {
        StoppedCells.erase(key);
        ++Computed;
    } else {
        BookContext cx(Cells, r.Left, Cells.SharedTexts());
        cx.Places = &Slots, cx.Done = &r.Done;
        cx.S = f.Sheet, cx.C = f.Col, cx.R = f.Row;
        cx.Trial = trial;
        if (trial) cx.HoldsLeft = &LeftIn;
        cx.Self = int32_t(i);
        const Group& g = Formulas.GroupAt(f.Grp);
        v = g.P.Failed ? Value::Fail(g.P.Err) : EvaluateAt(Cells, g, cx, f);
        if (cx.Out) {
            r.Out = true;
            v = Value::Fail(Error::Calc);
            StoppedCells.insert(key);
        } else if (cx.ReadsSelf) {
            v = Value::Fail(Error::Circular);
            StoppedCells.erase(key);
        } else if (cx.WaitsOn >= 0) {
            if (r.WaitsOn.size() <= i) r.WaitsOn.resize(std::max<size_t>(r.Dirty.size(), i + 1), -1);
            r.WaitsOn[i] = cx.WaitsOn;
            r.Waiters[uint32_t(cx.WaitsOn)].push_back(i);
            return false;
        } else {
            StoppedCells.erase(key);
        }
        ++Computed;
    }
    Settle(i, v, shown);
    return true;
}

// Whether a formula left is in the reference (nothing changed: a
// question asked ahead of the order).
bool Scheduler::HoldsLeft(const Ref& ref) {
    if (ref.Sheet < 0 || size_t(ref.Sheet) >= R.Columns.size()) return false;
    auto& columns = R.Columns[size_t(ref.Sheet)];
    for (auto it = columns.lower_bound(ref.Left); it != columns.end() && it->first <= ref.Right; ++it) {
        PendingColumn& c = it->second;
        if (c.Left == 0) continue;
        const size_t k = c.Next(c.Lower(ref.Top));
        if (k < c.Size() && c.RowAt(k) <= ref.Bottom) return true;
    }
    return false;
}

bool Scheduler::ReadsLeft(const Formula& f) {
    for (size_t k = 0, n = Formulas.RefCount(f); k < n; ++k)
        if (HoldsLeft(Formulas.RefAt(f, k))) return true;
    return false;
}

// The value of formula i (its references hold no formula left) as this
// thread would compute it now, when it was worked out ahead: the same
// tree over the same final cells gives the same value and the same
// work. Within what is left of the budget that work is charged as
// here; past it the formula is computed here, and stops where the
// budget ends.
bool Scheduler::TakeAhead(uint32_t i, Value& v) {
    Run& r = R;
    if (i >= r.AheadAt.size() || r.AheadAt[i] < 0) {
        if (ThreadCount() < 2 || !BlockFrom(i) || r.AheadAt[i] < 0) return false;
    }
    const size_t b = size_t(r.AheadAt[i]) / kMaxBlock;
    Run::Early e = std::move(r.AheadBlocks[b][size_t(r.AheadAt[i]) % kMaxBlock]);
    r.AheadAt[i] = -1;
    if (--r.AheadBlockLeft[b] == 0) {
        r.AheadBlocks[b].clear();
        r.FreeBlocks.push_back(uint32_t(b));
    }
    if (e.Out || e.Spent > r.Left) return false;
    // The ranges' caches as they are now would have answered it as they
    // did when it was worked out: the one thread would have charged the
    // same and kept the same.
    if (e.Losses != Cells.RangeLosses() || (e.Read && !Cells.ReplayRanges(*e.Read, Formulas[r.Dirty[i]], e.Spent)) ||
        e.Spent > r.Left)
        return false;
    r.Left -= e.Spent;
    v = std::move(e.V);
    ++ComputedAhead;
    return true;
}

bool Scheduler::NewAheadBlock(uint32_t& id, std::vector<Run::Early>& room) {
    Run& r = R;
    if (!r.FreeBlocks.empty()) {
        id = r.FreeBlocks.back();
        r.FreeBlocks.pop_back();
    } else {
        if (r.AheadBlocks.size() >= size_t(INT32_MAX) / kMaxBlock) return false;
        id = uint32_t(r.AheadBlocks.size());
        r.AheadBlocks.emplace_back();
        r.AheadBlockLeft.push_back(0);
    }
    room.swap(r.AheadBlocks[id]);
    return true;
}

void Scheduler::DropAheadBlock(uint32_t id, std::vector<Run::Early>& room) {
    room.clear();
    room.swap(R.AheadBlocks[id]);
    R.AheadBlockLeft[id] = 0;
    R.FreeBlocks.push_back(id);
}

// Works out ahead, on the pool, the formulas of i's group below it in
// its column that read no formula left (none of them, nor i, nor any
// other), as far as the first that does; false when too few are.
bool Scheduler::BlockFrom(uint32_t i) {
    std::vector<uint32_t> block;
    if (!GatherBlock(i, block)) return false;
    // Each works with the whole of what is left of the budget: a
    // formula that would run past it is computed again in turn. The
    // work of all together past it stops the block.
    const uint64_t left = R.Left;
    // The ranges' caches are read by all, and changed by none, until the
    // block is worked out.
    Cells.FreezeRanges(true);
    struct Thaw {
        BookCells& Cells;
        ~Thaw() {
            RangeCache::Note(nullptr);
            Cells.FreezeRanges(false);
        }
    } thaw{Cells};
    const uint64_t losses = Cells.RangeLosses();
    uint32_t id = 0;
    std::vector<Run::Early> out;
    if (!NewAheadBlock(id, out)) return false;
    out.resize(block.size());
    std::vector<uint8_t> worked(block.size(), 0);
    if (!WorkFirst(i, left, losses, out[0])) {
        DropAheadBlock(id, out);
        return false;
    }
    worked[0] = 1;
    const uint32_t grp = Formulas[R.Dirty[i]].Grp;
    size_t declined = 0, done = 1;
    if (!WorkOnPool(block, left, losses, out, worked, declined, done)) {
        DropAheadBlock(id, out);
        Formulas.SetSerial(grp);
        return false;
    }
    // A group whose formulas each ask a cache of their own (a window that
    // moves down the rows) is computed on this thread, where it may make
    // them.
    if (declined * 8 > declined + done) Formulas.SetSerial(grp);
    R.Backoffs[grp].Reach = uint32_t(std::clamp<size_t>(2 * done, kMinBlock, kMaxBlock));
    KeepAhead(block, id, out, worked);
    return true;
}

// The formulas of i's group from i down its column that may be worked out
// ahead: fresh, not worked or scanned before, reading no formula left.
// False (the group backing off) when too few are.
bool Scheduler::GatherBlock(uint32_t i, std::vector<uint32_t>& block) {
    Run& r = R;
    const Formula& head = Formulas[r.Dirty[i]];
    const uint32_t grp = head.Grp;
    if (Formulas.GroupAt(grp).Serial || Formulas.GroupAt(grp).Users < kMinBlock) return false;
    if (i < r.Scanned.size() && r.Scanned[i]) return false;
    const auto [c, k0] = r.AtOf(i);
    PendingColumn* column = r.ColumnList[c];
    if (column->Left < kMinBlock) return false;
    if (r.Backoffs.size() < Formulas.GroupIds()) r.Backoffs.resize(Formulas.GroupIds());
    Run::Backoff& backoff = r.Backoffs[grp];
    if (backoff.Skip > 0) {
        --backoff.Skip;
        return false;
    }
    block.assign(1, i);
    const size_t most = backoff.Reach ? backoff.Reach : kMaxBlock;
    if (r.CleanTo.size() < r.ColumnList.size()) r.CleanTo.resize(r.ColumnList.size(), 0);
    size_t clean = 0;
    for (size_t k = column->Next(k0 + 1); k < column->Size() && block.size() < most; k = column->Next(k + 1)) {
        const uint32_t p = column->PlaceAt(k);
        const Formula& f = Formulas[r.Dirty[p]];
        if (f.Grp != grp || r.State[p] != kFresh || (p < r.AheadAt.size() && r.AheadAt[p] >= 0) ||
            (p < r.Scanned.size() && r.Scanned[p]))
            break;
        if (k >= r.CleanTo[c] && ReadsLeft(f)) break;
        block.push_back(p);
        clean = k + 1;
    }
    r.CleanTo[c] = std::max<uint32_t>(r.CleanTo[c], uint32_t(clean));
    if (block.size() < kMinBlock) {
        // Each of these would find the same few again.
        if (r.Scanned.size() < r.Dirty.size()) r.Scanned.resize(r.Dirty.size(), false);
        for (uint32_t p : block) r.Scanned[p] = true;
        backoff.Skip = backoff.Next;
        backoff.Next = std::min<uint32_t>(backoff.Next * 2, kMinBlock);
        return false;
    }
    return true;
}

// The block's first formula, alone: a group of arrays is found without
// waking the threads, and one whose caches are not made yet (this one
// makes them in turn) waits a while. False when the block is not worked.
bool Scheduler::WorkFirst(uint32_t i, uint64_t left, uint64_t losses, Run::Early& first) {
    const Formula& head = Formulas[R.Dirty[i]];
    const uint32_t grp = head.Grp;
    Run::Backoff& backoff = R.Backoffs[grp];
    CellTexts texts;
    uint64_t mine = left;
    BookContext cx(Cells, mine, texts);
    cx.S = head.Sheet, cx.C = head.Col, cx.R = head.Row;
    cx.Aside = true;
    RangeCache::Aside read;
    read.Left = &mine;
    RangeCache::Note(&read);
    first.V = EvaluateAt(Cells, Formulas.GroupAt(grp), cx, head);
    RangeCache::Note(nullptr);
    read.Left = nullptr;
    if (cx.AskedRanges) {
        Formulas.SetSerial(grp);
        return false;
    }
    if (read.Refused) {
        backoff.Skip = backoff.Next;
        backoff.Next = std::min<uint32_t>(backoff.Next * 2, kMinBlock);
        return false;
    }
    backoff.Next = 1;
    if (cx.Out) return false;
    if (read.Asked) first.Read = std::make_unique<RangeCache::Aside>(std::move(read));
    first.Spent = left - mine;
    first.Losses = losses;
    return true;
}

// The rest of the block on the pool, chunk by chunk, until the budget, the
// block's time or a formula that runs out stops it. False when a formula
// asked the caches to change (the group is then computed in turn).
bool Scheduler::WorkOnPool(const std::vector<uint32_t>& block, uint64_t left, uint64_t losses,
                           std::vector<Run::Early>& out, std::vector<uint8_t>& worked, size_t& declinedOut,
                           size_t& doneOut) {
    Run& r = R;
    const Group& g = Formulas.GroupAt(Formulas[r.Dirty[block[0]]].Grp);
    if (!Pool || Pool->Count() != ThreadCount()) Pool = std::make_unique<Workers>(ThreadCount());
    std::atomic<size_t> next{1};
    std::atomic<uint64_t> spent{out[0].Spent};
    std::atomic<bool> halt{false}, refused{false};
    // Formulas that would have changed the caches, and those worked.
    std::atomic<size_t> declined{0}, done{1};
    const auto until = std::chrono::steady_clock::now() + kBlockTime;
    // The numbers round as on this thread.
    std::fenv_t env;
    std::fegetenv(&env);
    Pool->Run([&](unsigned worker) {
        if (worker != 0) std::fesetenv(&env);
        CellTexts texts;
        while (!halt.load(std::memory_order_relaxed)) {
            const size_t from = next.fetch_add(kChunk, std::memory_order_relaxed);
            if (from >= block.size()) break;
            uint64_t used = 0;  // by this chunk, counted in once
            bool ran = false;
            size_t own = 0, declines = 0;
            for (size_t j = from; j < std::min(from + kChunk, block.size()); ++j) {
                const Formula& f = Formulas[r.Dirty[block[j]]];
                uint64_t mine = left;
                BookContext cx(Cells, mine, texts);
                cx.S = f.Sheet, cx.C = f.Col, cx.R = f.Row;
                cx.Aside = true;
                Value v;
                RangeCache::Aside read;
                read.Left = &mine;
                RangeCache::Note(&read);
                try {
                    v = EvaluateAt(Cells, g, cx, f);
                } catch (...) {
                    // Left to this thread, where it fails as it would.
                    RangeCache::Note(nullptr);
                    halt.store(true, std::memory_order_relaxed);
                    break;
                }
                RangeCache::Note(nullptr);
                read.Left = nullptr;
                if (cx.AskedRanges) {
                    refused.store(true, std::memory_order_relaxed);
                    halt.store(true, std::memory_order_relaxed);
                    break;
                }
                // Computed in turn instead.
                if (read.Refused) {
                    ++declines;
                    continue;
                }
                ++own;
                out[j] = {std::move(v), left - mine, cx.Out,
                          read.Asked ? std::make_unique<RangeCache::Aside>(std::move(read)) : nullptr, losses};
                worked[j] = 1;
                used += left - mine;
                if (cx.Out) {
                    ran = true;
                    break;
                }
            }
            declined.fetch_add(declines, std::memory_order_relaxed);
            done.fetch_add(own, std::memory_order_relaxed);
            if (ran || spent.fetch_add(used, std::memory_order_relaxed) + used > left ||
                std::chrono::steady_clock::now() > until)
                halt.store(true, std::memory_order_relaxed);
        }
    });
    declinedOut = declined.load();
    doneOut = done.load();
    return !refused.load();
}

// The values worked out ahead, kept for this thread to take in turn: where
// they were worked out, unless values of an earlier block wait still.
void Scheduler::KeepAhead(const std::vector<uint32_t>& block, uint32_t id, std::vector<Run::Early>& out,
                          const std::vector<uint8_t>& worked) {
    Run& r = R;
    if (r.AheadAt.size() < r.Dirty.size()) r.AheadAt.resize(r.Dirty.size(), -1);
    uint32_t kept = 0;
    for (size_t j = 0; j < block.size(); ++j) {
        if (!worked[j]) continue;
        r.AheadAt[block[j]] = int32_t(size_t(id) * kMaxBlock + j);
        ++kept;
    }
    if (kept == 0) {
        DropAheadBlock(id, out);
        return;
    }
    r.AheadBlocks[id].swap(out);
    r.AheadBlockLeft[id] = kept;
}

bool Scheduler::HoldsItself(const Formula& f) const {
    for (size_t k = 0, n = Formulas.RefCount(f); k < n; ++k) {
        const Ref ref = Formulas.RefAt(f, k);
        if (ref.Sheet == f.Sheet && f.Col >= ref.Left && f.Col <= ref.Right && f.Row >= ref.Top &&
            f.Row <= ref.Bottom)
            return true;
    }
    return false;
}

// The first formula left in a reference, from the frame's column on;
// -1 when none is.
int64_t Scheduler::FindLeft(Frame& at, const Ref& ref) {
    if (ref.Sheet < 0 || size_t(ref.Sheet) >= R.Columns.size()) return -1;
    auto& columns = R.Columns[size_t(ref.Sheet)];
    for (auto it = columns.lower_bound(std::max(ref.Left, at.Col)); it != columns.end() && it->first <= ref.Right;) {
        PendingColumn& c = it->second;
        ++Work_;
        if (c.Left == 0) {
            it = columns.erase(it);
            continue;
        }
        const size_t k = c.Next(c.Lower(ref.Top));
        if (k < c.Size() && c.RowAt(k) <= ref.Bottom) {
            at.Col = it->first;
            return c.PlaceAt(k);
        }
        ++it;
    }
    return -1;
}

// Computes the next formula whose references hold no formula left,
// pulling those they hold first. A formula found on the stack means the
// references name a loop: it is left to the trial, and whatever waits
// on it is parked until it is computed. False when nothing is left to
// pull.
bool Scheduler::Pull(const std::function<void(int, int32_t, int32_t)>& shown) {
    Run& r = R;
    for (;;) {
        if (r.Stack.empty()) {
            uint32_t i;
            if (!r.Roots.empty()) {
                i = r.Roots.back();
                r.Roots.pop_back();
            } else if (r.NextRoot < r.Dirty.size()) {
                i = r.NextRoot++;
            } else {
                return false;
            }
            if (r.Done[i] || r.State[i] != kFresh) continue;
            r.State[i] = kOnStack;
            r.Stack.push_back({i, 0, INT32_MIN});
        }
        Frame& at = r.Stack.back();
        const uint32_t i = at.Place;
        if (r.State[i] == kAside) {
            r.Stack.pop_back();
            continue;
        }
        const Formula& f = Formulas[r.Dirty[i]];
        int64_t found = -1;
        while (at.Ref < Formulas.RefCount(f)) {
            found = FindLeft(at, Formulas.RefAt(f, at.Ref));
            if (found >= 0) break;
            ++at.Ref;
            at.Col = INT32_MIN;
        }
        if (found < 0) {
            r.Stack.pop_back();
            // A formula that makes its references as it computes may
            // read what it does not name: on trial, it never reads one
            // not yet computed. (Volatile ones that read only what they
            // name are computed as any other, with the ranges' caches.)
            if (f.ReadsUnnamed) {
                r.State[i] = kAside;
                Compute(i, true, shown);
            } else {
                Compute(i, false, shown);
            }
            return true;
        }
        const uint32_t k = uint32_t(found);
        if (r.State[k] == kOnStack) {
            r.State[k] = kAside;
            if (k == i) {
                r.Stack.pop_back();
                continue;
            }
        }
        if (r.State[k] == kFresh) {
            r.State[k] = kOnStack;
            r.Stack.push_back({k, 0, INT32_MIN});
            continue;
        }
        // One whose references hold its own cell is never computed by
        // pulling (it is always left itself): it waits for its trial aside,
        // not parked on each formula before it in turn (a column whose
        // formulas each read the whole column would wake all of them once
        // for every one computed).
        if (HoldsItself(f)) {
            r.State[i] = kAside;
            r.Stack.pop_back();
            continue;
        }
        r.State[i] = kParked;
        r.Parked[uint32_t(k)].push_back(i);
        r.Stack.pop_back();
    }
}

// One step of the order: a formula computed (or tried, or a loop
// found). False when nothing is left.
bool Scheduler::Step(const std::function<void(int, int32_t, int32_t)>& shown) {
    Run& r = R;
    if (Pull(shown)) return true;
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
        if (i < r.WaitsOn.size()) r.WaitsOn[i] = -1;
        Compute(i, true, shown);
        return true;
    }
    // Blocks of formulas that each read a range holding the other block
    // are loops as wholes, found by their ranges at once (ring by ring,
    // each ring costs another trial of every formula left).
    if (RangeLoops(shown)) return true;
    // Every formula left waits on another left: follow them to rings.
    std::vector<uint8_t> seen(r.Dirty.size(), 0);
    std::vector<uint32_t> ring;
    for (size_t i = 0; i < r.Dirty.size(); ++i) {
        if (r.Done[i] || seen[i]) continue;
        std::vector<uint32_t> path;
        size_t k = i;
        while (!r.Done[k] && seen[k] == 0 && r.WaitOf(k) >= 0) {
            seen[k] = 1;
            path.push_back(uint32_t(k));
            k = size_t(r.WaitOf(k));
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
        const Formula& f = Formulas[r.Dirty[i]];
        StoppedCells.erase(FormulaCellKey(f.Sheet, f.Col, f.Row));
        if (Cells.Store(f, Value::Fail(Error::Circular)) && shown) shown(f.Sheet, f.Col, f.Row);
    }
    for (uint32_t i : ring) Release(i);
    return true;
}

// The formulas left, tried and each waiting on another, as a graph of
// what their references name: a formula to a node for each range it names,
// a range to each formula left in it (ranges named alike are one node, so a
// column of formulas naming one range costs its rows, not their square).
// A part of it where each reaches every other (found as Tarjan's strongly
// connected components, without recursion) whose every formula waits, on
// trial, on another of the same part, is a loop whole: each of its formulas
// read one of the others, which names it back. The graph is given up past
// a bound in proportion to the formulas left (ranges that each hold many
// formulas); the rings are then found one by one as before. True when one
// was found.
bool Scheduler::RangeLoops(const std::function<void(int, int32_t, int32_t)>& shown) {
    Run& r = R;
    const size_t n = r.Dirty.size();
    if (r.WaitsOn.empty()) return false;
    struct RefKey {
        size_t operator()(const Ref& x) const {
            uint64_t h = uint64_t(uint32_t(x.Sheet)) * 0x9E3779B97F4A7C15ull;
            for (int32_t v : {x.Left, x.Top, x.Right, x.Bottom}) h = (h ^ uint32_t(v)) * 0x100000001B3ull;
            return size_t(h ^ (h >> 29));
        }
    };
    size_t left = 0;
    for (size_t i = 0; i < n; ++i) left += !r.Done[i];
    if (left < 2) return false;
    const uint64_t bound = 16 * uint64_t(left) + 4096;
    uint64_t cost = 0;
    // Edges by node, in one list: formulas are nodes 0..n-1 (by place),
    // ranges n on.
    std::unordered_map<Ref, uint32_t, RefKey> ranges;
    std::vector<Ref> rangeList;
    std::vector<uint32_t> start(n + 1, 0), edges;
    for (size_t i = 0; i < n; ++i) {
        start[i] = uint32_t(edges.size());
        if (r.Done[i]) continue;
        const Formula& f = Formulas[r.Dirty[i]];
        for (size_t k = 0, m = Formulas.RefCount(f); k < m; ++k) {
            const Ref ref = Formulas.RefAt(f, k);
            auto [it, added] = ranges.try_emplace(ref, uint32_t(n + rangeList.size()));
            if (added) rangeList.push_back(ref);
            edges.push_back(it->second);
            if (++cost > bound) return false;
        }
    }
    start[n] = uint32_t(edges.size());
    const size_t nodes = n + rangeList.size();
    start.resize(nodes + 1);
    for (size_t j = 0; j < rangeList.size(); ++j) {
        start[n + j] = uint32_t(edges.size());
        const Ref& ref = rangeList[j];
        if (ref.Sheet < 0 || size_t(ref.Sheet) >= r.Columns.size()) continue;
        auto& columns = r.Columns[size_t(ref.Sheet)];
        for (auto it = columns.lower_bound(ref.Left); it != columns.end() && it->first <= ref.Right; ++it) {
            PendingColumn& c = it->second;
            if (++cost > bound) return false;
            if (c.Left == 0) continue;
            for (size_t k = c.Next(c.Lower(ref.Top)); k < c.Size() && c.RowAt(k) <= ref.Bottom;
                 k = c.Next(k + 1)) {
                edges.push_back(c.PlaceAt(k));
                if (++cost > bound) return false;
            }
        }
    }
    start[nodes] = uint32_t(edges.size());
    Work_ += cost;

    // Tarjan's components, on an explicit stack.
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> index(nodes, kNone), low(nodes, 0), comp(nodes, kNone);
    std::vector<uint8_t> onStack(nodes, 0);
    std::vector<uint32_t> stack;
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // node, next edge
    uint32_t counter = 0, comps = 0;
    for (size_t s = 0; s < n; ++s) {
        if (r.Done[s] || index[s] != kNone) continue;
        calls.push_back({uint32_t(s), start[s]});
        index[s] = low[s] = counter++;
        stack.push_back(uint32_t(s));
        onStack[s] = 1;
        while (!calls.empty()) {
            auto& [v, e] = calls.back();
            if (e < start[v + 1]) {
                const uint32_t w = edges[e++];
                if (index[w] == kNone) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    onStack[w] = 1;
                    calls.push_back({w, start[w]});
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            const uint32_t done = v;
            calls.pop_back();
            if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            if (low[done] == index[done]) {
                uint32_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = 0;
                    comp[w] = comps;
                } while (w != done);
                ++comps;
            }
        }
    }
    Work_ += edges.size();

    // A part is a loop when it holds two formulas or more, each waiting on
    // another of the part.
    std::vector<uint32_t> members(comps, 0);
    std::vector<uint8_t> whole(comps, 1);
    for (size_t i = 0; i < n; ++i) {
        if (r.Done[i]) continue;
        const uint32_t c = comp[i];
        ++members[c];
        const int32_t w = r.WaitOf(i);
        if (w < 0 || r.Done[size_t(w)] || comp[size_t(w)] != c || size_t(w) == i) whole[c] = 0;
    }
    std::vector<uint32_t> ring;
    for (size_t i = 0; i < n; ++i)
        if (!r.Done[i] && members[comp[i]] >= 2 && whole[comp[i]]) ring.push_back(uint32_t(i));
    if (ring.empty()) return false;
    for (uint32_t i : ring) {
        r.Done[i] = true;
        ++r.DoneCount;
        const Formula& f = Formulas[r.Dirty[i]];
        StoppedCells.erase(FormulaCellKey(f.Sheet, f.Col, f.Row));
        if (Cells.Store(f, Value::Fail(Error::Circular)) && shown) shown(f.Sheet, f.Col, f.Row);
    }
    for (uint32_t i : ring) Release(i);
    return true;
}

void Scheduler::TellStops(const std::function<void(int, int32_t, int32_t)>& shown) {
    for (uint64_t key : StopShown)
        if (shown) shown(int(key >> 48), int32_t((key >> 24) & 0xFFFFFF), int32_t(key & 0xFFFFFF));
    StopShown.clear();
}

bool Scheduler::StopOnly(bool edited) {
    if (JustStopped && !edited && !AgainAll) {
        JustStopped = false;
        Computed = ComputedAhead = 0;
        return true;
    }
    JustStopped = false;
    return false;
}

std::vector<uint32_t> Scheduler::TakeLeft() {
    std::vector<uint32_t> left;
    for (size_t i = 0; i < R.Dirty.size(); ++i)
        if (!R.Done[i]) left.push_back(R.Dirty[i]);
    Account();
    return left;
}

bool Scheduler::Calculate(const std::function<void(int, int32_t, int32_t)>& shown, const std::function<bool()>& more) {
    // A calculation without slices runs to its end: what is left
    // decides at once. A slice may end within a few formulas: a sheet's
    // rows are indexed once the slice computed an eighth as many, so
    // that the walk over them costs no more than those did.
    const size_t doneBefore = R.DoneCount;
    size_t indexedFor = 0;
    // Arrays worked out before an edit (or a slice cut short) count no more.
    Cells.ReadArrays();
    if (!more) Cells.IndexRows(R.Dirty.size() - R.DoneCount);
    bool finished = false;
    for (;;) {
        if (!Step(shown) || R.DoneCount == R.Dirty.size()) {
            finished = true;
            break;
        }
        if (more) {
            const size_t k = R.DoneCount - doneBefore;
            if (k >= 1024 && k >= 2 * indexedFor) {
                Cells.IndexRows(std::min(k, R.Dirty.size() - R.DoneCount));
                indexedFor = k;
            }
            if (!more()) break;
        }
    }
    // Texts are shared by cell address: an edit before the next slice
    // may put another text there (or another row).
    Cells.EndSlice();
    if (finished) Finish();
    return finished;
}

void Scheduler::Stop(bool stale) {
    if (!R.Active) return;
    JustStopped = true;
    if (stale) {
        // Rows moved since: the next calculation computes everything.
        Finish();
        return;
    }
    for (size_t i = 0; i < R.Dirty.size(); ++i) {
        if (R.Done[i]) continue;
        const Formula& f = Formulas[R.Dirty[i]];
        if (!f.Alive) continue;
        // A result the book's file stored stays shown, not counted as stopped.
        if (Cells.HoldsStored(f)) continue;
        const uint64_t key = FormulaCellKey(f.Sheet, f.Col, f.Row);
        StoppedCells.insert(key);
        if (Cells.Store(f, Value::Fail(Error::Calc))) StopShown.push_back(key);
    }
    Finish();
}

} // namespace platform::sheet::formula
