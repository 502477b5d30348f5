#pragma once
// Numbers as a cell shows them through a spreadsheet number format code
// ("dd/mm/yyyy", "hh:mm:ss", "#,##0.00", "0%"), and the format a formula's
// result takes when its cell has none. Inside this library only.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sheet/formats/NumberFormatCodes.h"

namespace platform::sheet {

// The number shown through the code: dates and times (serial days since
// 30 December 1899, as spreadsheets count them), digits, grouping,
// percentages, exponents, fractions, literal texts, colours, locale and
// currency tags, conditions and up to four sections (positive; negative;
// zero; text), as LibreOffice Calc shows them. An empty code or "General"
// gives the number's shortest text.
std::string FormatNumber(double value, std::string_view code);
// The same, and the colour the code paints the number in ([Red]):
// 0xFF000000 with its RGB, 0 for the cell's own.
std::string FormatNumber(double value, std::string_view code, uint32_t& colour);
// A number as a cell in the General format shows it (not as a formula or
// the cell's editor writes it): whole numbers below 2^53 with every digit,
// larger ones and those from 1E+15 with 15 digits and an exponent of three
// ("9.00719925474099E+015"), small ones in exponent form below 1E-9 or
// where the plain form would need more than 16 decimals ("1E-10",
// "1.23456789E-09").
std::string GeneralShownText(double value);
// A text through the code's text section (the fourth, or a lone one with
// "@"); the text as it is when the code has none.
std::string FormatText(const std::string& text, std::string_view code);

// The code a formula's numeric result shows in when its cell has no format
// of its own and what the formula reads implies a kind of number but no
// cell's code (formula::FormulaImpliedFormat): a date, a time or both, an
// elapsed time, a percentage; empty for a plain number.
std::string ImpliedNumberFormat(formats::CodeKind kind);

// Built-in number formats of .xlsx files by their number (0..49), as codes;
// empty for an unknown number.
std::string BuiltInNumberFormat(size_t id);

} // namespace platform::sheet
