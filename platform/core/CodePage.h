#pragma once
// Windows-1252 text (how every string of the program is held and stored) to
// and from UTF-8 (the screen, file names, XML formats).
#include <string>
#include <string_view>

namespace platform {

// Every byte maps to a code point; the five bytes that 1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value,
// except where 0x81 holds a letter beyond 1252 (Letters.h): that letter.
std::string Cp1252ToUtf8(std::string_view text);

// Text that 1252 holds gets its 1252 bytes; every other letter is held in
// the form of Letters.h, so nothing is lost on the way back. Malformed UTF-8
// (a bad byte, an overlong form, a surrogate) becomes '?' per byte.
std::string Utf8ToCp1252(std::string_view text);

// One code point (below 0x110000, no surrogate) appended as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

} // namespace platform
