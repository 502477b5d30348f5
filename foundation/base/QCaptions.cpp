/*
 * Turns enumeration values, list positions and colours into display text, and converts between
 * calendar dates and day numbers. Enumeration captions start from NameOf, which absorbs values
 * outside the list, and then go through one of two splitting rules: the pairwise test in
 * IsCaptionWordBreak or the capital-and-digit scan in EnumNameToCaption. The fixed lists are
 * constant tables read through Pick and FillAll, so a caption and its row in a filled list come
 * from the same place. Date functions meet in DaysFromCivil and DecodeDate, which both count from
 * kDay0. Nothing here changes shared state.
 */
#include "foundation/base/QCaptions.h"

#include "foundation/base/QSError.h"

#include <algorithm>
#include <cmath>

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsLetter(char c) { char u = Upper(c); return u >= 'A' && u <= 'Z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns a reference, so a valid value's result lives only as long as the caller's list; a value
// outside it gets the static empty string.
const std::string& NameOf(const TQEnumNames& names, int value)
{
    static const std::string none;
    return (value >= 0 && value < static_cast<int>(names.size())) ? names[static_cast<size_t>(value)] : none;
}

// An index outside the table falls back to an end of it, the last entry or the first as the flag
// says. The tables must not be empty, since front and back need an entry.
std::string Pick(const std::vector<const char*>& captions, int index, bool lastWhenOutside)
{
    if (index < 0 || index >= static_cast<int>(captions.size()))
        return lastWhenOutside ? captions.back() : captions.front();
    return captions[static_cast<size_t>(index)];
}

void FillAll(TQStringList& list, const std::vector<const char*>& captions)
{
    list.assign(captions.begin(), captions.end());
}

// The position in each table is the value that callers pass, so entries may not be reordered, and
// a new one in the middle shifts the meaning of those after it.
const std::vector<const char*> kAlignment{"Left Align", "Right Align", "Centre Align"};
const std::vector<const char*> kBevel{"None", "Lowered", "Raised", "Space"};
const std::vector<const char*> kCompareOp{"=", "not =", "<", ">", "<=", ">="};
const std::vector<const char*> kPenStyle{"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot", "None"};
const std::vector<const char*> kBrushStyle{"Solid", "Clear", "Horizontal", "Vertical", "Forward Diagonal",
                                           "Backwards Diagonal", "Cross", "Diagonal Cross", "Textured"};
const std::vector<const char*> kDateReference{"Specified Date", "Today", "Months From Today",
                                              "Months From Specified Date"};

struct NamedColour {
    const char* Name;
    uint8_t R, G, B;
};
const NamedColour kColours[] = {
    {"Aqua", 0, 255, 255},   {"Black", 0, 0, 0},       {"Blue", 0, 0, 255},     {"Dark Gray", 128, 128, 128},
    {"Fuchsia", 255, 0, 255}, {"Green", 0, 128, 0},    {"Lime", 0, 255, 0},     {"Light Gray", 192, 192, 192},
    {"Maroon", 128, 0, 0},   {"Navy", 0, 0, 128},      {"Olive", 128, 128, 0},  {"Purple", 128, 0, 128},
    {"Red", 255, 0, 0},      {"Teal", 0, 128, 128},    {"White", 255, 255, 255}, {"Yellow", 255, 255, 0},
};

// Days since 1 March 0000 of a proleptic Gregorian date (civil algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February therefore belong to the year before.
    y -= m <= 2;
    // Integer division rounds toward zero, so a negative year is moved down by 399 first to land
    // in the right 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Gives the day within the March-based year, 1 March being 0. For 30 December the month
    // becomes 9, (153 * 9 + 2) / 5 is 275, and adding 30 - 1 gives 304.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

const int64_t kDay0 = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

} // namespace

// Breaks between a lower-case and an upper-case letter, and between a letter and the digit 0 or 1
// in either order. Other digits never break: "LineStyle1" becomes "Line Style 1", but "Style2"
// stays whole.
bool IsCaptionWordBreak(char ch, char before)
{
    const bool cLetter = IsLetter(ch), pLetter = IsLetter(before);
    const bool cBit = ch == '0' || ch == '1', pBit = before == '0' || before == '1';
    return (pLetter && cLetter && IsLower(before) && IsUpper(ch)) || (pLetter && cBit) || (pBit && cLetter);
}

std::string EnumValueCaption(const TQEnumNames& names, int value, int prefixLength, bool split)
{
    std::string name = NameOf(names, value);
    // The cut is held to the name's length because substr throws when it starts past the end; a
    // short or missing name just ends up empty.
    if (prefixLength > 0)
        name = name.substr(std::min<size_t>(static_cast<size_t>(prefixLength), name.size()));
    if (!split)
        return name;
    // Runs from the end so that an inserted space does not move the positions still to be tested.
    // Names of fewer than two characters skip the loop.
    for (size_t i = name.size(); i-- > 1;)
        if (IsCaptionWordBreak(name[i], name[i - 1]))
            name.insert(i, 1, ' ');
    return name;
}

// Both ends are included, and a value without a name still adds an empty line, so row n stays
// value first + n.
void FillEnumCaptions(TQStringList& list, const TQEnumNames& names, int first, int last, bool split,
                      int prefixLength)
{
    list.clear();
    for (int v = first; v <= last; ++v)
        list.push_back(EnumValueCaption(names, v, prefixLength, split));
}

// With split set, skips everything before the first capital or digit, then puts a space before
// each later capital and before a digit that starts a number: "psDashDot" gives "Dash Dot" and
// "psA12B" gives "A 12 B". A name with neither capital nor digit gives an empty caption. Without
// split the name comes back whole, prefix included.
std::string EnumNameToCaption(const TQEnumNames& names, int value, bool split)
{
    const std::string& name = NameOf(names, value);
    if (!split)
        return name;
    size_t start = 0;
    while (start < name.size() && !IsUpper(name[start]) && !IsDigit(name[start]))
        ++start;
    std::string caption;
    // Lower-case letters leave this mark alone, so digits parted only by them are not split:
    // "A1b2" gives "A 1b2".
    char lastMark = 0; // the last upper-case letter or digit met
    for (size_t i = start; i < name.size(); ++i) {
        const char c = name[i];
        const bool mark = IsUpper(c) || IsDigit(c);
        if (mark && !caption.empty() && !(IsDigit(c) && IsDigit(lastMark)))
            caption += ' ';
        caption += c;
        if (mark)
            lastMark = c;
    }
    return caption;
}

void FillEnumNames(TQStringList& list, const TQEnumNames& names, int first, int last)
{
    list.clear();
    for (int v = first; v <= last; ++v)
        list.push_back(EnumNameToCaption(names, v, true));
}

std::string AlignmentCaption(int index) { return Pick(kAlignment, index, false); }
void FillAlignmentCaptions(TQStringList& list) { FillAll(list, kAlignment); }
std::string BevelCaption(int index) { return Pick(kBevel, index, false); }
void FillBevelCaptions(TQStringList& list) { FillAll(list, kBevel); }
// Unlike the other lists, an index outside this one gives the last entry, ">=", and not the first.
std::string CompareOpCaption(int index) { return Pick(kCompareOp, index, true); }
void FillCompareOpCaptions(TQStringList& list) { FillAll(list, kCompareOp); }
std::string PenStyleCaption(int index) { return Pick(kPenStyle, index, false); }
void FillPenStyleCaptions(TQStringList& list) { FillAll(list, kPenStyle); }
std::string BrushStyleCaption(int index) { return Pick(kBrushStyle, index, false); }
void FillBrushStyleCaptions(TQStringList& list) { FillAll(list, kBrushStyle); }
std::string DateReferenceCaption(int index) { return Pick(kDateReference, index, false); }
void FillDateReferenceCaptions(TQStringList& list) { FillAll(list, kDateReference); }

std::string ColorToIdent(uint32_t color)
{
    // The whole 32-bit value is compared, so a colour with anything in its top byte matches no
    // name.
    for (const auto& c : kColours)
        if (color == (uint32_t(c.R) | uint32_t(c.G) << 8 | uint32_t(c.B) << 16))
            return c.Name;
    return std::string();
}

bool IdentToColor(const std::string& name, uint32_t& color)
{
    for (const auto& c : kColours)
        if (name == c.Name) {
            color = uint32_t(c.R) | uint32_t(c.G) << 8 | uint32_t(c.B) << 16;
            return true;
        }
    return false;
}

void DecodeDate(double date, int& year, int& month, int& day)
{
    // A number read from a damaged file may lie far outside any calendar
    // (or be NaN): hold it to 1 January 0001 .. 31 December 9999, which
    // every caller can name, instead of overflowing the day count.
    if (std::isnan(date))
        date = 0.0;
    // NaN has to be replaced before this line: clamp would let it through, and converting it to an
    // integer is undefined.
    date = std::clamp(date, -693593.0, 2958465.0);
    // Civil-from-days on the whole-day part.
    int64_t z = static_cast<int64_t>(std::floor(date)) + kDay0;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
    // era, 0 to 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day number 1 has doy 305 here: mp is 1527 / 153 = 9, the day
    // is 305 - 275 + 1 = 31 and the month 12, which is 31 December 1899.
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The parts are not checked. The month must be 1 to 12, while a day too large runs on into the
// next month: 31 April gives the number of 1 May.
double EncodeDate(int year, int month, int day) { return static_cast<double>(DaysFromCivil(year, month, day) - kDay0); }

int GetYearOfDate(double date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return y;
}

int GetDayOfDate(double date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return d;
}

// The year is held to 1900..3000 first, because the length of February depends on it. A month
// outside 1..12 becomes January, not the nearer end, and the day is then held to that month: 31
// February 2023 gives 28 February, and day 40 of month 13 in 2024 gives 31 January 2024.
double EncodeDateClamped(uint16_t year, uint16_t month, uint16_t day)
{
    int y = std::clamp<int>(year, 1900, 3000);
    int m = (month == 0 || month > 12) ? 1 : month;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int last = kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
    int d = day == 0 ? 1 : std::min<int>(day, last);
    return EncodeDate(y, m, d);
}

void ComplexAdd(const TQComplex& a, const TQComplex& b, TQComplex& result) { result = {a.Re + b.Re, a.Im + b.Im}; }

void ComplexMul(const TQComplex& a, const TQComplex& b, TQComplex& result)
{
    // Both parts are computed before result is assigned, so result may be the same object as a or
    // b.
    result = {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}

void ComplexDiv(const TQComplex& a, const TQComplex& b, TQComplex& result)
{
    const double norm = b.Re * b.Re + b.Im * b.Im;
    if (norm == 0)
        throw EQSError("Floating point division by zero");
    // Divides by multiplying with the conjugate over the squared length: (1 + 2i) / (3 + 4i) has
    // norm 25 and gives 0.44 + 0.08i. A zero divisor throws before result is touched.
    ComplexMul(a, TQComplex{b.Re / norm, -b.Im / norm}, result);
}

void ComplexScale(const TQComplex& a, double factor, TQComplex& result) { result = {a.Re * factor, a.Im * factor}; }

void DebugLog(const std::string&) {}
