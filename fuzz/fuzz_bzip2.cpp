// Arbitrary bytes through the bzip2 wrapper: decompressed (every stream,
// what follows ignored) they must end in the output or in the library's error
// name; compressed and decompressed again they must come back unchanged.
#include "foundation/files/QFileZip.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <sstream>
#include <string>

// The library's work areas are large and short-lived: a small quarantine
// lets the sanitizer reuse them instead of mapping fresh pages each run.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the buffer size (1 to 8 KB) and the block size
    // (1 or 2: larger blocks only cost time here).
    const int bufferKb = 1 + (data[0] & 7);
    const int blockSize = 1 + ((data[0] >> 4) & 1);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        TQFileZip zip;
        zip.SetBufferSize(bufferKb);
        std::istringstream in(bytes);
        fuzzsupport::CountingBuffer counted;
        std::ostream out(&counted);
        try {
            zip.DecompressStream(in, out);
        } catch (const EQSZipFileError&) {
        }
    }
    if (!(data[0] & 0x80))
        return 0; // the round trip for half the inputs: compressing costs
    TQFileZip zip;
    zip.SetBufferSize(bufferKb);
    zip.SetBlockSize(blockSize);
    std::istringstream plain(bytes);
    std::ostringstream packed;
    zip.CompressStream(plain, packed);
    std::istringstream packedIn(packed.str() + packed.str()); // two streams
    std::ostringstream back;
    zip.DecompressStream(packedIn, back);
    if (back.str() != bytes + bytes)
        __builtin_trap();
    return 0;
}
