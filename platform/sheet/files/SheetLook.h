#pragma once
// What of a sheet's look the readers take from the files themselves
// (liborcus leaves it out): column widths and row heights in pixels at 96
// dpi, the cell formats that wrap their text, and comments.
#include "platform/sheet/WorkbookConditions.h"
#include "platform/sheet/WorkbookSheetView.h"
#include "platform/sheet/WorkbookTables.h"
#include "platform/sheet/WorkbookValidations.h"
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::sheet {
class Workbook;
struct SheetData;
}

namespace platform::sheet::files {

class ArchiveEdit;

class Factory;

struct SheetSizes {
    std::map<int32_t, int32_t> Widths, Heights;
    // The comments' texts by (row, column).
    std::map<std::pair<int32_t, int32_t>, std::string> Comments;
    // Their authors, where the file names them.
    std::map<std::pair<int32_t, int32_t>, std::string> CommentAuthors;
    // Its conditional formats.
    SheetConditions Conditions;
    // Its rows and columns hidden, panes frozen and default column width.
    SheetView View;
    // Its tables and data validations.
    SheetTables Tables;
    SheetValidations Validations;
};

struct XlsxLook {
    // By the workbook's list of sheets.
    std::vector<SheetSizes> Sheets;
    // By the cell format's index (cellXfs).
    std::vector<bool> XfWrap;
    // The defined names the workbook marks hidden (liborcus passes no
    // mark): each name as read, and its sheet's place (-1: the book's).
    std::vector<std::pair<std::string, int>> HiddenNames;
};

// A spreadsheet column width ("width" of <col>, in widths of the digit of
// the book's first font) in pixels, as a spreadsheet at 96 dpi shows it:
// the digit as wide as that font draws it.
double DigitPixels(const std::string& fontName, double points);
int32_t ColumnPixels(double width, double digitPixels);
double ColumnCharacters(int32_t pixels, double digitPixels);

// The conditional formats of every sheet written into the written archive
// (libxlsxwriter's parts: "xl/worksheets/sheetN.xml", N from 1), their
// styles added to the file's.
bool WriteConditionalFormats(ArchiveEdit& archive, const std::vector<const SheetData*>& sheets, std::string& error);

// The sizes and wrapping formats of an .xlsx's unpacked parts.
XlsxLook ReadXlsxLook(const std::vector<std::pair<std::string, std::string>>& entries);
// The sizes given to the sheets read into `f`, in the workbook's order.
void ApplyXlsxLook(Factory& f, XlsxLook& look);

// The column widths, the row heights the file sets (rows of an optimal
// height keep the default) and the font colours and wrapping of the cells'
// styles, of the .ods parts read into `f` (its content.xml, styles.xml and
// settings.xml; each empty where the file has none).
void ReadOdsLook(Factory& f, const std::string& content, const std::string& stylesPart, const std::string& settings);

} // namespace platform::sheet::files
