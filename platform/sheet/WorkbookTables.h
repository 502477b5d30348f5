#pragma once

// A sheet's tables (Excel's tables, Calc's named database ranges): each a
// range with a header row of its own column names, its data rows, and a
// totals row when it has one. Formulas name them by structured references
// ("Assets[Value]"); their ranges follow rows and columns put in and taken
// out inside them.

#include "platform/sheet/WorkbookTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet {

namespace formula {
struct StructuredRef;
}

struct TableColumn {
    std::string Name;  // as its header cell shows it
    // The totals row's function as .xlsx names it ("sum", "count",
    // "custom"...; empty for none), its label, and a custom total's formula
    // (without "=").
    std::string TotalsFunction, TotalsLabel, TotalsFormula;
    // The column's own formula, filled into rows added to the table.
    std::string Formula;
};

struct SheetTable {
    std::string Name;  // as formulas name it
    CellRange Range;   // header and totals rows included
    int32_t HeaderRows = 1, TotalsRows = 0;
    std::vector<TableColumn> Columns;  // one a column of the range
    // How the file drew it (its style's name and stripes), kept as read.
    std::string StyleName = "TableStyleMedium2";
    bool RowStripes = true, ColumnStripes = false, FirstColumn = false, LastColumn = false;
    bool AutoFilter = true;  // the header row's filter buttons

    // The rows of its data: none when it has only its header and totals.
    int32_t DataTop() const { return Range.Top + HeaderRows; }
    int32_t DataBottom() const { return Range.Bottom - TotalsRows; }
};

struct SheetTables {
    std::vector<SheetTable> List;
    bool Empty() const { return List.empty(); }
};

// A name a table can take: a letter, "_" or "\" first, then letters,
// digits, "_" and "."; not a cell ("A1", "R1C1"), not "R" or "C".
bool ValidTableName(std::string_view name);

// The tables' ranges move with `count` rows (columns) put in at `first`
// (taken out when negative). Rows or columns put in inside a table widen
// it (new columns get the first free name of "Column1", "Column2"...); those taken out
// narrow it. A table whose header row, or every column, is taken out goes;
// one whose data rows all go keeps one empty row of data.
void MoveTables(SheetTables& tables, bool rows, int32_t first, int32_t count);

// Whether two names of tables or columns are one: letters in any case, a
// macron typed as its own mark the same as the letter that has it.
bool SameTableName(std::string_view a, std::string_view b);

// A column's place in the table by its name (letters compared as names
// are: any case, a macron typed as its own mark the same), -1 for none.
int TableColumnIndex(const SheetTable& table, std::string_view name);

// What a structured reference to the table stands for, as a formula
// without "=": "'Assets'!$D$2:$D$5" (the table on the sheet named
// `sheetName`), or an error ("#REF!" for areas or columns it lacks,
// "#VALUE!" for "this row" from a row outside it). `row` is the row of
// the formula reading it; `perCell` is set when the answer depends on it.
std::string TableReferenceText(const SheetTable& table, const formula::StructuredRef& ref, const std::string& sheetName,
                               int32_t row, bool& perCell);

} // namespace platform::sheet
