// Reads arbitrary bytes as an overview picture's extent file: a text that is
// not four integer lines answers false; an accepted extent always has a
// width and a height, so the overview can scale to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/widgets/B8GuiOverviewMapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRect r{};
    if (ParseOverviewExtent(std::string_view(reinterpret_cast<const char*>(data), size), r)) {
        if (int64_t(r.Right) - r.Left <= 0 || int64_t(r.Top) - r.Bottom <= 0) std::abort();
    }
    return 0;
}
