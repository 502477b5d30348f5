#pragma once
// A CSV file's records read as LibreOffice Calc reads them: comma
// separated, fields quoted with '"' ('""' a quote inside), a line ended by
// LF, CR LF or CR alone, a line end inside a quoted field a line break of
// the cell's text. Each field goes to the sheet as a typed entry.
#include <string>
#include <string_view>

namespace platform::sheet::files {

class Factory;

// Reads every record of `bytes` into a new sheet called `sheetName`.
// Fields past the sheet's last column and lines past its last row are left
// out and marked on the factory (ColumnsLeftOut, RowsLeftOut), so that the
// import says so as Calc does.
void ReadCsv(Factory& f, std::string_view bytes, const std::string& sheetName);

// The name Calc gives the sheet of a CSV file: the file's name without its
// folder and extension, made a name a sheet may have.
std::string CsvSheetName(const std::string& fileName);

} // namespace platform::sheet::files
