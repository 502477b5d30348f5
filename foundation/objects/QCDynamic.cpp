#include "foundation/objects/QCDynamic.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t LeadingWord(const uint8_t* data, TQBlockTagWidth width)
{
    if (width == btw32)
        return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    return uint32_t(data[0]) | uint32_t(data[1]) << 8;
}

} // namespace

bool BlockHasTag(uint32_t tag, const uint8_t* data, size_t size, TQBlockTagWidth width)
{
    return data && size >= 5 && LeadingWord(data, width) == tag;
}

bool ReplaceTaggedBlock(uint32_t tag, uint8_t*& block, uint32_t& size, const uint8_t* newBlock,
                        size_t newSize, TQBlockTagWidth width)
{
    if (newBlock == block)
        return false;
    bool changed = false;
    const bool tagged = BlockHasTag(tag, newBlock, newSize, width);
    // A 4-byte block is too short to carry anything after its tag: it only
    // clears. Bytes of 5 or more with another tag are not ours to take.
    if (block && size != 0 && (!newBlock || newSize <= 4 || tagged)) {
        std::free(block);
        block = nullptr;
        size = 0;
        changed = true;
    }
    if (!block && tagged && newSize <= UINT32_MAX) {
        auto* copy = static_cast<uint8_t*>(std::malloc(newSize));
        if (copy) {
            std::memcpy(copy, newBlock, newSize);
            block = copy;
            size = static_cast<uint32_t>(newSize);
            changed = true;
        }
    }
    return changed;
}
