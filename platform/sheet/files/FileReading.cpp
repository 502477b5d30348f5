// What every reader of a book's file keeps to: the code page of its texts.
#include "platform/sheet/files/FileReading.h"

#include "platform/core/CodePage.h"

namespace platform::sheet::files {

namespace {

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (n == 9 || i + n >= s.size() + (n == 0)) return n == 0;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

} // namespace

// Files speak UTF-8. Each text is decided on its own (a cell, a shared
// string, a sheet or font name, a formula): valid UTF-8 is converted, any
// other is taken as the old 8-bit code page byte for byte. So a CSV cell of
// 1252 bytes keeps them while the UTF-8 cells of the same file convert.
std::string FromFile(std::string_view s) { return ValidUtf8(s) ? Utf8ToCp1252(s) : std::string(s); }

} // namespace platform::sheet::files
