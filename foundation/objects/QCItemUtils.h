#pragma once
// Work over item values and item classes for the whole program: names of
// property kinds, comparison of one property of two items, aggregates over
// the items of a class below a container, class look-up by code among the
// allowed child classes and the containment test between classes. (The
// value text, clone and assignment are members of TQCItem.)
#include <cstdint>
#include <string>

class TQC;
class TQCItem;
class TQCItemClass;

std::string GetPropertyTypeName(uint8_t kind, uint8_t subType);
// Negative, 0 or positive.
double CompareItemProperty(TQCItem* a, TQCItem* b, int index);

enum TQAggregateMode { amNth = 0, amSum = 1, amSumOfSquares = 2, amAverage = 3, amCount = 4 };
long double ComputeChildAggregate(int mode, bool asDouble, TQC* container, int16_t classCode, int ordinal,
                                  const std::string& tag, int& count, bool bridges);

// 0 not found, 1 found among the allowed child classes, 2 through a bridge.
int FindClassByCodeInTree(const TQCItemClass* cls, int16_t classCode, const TQCItemClass*& found, bool recursive,
                          bool bridges);
// 0 no, 1 the class is or holds the target, 2 through a bridge, 3 through a link property.
int ClassCanContain(const TQCItemClass* cls, const TQCItemClass* target, bool exact, bool recursive, bool bridges,
                    bool link);

// A number with two decimals and the user's decimal separator (fixed-point,
// 15 significant digits), as value texts and the stream show numbers.
std::string FormatNumberTwoDecimals(long double value);
// The whole-day part of a day number as the user writes short dates: the
// platform's date separator and field order (d/mm/yyyy, m/dd/yyyy or
// yyyy/mm/dd, with that separator).
std::string FormatDateText(double date);
// A date in the user's short-date form, else in the form d/m/yyyy; a year of
// two digits is read as 1950 to 2049. False when the text is neither.
bool ParseDateText(const std::string& text, double& date);
