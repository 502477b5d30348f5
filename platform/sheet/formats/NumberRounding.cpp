/*
 * Rounds and prints doubles by way of decimal text, so that halves are judged on fifteen
 * significant digits and not on the binary value beneath. Rounding and printing cut the same digit
 * string at the decimal point plus the wanted places, and strtod turns text back into the nearest
 * double. The functions share no state.
 */
#include "platform/sheet/formats/NumberRounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::sheet::formats {

double RoundDecimal(double x, double digits, RoundMode mode) {
    if (x == 0 || !std::isfinite(x) || std::isnan(digits)) return x;
    digits = std::trunc(digits);
    if (digits > 400) return x;
    if (digits < -400) digits = -400;
    // The fifteen significant digits and the place of the first.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    std::string ds(1, buf[0]);
    ds.append(buf + 2, 14);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // How many of the fifteen digits survive: 2.675 to 2 places has exponent 0, so keep is 3, head
    // "267", rest "5...", giving 268e-2.
    const long keep = long(exponent) + 1 + long(digits);
    if (keep >= 15) return x;
    std::string head = keep > 0 ? ds.substr(0, size_t(keep)) : std::string();
    const std::string rest = keep > 0 ? ds.substr(size_t(keep)) : ds;
    bool bump = false;
    switch (mode) {
    // With keep negative the first digit lies beyond the rounding place: 0.0009 to 2 places stays
    // 0 despite its 9.
    case RoundMode::HalfUp: bump = keep >= 0 && rest[0] >= '5'; break;
    case RoundMode::Up: bump = rest.find_first_not_of('0') != std::string::npos; break;
    case RoundMode::Down: break;
    }
    if (head.empty()) head = "0";
    if (bump) {
        size_t i = head.size();
        while (i > 0 && head[i - 1] == '9') head[--i] = '0';
        // Every digit was a 9 and the carry needs a new place: 9.99 to 1 place goes "99", "00",
        // "100", then 100e-1.
        if (i == 0)
            head.insert(head.begin(), '1');
        else
            ++head[i - 1];
    }
    head += 'e';
    head += std::to_string(long(-digits));
    const double r = std::strtod(head.c_str(), nullptr);
    return x < 0 ? -r : r;
}

double Approx15(double x) {
    if (x == 0 || !std::isfinite(x)) return x;
    // A whole number of 15 digits or fewer is its own nearest (a column
    // index, a count: the usual argument).
    if (std::fabs(x) < 1e15 && x == std::trunc(x)) return x;
    char buf[48];
    // to_chars writes no terminator, so a byte is held back for the one strtod needs.
    const auto done = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::scientific, 14);
    *done.ptr = '\0';
    return std::strtod(buf, nullptr);
}

bool NearlyEqual(double a, double b) {
    if (a == b) return true;
    // Zero equals only zero, since the tolerance is relative, about 3.6e-15 of the larger
    // magnitude.
    if ((a < 0) != (b < 0) || a == 0 || b == 0) return false;
    return std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * 0x1p-48;
}

std::string FixedDigits(double x, int decimals) {
    x = std::fabs(x);
    std::string whole = "0", frac;
    if (x != 0 && std::isfinite(x)) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.14e", x);
        std::string ds(1, buf[0]);
        ds.append(buf + 2, 14);
        const int point = std::atoi(std::strchr(buf, 'e') + 1) + 1;  // digits before the point
        if (point <= 0) {
            frac = std::string(size_t(-point), '0') + ds;
        } else if (point >= 15) {
            whole = ds + std::string(size_t(point - 15), '0');
        } else {
            whole = ds.substr(0, size_t(point));
            frac = ds.substr(size_t(point));
        }
    }
    // Pads or cuts, never rounds: 1.999 at 2 decimals gives "1.99".
    frac.resize(size_t(std::max(decimals, 0)), '0');
    return frac.empty() ? whole : whole + "." + frac;
}

} // namespace platform::sheet::formats
