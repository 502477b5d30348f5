// Arbitrary bytes through the code-page conversion and the text splitters
// that read outside text (quoted, delimited and comma texts): each must keep
// to its text; Windows-1252 goes to UTF-8 and back unchanged; a list without
// zero bytes written as a quoted comma text reads back as the same list.
#include "foundation/base/QStrUtils.h"
#include "platform/core/CodePage.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char separator = static_cast<char>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (platform::Utf8ToCp1252(platform::Cp1252ToUtf8(text)) != text)
        __builtin_trap();
    const std::string narrowed = platform::Utf8ToCp1252(text);
    if (narrowed.size() > text.size())
        __builtin_trap(); // never more characters than bytes
    (void)platform::Cp1252ToUtf8(narrowed);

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
