#pragma once
// String helpers of the base library: character filters, case, splitting and
// joining lists with the program's quoting rules, replacing, and cutting and
// searching text held in raw byte buffers. Texts are Windows-1252 bytes;
// character classes are ASCII only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An ordered list of 8-bit strings.
using TQStringList = std::vector<std::string>;

// Character filters: each returns a new string.
std::string FilterNumberChars(std::string_view text, bool integerOnly, char decimalSeparator);
std::string StripFileNameChars(std::string_view text);
std::string MakeValidFileName(std::string_view text);
std::string MakeIdentifier(std::string_view text);
std::string KeepAlphaNumeric(std::string_view text, bool keepSpaces);
std::string KeepLetters(std::string_view text);
std::string KeepPrintable(std::string_view text, bool sevenBit);
std::string RemoveChar(std::string_view text, char ch);
std::string TrimLeadingChar(std::string_view text, char ch);
void SplitLeadingNumber(std::string_view text, std::string& number, std::string& rest);

// Case.
char LowerCaseChar(char ch);
void MakeProperCase(std::string& text);
std::string ProperCase(std::string_view text);

// Splitting, joining and replacing.
void SplitText(std::string_view text, TQStringList& list, char separator);
void SplitQuotedText(std::string_view text, TQStringList& list, char separator, bool noQuotedValues);
void ParseDelimitedText(std::string_view text, TQStringList& list, bool spaceSeparated);
// The comma-text rule on its own: quoted fields (two quotes inside standing
// for one), other fields up to the next comma or blank.
void SetCommaText(std::string_view text, TQStringList& list);
// Every item in double quotes, joined by commas. Quotes inside an item are
// doubled so that SetCommaText reads the same items back.
void QuotedCommaText(const TQStringList& list, std::string& text);
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);

// Text in byte buffers (offsets 0-based).
int32_t CopyStrToBuffer(uint8_t* dest, std::string_view text);
void BufferToLines(const uint8_t* buffer, int32_t length, int32_t offset, int32_t count,
                   TQStringList& list, bool skipBlank, bool clear);
int32_t FindInBuffer(const uint8_t* buffer, int32_t length, std::string_view pattern,
                     int32_t offset, int32_t n, bool caseSensitive);
int32_t CountInBuffer(const uint8_t* buffer, int32_t length, std::string_view pattern,
                      bool caseSensitive);
// Dest must hold sourceLength + replacements * (new.size() - old.size())
// bytes (count them with CountInBuffer first). Answers the replacements made.
int32_t ReplaceInBuffer(const uint8_t* source, int32_t sourceLength, uint8_t* dest,
                        int32_t maxCount, bool caseSensitive, std::string_view newText,
                        std::string_view oldText);

// Helpers shared by the object model.
bool SameTextAscii(std::string_view a, std::string_view b);
std::string TrimRightBlanks(std::string_view text);
std::string TrimBlanks(std::string_view text);
