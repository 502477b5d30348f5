/*
 * Writes numbers, distances, sizes, durations, angles, coordinates and colours as text, and reads
 * several of them back. Fractional output goes through FloatToStrDigits and fractional input
 * through TryStrToFloat, and both follow the platform's decimal separator, so text must be read
 * under the same separator it was written with. Coordinate input runs from ParseCoordinateText
 * through the pair and angle parsers to the conversion callbacks of the record. Failure is
 * reported in different ways: false, a result code, a fixed colour value or EConvertError,
 * depending on the function.
 */
#include "foundation/base/QValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "foundation/base/QMath.h"
#include "foundation/base/QStrUtils.h"
#include "platform/core/Locale.h"

namespace {

// Splits at the first comma; false when there is none.
bool SplitAtComma(const std::string& text, std::string& first, std::string& rest) {
    // Without a comma neither output is touched. The text must not be the same string as first,
    // which is overwritten before rest is cut from the text.
    const std::size_t c = text.find(',');
    if (c == std::string::npos) return false;
    first = text.substr(0, c);
    rest = text.substr(c + 1);
    return true;
}

// A coordinate pair: under a decimal comma a ";" (when there is one) splits it,
// since the first comma may be a decimal separator.
bool SplitPair(const std::string& text, std::string& first, std::string& rest) {
    // With a decimal comma "1,5;2,5" gives "1,5" and "2,5". With a decimal point a ";" is not
    // looked for, and only a comma separates.
    const std::size_t semi = platform::DecimalSeparator() == ',' ? text.find(';') : std::string::npos;
    if (semi == std::string::npos) return SplitAtComma(text, first, rest);
    first = text.substr(0, semi);
    rest = text.substr(semi + 1);
    return true;
}

// Fifteen significant digits are what a double holds reliably, so binary noise such as
// 0.30000000000000004 stays out of the text.
std::string Fixed(double value, int decimals) { return FloatToStrDigits(decimals, ffFixed, 15, value); }

// Digits of a number that is value * 10^decimals rounded (half away from
// zero on the decimal digits, as people round), with the separator put in.
std::string PlaceSeparator(std::string digits, int decimals, bool negative) {
    // FloatToStrDigits passes an empty string when nothing of the value reaches the kept decimals.
    if (digits.empty()) digits.push_back('0');
    // At least one digit must stand before the separator: "5" with 2 decimals is padded to "005"
    // and becomes "0.05".
    if (static_cast<int>(digits.size()) < decimals + 1)
        digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
    if (digits.find_first_not_of('0') == std::string::npos) negative = false; // no "-0.00"
    if (decimals > 0) digits.insert(digits.size() - decimals, 1, platform::DecimalSeparator());
    if (negative) digits.insert(digits.begin(), '-');
    return digits;
}

std::string TwoDigits(int64_t v) {
    std::string s = std::to_string(v);
    // Negative numbers and those from 10 up pass through unchanged.
    if (v >= 0 && v < 10) s.insert(s.begin(), '0');
    return s;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string Hex2(int v) {
    char buf[4];
    // The mask keeps the low byte only, so the result is two digits plus the closing zero and fits
    // the buffer; 256 gives "00".
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

} // namespace

std::string ProjectionToStr(int code) {
    // Bits from 0x80 upward are ignored, so a code with that bit set has the same name as the code
    // without it.
    switch (code & 0x7F) {
    case mpNZMG: return "NZMG";
    case mpNZTM: return "NZTM";
    case mpWGS84: return "WGS84";
    case mpNZGD49: return "NZGD49";
    case mpEPSG3857: return "EPSG3857";
    default: return "Unknown";
    }
}

std::string LatLongFormatToStr(int format) {
    switch (format) {
    case llftDegree: return "Degrees";
    case llftDegreeMin: return "Degrees Minutes";
    case llftDegreeMinSec: return "Degrees Minutes Seconds";
    default: return "Unknown";
    }
}

std::string BoolToTrueFalse(bool value) { return value ? "True" : "False"; }
std::string BoolToYesNo(bool value, bool shortForm) {
    if (shortForm) return value ? "Y" : "N";
    return value ? "Yes" : "No";
}
std::string BoolToDigit(bool value) { return value ? "1" : "0"; }

bool TextToBool(const std::string& text) {
    if (text.empty()) return false;
    // Only the first character counts, in either case for Y and T. That covers what
    // BoolToTrueFalse, BoolToYesNo and BoolToDigit write, but a leading blank makes the answer
    // false.
    const char c = text[0];
    return c == '1' || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

// Rounds in two stages: first to precision significant digits, then on those decimal digits to the
// wanted decimals. So 2.675, held in binary slightly below that, first becomes 2.67500000000000
// and then "2.68" with 2 decimals. With ffExponent, or when the integer part has more digits than
// precision, the exponent form is written instead.
std::string FloatToStrDigits(int decimals, TFloatFormat format, int precision, double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Whole numbers; beyond the 64-bit range the exponent form below.
    if (decimals <= 0 && std::fabs(value) < 9.2e18) return std::to_string(RoundNearest64(value));
    // Seventeen digits identify any double, and the limit also keeps the printed text well inside
    // buf.
    precision = ClampInt(precision, 1, 17);
    // The value to Precision significant digits first, as the number is shown.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    const bool negative = buf[0] == '-';
    std::string digits;
    const char* p = buf + (negative ? 1 : 0);
    // Only digits are collected, so the decimal character that snprintf uses does not matter.
    // 1234.5 leaves "12345" followed by zeros and an exponent of 3, hence 4 integer digits.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    const int intDigits = exponent + 1;
    // With precision 15, 1e15 has 16 integer digits and comes here. The mantissa keeps all its
    // digits; decimals now sets the least number of exponent digits, from 0 to 4.
    if (format == ffExponent || intDigits > precision) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1) mantissa += platform::DecimalSeparator() + digits.substr(1);
        std::string e = std::to_string(std::abs(exponent));
        const int minDigits = ClampInt(decimals, 0, 4);
        if (static_cast<int>(e.size()) < minDigits) e.insert(0, minDigits - e.size(), '0');
        return (negative ? "-" : "") + mantissa + "E" + (exponent < 0 ? "-" : "+") + e;
    }
    // Takes in minus zero too, which must not show a sign. From here on decimals is above zero:
    // smaller counts have returned as whole numbers, or were so large that the exponent form took
    // them.
    if (value == 0.0) return PlaceSeparator("0", decimals, false);
    // The number of leading digits that survive. It is negative when the value lies far below the
    // last decimal: 0.0001 with 2 decimals gives -1, n stays empty and the text is "0.00".
    const int keep = intDigits + decimals;
    std::string n;
    if (keep >= 0) {
        n = digits.substr(0, std::min<std::size_t>(keep, digits.size()));
        // More digits wanted than precision supplies are filled with zeros, not with binary noise.
        if (keep > static_cast<int>(digits.size())) n.append(keep - digits.size(), '0');
        // The first dropped digit decides the rounding. With 2 decimals 0.006 keeps no digits, but
        // its 6 rounds up to "1", shown as "0.01".
        if (keep < static_cast<int>(digits.size()) && digits[keep] >= '5') {
            // The carry runs left over nines. 9.996 with 2 decimals goes from "999" to "000", gets
            // a "1" in front and is shown as "10.00".
            int i = static_cast<int>(n.size()) - 1;
            while (i >= 0 && n[i] == '9') n[i--] = '0';
            if (i >= 0) ++n[i];
            else n.insert(0, 1, '1');
        }
    }
    return PlaceSeparator(n, decimals, negative);
}

// Writes the shortest form within precision digits: trailing zeros go, and plain notation is used
// for exponents from -5 up to precision - 1. So 0.00001 stays plain, while 0.000001 becomes "1E-6"
// and, with precision 15, 1e15 becomes "1E15".
std::string FloatToStrGeneral(double value, int precision) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    precision = ClampInt(precision, 1, 17);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    const bool negative = buf[0] == '-';
    std::string digits;
    const char* p = buf + (negative ? 1 : 0);
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    // Read after rounding, so the choice of notation fits the digits shown: 999.6 with precision 3
    // has exponent 3 and becomes "1E3".
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const char sep = platform::DecimalSeparator();
    std::string out = negative ? "-" : "";
    if (exponent >= precision || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) out += sep + digits.substr(1);
        return out + "E" + (exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
    }
    if (exponent < 0) return out + "0" + sep + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    // Puts back integer zeros lost with the trailing ones: 1500 has the digits "15" and needs two
    // zeros.
    if (digits.size() <= intDigits) return out + digits + std::string(intDigits - digits.size(), '0');
    return out + digits.substr(0, intDigits) + sep + digits.substr(intDigits);
}

// The whole text must be one number; value is written only on success.
bool TryStrToFloat(const std::string& text, double& value) {
    const std::string t = TrimBlanks(text);
    const char sep = platform::DecimalSeparator();
    std::string s;
    for (char c : t) {
        // std::from_chars knows only the point, whatever the platform's separator is. Under a
        // decimal comma a typed point is therefore refused, and the character filter also keeps
        // out words such as "inf" and "nan".
        if (c == sep) s += '.';
        else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E') s += c;
        else return false;
    }
    std::size_t start = 0;
    // std::from_chars accepts no leading plus, so it is skipped. The check on the next sign stops
    // "+-5" from being read as -5.
    if (!s.empty() && s[0] == '+') {
        start = 1;
        if (s.size() > 1 && (s[1] == '+' || s[1] == '-')) return false;
    }
    if (start >= s.size()) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), v);
    // A stop before the end, as in "1-2" or "1.2.3", is a failure, and so is a number out of range
    // such as "1e999".
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double StrToFloat(const std::string& text) {
    double v = 0;
    if (!TryStrToFloat(text, v)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

// Decimal digits only, within 32 bits: "2147483648" fails. As in TryStrToFloat, value keeps its
// old content on failure.
bool TryStrToInt(const std::string& text, int32_t& value) {
    const std::string t = TrimBlanks(text);
    std::size_t start = (!t.empty() && t[0] == '+') ? 1 : 0;
    // The length is tested first, so t[1] exists when it is read.
    if (start >= t.size() || (start == 1 && t[1] == '-')) return false;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(t.data() + start, t.data() + t.size(), v, 10);
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    value = v;
    return true;
}

// A valueUnit of 1 means feet, anything else metres; displaySystem 0 shows metric units and 1
// feet, inches and miles.
std::string DistanceToStr(double value, int valueUnit, int displaySystem) {
    if (value == 0.0) return displaySystem == 1 ? "0 ft" : "0 m";
    std::string text;
    // The unit is chosen by magnitude and the sign is put back at the end, so -0.5 m gives "-50.0
    // cm".
    const double a = std::fabs(value);
    if (displaySystem == 0) {
        const double m = valueUnit == 1 ? a * 0.3048 : a;
        if (m < 0.01) text = Fixed(m * 1000.0, 2) + " mm";
        else if (m < 1.0) text = Fixed(m * 100.0, 1) + " cm";
        else if (m >= 1000.0) {
            const double km = m / 1000.0;
            // Fewer decimals as the number grows: 12345 m is above 10 km, gets 2 decimals and
            // shows as "12.35 km".
            text = Fixed(km, km > 100.0 ? 1 : km > 10.0 ? 2 : 3) + " km";
        } else text = Fixed(m, 2) + " m";
    } else if (displaySystem == 1) {
        const double ft = valueUnit == 1 ? a : a * 3.2808398950131233596;
        if (ft < 1.0) text = Fixed(ft * 12.0, 1) + " inches";
        else if (ft >= 5280.0) text = Fixed(ft / 5280.0, 3) + " miles";
        else text = Fixed(ft, 2) + " ft";
    } else {
        return "Unknown type";
    }
    return value < 0 ? "-" + text : text;
}

// Steps between units are 1000, not 1024. Larger numbers get fewer decimals before extraDecimals
// is added: 0.5 gives 500 KB without decimals, and 1536 gives 1.54 GB.
std::string SizeToStr(double sizeMB, int extraDecimals, const std::string& separator) {
    extraDecimals = ClampInt(extraDecimals, 0, 5);
    double v = sizeMB;
    std::string unit = "MB";
    if (sizeMB < 1.0) {
        v = sizeMB * 1000.0;
        unit = "KB";
    } else if (sizeMB >= 1000.0) {
        v = sizeMB / 1000.0;
        unit = "GB";
    }
    const int decimals = extraDecimals + (v < 10.0 ? 2 : v < 100.0 ? 1 : 0);
    return Fixed(v, decimals) + separator + unit;
}

// A valueUnit of 1, 2 or 3 means minutes, hours or days, anything else seconds. Precision 0 shows
// down to seconds, 1 to minutes, 2 to hours, and higher values days only. 90061 seconds at
// precision 0 give " 1day 01:01:01", with the leading blank.
std::string DurationToStr(double value, int valueUnit, int precision) {
    double s = value;
    switch (valueUnit) {
    case 1: s *= 60.0; break;
    case 2: s *= 3600.0; break;
    case 3: s *= 86400.0; break;
    default: break;
    }
    // Each part is cut off and subtracted before the next smaller one is taken, so the order from
    // days to seconds matters.
    const int64_t d = static_cast<int64_t>(std::trunc(s / 86400.0));
    s -= d * 86400.0;
    const int64_t h = static_cast<int64_t>(std::trunc(s / 3600.0));
    s -= h * 3600.0;
    const int64_t m = static_cast<int64_t>(std::trunc(s / 60.0));
    s -= m * 60.0;
    std::string text;
    if (d > 0) {
        text += ' ';
        text += std::to_string(d);
        text += d > 1 ? "days " : "day ";
    }
    // Zero hours are left out altogether, while minutes and seconds keep their colon.
    if (precision <= 2 && h > 0) text += TwoDigits(h);
    if (precision <= 1) {
        text += ':';
        text += TwoDigits(m);
    }
    if (precision == 0) {
        text += ':';
        text += TwoDigits(RoundNearest64(s));
    }
    return text;
}

// Fills on the left up to length. A longer text stays whole unless cut is set, and then its first
// characters are kept: "12345" cut to 3 is "123".
std::string PadLeft(const std::string& text, uint16_t length, char fill, bool cut) {
    std::string s = text;
    if (s.size() < length) s.insert(0, length - s.size(), fill);
    if (cut && s.size() > length) s.resize(length);
    return s;
}

// Bytes below 33 count as blanks. The cast to unsigned keeps bytes above 127 from turning negative
// and being skipped as blanks too.
bool IsCommentLine(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) >= 33)
            return line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/';
    return false;
}

void AppendStrings(std::vector<std::string>* dest, const std::vector<std::string>* source) {
    if (!dest || !source) return;
    // Inserting a vector's own range into itself is not allowed, because growth invalidates the
    // iterators being read.
    const std::vector<std::string> lines = *source; // the same list may be both
    dest->insert(dest->end(), lines.begin(), lines.end());
}

// The readers below multiply by their scale as well, so they need the inverse factor. With 0.1 and
// 1 decimal, the point 125, 40 is written as "12.5,4.0"; a scale of 10 brings it back.
std::string PointToStr(TPoint p, int decimals, double scale) {
    return Fixed(p.X * scale, decimals) + "," + Fixed(p.Y * scale, decimals);
}

bool StrToFloatPointScaled(const std::string& text, TQDoublePoint& p, double scale) {
    std::string a, b;
    double x, y;
    if (!SplitAtComma(text, a, b) || !TryStrToFloat(a, x) || !TryStrToFloat(b, y)) return false;
    p = TQDoublePoint{x * scale, y * scale};
    return true;
}

bool StrToPointScaled(const std::string& text, TPoint& p, double scale) {
    TQDoublePoint d;
    if (!StrToFloatPointScaled(text, d, scale)) return false;
    p = TPoint{RoundNearest(d.X), RoundNearest(d.Y)};
    return true;
}

std::string RectToStr(const TRect& r, int decimals, bool leftTopFirst, double scale) {
    // The order is left, top, right, bottom, or top, left, bottom, right. StrToRect must get the
    // same flag to put the numbers back in place.
    const int32_t v[4] = {leftTopFirst ? r.Left : r.Top, leftTopFirst ? r.Top : r.Left,
                          leftTopFirst ? r.Right : r.Bottom, leftTopFirst ? r.Bottom : r.Right};
    std::string s;
    for (int i = 0; i < 4; ++i) {
        if (i) s += ',';
        s += Fixed(v[i] * scale, decimals);
    }
    return s;
}

bool StrToRect(const std::string& text, TRect& r, bool leftTopFirst, double scale) {
    std::string rest = TrimBlanks(text), part;
    int32_t v[4];
    for (int i = 0; i < 4; ++i) {
        // Three parts are cut at commas and the fourth takes whatever remains. With a decimal
        // point, a fifth number therefore leaves "4,5" in the last part, which does not parse.
        if (i < 3) {
            std::string after;
            if (!SplitAtComma(rest, part, after)) return false;
            rest = after;
        } else {
            part = rest;
        }
        double d;
        if (!TryStrToFloat(part, d)) return false;
        v[i] = RoundNearest(d * scale);
    }
    // Assigned after all four numbers are read, so a failure leaves r as it was.
    r = leftTopFirst ? TRect{v[0], v[1], v[2], v[3]} : TRect{v[1], v[0], v[3], v[2]};
    return true;
}

// Degrees, minutes and seconds are split from the whole angle rounded once
// to the shown unit, so a rounded-up part carries into the next one and a
// negative angle shows the same parts as its positive twin. The sign stands
// in front of the degrees, also for angles between -1 and 0.
std::string AngleToStr(double degrees, int format, int decimals) {
    // Negative decimals ask for the default: 8 for plain degrees, 5 for minutes and 2 for seconds.
    if (format != llftDegreeMin && format != llftDegreeMinSec)
        return Fixed(degrees, decimals < 0 ? 8 : decimals);
    const bool withSeconds = format == llftDegreeMinSec;
    if (decimals < 0) decimals = withSeconds ? 2 : 5;
    decimals = std::min(decimals, 9);
    const double unitsPerDegree = (withSeconds ? 3600.0 : 60.0) * std::pow(10.0, decimals);
    // The angle becomes one whole count of the smallest shown unit. With seconds and 2 decimals a
    // degree has 360000 units, so -41.5 gives 14940000: 41 degrees, remainder 180000, 30 minutes,
    // and the text "-41 30 00.00".
    const double total = std::round(std::fabs(degrees) * unitsPerDegree);
    // Up to 9e15 a double holds whole numbers exactly. Larger angles, infinities and NaN fall back
    // to plain notation before the conversion to an integer.
    if (!std::isfinite(total) || total > 9e15) return Fixed(degrees, decimals);
    const int64_t units = static_cast<int64_t>(total);
    const int64_t perDegree = static_cast<int64_t>(unitsPerDegree);
    const int64_t scale = perDegree / (withSeconds ? 3600 : 60); // 10^decimals
    const int64_t whole = units / perDegree;
    int64_t rest = units % perDegree;
    // The sign needs a nonzero count, so an angle that rounds to zero shows no minus.
    std::string text = (degrees < 0 && units > 0 ? "-" : "") + std::to_string(whole) + " ";
    if (withSeconds) {
        const int64_t minutes = rest / (60 * scale);
        rest %= 60 * scale;
        text += TwoDigits(minutes) + " ";
    }
    // rest is the last part times 10^decimals
    const std::string last = PlaceSeparator(std::to_string(rest), decimals, false);
    // Adds a zero below 10, so the last part has two digits before its separator.
    return text + (rest < 10 * scale ? "0" + last : last);
}

// Reads degrees and minutes with optional seconds, separated by blanks; degrees alone are refused.
// Anything after the seconds, such as a hemisphere letter, makes StrToFloat throw.
double StrToAngle(const std::string& text) {
    const std::string t = TrimBlanks(text);
    const std::size_t space = t.find(' ');
    if (space == std::string::npos) throw EConvertError("'' is not a valid floating point value");
    const double deg = StrToFloat(t.substr(0, space));
    const std::string rest = TrimBlanks(t.substr(space + 1));
    const std::size_t space2 = rest.find(' ');
    // Without a second blank the position is npos, and substr then returns the whole rest as
    // minutes.
    const std::string minText = rest.substr(0, space2);
    const std::string secText = space2 == std::string::npos ? std::string() : TrimBlanks(rest.substr(space2 + 1));
    const double minutes = minText.empty() ? 0.0 : StrToFloat(minText);
    const double seconds = secText.empty() ? 0.0 : StrToFloat(secText);
    // A minute has 60 seconds and a degree 60 minutes: "41 61 00" is no angle.
    if (!(minutes >= 0 && minutes < 60) || !(seconds >= 0 && seconds < 60))
        throw EConvertError("'" + t + "' is not a valid angle");
    // "-0 30" is half a degree south: the sign of the degrees text counts.
    const double sign = std::signbit(deg) ? -1.0 : 1.0;
    return deg + sign * minutes / 60.0 + sign * seconds / 3600.0;
}

std::string LatLongToStr(double latitude, double longitude, int format, bool unsignedAngles) {
    // Taking absolute values drops the hemisphere, so the text alone no longer tells south from
    // north or west from east.
    if (unsignedAngles) {
        latitude = std::fabs(latitude);
        longitude = std::fabs(longitude);
    }
    return AngleToStr(latitude, format) + CoordinatePairSeparator() + AngleToStr(longitude, format);
}

// Both halves are parsed into locals first, so a bad longitude does not leave a new latitude
// behind. The flag must fit the text: with it each half needs blanks between its parts, without it
// a blank inside a number is refused.
bool StrToLatLong(const std::string& text, double& latitude, double& longitude, bool degreesMinutesSeconds) {
    std::string a, b;
    if (!SplitPair(text, a, b)) return false;
    if (degreesMinutesSeconds) {
        try {
            const double lat = StrToAngle(a);
            const double lon = StrToAngle(b);
            latitude = lat;
            longitude = lon;
            return true;
        } catch (const EConvertError&) {
            return false;
        }
    }
    double lat, lon;
    if (!TryStrToFloat(a, lat) || !TryStrToFloat(b, lon)) return false;
    latitude = lat;
    longitude = lon;
    return true;
}

// Must agree with SplitPair: under a decimal comma a comma between two numbers could not be told
// from the one inside them.
std::string CoordinatePairSeparator() { return platform::DecimalSeparator() == ',' ? ";" : ","; }

std::string FloatPairToStr(double a, double b, int decimals) {
    return Fixed(a, decimals) + CoordinatePairSeparator() + Fixed(b, decimals);
}

bool StrToFloatPair(const std::string& text, double& a, double& b) {
    std::string s1, s2;
    double x, y;
    if (text.empty() || !SplitPair(text, s1, s2) || !TryStrToFloat(s1, x) || !TryStrToFloat(s2, y))
        return false;
    a = x;
    b = y;
    return true;
}

namespace {

// Text is in whole grid units, while points and bounds hold tenths: "1234.56" becomes 12345.6 and
// is rounded to 12346.
int ParseGrid(const std::string& text, const TQCoordinateParseRecord& record, TPoint& native) {
    double e, n;
    if (!StrToFloatPair(text, e, n)) return kCoordUnreadable;
    TRect bounds;
    // Bounds are optional; without the callback, or when it answers false, no range is checked.
    if (record.GetGridBounds && record.GetGridBounds(bounds)) {
        const double x = e * 10.0, y = n * 10.0;
        // Tested before rounding. Bottom is the smaller northing here, and the edges themselves
        // count as inside.
        if (x < bounds.Left || x > bounds.Right || y < bounds.Bottom || y > bounds.Top) return kCoordOutOfBounds;
    }
    const TPoint grid{RoundNearest(e * 10.0), RoundNearest(n * 10.0)};
    // Without a converter the grid point itself is the native point.
    if (!record.GridToNative) {
        native = grid;
        return kCoordParsed;
    }
    TPoint p;
    if (!record.GridToNative(grid, p)) return kCoordNotConverted;
    native = p;
    return kCoordParsed;
}

} // namespace

// Kind 0 is a grid pair whose converter is optional, kind 1 a latitude and longitude pair, kind 2
// a grid pair that must have a converter. native is written only together with kCoordParsed.
int ParseCoordinateText(const std::string& text, const TQCoordinateParseRecord& record,
                        bool degreesMinutesSeconds, bool positiveLatitude, TPoint& native,
                        double& latitude, double& longitude) {
    switch (record.Kind) {
    case 0: return ParseGrid(text, record, native);
    case 1: {
        if (!record.LatLongToNative) return kCoordNotConverted;
        double lat, lon;
        if (!StrToLatLong(text, lat, lon, degreesMinutesSeconds)) return kCoordUnreadable;
        // Done before the bounds test, so both the bounds and the converter see the positive
        // latitude.
        if (positiveLatitude) lat = std::fabs(lat);
        // Handed out as soon as the text is read, so the caller also gets the angles when the
        // result is kCoordOutOfBounds or kCoordNotConverted. The grid kinds leave both untouched.
        latitude = lat;
        longitude = lon;
        TRect grid;
        TQDoubleRect deg;
        int32_t width;
        if (record.GetLatLongBounds && record.GetLatLongBounds(grid, deg, width)) {
            // Taking the smaller and larger edge makes the test independent of which way the
            // bounds run.
            if (lat < std::min(deg.Top, deg.Bottom) || lat > std::max(deg.Top, deg.Bottom) ||
                lon < std::min(deg.Left, deg.Right) || lon > std::max(deg.Left, deg.Right))
                return kCoordOutOfBounds;
        }
        TPoint p;
        if (!record.LatLongToNative(lat, lon, p)) return kCoordNotConverted;
        native = p;
        return kCoordParsed;
    }
    case 2:
        if (!record.GridToNative) return kCoordNotConverted;
        return ParseGrid(text, record, native);
    default: return kCoordNotConverted;
    }
}

int ParseCoordinateToPoint(TPoint& point, const std::string& text, const TQCoordinateParseRecord& record,
                           bool degreesMinutesSeconds, bool positiveLatitude) {
    double lat = 0, lon = 0;
    // The angles are dropped; only the point and the result code reach the caller.
    return ParseCoordinateText(text, record, degreesMinutesSeconds, positiveLatitude, point, lat, lon);
}

std::string ColorToRGBText(TColor color, const std::string& separator) {
    return std::to_string(ColorRed(color)) + separator + std::to_string(ColorGreen(color)) + separator +
           std::to_string(ColorBlue(color));
}

std::string ColorToHexRGB(TColor color, int alpha) {
    // A negative alpha leaves the alpha digits out; otherwise they come first, so 255 puts "FF" in
    // front.
    return (alpha >= 0 ? Hex2(alpha) : "") + Hex2(ColorRed(color)) + Hex2(ColorGreen(color)) +
           Hex2(ColorBlue(color));
}

std::string ColorToHexBGR(TColor color, int alpha) {
    return (alpha >= 0 ? Hex2(alpha) : "") + Hex2(ColorBlue(color)) + Hex2(ColorGreen(color)) +
           Hex2(ColorRed(color));
}

// Answers -1 unless three whole numbers are found between the separators.
TColor RGBTextToColor(const std::string& text, const std::string& separator) {
    std::string rest = TrimBlanks(text);
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        std::string part = rest;
        if (i < 2) {
            // An empty separator would match at position 0 and cut off nothing, so it counts as
            // not found.
            const std::size_t at = separator.empty() ? std::string::npos : rest.find(separator);
            if (at == std::string::npos) return -1;
            part = rest.substr(0, at);
            rest = rest.substr(at + separator.size());
        }
        if (!TryStrToInt(part, v[i])) return -1;
    }
    // The casts keep the low byte, so 256 becomes 0 and -1 becomes 255.
    return RGBColor(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]));
}

// Reads the first six characters and ignores the rest: "FF8000" gives red 255, green 128, blue 0.
// Text that starts with alpha digits would have them taken as red. Short text or a character that
// is no hex digit answers 0.
TColor HexRGBToColor(const std::string& text) {
    if (text.size() < 6) return 0;
    for (int i = 0; i < 6; ++i)
        if (!IsHexDigit(text[i])) return 0;
    // The digits were checked above, so strtol cannot stop early.
    const auto byte = [&](int at) { return static_cast<uint8_t>(std::strtol(text.substr(at, 2).c_str(), nullptr, 16)); };
    return RGBColor(byte(0), byte(2), byte(4));
}
