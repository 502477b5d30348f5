#include "platform/sheet/WorkbookTableLookup.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookTables.h"
#include "platform/sheet/formula/FormulaStructuredRefs.h"

namespace platform::sheet {

const SheetTable* TableLookup::Find(std::string_view name, int& sheet) const {
    for (size_t i = 0; i < Sheets_.size(); ++i)
        for (const SheetTable& t : Sheets_[i]->Tables.List) {
            if (SameTableName(t.Name, name)) {
                sheet = int(i);
                return &t;
            }
        }
    return nullptr;
}

bool TableLookup::FindName(std::string_view name, int sheet, std::string& text, int& readOn) const {
    bool perCell = false;
    return FindNameAt(name, sheet, 0, 0, text, readOn, perCell);
}

bool TableLookup::FindNameAt(std::string_view name, int sheet, int32_t col, int32_t row, std::string& text,
                             int& readOn, bool& perCell) const {
    perCell = false;
    const bool bracketed = name.find('[') != std::string_view::npos;
    // A defined name before a table's bare name (a book of both is not
    // one a spreadsheet makes).
    if (!bracketed && Defined_.FindNameAt(name, sheet, col, row, text, readOn, perCell)) return true;
    formula::StructuredRef ref;
    if (!formula::ReadStructuredRef(name, ref)) return false;
    int on = -1;
    const SheetTable* t = Find(ref.Table, on);
    if (!t) return false;
    // "This row" is the formula's row of the table on the table's sheet.
    text = TableReferenceText(*t, ref, Sheets_[size_t(on)]->Name, on == sheet ? row : -1, perCell);
    readOn = on;
    return true;
}

} // namespace platform::sheet
