#pragma once
// An index of one range's values, built once for the lookups and criteria
// that read the range again and again: equal values grouped (numbers,
// texts by their folded letters, truth values, errors), and for each kind
// its values in the range's order with the largest and smallest so far, so
// that a sorted lookup finds by halving the very place where a walk from
// the top would stop, sorted data or not.
#include "platform/sheet/formula/FormulaValue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet::formula {

class Context;
namespace fn {
class Criterion;
}

class LookupIndex {
public:
    // Reads the range's stored cells through cx (charged to its budget);
    // false when the budget ran out first (or its texts passed 4 GB).
    bool Build(Context& cx, const Ref& r);
    const Ref& Range() const { return R_; }
    // Stored cells: places 0.. in the range's order (row by row).
    size_t Size() const { return Places_; }
    // A cell's offset from the range's top left, counted row by row
    // (width × rows down + columns across).
    int64_t Offset(uint32_t place) const {
        if (place < Dense_) return Base_ + place;
        return Wide_ ? WidePos_[place - Dense_] : int64_t(Pos_[place - Dense_]);
    }
    uint32_t Group(uint32_t place) const { return Singles_ ? place : Gid_[place]; }
    // The place of the cell at that offset; -1 where none is stored.
    int64_t PlaceAt(int64_t offset) const;
    size_t Groups() const { return Kind_.size(); }
    // The bytes the index holds.
    size_t Bytes() const;

    // The groups whose cells the criterion holds for (equal to one value,
    // or a pattern of wildcards); false when the index cannot answer it
    // (the caller walks the range instead). A pattern is tried against
    // the texts that can hold it, each once whatever its cells, charged
    // to cx when given.
    bool Matching(const fn::Criterion& c, std::vector<uint32_t>& groups, Context* cx = nullptr) const;
    // Over groups: the first place, the number of cells, and every place
    // in the range's order.
    int64_t FirstOffset(const std::vector<uint32_t>& groups) const;
    size_t Count(const std::vector<uint32_t>& groups) const;
    void Places(const std::vector<uint32_t>& groups, std::vector<uint32_t>& out) const;

    // A sorted lookup's answer as a walk from the top gives it: the offset
    // of the last value of the lookup's kind before the first past it
    // (downward: before it), or -1.
    // Texts compared through the collator are counted into `collated`.
    int64_t Sorted(const Value& lookup, bool downward, uint64_t* collated = nullptr) const;

private:
    // What reading the cells tells the later steps of Build.
    struct BuildState {
        size_t Places = 0;
        size_t Kinds[3] = {0, 0, 0};  // places of numbers, texts, truth values
        size_t NumberGroups = 0;
        bool Rising = true;  // every number above all before it so far
    };
    bool ReadCells(Context& cx, const Ref& r, BuildState& s);
    // Numbers by value: the table goes first.
    void OrderNumbers(const BuildState& s);
    void ReadNumberTexts();
    // Each group's places: counted, then laid out group after group.
    void LayOutGroups();
    // Each kind's values in order, with where a new largest or smallest so
    // far comes.
    void OrderKinds(const BuildState& s, uint64_t& collated);
    bool SortTexts(Context& cx, uint64_t collated);

    // One kind's values in order: places (none kept when every cell is of
    // the kind: place i is then the i-th), and where in this list a new
    // smallest (Lows) or largest (Highs) so far comes, the first at 0.
    struct Ordered {
        std::vector<uint32_t> At, Lows, Highs;
        bool Every = false;
        size_t N = 0;
        uint32_t Place(size_t i) const { return Every ? uint32_t(i) : At[i]; }
        size_t Size() const { return N; }
    };
    Ref R_;
    size_t Places_ = 0;
    // Offsets by place: the first Dense_ places lie side by side from
    // Base_ (a range whose cells are all stored keeps no list); the rest in
    // Pos_, of 32 bits while the range spans fewer cells.
    int64_t Base_ = 0;
    uint32_t Dense_ = 0;
    bool Wide_ = false;
    std::vector<uint32_t> Pos_;
    std::vector<int64_t> WidePos_;
    // Groups are numbered as their first cells come. While every cell is a
    // group of its own (values all distinct) group g is place g, and no
    // list of groups or of their places is kept.
    bool Singles_ = true;
    std::vector<uint32_t> Gid_;
    // Each group's places in the range's order, one group after another:
    // group g's from Starts_[g] up to Starts_[g + 1].
    std::vector<uint32_t> Starts_, Members_;
    // Each group's value without the weight of a whole Value: a number or
    // truth value itself, a text by its number in the store of texts, an
    // error by its code.
    std::vector<double> Num_;
    std::vector<Value::Kind> Kind_;
    // Each text group's first text, and its letters folded, one after
    // another: text t's from LetterAt_[t] (FoldedAt_[t]) up to the next.
    std::string Letters_;
    std::u32string Folded_;
    std::vector<uint32_t> LetterAt_, FoldedAt_;
    // Text groups by their folded letters: open addressing, kNoGroup where
    // none.
    std::vector<uint32_t> TextSlots_;
    // Number groups by value; texts that read as numbers likewise, with
    // their numbers. Where every group is a number and each came above all
    // before it, Num_ is that list and group i its i-th: no list is kept.
    // Where the numbers came in rising order among other kinds, their
    // values are kept beside (Numbers_) as the largest so far.
    bool NumbersAreGroups_ = false;
    std::vector<double> Numbers_, NumberTexts_;
    std::vector<uint32_t> NumberGroups_, NumberTextGroups_;
    const std::vector<double>& ByValue() const { return NumbersAreGroups_ ? Num_ : Numbers_; }
    double NumberAt(size_t i) const { return NumbersAreGroups_ ? Num_[i] : Num_[NumberGroups_[i]]; }
    // Every kStep-th number of Numbers_: a search halves this shorter list
    // first, then one short stretch of the long one.
    static constexpr size_t kStep = 8;
    std::vector<double> NumberSteps_;
    std::vector<uint32_t> SortedTexts_;  // text groups by their folded letters
    // Some folding holds texts that read as different numbers (or one as a
    // number, another not): number criteria walk.
    bool MixedNumberTexts_ = false;
    int32_t Booleans_[2] = {-1, -1};
    std::vector<std::pair<uint8_t, uint32_t>> Errors_;
    Ordered OrderedNumbers_, OrderedTexts_, OrderedBooleans_;
    // Each new largest number so far (at OrderedNumbers_.Highs), side by
    // side: a sorted lookup of a number halves one list. Where the numbers
    // rise all but here and there, the largest so far at every number
    // instead (no Highs kept); where each is above all before it, that list
    // is the numbers by value, and none is kept.
    bool MaxAreNumbers_ = false;
    std::vector<double> MaxNumbers_;

    // Text groups by each run of three letters their folded letters hold
    // (keys sorted, each key's groups ascending), so that a pattern whose
    // plain letters come after a wildcard ("*"&x&"*", "*"&x) tries only the
    // texts holding its rarest such run, not every text. Made when first
    // asked.
    struct Grams {
        std::vector<uint64_t> Keys;
        std::vector<uint32_t> Start, Groups;
    };
    mutable std::once_flag GramsMade_;
    mutable std::unique_ptr<const Grams> Grams_;
    const Grams& TextGrams(Context* cx) const;
    // The candidates of a pattern: the text groups that can hold it.
    void PatternCandidates(const fn::Criterion& c, std::u32string_view leading, std::vector<uint32_t>& out,
                           Context* cx) const;

    Value Rep(uint32_t group) const;
    std::string_view TextOf(uint32_t group) const {
        const auto t = uint32_t(Num_[group]);
        return std::string_view(Letters_).substr(LetterAt_[t], LetterAt_[t + 1] - LetterAt_[t]);
    }
    std::u32string_view FoldedOf(uint32_t group) const {
        const auto t = uint32_t(Num_[group]);
        return std::u32string_view(Folded_).substr(FoldedAt_[t], FoldedAt_[t + 1] - FoldedAt_[t]);
    }
    // The slot of TextSlots_ (which holds some) of the text group of those
    // folded letters, or of none.
    size_t TextSlot(std::u32string_view folded) const;
    // A group's value against a lookup of its kind, as CompareSameKind.
    int CompareTo(uint32_t group, const Value& lookup, uint64_t* collated) const;
    int Compare(uint32_t groupA, uint32_t groupB, uint64_t* collated) const;
    uint32_t FirstPlace(uint32_t group) const { return Singles_ ? group : Members_[Starts_[group]]; }
    template <class ValueAt, class GroupAt>
    void Near(size_t count, ValueAt value, GroupAt group, const std::vector<double>* steps, double x,
              std::vector<uint32_t>& out) const;
};

} // namespace platform::sheet::formula
