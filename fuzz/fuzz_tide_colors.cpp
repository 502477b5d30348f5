// Arbitrary text as the tide viewer's colour value: either exactly 19
// colours are taken and written back to a text that reads the same, or the
// colours stay as they were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "places/tides/QCMoonTideView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TQCTideColors defaults = DefaultTideColors();
    TQCTideColors colors = defaults;
    if (!TideColorsFromText(text, colors)) {
        if (colors != defaults) __builtin_trap();
        return 0;
    }
    TQCTideColors again = defaults;
    if (!TideColorsFromText(TideColorsToText(colors), again) || again != colors) __builtin_trap();
    return 0;
}
