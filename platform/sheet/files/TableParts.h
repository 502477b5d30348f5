#pragma once
// A book's tables and data validations at the files' edge: read from an
// .xlsx's table parts and <dataValidations>, from an .ods's database ranges
// and content validations, and written into a saved .xlsx.
#include "platform/sheet/WorkbookTables.h"
#include "platform/sheet/WorkbookValidations.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::sheet {
struct SheetData;
}

namespace platform::sheet::files {

class ArchiveEdit;

class Factory;

// The tables of the worksheet part `sheetPart` ("xl/worksheets/sheet1.xml")
// found through its relations, added to `into`.
void ReadXlsxTables(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& sheetPart,
                    SheetTables& into);
// The <dataValidations> of a worksheet's XML added to `into`.
void ReadXlsxValidations(std::string_view sheetXml, SheetValidations& into);

// The named database ranges of an .ods's content.xml (Calc's tables) as
// tables of the sheets read into `f`, their columns named by their header
// cells.
void ReadOdsTables(Factory& f, std::string_view content);

// The cells of an .ods that name a content validation, gathered as its
// sheets are read.
struct OdsValidationCells {
    struct Run {
        int Sheet;
        CellRange Cells;
        std::string Name;
    };
    std::vector<Run> Runs;
    // `rows` by `cols` cells from (col, row) of the sheet read `sheet`th;
    // cells past the sheet's end are left out.
    void Add(int sheet, int64_t row, int64_t col, int64_t rows, int64_t cols, std::string_view name);
};
// The content validations of an .ods's content.xml given to the cells
// that name them.
void ReadOdsValidations(Factory& f, std::string_view content, const OdsValidationCells& cells);

// Why a table cannot be written as one into an .xlsx (its name, one
// `taken` by a table met before it, its range); empty when it can, its
// name then taken. Tables are met sheet by sheet, in their order.
std::string TableLeftOutReason(const SheetTable& t, std::set<std::string>& taken);
// The tables of the sheets an .xlsx keeps only as plain cells, a sentence
// each, as WriteTableParts leaves them out.
std::vector<std::string> TablesLeftOut(const std::vector<const SheetData*>& sheets);

// The tables and validations of every sheet written into the written
// archive (libxlsxwriter's parts: "xl/worksheets/sheetN.xml", N from 1); a
// table TablesLeftOut names stays plain cells.
bool WriteTableParts(ArchiveEdit& archive, const std::vector<const SheetData*>& sheets, std::string& error);

} // namespace platform::sheet::files
