/*
 * Orders two 1252 texts by turning both into wide strings of code points and handing them to the
 * collation facet of the user's locale.
 */
#include "platform/core/Collate.h"

#include <locale>
#include <stdexcept>

#include "platform/core/CodePage.h"

namespace platform {
namespace {

// Code points of the 1252 bytes, through the UTF-8 converter.
std::wstring Wide(std::string_view text) {
    const std::string utf8 = Cp1252ToUtf8(text);
    std::wstring out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the number of bytes that follow, and 0x3F >> extra keeps its payload
        // bits. For 0xC3 0xA9, extra is 1, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        wchar_t cp = extra == 0 ? c : c & (0x3F >> extra);
        ++i;
        for (; extra > 0 && i < utf8.size(); --extra, ++i)
            cp = static_cast<wchar_t>((cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F));
        out += cp;
    }
    return out;
}

const std::locale& UserLocale() {
    static const std::locale loc = [] {
        try {
            // The empty name asks for the environment's locale and throws when that is not
            // installed.
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return loc;
}

} // namespace

int CompareTextLocale(std::string_view a, std::string_view b) {
    const std::wstring wa = Wide(a), wb = Wide(b);
    const auto& collate = std::use_facet<std::collate<wchar_t>>(UserLocale());
    return collate.compare(wa.data(), wa.data() + wa.size(), wb.data(), wb.data() + wb.size());
}

} // namespace platform
