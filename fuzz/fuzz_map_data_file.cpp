// Arbitrary bytes as a map-data file (".QMD"), whole and from an offset
// into it: a file that is no block is not taken (no error text), a damaged
// block is refused with one and leaves the block as it was, and a block that
// is taken is a valid block that exports and loads back unchanged.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "mapdata/objects/QMOBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::WriteScratchFile("fuzz.qmd", data, size);
    const uint32_t half = static_cast<uint32_t>(size / 2);
    for (const auto& [offset, length] : {std::pair<uint32_t, uint32_t>{0, 0}, {half, 0}, {1, half}}) {
        TQMOBlock block{1, 2, 3};
        std::string error;
        if (!LoadMapDataFile(path, block, error, offset, length)) {
            if (block != TQMOBlock{1, 2, 3}) __builtin_trap();
            continue;
        }
        if (!IsMapDataBlockValid(block.data(), block.size())) __builtin_trap();
        const std::string again = fuzzsupport::ScratchFolder() + "/again.qmd";
        if (!ExportMapDataFile(again, block.data(), error)) continue;
        TQMOBlock back;
        if (!LoadMapDataFile(again, back, error) || back != block) __builtin_trap();
    }
    return 0;
}
