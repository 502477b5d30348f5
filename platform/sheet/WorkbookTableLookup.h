#pragma once
// How formulas find the book's tables: a structured reference ("Assets[Value]",
// "Assets[@Value]") or a table's bare name stands for the table's cells;
// every other name is asked of the defined names.
#include "platform/sheet/formula/FormulaParse.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet {

struct SheetData;
struct SheetTable;

class TableLookup final : public formula::NameLookup {
public:
    using SheetList = std::vector<std::shared_ptr<SheetData>>;
    TableLookup(const SheetList& sheets, const formula::NameLookup& defined) : Sheets_(sheets), Defined_(defined) {}

    bool FindName(std::string_view name, int sheet, std::string& text, int& readOn) const override;
    bool FindNameAt(std::string_view name, int sheet, int32_t col, int32_t row, std::string& text, int& readOn,
                    bool& perCell) const override;
    // The table of that name and the sheet it stands on; null for none.
    const SheetTable* Find(std::string_view name, int& sheet) const;

private:
    const SheetList& Sheets_;
    const formula::NameLookup& Defined_;
};

} // namespace platform::sheet
