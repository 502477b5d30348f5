// Arbitrary bytes as a road-address index: the header refused, or prefix
// ranges found and street-number points read, never a fault nor a buffer
// grown past what the file holds.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "places/search/QIOFileAddressSearchLib.h"
#include "platform/core/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WriteScratchFile("roads.dat", data, size);
    TQAddressIndexHeader header;
    if (!ReadAddressIndexHeader(path, header)) return 0;
    volatile int64_t sink = 0;
    platform::File stream;
    if (!stream.Open(path, platform::File::ForRead)) return 0;
    for (const char* prefix : {"", "A", "main", "Z", "\xE9"}) {
        int32_t first = -1, last = -1;
        if (!FindAddressIndexRange(path, header, prefix, last, first)) continue;
        // A few entries at each end of the range (in 64 bits: the range's
        // ends may be any numbers).
        for (int64_t i : {int64_t(first), int64_t(first) + 1, int64_t(last) - 1, int64_t(last)}) {
            if (i < INT32_MIN || i > INT32_MAX) continue;
            TQAddressIndexEntry entry;
            sink = sink + int64_t(ReadAddressIndexName(stream, header, int32_t(i), entry).size());
            std::vector<uint8_t> buffer;
            TRect rect{};
            ReadAddressIndexPoint(path, header, entry, rect, buffer, 12);
            if (buffer.size() > size + 6000) __builtin_trap();
            sink = sink + rect.Left;
        }
    }
    return 0;
}
