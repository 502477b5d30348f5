#pragma once
// Attribute fields of user map objects, in the manner of a dBASE table: each
// field has a name, a display name, a type letter and a length; each object
// a list of values, one per field. All of it is kept as plain texts:
//
// - a field definition: one item per field, items separated by "|",
//   each "name%display name%type letter%length";
// - a field set (a named configuration): "set name|definition"; a text
//   without "|" is a definition alone, of the set "Default";
// - a value list: the values of one object in field order, separated by
//   "|" (so no value holds a "|").
//
// Type letters: "C" text, "L" logical, "D" date, "N" integer, "F" float;
// anything else is unknown. Values are checked and normalised per type:
// texts are cut to the field length in letters, logical values become
// "Yes" or "No", dates "YYYY/MM/DD" with the user's date separator, numbers
// lose their blanks; floats read the user's decimal separator.
#include <cstdint>
#include <string>

#include "foundation/base/QStrUtils.h"

enum TQFieldType : int32_t {
    ftUnknown = 0,
    ftText = 1,
    ftLogical = 2,
    ftDate = 3,
    ftInteger = 4,
    ftFloat = 5,
};

// From the first character of the type text, upper-cased; 0 for any other
// character and for an empty text.
int32_t GetFieldTypeIndex(const std::string& typeText);
// "Unknown", "Text", "Logical", "Date", "Integer", "Float".
std::string GetFieldTypeName(const std::string& typeText);

// Whether the value is acceptable for a field of the type and length; the
// normalised value and the error text come with it (both may be empty).
bool ValidateFieldValue(const std::string& value, std::string& normalised, const std::string& typeLetter,
                        const std::string& lengthText, std::string& error);
bool IsFieldValueValid(const std::string& value, const std::string& typeLetter, const std::string& lengthText,
                       std::string& error);

// A date typed by the user: year, month and day, each a run of digits with
// one separator character between them, blanks ignored; a year of two
// digits (after its leading zeros) is 20xx. The date (a day number since 30
// December 1899) is set only when the text is a date.
bool ParseFieldDate(const std::string& text, double& date);

// The first min(n, list count) values joined with "|"; empty when none.
void JoinFieldValues(const TQStringList& list, int32_t n, std::string& text);
// Splits at "|"; with count >= 0 the list is then cut or padded with empty
// values to exactly count entries.
void SplitFieldValues(const std::string& text, TQStringList& list, int32_t count);

// count = the smallest of the four list counts.
void BuildFieldSpec(const TQStringList& names, const TQStringList& displayNames, const TQStringList& typeLetters,
                    const TQStringList& lengths, int32_t& count, std::string& text);
// Items of exactly four parts add one entry to each list; others are
// skipped.
void ParseFieldSpec(const std::string& text, TQStringList& names, TQStringList& displayNames,
                    TQStringList& typeLetters, TQStringList& lengths);

std::string JoinFieldSetText(const std::string& setName, const std::string& definition);
std::string GetFieldSetName(const std::string& text);
std::string GetFieldSetSpec(const std::string& text);
