#pragma once
// Texts in a spreadsheet's order: the collation of Unicode (ICU, through
// Qt), letters compared without their case, so that "ā" sorts with "a"
// before "b", "_x" before "b". Texts are equal when their letters are,
// case aside (as criteria and exact lookups match them); "Ō" composed sorts
// beside "O" and a combining macron, just after it. Operators, criteria,
// sorted lookups and any sorting of texts use this one order. Texts in the
// program's 8-bit form.
#include <cstdint>
#include <string_view>

namespace platform::sheet::formula {

// Negative, 0 or positive as a sorts before, with or after b. Texts of
// plain letters, digits and spaces, and texts of the same bytes, compare
// at once; others are lowered and (unless then equal) go through the
// collator, each such comparison counted into `collated` where given, for
// the caller to charge (kCollatedCompareUnits).
int CompareTexts(std::string_view a, std::string_view b, uint64_t* collated = nullptr);
// The same with the letters' case told apart where the texts are otherwise
// equal: a small letter before its capital ("ōtaki" < "Ōtaki"), as a book
// that compares with case orders them.
int CompareTextsWithCase(std::string_view a, std::string_view b, uint64_t* collated = nullptr);

} // namespace platform::sheet::formula
