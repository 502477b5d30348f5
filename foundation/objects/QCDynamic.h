#pragma once
// User-defined dynamic classes: a registry item (TQCControlerDynamicClasses)
// holds one description per item class (TQCDynamicClassInfo) whose children
// (TQCDynamicClassPP) each describe one extra property; items of a
// TQCDynamic class answer those extra properties from the description of
// their class and keep the values as text.
//
// The unit also holds ReplaceTaggedBlock, the replacement rule of the tagged
// binary blocks that map-object collections, data sets and GPS data nodes
// keep as properties.
#include <cstddef>
#include <cstdint>

// How many leading bytes of a block carry its tag.
enum TQBlockTagWidth : uint8_t {
    btw16 = 2, // a 16-bit word (map-object blocks, cell tables)
    btw32 = 4, // a 32-bit word (GPS data)
};

// Replaces an owned block (a std::malloc allocation; pointer and byte size
// both updated) with a copy of a new one. Answers whether the owned block
// changed:
// 1. the new block being the owned one itself changes nothing;
// 2. an owned block (non-zero size) is freed when the new block is absent,
//    at most 4 bytes long, or begins with the tag;
// 3. when no block is then held and the new block is at least 5 bytes long
//    and begins with the tag, a copy of it becomes the owned block.
// A block of 5 bytes or more with another first word leaves the owned block
// as it is. A block held with size 0 is borrowed: it is never freed and
// never replaced. A failed allocation leaves no block (and answers whether
// an old one was freed).
bool ReplaceTaggedBlock(uint32_t tag, uint8_t*& block, uint32_t& size, const uint8_t* newBlock,
                        size_t newSize, TQBlockTagWidth width = btw16);

// Whether the bytes are at least 5 long and begin with the tag.
bool BlockHasTag(uint32_t tag, const uint8_t* data, size_t size, TQBlockTagWidth width = btw16);
