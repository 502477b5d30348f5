#pragma once
// The .xlsx reader: the sheets' cells read in one pass of our own, and the
// archive repaired for liborcus, which reads the rest.
#include "platform/sheet/files/ArchiveWalk.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform::sheet::files {

class Factory;
class SharedStrings;
class Sheet;

// A worksheet's cells read here rather than by liborcus, which keeps a
// record and a pooled copy of every formula of the book until its last
// sheet is read: the part as the file packs it (unpacked again, a piece at
// a time, as the cells are made) or its text where the file stores it,
// with where its sheetData content lies, and the sheet's place in the
// workbook.
struct SheetCellsXml {
    size_t Sheet = 0, Of = 0;  // its place, and how many sheets the workbook lists
    std::string Packed;        // the packed part, or empty
    std::string Xml;           // the part's text when it is not packed
    size_t From = 0, To = 0;
};

// The archive's entries as liborcus reads them: a part the workbook's
// relations name by an absolute path given a relative one, inline strings
// moved to the shared strings. `changed`: whether each entry was written
// anew (one more for an entry added).
void RepairForOrcus(std::vector<std::pair<std::string, std::string>>& entries, std::vector<bool>& changed);

// Takes the cells out of every worksheet the workbook names, where the
// workbook, its relations and the sheet are of the plain form: the part
// handed on keeps all else (merges, columns) with an empty sheetData.
// None is taken unless every sheet of the workbook is a worksheet found in
// the archive, so that the places of the sheets the reader makes are those
// of the workbook's list.
std::vector<SheetCellsXml> TakeSheetCells(std::vector<std::pair<std::string, std::string>>& entries,
                                          std::vector<bool>& changed, const std::string& file,
                                          const std::vector<PackedEntry>& packed);

// A taken sheet's cells made: a packed part is unpacked a piece at a time,
// each piece read up to its last whole row, so that the sheet's text is
// never held whole beside its cells.
void ReadTakenCells(Sheet& sheet, SharedStrings& strings, SheetCellsXml& taken);

// Every taken sheet's cells made (ReadTakenCells), on as many threads as
// the calculation uses, the book as reading them in order on one makes it.
void ReadTakenSheets(Factory& f, std::vector<SheetCellsXml>& cells);

} // namespace platform::sheet::files
