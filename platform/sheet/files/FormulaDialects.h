#pragma once
// Formula dialects: a formula as the files write it and as the user types it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet::formula {
struct RefToken;
}

namespace platform::sheet::files {

// A shared formula's text with its references found once: each cell that
// shares it gets its text at the cost of the references, not of reading the
// text again (an array constant of thousands of digits is read once).
class MovableFormula {
public:
    explicit MovableFormula(std::string f);
    MovableFormula(MovableFormula&&) noexcept;
    MovableFormula& operator=(MovableFormula&&) noexcept;
    ~MovableFormula();
    const std::string& Text() const { return F; }
    // The text as it reads at the cell (dc, dr) away from its own.
    std::string MovedBy(int32_t dc, int32_t dr) const;

private:
    std::string F;
    std::vector<formula::RefToken> Refs;
    bool Read = false;
};

// Letters of formulas read for their references so far: what moving the
// formulas of files to their cells has cost.
size_t FormulaLettersRead();

// A shared formula's text as it reads at the cell (dc, dr) away from its own.
std::string ShiftFormulaReferences(const std::string& f, int32_t dc, int32_t dr);
// OpenFormula to the A1 grammar.
std::string OdfToA1(std::string f);
// OpenDocument's own names of Excel's functions (FDIST for F.DIST,
// LEGACY.FDIST for FDIST, FORMULA for FORMULATEXT) as Excel names them.
std::string OdfFunctionNamesAsExcel(const std::string& f);
// A formula as typed, with the prefixes .xlsx files give newer functions.
std::string FormulaForXlsx(const std::string& f);
// A formula read from a file as the user types it.
std::string FormulaAsTyped(const std::string& f);
// Whether FormulaAsTyped could change the text.
bool MayNeedRenaming(std::string_view f);

} // namespace platform::sheet::files
