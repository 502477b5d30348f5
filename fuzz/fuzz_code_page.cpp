// Texts between UTF-8 and the program's 8-bit form: any bytes either way
// convert without fault; what the 8-bit side holds comes back through UTF-8
// (byte for byte but for the two forms of U+0081), a UTF-8 text the
// converter took whole comes back whole, and letters are counted, cut,
// cased and folded without splitting one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Whether every byte of the text lies on a letter's edge after a cut.
void CheckLetters(std::string_view text) {
    const size_t count = platform::LetterCount(text);
    Check(platform::LetterOffset(text, count) == text.size());
    for (size_t width : {size_t(0), size_t(1), size_t(2), size_t(3), text.size() / 2, text.size()}) {
        const std::string_view cut = platform::CutToBytes(text, width);
        Check(cut.size() <= width);
        Check(platform::LetterCount(cut) + platform::LetterCount(text.substr(cut.size())) == count);
    }
    Check(platform::LetterCount(platform::UpperCaseLetters(text)) == count);
    Check(platform::LetterCount(platform::LowerCaseLetters(text)) == count);
    Check(platform::LetterCount(platform::FoldMacrons(text)) == count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // As a file's UTF-8 text.
    const std::string held = platform::Utf8ToCp1252(bytes);
    const std::string utf8 = platform::Cp1252ToUtf8(held);
    if (held.find('?') == std::string::npos || bytes.find('?') != std::string_view::npos) {
        // Nothing was malformed (or the marks were there already): whole both ways.
        if (held.find('?') == std::string::npos) Check(utf8 == bytes);
    }
    Check(platform::Utf8ToCp1252(utf8) == held);
    CheckLetters(held);
    // As the program's own 8-bit text (an item file's, a table's).
    // The same letters come back; byte for byte where no 0x81 stands (a
    // U+0081 may come back in its other form).
    const std::string out = platform::Cp1252ToUtf8(bytes);
    const std::string back = platform::Utf8ToCp1252(out);
    Check(platform::Cp1252ToUtf8(back) == out);
    if (bytes.find('\x81') == std::string_view::npos) Check(back == bytes);
    CheckLetters(bytes);
    return 0;
}
