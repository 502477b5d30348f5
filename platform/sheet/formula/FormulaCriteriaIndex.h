#pragma once
// A table of criteria ranges for the functions over criteria whose
// criteria change from row to row: the cells grouped by the values of the
// ranges asked for equal values, and within each group the cells sorted by
// the value of the range asked in order (">="&C2, "<"&C2+30), so that a
// count is two halvings and a sum adds only the cells that hold, in the
// range's order, as the walk adds them.
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaLookupIndex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
    struct Member {
        double OrderNum = 0;  // the ordered range's number or truth value
        double SumNum = 0;
        uint32_t Rank = 0;    // its place among its group's cells of its kind, sorted
        Kind K = Others;
        uint8_t SumKind = 0;  // 0 nothing added, 1 a number, 2 an error
        Error SumErr = Error::Value;
    };
    // The largest and least number summed over a stretch of a sorted list
    // (the first in the range's order among equals, as the walk keeps),
    // and its first error in the range's order.
    struct Extremes {
        static constexpr uint32_t kNone = UINT32_MAX;
        double Hi = 0, Lo = 0;
        uint32_t HiAt = kNone, LoAt = kNone, ErrAt = kNone;
        void Add(const Member& x, uint32_t m);
    };
    struct Group {
        std::vector<uint32_t> Members;          // in the range's order
        std::vector<uint32_t> Sorted[3];        // by kind, sorted by value
        // Running sums and counts of numbers summed in sorted order, when
        // any part of them adds exactly (whole numbers, no error).
        std::vector<double> Sums[3], Counts[3];
        // Extremes of each sorted list's starts and ends (MAXIFS and
        // MINIFS with an order from one side).
        std::vector<Extremes> Starts[3], Ends[3];
    };
    std::vector<std::shared_ptr<const LookupIndex>> Indexes_;
    std::vector<Member> Members_;
    std::vector<std::string> Texts_;  // by member, texts of the ordered range
    std::vector<Group> Groups_;
    std::unordered_map<std::string, uint32_t> ByKey_;
    bool Ordered_ = false;
    size_t TextBytes_ = 0;
};

} // namespace platform::sheet::formula
