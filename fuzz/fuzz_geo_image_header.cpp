// Arbitrary bytes read as the head of a compiled image file by a geo-image
// item: a wrong head, a short descriptor or an impossible block size leave
// the header unloaded; nothing reads or allocates past the file.
#include "mapdata/modules/QGeoImageProxy.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/brakon-fuzz-geo-" + std::to_string(getpid()) + ".cmi";
    // The scratch file goes when the run ends.
    static const bool cleanup = std::atexit([] { unlink(path.c_str()); }) == 0;
    (void)cleanup;
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto item = NewItem<TQMOGeoImageProxy>();
    item->SetSourceFile(path);
    if (item->EnsureHeader(false)) {
        // A loaded block never exceeds the file.
        if (item->GetExtraBlock().empty() || item->GetExtraBlock().size() + 96 > size) __builtin_trap();
    }
    item->SetGrayscale(true);
    item->EnsureHeader(true);
    return 0;
}
