#pragma once
// A workbook as one text (sheets, cells with their inputs, shown texts and
// styles, merges) for comparing whole books in tests.
#include <string>

namespace platform::sheet {
class Workbook;
std::string DumpBook(const Workbook& book);
} // namespace platform::sheet
