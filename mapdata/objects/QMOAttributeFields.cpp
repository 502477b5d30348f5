/*
 * Checks attribute values against their field type, and packs values, field definitions and named
 * field sets into single texts and back. ValidateFieldValue does the checking: the type letter
 * picks the rule, and the value comes back in a normalised form, dates by way of ParseFieldDate
 * and FormatFieldDate. In the packed texts '|' separates values or fields and '%' the four parts
 * of a field; nothing is escaped, so a separator inside a part shifts the split.
 */
#include "mapdata/objects/QMOAttributeFields.h"

#include <algorithm>
#include <cstdio>

#include "foundation/base/QCaptions.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QFileServices.h"
#include "platform/core/Letters.h"
#include "platform/core/Locale.h"

namespace {

// A letter's position is its type index and also picks the name below, so both tables must keep
// the same order: 'N' is at 4, which gives Integer.
constexpr char kFieldTypeLetters[] = "UCLDNF";
const char* const kFieldTypeNames[] = {"Unknown", "Text", "Logical", "Date", "Integer", "Float"};

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading run of digits from position p; p moves past it.
std::string TakeDigits(const std::string& s, size_t& p)
{
    const size_t start = p;
    while (p < s.size() && IsDigit(s[p]))
        ++p;
    return s.substr(start, p - start);
}

// Zeros alone become an empty string, which is how ParseFieldDate comes to reject a month or day
// of 00.
std::string StripLeadingZeros(const std::string& s)
{
    const size_t p = s.find_first_not_of('0');
    return p == std::string::npos ? std::string() : s.substr(p);
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m indexes the table and must be 1 to 12; ParseFieldDate tests the month before it calls this.
int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

std::string FormatFieldDate(double date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    const char sep = platform::DateSeparator();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%c%02d%c%02d", y, sep, m, sep, d);
    return buffer;
}

} // namespace

int32_t GetFieldTypeIndex(const std::string& typeText)
{
    if (typeText.empty())
        return ftUnknown;
    const char c = UpperAscii(typeText[0]);
    // Only the first letter counts, in either case. Index 0 is skipped because 'U' and unlisted
    // letters end as ftUnknown anyway.
    for (int32_t i = 1; i < 6; ++i)
        if (kFieldTypeLetters[i] == c)
            return i;
    return ftUnknown;
}

std::string GetFieldTypeName(const std::string& typeText) { return kFieldTypeNames[GetFieldTypeIndex(typeText)]; }

bool ParseFieldDate(const std::string& text, double& date)
{
    const std::string s = RemoveChar(text, ' ');
    size_t p = 0;
    std::string year = TakeDigits(s, p);
    // Any single character passes as the separator, so the text need not follow the locale. With
    // none, 20240305 is taken whole as the year and fails the length test.
    if (p < s.size())
        ++p;
    std::string month = TakeDigits(s, p);
    if (p < s.size())
        ++p;
    std::string day = TakeDigits(s, p);
    year = StripLeadingZeros(year);
    month = StripLeadingZeros(month);
    day = StripLeadingZeros(day);
    // Two digits left after stripping get the century in front: 24 becomes 2024.
    if (year.size() == 2)
        year = "20" + year;
    if (year.size() != 4 || month.empty() || month.size() > 2 || day.empty() || day.size() > 2)
        return false;
    // The tests above leave one to four digits in each part, so stoi cannot throw.
    const int y = std::stoi(year), m = std::stoi(month), d = std::stoi(day);
    if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return false;
    // date is written only on success; a failed parse leaves the caller's value alone.
    date = EncodeDate(y, m, d);
    return true;
}

bool ValidateFieldValue(const std::string& value, std::string& normalised, const std::string& typeLetter,
                        const std::string& lengthText, std::string& error)
{
    // Cleared before value is read, so the two must not be the same string.
    normalised.clear();
    error.clear();
    const int32_t type = GetFieldTypeIndex(typeLetter);
    int32_t maxLength = 1;
    if (type == ftText && !TryStrToInt(lengthText, maxLength))
        maxLength = 1;
    // Text loses '|' because JoinFieldValues separates values with it. Other types lose their
    // blanks, so "1 234" is checked as 1234.
    const std::string cleaned = type == ftText ? RemoveChar(value, '|') : RemoveChar(value, ' ');
    // An empty value passes for every type, even the unknown one.
    if (cleaned.empty())
        return true;
    const std::string trimmed = TrimBlanks(cleaned);
    switch (type) {
    case ftText:
        // The length is in letters: a letter beyond 1252 (a macron) is one,
        // however many bytes the program holds it in, and is never split.
        normalised = cleaned.substr(0, platform::LetterOffset(cleaned, static_cast<size_t>(std::max(0, maxLength))));
        // The shortened text stays in normalised although the check fails: abcd with length 3
        // gives abc and an error.
        if (cleaned.size() > normalised.size()) {
            error = "Value exceeds maximum field length [" + std::to_string(maxLength) + "]";
            return false;
        }
        return true;
    case ftLogical: {
        const char first = UpperAscii(cleaned[0]);
        // Set before the check below, so a rejected "maybe" still leaves No here.
        normalised = (first == '1' || first == 'Y' || first == 'T') ? "Yes" : "No";
        const char c = trimmed.empty() ? '\0' : UpperAscii(trimmed[0]);
        if (c == '0' || c == '1' || c == 'F' || c == 'N' || c == 'T' || c == 'Y')
            return true;
        error = "Illegal boolean value (Yes/No, True/False, 1/0 allowed)";
        return false;
    }
    case ftDate: {
        double date = TodayDayNumber();
        if (ParseFieldDate(cleaned, date)) {
            normalised = FormatFieldDate(date);
            return true;
        }
        error = "Illegal date";
        return false;
    }
    case ftInteger: {
        int32_t n = 0;
        if (TryStrToInt(trimmed, n)) {
            // The typed digits are kept, not rewritten from n: 007 stays 007.
            normalised = cleaned;
            return true;
        }
        error = "Illegal integer value";
        return false;
    }
    case ftFloat: {
        double f = 0;
        if (TryStrToFloat(trimmed, f)) {
            normalised = cleaned;
            return true;
        }
        error = "Illegal float value";
        return false;
    }
    default:
        // A non-empty value of unknown type fails with an empty error text, so callers must go by
        // the result.
        return false;
    }
}

bool IsFieldValueValid(const std::string& value, const std::string& typeLetter, const std::string& lengthText,
                       std::string& error)
{
    std::string normalised;
    return ValidateFieldValue(value, normalised, typeLetter, lengthText, error);
}

void JoinFieldValues(const TQStringList& list, int32_t n, std::string& text)
{
    text.clear();
    // A negative n gives an empty text.
    const int32_t count = std::min<int32_t>(n, static_cast<int32_t>(list.size()));
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += '|';
        text += list[i];
    }
}

void SplitFieldValues(const std::string& text, TQStringList& list, int32_t count)
{
    SplitText(text, list, '|');
    // Forces exactly count entries: a|b with 3 gains an empty one, with 1 keeps only a. A negative
    // count leaves the split as it is.
    if (count >= 0)
        list.resize(static_cast<size_t>(count));
}

void BuildFieldSpec(const TQStringList& names, const TQStringList& displayNames, const TQStringList& typeLetters,
                    const TQStringList& lengths, int32_t& count, std::string& text)
{
    // The shortest list sets the number of fields; surplus entries in the others are ignored.
    count = static_cast<int32_t>(std::min({names.size(), displayNames.size(), typeLetters.size(), lengths.size()}));
    text.clear();
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += '|';
        text += names[i] + "%" + displayNames[i] + "%" + typeLetters[i] + "%" + lengths[i];
    }
}

void ParseFieldSpec(const std::string& text, TQStringList& names, TQStringList& displayNames,
                    TQStringList& typeLetters, TQStringList& lengths)
{
    names.clear();
    displayNames.clear();
    typeLetters.clear();
    lengths.clear();
    TQStringList items, parts;
    SplitText(text, items, '|');
    for (const std::string& item : items) {
        SplitText(item, parts, '%');
        // An item without exactly four parts is left out of all four lists, so equal indexes still
        // describe the same field.
        if (parts.size() != 4)
            continue;
        names.push_back(parts[0]);
        displayNames.push_back(parts[1]);
        typeLetters.push_back(parts[2]);
        lengths.push_back(parts[3]);
    }
}

std::string JoinFieldSetText(const std::string& setName, const std::string& definition)
{
    return TrimBlanks(setName) + "|" + definition;
}

std::string GetFieldSetName(const std::string& text)
{
    // Only the first '|' ends the name, as the definition has its own between fields.
    const size_t p = text.find('|');
    return p == std::string::npos ? std::string("Default") : text.substr(0, p);
}

std::string GetFieldSetSpec(const std::string& text)
{
    const size_t p = text.find('|');
    // Text without a '|' is all definition, and GetFieldSetName then answers Default.
    return p == std::string::npos ? text : text.substr(p + 1);
}
