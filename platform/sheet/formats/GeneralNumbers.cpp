// Numbers in the General format, whole and narrowed to a column's width as
// Calc narrows them. The program's view and the book's module both hold
// this file.
#include "platform/sheet/formats/GeneralNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::sheet::formats {

std::string GeneralNumberText(double x) {
    if (x == 0) return "0";
    if (!std::isfinite(x)) return "#NUM!";
    // The digits of 15 significant ones, and the power of ten of the first
    // (as printf's %.14e gives them; to_chars writes them without the
    // locale and the long division printf does, a formula's result a time).
    char buf[48];
    const auto done = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::scientific, 14);
    *done.ptr = '\0';  // the exponent is read up to here
    const std::string_view s(buf, size_t(done.ptr - buf));
    const size_t e = s.find('e');
    const bool negative = s[0] == '-';
    char digits[16];
    size_t n = 0;
    for (const char c : s.substr(0, e))
        if (c >= '0' && c <= '9' && n < sizeof digits) digits[n++] = c;
    const int exponent = std::atoi(buf + e + 1);
    while (n > 1 && digits[n - 1] == '0') --n;
    char out[40];
    size_t k = 0;
    if (negative) out[k++] = '-';
    const auto put = [&](const char* from, size_t count) {
        std::memcpy(out + k, from, count);
        k += count;
    };
    if (exponent <= -15 || exponent >= 15) {
        out[k++] = digits[0];
        if (n > 1) out[k++] = '.', put(digits + 1, n - 1);
        char tail[8];
        const int t = std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        put(tail, size_t(t));
    } else if (exponent < 0) {
        out[k++] = '0', out[k++] = '.';
        std::memset(out + k, '0', size_t(-exponent - 1));
        k += size_t(-exponent - 1);
        put(digits, n);
    } else if (const auto whole = size_t(exponent) + 1; n <= whole) {
        put(digits, n);
        std::memset(out + k, '0', whole - n);
        k += whole - n;
    } else {
        put(digits, whole);
        out[k++] = '.';
        put(digits + whole, n - whole);
    }
    return std::string(out, k);
}

namespace {

// The decimals of a printed number without its trailing zeros (and the
// point when none are left); "-0" is "0".
std::string EraseTrailingZeros(std::string t) {
    const size_t e = t.find('E');
    std::string tail = e == std::string::npos ? "" : t.substr(e);
    t = t.substr(0, e);
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
    }
    if (t == "-0") t = "0";
    return t + tail;
}

// The number's 15 significant digits and the power of ten of the first,
// rounded half away from zero to `keep` digits (carrying into a new first
// digit when it must), as the General format rounds what it shows.
std::string RoundedDigits(double value, int keep, int& exponent) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    const char* e = std::strchr(buf, 'e');
    for (const char* c = buf; c < e; ++c)
        if (*c >= '0' && *c <= '9') digits += *c;
    exponent = std::atoi(e + 1);
    if (keep >= int(digits.size())) return digits + std::string(size_t(keep) - digits.size(), '0');
    if (keep < 0) return {};
    if (keep == 0) {
        // Only the rounding is left: one unit of the next power, or nothing.
        if (digits[0] < '5') return {};
        ++exponent;
        return "1";
    }
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0 && digits[size_t(i)] == '9'; --i) digits[size_t(i)] = '0';
        if (i >= 0)
            ++digits[size_t(i)];
        else
            digits.insert(digits.begin(), '1'), ++exponent, digits.pop_back();
    }
    return digits;
}

// Scientific with `decimals` in the mantissa and at least two digits in
// the exponent: "1.2346E-05".
std::string Scientific(double value, int decimals) {
    int exponent = 0;
    const std::string digits = RoundedDigits(value, 1 + std::clamp(decimals, 0, 14), exponent);
    std::string t = std::string(std::signbit(value) ? "-" : "") + digits.substr(0, 1);
    if (digits.size() > 1) t += "." + digits.substr(1);
    t = EraseTrailingZeros(t);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return t + tail;
}

// Fixed with `decimals` after the point, trailing zeros erased.
std::string Fixed(double value, int decimals) {
    int exponent = 0;
    // First the power of ten of the first digit, then the digits down to
    // the last decimal (a carry may raise that power).
    RoundedDigits(value, 15, exponent);
    std::string digits = RoundedDigits(value, exponent + 1 + decimals, exponent);
    if (digits.find_first_not_of('0') == std::string::npos) return "0";
    std::string whole = "0", frac;
    if (exponent >= 0) {
        if (digits.size() < size_t(exponent) + 1) digits.append(size_t(exponent) + 1 - digits.size(), '0');
        whole = digits.substr(0, size_t(exponent) + 1);
        frac = digits.substr(size_t(exponent) + 1);
    } else {
        frac = std::string(size_t(-exponent - 1), '0') + digits;
    }
    return EraseTrailingZeros(std::string(std::signbit(value) ? "-" : "") + whole + (frac.empty() ? "" : "." + frac));
}

// The number in as many characters (digits counted, as Calc counts them):
// the decimals that are left after the whole digits, a sign and the
// point; scientific below 1E-4 and from 16 whole digits on.
std::string GeneralInCharacters(double value, int chars) {
    const bool negative = std::signbit(value);
    const double a = std::fabs(value);
    if (a < 1e-4 || std::ceil(std::log10(a)) > 15) {
        const int format = 6 + (negative ? 1 : 0);
        int decimals = chars > format ? chars - format : 0;
        if (decimals && negative) --decimals;
        return Scientific(value, decimals);
    }
    const double e = std::log10(a);
    const int whole = e >= 0 ? int(std::ceil(e)) : 1;
    int decimals = chars >= whole ? chars - whole : 0;
    if (decimals && negative) --decimals;
    if (decimals) --decimals;
    return Fixed(value, decimals);
}

} // namespace

std::string GeneralNumberToFit(double value, const std::string& full, int room,
                               const std::function<int(const std::string&)>& width) {
    if (width(full) <= room) return full;
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, width(std::string(1, c)));
    if (digit <= 0 || room <= 0 || !std::isfinite(value)) return "###";
    // As many characters as the room holds, dropping a decimal at a time
    // from where Calc starts. A minus sign before whole digits takes a
    // digit's place.
    const int sign = std::signbit(value) ? digit - width("-") : 0;
    // Where to start, as Calc counts: the digits the room holds, then more
    // room by what the point, the signs and an "E" of that first text save
    // against a digit each (a minus before the number takes a place of the
    // count below, so one more for it).
    int start = room / digit;
    if (start > 0) {
        int saved = 0;
        for (const char c : GeneralInCharacters(value, start))
            if (c == '.' || c == '-' || c == '+' || c == 'E') saved += digit - width(std::string(1, c));
        start = std::max(start, (room + saved) / digit);
    }
    for (int chars = start + (std::signbit(value) ? 1 : 0); chars > 0; --chars) {
        const std::string text = GeneralInCharacters(value, chars);
        if (width(text) + (text.find('E') == std::string::npos ? sign : 0) <= room) return text;
    }
    // Too many whole digits: the exponent form with the decimals that fit.
    for (int decimals = 14; decimals >= 0; --decimals) {
        const std::string text = Scientific(value, decimals);
        if (width(text) <= room) return text;
    }
    // Never past the cell's edge.
    return "###";
}

} // namespace platform::sheet::formats
