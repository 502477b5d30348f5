#pragma once
// Text comparison as the user's language orders it: the C++ library's
// collation for the user's locale (LC_COLLATE / LANG; the classic order
// when that locale is not installed), over Windows-1252 texts.
#include <string>
#include <string_view>

namespace platform {

// Negative, 0 or positive as a sorts before, with or after b.
int CompareTextLocale(std::string_view a, std::string_view b);

} // namespace platform
