// Arbitrary bytes as the tide port map's extent file (".bpr"): either four
// integer lines are read and, written back, read as the same extent, or the
// file is refused. The bytes go through a scratch file of this process.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "places/tides/B8GuiTideViewMap.h"

namespace {

const std::string& ScratchFile()
{
    static const std::string name = [] {
        char folder[] = "/tmp/fuzz_tide_bpr_XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        return std::string(folder) + "/BrakonTVOV.bpr";
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = ScratchFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TRect extent{};
    if (!ReadOverviewExtent(file, extent)) return 0;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << extent.Top << "\n" << extent.Left << "\n" << extent.Bottom << "\n" << extent.Right << "\n";
    }
    TRect again{};
    if (!ReadOverviewExtent(file, again) || again.Left != extent.Left || again.Top != extent.Top ||
        again.Right != extent.Right || again.Bottom != extent.Bottom)
        __builtin_trap();
    return 0;
}
