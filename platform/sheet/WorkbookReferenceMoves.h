#pragma once
// Formulas following the cells they name when cells move: rows or columns
// put in or taken out, a sheet renamed or deleted, cut cells pasted. Each
// answers the formulas' new texts; the book writes them (inside a sheet's
// copy, or as recorded cell changes) and keeps them in its history.
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace platform::sheet {

// Rows (or columns) inserted (Count > 0) or deleted (Count < 0, -Count of
// them) at First on one sheet.
struct AxisShift {
    int Sheet = 0;
    bool Rows = true;
    int32_t First = 0, Count = 0;

    // The sheet's last row (or column): what inserting pushes past it is gone.
    int32_t Last() const { return Rows ? kSheetRows - 1 : kSheetColumns - 1; }
    // Where the row `v` goes; false when it was deleted.
    bool Map(int32_t& v) const {
        if (v < First) return true;
        if (Count < 0 && v <= First - Count - 1) return false;
        v += Count;
        return true;
    }
    // A span lo..hi grows by rows inserted at or inside it and shrinks by
    // rows deleted from it; false when all of it was deleted.
    bool MapSpan(int32_t& lo, int32_t& hi) const {
        if (Count > 0) return Map(lo) && Map(hi);
        int32_t last = First - Count - 1;
        int32_t nlo = lo < First ? lo : lo > last ? lo + Count : First;
        int32_t nhi = hi < First ? hi : hi > last ? hi + Count : First - 1;
        if (nlo > nhi) return false;
        lo = nlo;
        hi = nhi;
        return true;
    }
};

// Formulas of other sheets with their new texts: sheet, column, row, cell.
using FormulaRewrites = std::vector<std::tuple<int, int32_t, int32_t, CellData>>;

// After rows or columns of `shift.Sheet` were inserted or deleted on its
// new copy `now`: formulas follow the cells they name. Those on the
// changed sheet are rewritten inside the copy (its undo restores them
// with the sheet); those on other sheets are answered, to be written as
// recorded cell changes once the sheet's change is complete.
FormulaRewrites FollowReferences(const std::vector<std::shared_ptr<SheetData>>& sheets, const AxisShift& shift,
                                 SheetData& now);

// One formula's text ("=...", read on `sheet`) after the shift, or after
// sheet `target` is renamed to *newName (deleted: null); whether it changed.
// For texts held outside the cells (the book's defined names).
bool FollowShiftInText(std::string& input, int sheet, const formula::SheetNames& names, const AxisShift& shift);
bool FollowSheetInText(std::string& input, int sheet, const formula::SheetNames& names, int target,
                       const std::string* newName);

// A sheet's name as a formula writes it: quoted ('' for a quote)
// unless it reads as a plain name that is no cell.
std::string SheetNameInFormula(const std::string& name);

// A cut moved the cells of `range` on sheet `from` by (dc, dr) onto
// sheet `to`: the references of a formula that lay on `before` and now
// lies on `after` which name cells wholly inside the range follow them;
// the others keep naming the same cells (with their sheet's name where
// the formula itself moved to another sheet). Whether the text changed.
bool FollowMove(std::string& input, int before, int after, const formula::SheetNames& names, int from,
                const CellRange& range, int to, int32_t dc, int32_t dr);

// Inside a book change: every formula naming sheet `target` follows its
// new name, or shows "#REF!" where the sheet is deleted. A sheet whose
// formulas change is replaced by a copy, so that undo restores it.
void FollowSheetChange(std::vector<std::shared_ptr<SheetData>>& sheets, int target, const std::string* newName);

// A formula kept in the XML of a conditional format (<formula>, UTF-8 with
// entities) in the book's code page, and back.
std::string KeptFormulaText(std::string_view xml);
std::string KeptFormulaXml(std::string_view text);

// The formulas of a sheet's conditional formats (read on `sheet`) follow
// the rows or columns shifted, or sheet `target` renamed (deleted: newName
// null), as a cell's formula does; whether any changed.
bool FollowShiftInRules(SheetConditions& rules, int sheet, const formula::SheetNames& names, const AxisShift& shift);
// ... and those of its data validations.
bool FollowShiftInValidations(SheetValidations& validations, int sheet, const formula::SheetNames& names,
                              const AxisShift& shift);
bool FollowSheetInRules(SheetConditions& rules, int sheet, const formula::SheetNames& names, int target,
                        const std::string* newName);

} // namespace platform::sheet
