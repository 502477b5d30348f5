// Arbitrary bytes through the code-page conversion and the text splitters
// that read outside text (quoted, delimited and comma texts): each must keep
// to its text; Windows-1252 goes to UTF-8 and back unchanged (a held letter
// as the same character); a list without zero bytes written as a quoted
// comma text reads back as the same list.
#include "foundation/base/QStrUtils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char separator = static_cast<char>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    // Every character survives the way to UTF-8 and back. U+0081 has two
    // spellings, the lone mark and its long held form "\x81\xC2\x81"; the
    // way back gives the one it always gives, so only a text with the mark
    // byte may come back in other bytes, and then as the same characters.
    const std::string wide = platform::Cp1252ToUtf8(text);
    const std::string again = platform::Utf8ToCp1252(wide);
    if (again != text && (text.find('\x81') == std::string_view::npos || platform::Cp1252ToUtf8(again) != wide ||
                         platform::Utf8ToCp1252(platform::Cp1252ToUtf8(again)) != again))
        __builtin_trap();
    // Never more letters than bytes: a letter beyond 1252 is held in more
    // bytes than its UTF-8 ("\xC4\x81" is ā, "\x81\xC4\x81"), but counts as one.
    const std::string narrowed = platform::Utf8ToCp1252(text);
    if (platform::LetterCount(narrowed) > text.size())
        __builtin_trap();
    if (platform::Utf8ToCp1252(platform::Cp1252ToUtf8(narrowed)) != narrowed)
        __builtin_trap(); // what the conversion makes is its own fixed point

    TQStringList list;
    SplitText(text, list, separator);
    SplitQuotedText(text, list, separator, false);
    SplitQuotedText(text, list, separator, true);
    ParseDelimitedText(text, list, false);
    ParseDelimitedText(text, list, true);
    SetCommaText(text, list);

    // A zero byte ends a comma text (as the platform's own comma text ends
    // there): only lists without one come back whole.
    if (text.find('\0') != std::string_view::npos)
        return 0;
    SplitText(text, list, separator);
    std::string written;
    QuotedCommaText(list, written);
    TQStringList back;
    SetCommaText(written, back);
    if (back != list)
        __builtin_trap();
    return 0;
}
