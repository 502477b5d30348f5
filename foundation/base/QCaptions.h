#pragma once
// Captions of enumeration values and of a few fixed choice lists, the names
// of the sixteen basic colours, and small shared helpers: date parts, a
// clamped date builder, complex arithmetic and the start-up trace sink.
#include "foundation/base/QStrUtils.h"

#include <cstdint>
#include <string>
#include <vector>

// An enumeration: the declared names of its values, value 0 first.
using TQEnumNames = std::vector<std::string>;

bool IsCaptionWordBreak(char ch, char before);
std::string EnumValueCaption(const TQEnumNames& names, int value, int prefixLength, bool split);
void FillEnumCaptions(TQStringList& list, const TQEnumNames& names, int first, int last, bool split,
                      int prefixLength);
std::string EnumNameToCaption(const TQEnumNames& names, int value, bool split);
void FillEnumNames(TQStringList& list, const TQEnumNames& names, int first, int last);

std::string AlignmentCaption(int index);
void FillAlignmentCaptions(TQStringList& list);
std::string BevelCaption(int index);
void FillBevelCaptions(TQStringList& list);
std::string CompareOpCaption(int index);
void FillCompareOpCaptions(TQStringList& list);
std::string PenStyleCaption(int index);
void FillPenStyleCaptions(TQStringList& list);
std::string BrushStyleCaption(int index);
void FillBrushStyleCaptions(TQStringList& list);
std::string DateReferenceCaption(int index);
void FillDateReferenceCaptions(TQStringList& list);

// The name of a colour value (red in the low byte), empty when not named.
std::string ColorToIdent(uint32_t color);
// The colour of one of those names (exact spelling); false for any other text.
bool IdentToColor(const std::string& name, uint32_t& color);

// Dates are day numbers with a fraction, day 0 being 30 December 1899.
// DecodeDate holds a number outside the years 1 to 9999 to the nearer end.
int GetYearOfDate(double date);
int GetDayOfDate(double date);
void DecodeDate(double date, int& year, int& month, int& day);
double EncodeDate(int year, int month, int day);
double EncodeDateClamped(uint16_t year, uint16_t month, uint16_t day);

struct TQComplex {
    double Re = 0;
    double Im = 0;
};
void ComplexAdd(const TQComplex& a, const TQComplex& b, TQComplex& result);
void ComplexMul(const TQComplex& a, const TQComplex& b, TQComplex& result);
// Division by zero raises EQSError.
void ComplexDiv(const TQComplex& a, const TQComplex& b, TQComplex& result);
void ComplexScale(const TQComplex& a, double factor, TQComplex& result);

// The trace sink of start-up steps and long operations: does nothing.
void DebugLog(const std::string& text);
