#pragma once
// Text comparison as the user's language orders it: the C++ library's
// collation for the user's locale (LC_COLLATE / LANG; the classic order
// when that locale is not installed), over Windows-1252 texts.
#include <string>
#include <string_view>

namespace platform {

// Negative, 0 or positive as a sorts before, with or after b.
int CompareTextLocale(std::string_view a, std::string_view b);

// Upper case: a-z and the accented letters (é -> É, š -> Š, ÿ -> Ÿ), and the
// letters beyond 1252 (ā -> Ā); ß and the other letters without a capital stay.
std::string UpperCaseCp1252(std::string_view text);

} // namespace platform
