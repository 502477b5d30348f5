#pragma once
// The rounding the number formats, the functions and the book share: to
// decimal places through 15 significant digits, as a spreadsheet shows and
// compares numbers.
#include <cstdint>
#include <string>

namespace platform::sheet::formats {

enum class RoundMode : int8_t { Down = -1, HalfUp = 0, Up = 1 };  // away from / toward zero
// x rounded to `digits` decimals (negative: tens, hundreds...) through its
// decimal form of 15 significant digits, so that 1.005 rounds to 1.01.
double RoundDecimal(double x, double digits, RoundMode mode);
// x at 15 significant digits, as a spreadsheet shows and compares it.
double Approx15(double x);
// |x| in fixed notation with that many decimals (up to 30), at most 15
// significant digits and zeros after them, as a spreadsheet shows it
// ("1E+20" as 100000000000000000000).
std::string FixedDigits(double x, int decimals);

// Whether two numbers are equal to within a spreadsheet's last bits.
bool NearlyEqual(double a, double b);

} // namespace platform::sheet::formats
