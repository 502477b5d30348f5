#pragma once
// A sheet's view written into an .xlsx: its hidden rows and columns and
// frozen panes through the writer library, its default column width (which
// the library cannot write) into the written sheets afterwards.
#include <string>
#include <vector>

typedef struct lxw_worksheet lxw_worksheet;

namespace platform::sheet {
struct SheetData;
}

namespace platform::sheet::files {

class ArchiveEdit;

// Hidden rows and columns (at their own sizes) and frozen panes; 0 when
// written, else the writer's error.
int WriteSheetView(lxw_worksheet* ws, const SheetData& s);

// The default column width of each sheet that has one, in the written
// archive's sheets ("xl/worksheets/sheetN.xml", N from 1).
bool WriteDefaultColumnWidths(ArchiveEdit& archive, const std::vector<const SheetData*>& sheets, std::string& error);

// The width in characters an .xlsx gives for `pixels` in the book's font.
double DefaultWidthCharacters(int pixels);

} // namespace platform::sheet::files
