#pragma once
// A CSV file's records read as LibreOffice Calc reads them: comma
// separated, fields quoted with '"' ('""' a quote inside), a line ended by
// LF, CR LF or CR alone, a line end inside a quoted field a line break of
// the cell's text. Each field goes to the sheet as a typed entry.
#include <string>
#include <string_view>

namespace platform::sheet::files {

class Factory;

// Reads every record of `bytes` into a new sheet called `sheetName`. A
// file that cannot be read whole (a quote never closed, a line with more
// fields than a sheet has columns, more lines than it has rows) is
// refused: throws with a sentence naming the line.
void ReadCsv(Factory& f, std::string_view bytes, const std::string& sheetName);

// The name Calc gives the sheet of a CSV file: the file's name without its
// folder and extension, made a name a sheet may have.
std::string CsvSheetName(const std::string& fileName);

} // namespace platform::sheet::files
