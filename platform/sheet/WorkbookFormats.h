#pragma once
// Numbers as a cell shows them through a spreadsheet number format code
// ("dd/mm/yyyy", "hh:mm:ss", "#,##0.00", "0%"), and the format a formula's
// result takes when its cell has none. Inside this library only.
#include <string>
#include <string_view>

namespace platform::sheet {

// The number shown through the code: dates and times (serial days since
// 30 December 1899, as spreadsheets count them), digits, grouping,
// percentages, exponents, literal texts and up to four sections
// (positive; negative; zero; text). An empty code or "General" gives the
// number's shortest text.
std::string FormatNumber(double value, std::string_view code);

// The code a formula's numeric result shows in when its cell has no format
// of its own: a date, a time or both for the functions that give them
// (those a spreadsheet shows so); empty for a plain number. `formula` is
// the text after the "=".
std::string ImpliedNumberFormat(std::string_view formula);

// Built-in number formats of .xlsx files by their number (0..49), as codes;
// empty for an unknown number.
std::string BuiltInNumberFormat(size_t id);

} // namespace platform::sheet
