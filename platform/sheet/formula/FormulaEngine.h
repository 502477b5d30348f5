#pragma once
// The workbook's formulas: each formula cell's tree (one for the formulas
// equal in relative form, a group) and the cells it names,
// an index of the cells and ranges formulas read (an edit finds each range
// holding it once, never a link per cell pair), and the calculation of those
// that an edit touched, each after the formulas its references hold (found
// by pulling, not by links): whole within one budget of work for the book
// (a book opened without a window), or in slices a window shows and the
// user alone stops. Blocks of formulas that read no
// formula still to compute are worked out on several threads and taken in
// the one-thread order.
#include "platform/sheet/formula/FormulaEval.h"
#include "platform/sheet/formula/FormulaParse.h"
#include "platform/sheet/formula/FormulaValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::sheet {
struct SheetData;
struct CellData;
}

namespace platform::sheet::formula {

// The work one calculation of a book opened without a window may do (tree
// nodes evaluated, cells read, arrays made, texts built; a unit is some
// tens of nanoseconds): twenty to thirty seconds of it, so that no ordinary
// book meets it (hundreds of thousands of rows of lookups and criteria
// compute in a few), while a hostile or runaway one stops.
inline constexpr uint64_t kBookBudget = 600'000'000;
// Beyond that base the budget grows with the book's own size, so that a big
// book has room in proportion (as a spreadsheet takes longer to open it)
// while a few kilobytes of input stay near the base: about ten microseconds
// a formula (more than an ordinary one costs, lookups and criteria
// included) and half a microsecond a cell.
inline constexpr uint64_t kBudgetPerFormula = 256;
inline constexpr uint64_t kBudgetPerCell = 16;

class Engine {
public:
    using Sheets = std::vector<std::shared_ptr<SheetData>>;
    explicit Engine(Sheets& sheets);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Everything read anew (sheets added, deleted, renamed, rows moved, a
    // book loaded): the next calculation computes every formula.
    void Invalidate();
    // The same for a book whose file stored its formulas' results and is
    // trusted to (the program's own): the next calculation computes only
    // the volatile formulas, those without a stored result, and what reads
    // them; the others keep what the file stored.
    void InvalidateKeepingStored();
    // The book's defined names (not owned; kept alive by the caller). Call
    // Invalidate when what they stand for changes.
    void SetNames(const NameLookup* names);
    // The book's file and looks, read by CELL and INFO (not owned).
    void SetLook(const BookLook* look);
    // A cell's content changed (it holds its new content already).
    void CellChanged(int sheet, int32_t col, int32_t row);
    // Computes the formulas that need it until done or until more() answers
    // false (asked between formulas, often enough that a slice ends within a
    // few ms of its time); calls shown(sheet, col, row) for each formula
    // whose shown value changed. True when finished; otherwise the formulas
    // not yet computed keep what they showed and the next call goes on with
    // them and with whatever changed since.
    bool Calculate(const std::function<void(int sheet, int32_t col, int32_t row)>& shown,
                   const std::function<bool()>& more = {});
    bool Busy() const;  // a calculation not yet finished
    // Formulas computed so far of those the calculation under way computes.
    void Progress(size_t& done, size_t& total) const;
    // The user stops it: formulas not yet computed show "#CALC!" and count
    // as stopped. The next Calculate only tells the cells that changed.
    void Stop();
    // The next calculation computes every formula of the book again (F9),
    // stopped or not; one under way starts over with all of them.
    void CalculateNow();
    // Whether formulas show "#CALC!" because a calculation ran out of budget
    // or was stopped.
    bool Stopped() const;
    // How many. A stopped formula is computed again when a cell it reads
    // changes, or after CalculateNow; not on every calculation.
    size_t StoppedFormulas() const;
    // The formulas the last calculation computed (for checks), and of those
    // how many were worked out on other threads, in blocks.
    size_t LastComputed() const;
    size_t LastComputedAhead() const;
    // Another budget for every calculation without slices (for checks and
    // tools): fixed, however large the book, or (`grows`) a base that grows
    // with the book as the default one does. A calculation in slices has
    // none.
    void SetBudget(uint64_t units, bool grows = false);
    // The work done since the engine was made, budgeted or not (units
    // charged, index entries looked at, formula letters read, cells
    // walked), and the budgets its calculations had: for checks that judge
    // a book by the work it makes rather than by the clock.
    uint64_t WorkDone() const;
    uint64_t WorkBudgeted() const;
    // Formulas equal in relative form share one tree, read once: how many
    // trees the engine holds for its formulas.
    size_t Groups() const;
    // For checks: every formula read into a tree of its own, as if none
    // shared (for engines made, or rebuilt, after the call).
    static void SetGrouping(bool on);
    // Formulas that read no formula left (a column of one group over data)
    // are worked out in blocks on this many threads, with the values, work,
    // stops and order of one thread: 0 the machine's cores (at most eight),
    // 1 one thread (for checks).
    static void SetThreads(unsigned count);
    // The threads SetThreads's count makes; a book's sheets are also read
    // on that many.
    static unsigned Threads();

    struct Impl;

private:
    std::unique_ptr<Impl> P;
};

} // namespace platform::sheet::formula
