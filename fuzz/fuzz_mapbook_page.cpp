// Arbitrary page text through the map-book manager's macro expansion and
// link parsing: every macro expands (or stays) without a fault and the
// expansion ends.
#include "places/mapbooks/B8ManagerMapbook.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static TB8ManagerMapbook manager; // no viewer, no book
    TQStringList lines;
    size_t start = 0;
    for (size_t k = 0; k <= text.size(); ++k)
        if (k == text.size() || text[k] == '\n') {
            lines.push_back(text.substr(start, k - start));
            start = k + 1;
        }
    volatile int weight = manager.ExpandPageMacros(lines);
    (void)weight;
    std::string file, entry;
    ParseExternalPageLink(text, file, entry);
    size_t at = 0, length = 0;
    if (FindPageMacro(text, 0, at, length) && at + length > text.size())
        __builtin_trap();
    manager.NavigateTo(text, false);
    bool handled = false;
    if (!text.empty() && text[0] != '&')
        manager.FollowLink(nullptr, text, true, handled);
    return 0;
}
