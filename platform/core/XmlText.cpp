/*
 * Filters UTF-8 text down to what an XML 1.0 document can hold. XmlCharsOnly decodes one sequence
 * at a time and asks IsXmlChar about the result; Cp1252ToXmlUtf8 converts first and then uses the
 * same filter.
 */
#include "platform/core/XmlText.h"

#include "platform/core/CodePage.h"

namespace platform {

bool IsXmlChar(char32_t cp) {
    if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
    if (cp < 0xD800) return true;
    if (cp < 0xE000) return false; // surrogates
    if (cp < 0x10000) return cp != 0xFFFE && cp != 0xFFFF;
    return cp <= 0x10FFFF;
}

std::string XmlCharsOnly(std::string_view utf8, std::string_view replacement) {
    std::string out;
    out.reserve(utf8.size());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            if (b >= 0x20 || IsXmlChar(b))
                out += static_cast<char>(b);
            else
                out += replacement;
            ++i;
            continue;
        }
        // One well-formed, shortest-form sequence, or a byte on its own.
        size_t extra = 0;
        // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
        // refused as an overlong form.
        char32_t cp = 0, least = 0;
        if ((b & 0xE0) == 0xC0)
            extra = 1, cp = b & 0x1F, least = 0x80;
        else if ((b & 0xF0) == 0xE0)
            extra = 2, cp = b & 0x0F, least = 0x800;
        else if ((b & 0xF8) == 0xF0)
            extra = 3, cp = b & 0x07, least = 0x10000;
        bool whole = extra > 0 && i + extra < n;
        for (size_t k = 1; whole && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) whole = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!whole || cp < least || !IsXmlChar(cp)) {
            out += replacement;
            // A complete sequence with a refused character is replaced once as a whole. A broken
            // one gives up only its first byte, so reading resumes at the next byte, which may
            // start a good character.
            i += whole ? extra + 1 : 1;
            continue;
        }
        out.append(utf8.substr(i, extra + 1));
        i += extra + 1;
    }
    return out;
}

// The replacement goes in unchecked, so it must itself be UTF-8 that XML can hold.
std::string Cp1252ToXmlUtf8(std::string_view text, std::string_view replacement) {
    return XmlCharsOnly(Cp1252ToUtf8(text), replacement);
}

} // namespace platform
