#pragma once
// The course of a calculation: the formulas an edit reached, each computed
// after the formulas its references hold (found by pulling, not by links),
// loops tried and their rings shown as such: whole within one budget of
// work, or in slices a window shows and only the user stops. Blocks of a group's formulas that read
// no formula still to compute are worked out ahead on a pool of threads and
// taken in the one-thread order; the ranges' caches they ask are frozen
// meanwhile, and what each did with them replayed when it is taken.
#include "platform/sheet/formula/FormulaBookCells.h"
#include "platform/sheet/formula/FormulaStore.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::sheet::formula {

class Workers;

// The budget of a calculation in slices: none (it runs until done or the
// user stops it), yet far from overflowing what is charged against it.
inline constexpr uint64_t kNoBudget = uint64_t(1) << 62;

class Scheduler {
public:
    Scheduler(FormulaStore& formulas, BookCells& cells);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Blocks are worked out on this many threads: 0 the machine's cores (at
    // most eight), 1 one thread.
    static void SetThreads(unsigned count);
    // The threads that count makes (the machine's cores for 0).
    static unsigned Threads();

    // A calculation starts: anew (`fresh`), or going on with what one an
    // edit interrupted left. Its formulas are every one alive (MarkAll), or
    // those marked, each once, in the order marked (MakeRoom, then Mark);
    // then Arrange lays them out by column, with `budget` units of work.
    void Begin(bool fresh);
    void MarkAll();
    void MakeRoom();
    void Mark(uint32_t id) {
        if (Slots[id] >= 0) return;
        Slots[id] = int32_t(R.Dirty.size());
        R.Dirty.push_back(id);
    }
    size_t Marked() const { return R.Dirty.size(); }
    uint32_t MarkedAt(size_t i) const { return R.Dirty[i]; }
    void Arrange(size_t sheets, uint64_t budget);

    // Tells the cells whose shown value a stop changed.
    void TellStops(const std::function<void(int, int32_t, int32_t)>& shown);
    // Whether that is all the call after a stop has to do (nothing `edited`
    // since, nothing asked again).
    bool StopOnly(bool edited);
    // The formulas the calculation under way has not yet computed, its work
    // so far accounted for.
    std::vector<uint32_t> TakeLeft();
    // Computes until done or until more() answers false; true when finished.
    bool Calculate(const std::function<void(int, int32_t, int32_t)>& shown, const std::function<bool()>& more);
    // The user stops it; `stale` when rows moved since.
    void Stop(bool stale);
    void CalculateNow() { AgainAll = true; }
    bool Again() const { return AgainAll; }
    // A formula removed, or every one: no longer counted as stopped.
    void Unstop(uint64_t key) { StoppedCells.erase(key); }
    void ClearStops() { StoppedCells.clear(); }

    bool Busy() const { return R.Active; }
    void Progress(size_t& done, size_t& total) const;
    bool Stopped() const { return !StoppedCells.empty(); }
    size_t StoppedFormulas() const { return StoppedCells.size(); }
    size_t LastComputed() const { return Computed; }
    size_t LastComputedAhead() const { return ComputedAhead; }
    // The budgets granted and spent, and the work outside them (the
    // formulas left looked at).
    uint64_t BudgetGranted() const { return Granted; }
    uint64_t BudgetSpent() const { return Spent; }
    uint64_t Work() const { return Work_; }

private:
    using Formula = FormulaStore::Formula;
    using Group = FormulaStore::Group;
    FormulaStore& Formulas;
    BookCells& Cells;
    std::unordered_set<uint64_t> StoppedCells;
    size_t Computed = 0;
    uint64_t Granted = 0, Spent = 0, Work_ = 0;

    // The formulas of a calculation in one column, by row, with a skip past
    // those computed (each points on to the next not computed, shortened as
    // it is followed).
    struct PendingColumn {
        // Rows one after another (Dense) keep no list of them, nor places
        // one after another (Consecutive): the k-th is the first's plus k.
        std::vector<int32_t> Rows;
        std::vector<uint32_t> Places;
        std::vector<uint32_t> Skip;  // one more than its formulas
        size_t Left = 0;
        uint32_t Count = 0;
        uint32_t Expected = 0;  // its formulas in all: the room a list is made with
        int32_t First = 0;
        uint32_t Base = 0;
        bool Dense = true, Consecutive = true;
        size_t Size() const { return Count; }
        int32_t RowAt(size_t k) const { return Dense ? First + int32_t(k) : Rows[k]; }
        uint32_t PlaceAt(size_t k) const { return Consecutive ? Base + uint32_t(k) : Places[k]; }
        void Append(int32_t row, uint32_t place) {
            if (Count == 0) First = row, Base = place;
            if (Dense && row != First + int32_t(Count)) {
                Dense = false;
                Rows.reserve(std::max(Expected, Count + 1));
                for (uint32_t k = 0; k < Count; ++k) Rows.push_back(First + int32_t(k));
            }
            if (Consecutive && place != Base + Count) {
                Consecutive = false;
                Places.reserve(std::max(Expected, Count + 1));
                for (uint32_t k = 0; k < Count; ++k) Places.push_back(Base + k);
            }
            if (!Dense) Rows.push_back(row);
            if (!Consecutive) Places.push_back(place);
            ++Count;
        }
        size_t Lower(int32_t row) const {
            if (Dense) return size_t(std::clamp<int64_t>(int64_t(row) - First, 0, int64_t(Count)));
            return size_t(std::lower_bound(Rows.begin(), Rows.end(), row) - Rows.begin());
        }
        size_t Next(size_t k) {
            while (Skip[k] != k) {
                Skip[k] = Skip[Skip[k]];
                k = Skip[k];
            }
            return k;
        }
    };
    enum : uint8_t { kFresh, kOnStack, kParked, kAside };
    struct Frame {
        uint32_t Place;
        uint32_t Ref;  // its references before this one hold no formula left
        int32_t Col;   // and this one none in columns before this
    };
    struct Run {
        bool Active = false;
        std::vector<uint32_t> Dirty;  // formula ids, by place
        std::vector<bool> Done;
        std::vector<uint8_t> State;
        // Where each formula waits in the columns, and the columns by sheet.
        std::vector<std::pair<uint32_t, uint32_t>> At;  // its column in ColumnList, its place there
        std::vector<PendingColumn*> ColumnList;
        std::vector<uint32_t> ColumnBase;  // each column's first place, when At is empty
        std::pair<uint32_t, uint32_t> AtOf(size_t i) const {
            if (!At.empty()) return At[i];
            const size_t c = size_t(std::upper_bound(ColumnBase.begin(), ColumnBase.end(), uint32_t(i)) -
                                    ColumnBase.begin()) - 1;
            return {uint32_t(c), uint32_t(i - ColumnBase[c])};
        }
        std::vector<std::map<int32_t, PendingColumn>> Columns;
        // The order by pulling: a formula is computed once no formula left
        // is in what it names; those it finds are computed first, on an
        // explicit stack (chains are as long as a sheet).
        std::vector<Frame> Stack;
        // To pull: those put back, last first, then places from NextRoot on.
        std::vector<uint32_t> Roots;
        uint32_t NextRoot = 0;
        // Formulas parked on one that waits (on trial, or parked itself), by
        // its place; few wait, so none costs a list of its own.
        std::unordered_map<uint32_t, std::vector<uint32_t>> Parked;
        // Formulas on trial that read one not yet computed, by the one they wait on.
        std::unordered_map<uint32_t, std::vector<uint32_t>> Waiters;
        // By place, -1 none; made when the first formula waits.
        std::vector<int32_t> WaitsOn;
        int32_t WaitOf(size_t i) const { return i < WaitsOn.size() ? WaitsOn[i] : -1; }
        std::vector<uint32_t> Trials;  // in turn, first in first tried
        size_t NextTrial = 0;
        bool Seeded = false;  // every formula left was put on trial once
        uint64_t Budget = 0, Left = 0;
        bool Out = false;
        size_t DoneCount = 0, DoneBefore = 0;  // this run's, and earlier runs' of the same calculation
        // Values worked out ahead on several threads, by place, with the
        // work each charged; and the places found in a block too short.
        struct Early {
            Value V;
            uint64_t Spent = 0;
            bool Out = false;
            // What it did with the ranges' caches, frozen while its block
            // was worked out (null: it asked none), and their losses then.
            std::unique_ptr<RangeCache::Aside> Read;
            uint64_t Losses = 0;
        };
        // Each block's values stay where its threads wrote them until all
        // are taken (never moved as later blocks come); a block taken whole
        // lends its room to the next, so the pages are written once.
        std::vector<std::vector<Early>> AheadBlocks;
        std::vector<uint32_t> AheadBlockLeft;  // by block, values not yet taken
        std::vector<uint32_t> FreeBlocks;
        // By place, -1 none (empty until a block is worked out): the block
        // times the most a block holds, plus the place in it.
        std::vector<int32_t> AheadAt;
        std::vector<bool> Scanned;
        // By group: formulas to pass before a block is looked for again,
        // twice as many after each block found too short (a column that
        // chains down its rows is looked at a few times, not once a row).
        struct Backoff {
            uint32_t Skip = 0, Next = 1;
            // How many a block holds: twice as many as the last one's
            // threads worked out in their time (0: the most).
            uint32_t Reach = 0;
        };
        std::vector<Backoff> Backoffs;
        // By column of ColumnList: its formulas before this place there
        // were found to read no formula left, which stays so (a block cut
        // short by its time is not looked over again).
        std::vector<uint32_t> CleanTo;
    };
    Run R;
    // Formula id -> place in the calculation under way, -1 none (kept
    // between calculations: only the places used are reset).
    std::vector<int32_t> Slots;
    bool AgainAll = false;               // CalculateNow: every formula is computed again
    bool JustStopped = false;            // the next call only tells what the stop changed
    std::vector<uint64_t> StopShown;     // cells whose shown value a stop changed
    size_t LastDone = 0, LastTotal = 0;  // progress of the last calculation
    std::unique_ptr<Workers> Pool;
    size_t ComputedAhead = 0;  // of Computed

    void ResetSlots();
    void Account();
    void Finish();
    void Release(size_t i);
    void Settle(uint32_t i, const Value& v, const std::function<void(int, int32_t, int32_t)>& shown);
    bool Compute(uint32_t i, bool trial, const std::function<void(int, int32_t, int32_t)>& shown);
    bool HoldsLeft(const Ref& ref);
    const std::function<bool(const Ref&)> LeftIn = [this](const Ref& ref) { return HoldsLeft(ref); };
    bool ReadsLeft(const Formula& f);
    bool HoldsItself(const Formula& f) const;
    bool TakeAhead(uint32_t i, Value& v);
    bool BlockFrom(uint32_t i);
    bool GatherBlock(uint32_t i, std::vector<uint32_t>& block);
    bool WorkFirst(uint32_t i, uint64_t left, uint64_t losses, Run::Early& first);
    bool WorkOnPool(const std::vector<uint32_t>& block, uint64_t left, uint64_t losses, std::vector<Run::Early>& out,
                    std::vector<uint8_t>& worked, size_t& declined, size_t& done);
    void KeepAhead(const std::vector<uint32_t>& block, uint32_t id, std::vector<Run::Early>& out,
                   const std::vector<uint8_t>& worked);
    // A block's number and its room (empty, as a block taken whole left
    // it); false when too many blocks wait.
    bool NewAheadBlock(uint32_t& id, std::vector<Run::Early>& room);
    void DropAheadBlock(uint32_t id, std::vector<Run::Early>& room);
    int64_t FindLeft(Frame& at, const Ref& ref);
    bool Pull(const std::function<void(int, int32_t, int32_t)>& shown);
    bool RangeLoops(const std::function<void(int, int32_t, int32_t)>& shown);
    bool Step(const std::function<void(int, int32_t, int32_t)>& shown);
};

} // namespace platform::sheet::formula
