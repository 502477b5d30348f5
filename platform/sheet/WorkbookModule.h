#pragma once
// Where the workbook comes from. The program opens it as a module of its own
// (brakon_workbook.so: the formula engine and the spreadsheet file
// libraries) when the data-link window first needs a book, so that a start
// that never opens that window maps none of them; its tests and benches
// link the workbook in, and there OpenWorkbookModule has nothing to do.
#include <string>

namespace platform::sheet {

// The module's file; set at start-up, before the first book (the program only).
void SetWorkbookModulePath(const std::string& path);
// Opens the module unless it is open; throws std::runtime_error telling the
// user why where it cannot be opened. Every book needs it open: a Workbook
// made without it throws the same error.
void OpenWorkbookModule();

} // namespace platform::sheet
