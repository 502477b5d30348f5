#pragma once
// The values of a range as `=` compares them, made once for the array
// formulas that test the range against a value at every row
// ({MEDIAN(IF((Data!$A$2:$A$9=$A2)*(Data!$B$2:$B$9=$B2),Data!$E$2:$E$9))}):
// each text by its letters in lower case (equal texts are those, as the
// comparison finds them), so that a test of 100,000 cells compares small
// numbers rather than folding and collating 100,000 texts each time.
#include "platform/sheet/formula/FormulaValue.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::sheet::formula {

class Context;

class EqualKeys {
public:
    // Reads the range's cells through cx (charged); false when the budget
    // ran out.
    bool Build(Context& cx, const Ref& r);
    int64_t Cells() const { return int64_t(Kind_.size()); }
    size_t Bytes() const;

    // A value compared with every cell: made once a formula.
    struct Probe {
        Value::Kind K = Value::Kind::Blank;
        double Num = 0;       // a number, a truth value (1, 0)
        int64_t Text = -1;    // a text's key among the range's (-1 none holds it)
        bool EmptyText = false;
    };
    // False for a value `=` does not compare this way (an error, an array).
    bool ProbeOf(const Value& x, Probe& out) const;
    // Whether cell i (row by row from the top left) holds an error, and
    // whether it is equal to the probe as `=` finds it.
    bool IsError(size_t i) const { return Kind_[i] == uint8_t(Value::Kind::Error); }
    Error ErrorAt(size_t i) const { return Error(int(Num_[i])); }
    bool Equal(size_t i, const Probe& x) const;

    // The offsets of the cells equal to x, in lists each ascending (most
    // often one), so that a test visits only the cells it holds at; false
    // when a blank cell is equal to x (blanks are not listed).
    bool Where(const Probe& x, std::vector<const std::vector<uint32_t>*>& out) const;
    // The offsets of the errors.
    const std::vector<uint32_t>& Errors() const { return Errors_; }
    // The offsets where the cell, as a factor of a product, is no number
    // (an error, a text): elsewhere a product with a factor 0 is 0.
    const std::vector<uint32_t>& Unusual() const { return Unusual_; }
    // Cell i as a factor of a product (a*b reads it): its number, or 0
    // with the error it is (its own, else that of a text read as a number)
    // as the error's code + 1 in `own` or `notNumber`.
    double FactorAt(size_t i, int& own, int& notNumber) const;

private:
    std::vector<uint8_t> Kind_;  // Value::Kind of each cell
    std::vector<double> Num_;    // its number, truth value, text key or error code
    std::unordered_map<std::string, uint32_t> Texts_;
    int64_t EmptyTextKey_ = -1;
    size_t TextBytes_ = 0;
    std::vector<std::vector<uint32_t>> TextAt_;  // by a text's key
    std::unordered_map<double, std::vector<uint32_t>> NumberAt_;
    std::vector<double> Numbers_;  // the numbers held, ascending, each once
    std::vector<uint32_t> TruthAt_[2], Errors_, Unusual_;
    // Texts that read as a number (or fail as one other than "#VALUE!"),
    // by offset: the number or 0, and the error's code + 1 or 0.
    std::unordered_map<uint32_t, std::pair<double, int>> TextNumbers_;
};

} // namespace platform::sheet::formula
