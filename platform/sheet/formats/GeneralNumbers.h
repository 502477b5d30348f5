#pragma once
// Numbers in the General format: a spreadsheet's general form (15
// significant digits), and the same narrowed to a column's width.
#include <functional>
#include <string>

namespace platform::sheet::formats {

// A number in a spreadsheet's general form: 15 significant digits, written
// out from 1E-14 to below 1E+15 ("0.00001", "123456789012345"), as a power
// of ten beyond ("1E+20", "1.5E-16").
std::string GeneralNumberText(double x);

// The text a number in the General format shows in `room` pixels, as a
// spreadsheet shows it in a narrow column: `full` (its shortest text) when
// that fits; else rounded to the decimals that fit (a minus sign taking a
// digit's place), in scientific form for tiny and huge numbers and for
// whole digits too many for the room; "###" when not even that fits. A
// number is never cut. `width` measures a text in pixels.
std::string GeneralNumberToFit(double value, const std::string& full, int room,
                               const std::function<int(const std::string&)>& width);

} // namespace platform::sheet::formats
