#pragma once
// A table of criteria ranges for the functions over criteria whose
// criteria change from row to row: the cells grouped by the values of the
// ranges asked for equal values, and within each group the cells sorted by
// the value of the range asked in order (">="&C2, "<"&C2+30), so that a
// count is two halvings and a sum the difference of two running sums (or,
// in a group holding an error, the cells that hold walked in the range's
// order, where the first error is the answer).
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaLookupIndex.h"
#include "platform/sheet/formula/FormulaSum.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet::formula {

// What a criteria function answers.
enum class CriteriaAim : uint8_t { Count, Sum, Average, Max, Min };

// A range and its criterion, with the value the criterion was given (the
// key of an answer kept).
struct CriteriaCondition {
    Ref R;
    fn::Criterion C;
    Value Raw;
};

class CriteriaTable {
public:
    // Over the ranges asked for equal values (their indexes given, all of
    // one shape), the range asked in order (null: none) and the range
    // summed (null: none); with `extremes`, the largest and least of every
    // stretch from either end (MAXIFS, MINIFS). False when the budget ran
    // out.
    bool Build(Context& cx, const std::vector<std::shared_ptr<const LookupIndex>>& equal, const Ref* ordered,
               const Ref* sum, bool extremes);
    // The answer where every condition holds: conds[i] for i < equal count
    // ask equal values of their range, the rest ask an order of the
    // ordered range. False when the table cannot answer (the caller walks).
    bool Answer(Context& cx, CriteriaAim aim, const std::vector<const CriteriaCondition*>& equal,
                const std::vector<const CriteriaCondition*>& ordered, Value& out) const;
    size_t Bytes() const;
    const std::vector<std::shared_ptr<const LookupIndex>>& Indexes() const { return Indexes_; }

private:
    enum Kind : uint8_t { Numbers, Texts, Booleans, Others };
    // What a member's summed cell holds: nothing added, a number, an error.
    enum Summed : uint8_t { Nothing, Number, Failed };
    // The largest and least number summed over a stretch of a sorted list
    // (the first in the range's order among equals, as the walk keeps),
    // and its first error in the range's order.
    struct Extremes {
        static constexpr uint32_t kNone = UINT32_MAX;
        double Hi = 0, Lo = 0;
        uint32_t HiAt = kNone, LoAt = kNone, ErrAt = kNone;
        void Add(Summed s, double x, uint32_t m);
    };
    static constexpr uint32_t kNoGroup = UINT32_MAX;

    // A table holds many small groups (a name's few rows): every list is
    // one array for all groups rather than a list per group, each of
    // which would cost an allocation and its slack.
    //
    // Members are numbered group after group, each group's in the range's
    // order: group g's are Start_[g] up to Start_[g + 1].
    std::vector<uint32_t> Start_;
    // By member: its ordered value's kind (the low two bits) and what its
    // summed cell holds (the next two).
    std::vector<uint8_t> Info_;
    // By member: the summed number, or the error's code (with a sum
    // range). The ordered range's number or truth value, or for a text its
    // number in the texts kept (with an ordered range): by member while
    // the table is built, then by sorted place (Sorted_, given up then).
    std::vector<double> SumNum_, OrderNum_;
    // The sorted OrderNum_ at every kCoarse-th place: an answer halves
    // these first, and then only the places between two of them.
    static constexpr size_t kCoarse = 16;
    std::vector<double> Coarse_;
    // Texts of the ordered range, one after another: text t's from
    // TextAt_[t] up to TextAt_[t + 1].
    std::string Letters_;
    std::vector<size_t> TextAt_;
    // With an ordered range: each group's members sorted by kind, and
    // within a kind by value (members of other kinds last), in the places
    // of the group's members (held while the table is built);
    // KindAt_[3g + k - 1] where kind k (1..3) starts. A member's rank is
    // its place among its kind, from 0 (with a sum range).
    std::vector<uint32_t> Sorted_, KindAt_, Rank_;
    // Running sums (compensated: any stretch of them adds within a rounding
    // of its exact sum) and counts of numbers summed in sorted order
    // (groups whose summed cells hold no error: Exact_), and
    // extremes of each sorted list's starts and ends (MAXIFS and MINIFS
    // with an order from one side, lists of more than one): kind k of
    // group g at ListAt(g, k) + i for i up to the kind's count.
    std::vector<uint8_t> Exact_;
    std::vector<CompensatedSum> Sums_;
    std::vector<uint32_t> Counts_;
    std::vector<Extremes> Starts_, Ends_;
    // Groups by their key (a group of each range asked for equal values):
    // keys one after another, found through open addressing.
    std::vector<uint32_t> Keys_, Slots_;
    std::vector<std::shared_ptr<const LookupIndex>> Indexes_;
    bool Ordered_ = false;

    size_t Groups() const { return Start_.size() - 1; }
    Kind KindOf(uint32_t m) const { return Kind(Info_[m] & 3); }
    Summed SumOf(uint32_t m) const { return Summed(Info_[m] >> 2); }
    uint32_t KindFrom(size_t g, int k) const { return k == 0 ? Start_[g] : KindAt_[3 * g + size_t(k) - 1]; }
    uint32_t KindTo(size_t g, int k) const { return KindAt_[3 * g + size_t(k)]; }
    size_t ListAt(size_t g, int k) const { return KindFrom(g, k) + 3 * g + size_t(k); }
    std::string_view TextNumbered(size_t t) const;
    uint32_t FindGroup(const uint32_t* key) const;
    uint32_t AddGroup(const uint32_t* key);
    // Texts compared through the collator are counted into `collated`.
    void Sort(bool sum, bool extremes, uint64_t& collated);
};

} // namespace platform::sheet::formula
