#pragma once
// The .xls reader: legacy Excel 97 workbooks, values only.
#include "platform/sheet/Workbook.h"

#include <string>

namespace platform::sheet::files {

// The file's sheets and their values into the book, in place of its own.
bool ImportXls(Workbook& book, const std::string& fileName, std::string& error);

} // namespace platform::sheet::files
