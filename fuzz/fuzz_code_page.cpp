// Texts between UTF-8 and the program's 8-bit form: any bytes either way
// convert without fault; what the 8-bit side holds comes back through UTF-8
// (byte for byte but for the two forms of U+0081), a UTF-8 text the
// converter took whole comes back whole, and letters are counted, cut,
// cased and folded without splitting one; a conversion's time follows the
// text's size.
#include <algorithm>
#include <chrono>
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
    // Folding may join a vowel and its combining macron into one letter.
    Check(platform::LetterCount(platform::FoldMacrons(text)) <= count);
}

// The time of the conversions that decide lone marks, over the input
// repeated to about `bytes` bytes.
std::chrono::steady_clock::duration TimeRepeated(std::string_view input, size_t bytes) {
    std::string text;
    text.reserve(bytes + input.size());
    while (text.size() < bytes) text.append(input);
    const auto start = std::chrono::steady_clock::now();
    platform::Utf8ToCp1252(text);
    platform::UpperCaseLetters(text);
    return std::chrono::steady_clock::now() - start;
}

void CheckTimeFollowsSize(std::string_view input) {
    // Timing takes far longer than the checks above, and a pass that grows
    // with the square of the size shows only on long texts: one input in
    // 256 (the first of a run among them).
    static unsigned turn = 0;
    if (input.empty() || turn++ % 256 != 0) return;
    constexpr size_t kSmall = 64 * 1024;
    // The better of two runs each: a busy moment slows one run, not both;
    // and a machine busy for longer gets three tries before it counts.
    // Four times the text: about four times the time, where a quadratic pass
    // takes sixteen.
    bool follows = false;
    for (int attempt = 0; attempt < 3 && !follows; ++attempt) {
        const auto small = std::min(TimeRepeated(input, kSmall), TimeRepeated(input, kSmall));
        const auto large = std::min(TimeRepeated(input, 4 * kSmall), TimeRepeated(input, 4 * kSmall));
        follows = large < 6 * small + std::chrono::milliseconds(50);
    }
    Check(follows);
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
    CheckTimeFollowsSize(bytes);
    return 0;
}
