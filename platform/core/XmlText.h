#pragma once
// Text for the XML documents the program writes. XML 1.0 cannot hold some
// characters in any form, not even as a character reference: the controls
// other than tab, line feed and carriage return, the surrogates, U+FFFE and
// U+FFFF. A reader such as expat rejects the whole document for one of them,
// and the program's texts can hold every one (U+FFFE as a held letter).
#include <string>
#include <string_view>

namespace platform {

// Whether XML 1.0 can hold the code point.
bool IsXmlChar(char32_t cp);

// The UTF-8 text with each character that XML 1.0 cannot hold, and each byte
// that is no part of a well-formed UTF-8 sequence, replaced by `replacement`
// (left out when it is empty).
std::string XmlCharsOnly(std::string_view utf8, std::string_view replacement);

// The program's text (Windows-1252 and held letters) in UTF-8 for XML, the
// characters XML 1.0 cannot hold replaced as above.
std::string Cp1252ToXmlUtf8(std::string_view text, std::string_view replacement);

} // namespace platform
