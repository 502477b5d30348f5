#pragma once
// What the engine keeps of the ranges formulas read, from one calculation
// to the next until a cell in them changes: indexes of lookup and criteria
// ranges, the totals of criteria groups, and the running totals of ranges.
// Sound in dependency order: a formula reading a range computes after every
// formula in it, so what is read there is final for the calculation, and a
// later change of a cell (an edit, a formula's new result) drops it.
#include "platform/sheet/formula/FormulaLookupIndex.h"
#include "platform/sheet/formula/FormulaRangeTotals.h"
#include "platform/sheet/formula/FormulaSum.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::sheet::formula {

class Context;
class CriteriaTable;
namespace frangecache {
class Key;
}
struct CriteriaCondition;
enum class CriteriaAim : uint8_t;
struct SpreadMoments;
struct PairMoments;
class EqualKeys;

// What the criteria functions answer for each choice of one group in the
// index of each criteria range (the cells where every range holds a value
// of its group): how many, and the numbers of the summed range at those
// offsets added in the range's order, or the first error among them.
struct GroupSums {
    struct Total {
        double Count = 0, Numbers = 0;
        CompensatedSum Sum;
        bool Failed = false;
        Value Err;
    };
    std::unordered_map<std::string, Total> By;
    // The key of one group of each range.
    static std::string KeyOf(const std::vector<uint32_t>& groups);
};

// The sums of SUMPRODUCT((keys=x)*amounts) by the keys' values: a row
// adds its amount (as a number) to its key's sum. Whatever x is, an
// element fails where a key or an amount is an error or the amount is a
// text that reads as no number: the first such decides the answer.
struct EqualSums {
    struct Part {
        double Sum = 0;
        bool Held = false;  // a row with an amount counts here
    };
    std::unordered_map<std::u32string, Part> Texts;
    std::map<double, Part> Numbers;
    Part Truths[2], Blanks;
    bool Failed = false;
    Value KeyErr, AmountErr;  // at the first failing element (Blank where none)
};

class RangeCache {
public:
    // What a formula worked out on another thread did with a frozen cache,
    // to be replayed on the calculation's own thread when its value is
    // taken in turn. It may only read what the cache held: anything a
    // formula on the one thread would have built, grown, dropped or
    // counted refuses it (it is computed again in turn). Each answer kept
    // that it asks (a few: SUMIFS(...)/COUNTIFS(...) asks two) is recorded
    // in order: found or missed, and the answer a miss would keep with the
    // work its way there cost.
    struct Ask {
        bool Found = false;  // kept already
        bool Keep = false;   // the answer its walk gave, to keep
        uint16_t KeyRefs = 0;
        uint64_t Missing = 0;  // the work from the answer missed to the one kept
        std::string KeyBytes;
        Value Answer;
    };
    struct Aside {
        const uint64_t* Left = nullptr;  // the formula's budget left, as it goes
        bool Refused = false;
        uint8_t Asked = 0;  // criteria answers asked
        Ask First;          // the first one, then the others
        std::vector<Ask> Later;
        Ask& At(size_t i) { return i == 0 ? First : Later[i - 1]; }
        const Ask& At(size_t i) const { return i == 0 ? First : Later[i - 1]; }
    };

    RangeCache();
    ~RangeCache();
    RangeCache(const RangeCache&) = delete;
    RangeCache& operator=(const RangeCache&) = delete;

    // The index of a range's values, built (and charged) once. Null when a
    // walk costs no more (a small range, or one asked for the first time
    // unless `eager`: the caller's walk would cost more than the building)
    // or the budget ran out.
    std::shared_ptr<const LookupIndex> Index(Context& cx, const Ref& r, bool eager = false);
    // The values of a range as `=` compares them (array formulas testing
    // it against a value at every row), built (and charged) at the first
    // ask: it costs a walk of the arrays it spares. Null for a small range
    // or past the budget.
    std::shared_ptr<const EqualKeys> Keys(Context& cx, const Ref& r);
    // What a function works out of ranges alone and the arguments in `tag`
    // (a series' fitted model), kept until a cell in them changes: `make`
    // works it out through cx and gives its bytes when none is kept. Null
    // when it made none, or on another thread when none is kept.
    using Made = std::shared_ptr<const void>;
    Made Kept(Context& cx, const std::vector<Ref>& refs, std::string_view tag,
              const std::function<Made(size_t& bytes)>& make);
    // The totals by groups of the criteria ranges (all of one shape) over
    // `sum` (cells at the same offsets; those past it add nothing; null:
    // counts only), with the index of each range they belong to; null as
    // for Index.
    std::shared_ptr<const GroupSums> Sums(Context& cx, const std::vector<Ref>& criteria, const Ref* sum,
                                          std::vector<std::shared_ptr<const LookupIndex>>& indexes,
                                          bool eager = false);
    // The totals of a range's cells as SUM, COUNT, COUNTA, AVERAGE, MIN and
    // MAX read them; `failed` the first error, "#CALC!" past the budget.
    // False when the range is better walked.
    bool Stats(Context& cx, const Ref& r, RangeStats& out, Value& failed, bool eager = false);
    // The moments of a range's numbers (STDEV, VAR: `one`), or of the pairs
    // of two one-column ranges of the same rows (CORREL: `two`), through
    // one strip from their top read as far as asked; `failed` the first
    // error, "#CALC!" past the budget. False when the ranges are better walked.
    bool Moments(Context& cx, const Ref& x, const Ref* y, SpreadMoments* one, PairMoments* two, Value& failed);

    // The answer of a criteria function (over `sum`, null for counts) kept
    // from a formula that asked the same, or found through a table of the
    // ranges; false when the caller walks (and then keeps its answer).
    bool Criteria(Context& cx, CriteriaAim aim, const Ref* sum, const std::vector<CriteriaCondition>& conds,
                  Value& out, bool eager = false);
    void KeepCriteria(CriteriaAim aim, const Ref* sum, const std::vector<CriteriaCondition>& conds,
                      const Value& answer);
    // The numbers of a range in ascending order (RANK); null as for Index.
    std::shared_ptr<const std::vector<double>> SortedNumbers(Context& cx, const Ref& r);
    // The same, and the range's first error (row by row) in `failed`
    // (Blank: none), for statistics that stop there (PERCENTILE).
    std::shared_ptr<const std::vector<double>> SortedNumbers(Context& cx, const Ref& r, Value& failed);

    // How many cells of `r` the criterion (asking one value) holds for,
    // through one index of the strip of r's columns from r's top, read
    // down only as far as formulas asked (COUNTIF($A$1:A5,A5): each reads
    // the rows above it, which are final); false when the caller walks.
    bool PrefixCount(Context& cx, const Ref& r, const fn::Criterion& c, double& count);

    // SUMIF($A$1:A5,A5,$B$1:B5) and kin over one column each, a text
    // asked: the numbers of `sum` beside the cells of `r` equal to it,
    // through one index of both strips from their tops read as far as
    // asked, each text's running sums added in row order as the walk adds
    // them; `failed` the first error among them. False when the caller walks.
    bool PrefixSum(Context& cx, const Ref& r, const Ref& sum, const fn::Criterion& c, double& total, double& numbers,
                   Value& failed);

    // For SUMPRODUCT((keys=x)*amounts): the sums of `amounts` beside the
    // keys of each value (texts by their folded letters, numbers, truth
    // values, blanks), each added in the range's order as SUMPRODUCT adds;
    // or the first element that fails whatever x is. Null as for Index.
    std::shared_ptr<const EqualSums> EqualTotals(Context& cx, const Ref& keys, const Ref& amounts, bool eager = false);

    // What the cache holds, in bytes (for checks).
    size_t HeldBytes() const;

    // While frozen, the threads working a group's formulas out ahead read
    // the cache together and nothing changes it: each thread's formula
    // notes what it did in its Aside (set for the thread with Note).
    void Freeze(bool frozen) { Frozen = frozen; }
    bool IsFrozen() const { return Frozen; }
    static void Note(Aside* aside);
    // Replays what a formula did with the frozen cache, as the one thread
    // would have when it came to it; false (nothing changed) when the one
    // thread would have done otherwise, and the formula is computed again.
    // An answer its walk gave and another formula has kept since is the
    // one the one thread would have found: `spent` is then what finding it
    // would have cost instead (the same answer; nothing else changes).
    bool Replay(const Aside& aside, int sheet, int32_t col, int32_t row, uint64_t& spent);
    // Entries lost since the cache was made that may have answered a
    // formula worked out ahead (pushed out for room, or a strip read from
    // its top dropped by a change below what a formula read): a value
    // worked out before one is computed again.
    uint64_t Losses() const;

    // A cell's value changed: what was read from it is dropped.
    void CellChanged(int sheet, int32_t col, int32_t row);
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> P;
    bool Frozen = false;
    // Refuses the formula under way on a frozen cache: it stops at once.
    static void Refuse(Context& cx);
    void Keep(frangecache::Key&& k, const Value& answer);
};

} // namespace platform::sheet::formula
