// Arbitrary registry text read into a five-band tool-bar layout: bands keep
// well-formed values only, and the layout written back reads as itself.
#include "shell/actions/QCoolBarText.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TQCoolBand> bands(5, TQCoolBand{false, true, 100});
    TextToCoolBar(bands, text);
    if (bands.size() != 5)
        __builtin_trap();
    const std::string written = CoolBarToText(bands);
    std::vector<TQCoolBand> again(5);
    TextToCoolBar(again, written);
    if (again != bands)
        __builtin_trap();
    return 0;
}
