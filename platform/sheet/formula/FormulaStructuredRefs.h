#pragma once
// A table's structured references as formulas write them: "Assets[Value]",
// "Assets[[#This Row],[Value]]", "Assets[@Value]", "Assets[#All]",
// "Assets[[Suburb]:[Value]]", and the table's bare name for its data. The
// lexer keeps one whole as a name; the book answers what it stands for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::sheet::formula {

// Where the brackets of a structured reference opening at `at` (its "[")
// close: the place past its last "]"; 0 when they do not close, nest deeper
// than a table's items do, or hold a column name longer than a table has.
size_t StructuredRefEnd(std::string_view text, size_t at);

struct StructuredRef {
    std::string Table;
    // The areas named; none named is the data.
    static constexpr uint8_t kData = 1, kHeaders = 2, kTotals = 4, kThisRow = 8, kAll = 16;
    uint8_t Areas = 0;
    // The first and last column named (their escapes undone); both empty
    // for every column.
    std::string FirstColumn, LastColumn;
};

// A name token's text read as a table's reference ("T" alone too); false
// for a text that is not one (brackets of no known item, a column missing).
bool ReadStructuredRef(std::string_view text, StructuredRef& out);

// The formula with each structured reference in the form .xlsx files keep:
// "@" written as "[#This Row],".
std::string StructuredRefsForXlsx(std::string_view formula);

} // namespace platform::sheet::formula
