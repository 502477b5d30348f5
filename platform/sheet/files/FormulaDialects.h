#pragma once
// Formula dialects: a formula as the files write it and as the user types it.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::sheet::files {

// A shared formula's text as it reads at the cell (dc, dr) away from its own.
std::string ShiftFormulaReferences(const std::string& f, int32_t dc, int32_t dr);
// OpenFormula to the A1 grammar.
std::string OdfToA1(std::string f);
// A formula as typed, with the prefixes .xlsx files give newer functions.
std::string FormulaForXlsx(const std::string& f);
// A formula read from a file as the user types it.
std::string FormulaAsTyped(const std::string& f);
// Whether FormulaAsTyped could change the text.
bool MayNeedRenaming(std::string_view f);

} // namespace platform::sheet::files
