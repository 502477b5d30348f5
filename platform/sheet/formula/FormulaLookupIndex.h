#pragma once
// An index of one range's values, built once for the lookups and criteria
// that read the range again and again: equal values grouped (numbers,
// texts by their folded letters, truth values, errors), and for each kind
// its values in the range's order with the largest and smallest so far, so
// that a sorted lookup finds by halving the very place where a walk from
// the top would stop, sorted data or not.
#include "platform/sheet/formula/FormulaValue.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::sheet::formula {

class Context;
namespace fn {
class Criterion;
}

class LookupIndex {
public:
    // Reads the range's stored cells through cx (charged to its budget);
    // false when the budget ran out first.
    bool Build(Context& cx, const Ref& r);
    const Ref& Range() const { return R_; }
    // Stored cells: places 0.. in the range's order (row by row).
    size_t Size() const { return Pos_.size(); }
    // A cell's offset from the range's top left, counted row by row
    // (width × rows down + columns across).
    int64_t Offset(uint32_t place) const { return Pos_[place]; }
    uint32_t Group(uint32_t place) const { return Gid_[place]; }
    // The place of the cell at that offset; -1 where none is stored.
    int64_t PlaceAt(int64_t offset) const;
    size_t Groups() const { return Groups_.size(); }

    // The groups whose cells the criterion holds for (equal to one value,
    // or a pattern of wildcards); false when the index cannot answer it
    // (the caller walks the range instead).
    bool Matching(const fn::Criterion& c, std::vector<uint32_t>& groups) const;
    // Over groups: the first place, the number of cells, and every place
    // in the range's order.
    int64_t FirstOffset(const std::vector<uint32_t>& groups) const;
    size_t Count(const std::vector<uint32_t>& groups) const;
    void Places(const std::vector<uint32_t>& groups, std::vector<uint32_t>& out) const;
    const std::vector<uint32_t>& Members(uint32_t group) const { return Groups_[group].Places; }

    // A sorted lookup's answer as a walk from the top gives it: the offset
    // of the last value of the lookup's kind before the first past it
    // (downward: before it), or -1.
    int64_t Sorted(const Value& lookup, bool downward) const;

private:
    struct GroupData {
        int64_t First = 0;                      // its first cell's offset (beside its value: a lookup reads both)
        Value Rep;                              // its first cell's value
        const std::u32string* Folded = nullptr;  // a text's letters folded
        std::vector<uint32_t> Places;
    };
    // One kind's values in order: places, and the place (in this list) of
    // the largest and of the smallest so far.
    struct Ordered {
        std::vector<uint32_t> At, MaxAt, MinAt;
    };
    Ref R_;
    std::vector<int64_t> Pos_;
    std::vector<uint32_t> Gid_;
    std::vector<GroupData> Groups_;
    // Numbers and texts that read as numbers, by value; texts by folding.
    std::vector<std::pair<double, uint32_t>> Numbers_, NumberTexts_;
    // Every kStep-th number of Numbers_: a search halves this shorter list
    // first, then one short stretch of the long one.
    static constexpr size_t kStep = 8;
    std::vector<double> NumberSteps_;
    std::unordered_map<std::u32string, uint32_t> Texts_;
    std::vector<uint32_t> SortedTexts_;  // text groups by their folded letters
    // Some folding holds texts that read as different numbers (or one as a
    // number, another not): number criteria walk.
    bool MixedNumberTexts_ = false;
    int32_t Booleans_[2] = {-1, -1};
    std::vector<std::pair<uint8_t, uint32_t>> Errors_;
    Ordered OrderedNumbers_, OrderedTexts_, OrderedBooleans_;
    // The largest number so far at each of OrderedNumbers_, side by side:
    // a sorted lookup of a number halves one list.
    std::vector<double> MaxNumbers_;

    int Compare(uint32_t groupA, uint32_t groupB) const;
    void Near(const std::vector<std::pair<double, uint32_t>>& by, const std::vector<double>* steps, double x,
              std::vector<uint32_t>& out) const;
};

} // namespace platform::sheet::formula
