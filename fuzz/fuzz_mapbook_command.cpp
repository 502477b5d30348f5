// Arbitrary link text through the map-book command parser and the
// processor of a page without a book: keywords, arguments, rectangles,
// levels and sizes read or fall back, nothing is opened.
#include "places/mapbooks/B8MapbookCommands.h"

#include <cstdint>
#include <string>

#include "foundation/base/QValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int command = FindMapbookCommand(text);
    if (command < 0 || command >= mbcCount)
        __builtin_trap();
    const std::string argument = MapbookCommandArgument(text, command);
    TRect r{};
    StrToRect(argument, r, false, 1.0);
    int level = 0, sizeValue = 0;
    MapbookLevelAndSize(argument, level, sizeValue);
    if (level < 1 || level > 5 || sizeValue < 100 || sizeValue > 1000000)
        __builtin_trap();
    const int iconSize = MapbookIconSize(argument);
    if (iconSize < 100 || iconSize > 1000000)
        __builtin_trap();
    static TB8MapbookCommandStrProcessor processor;
    processor.OpenUrl = [](const std::string&) { return true; };
    processor.OnError = [](const std::string&) {};
    processor.Run("&" + text);
    return 0;
}
