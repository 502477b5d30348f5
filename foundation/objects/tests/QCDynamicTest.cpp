#include "foundation/objects/QCDynamic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint8_t* Owned(const std::vector<uint8_t>& bytes)
{
    auto* p = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

std::vector<uint8_t> Bytes(const uint8_t* p, uint32_t n) { return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}; }

} // namespace

// The three users: map-object blocks and cell tables (16-bit tags 28, 42,
// 46) and GPS data (32-bit tag 51).
TEST(ReplaceTaggedBlock, RuleAsTheBlockOwnersUseIt)
{
    const std::vector<uint8_t> old{28, 0, 9, 9, 9, 9};
    struct Case {
        const char* name;
        uint32_t tag;
        TQBlockTagWidth width;
        bool hasOld;
        std::vector<uint8_t> offered; // empty: nil
        bool changed;
        std::vector<uint8_t> result;  // empty: no block
    };
    const std::vector<uint8_t> gps{51, 0, 0, 0, 1, 2};
    const std::vector<uint8_t> gpsHighWord{51, 0, 1, 0, 1, 2};
    const Case cases[] = {
        {"tagged copy into none", 28, btw16, false, {28, 0, 1, 2, 3}, true, {28, 0, 1, 2, 3}},
        {"tagged copy over old", 28, btw16, true, {28, 0, 7, 7, 7, 7, 7}, true, {28, 0, 7, 7, 7, 7, 7}},
        {"second word not part of a 16-bit tag", 28, btw16, true, {28, 0, 0xFF, 0xFF, 3}, true, {28, 0, 0xFF, 0xFF, 3}},
        {"nil frees", 28, btw16, true, {}, true, {}},
        {"4 bytes free", 28, btw16, true, {28, 0, 0, 0}, true, {}},
        {"4 bytes of another tag free too", 28, btw16, true, {1, 2, 3, 4}, true, {}},
        {"5 bytes of another tag keep", 28, btw16, true, {42, 0, 1, 2, 3}, false, old},
        {"another tag into none", 28, btw16, false, {42, 0, 1, 2, 3}, false, {}},
        {"nil into none", 28, btw16, false, {}, false, {}},
        {"cell table tag", 42, btw16, false, {42, 0, 1, 0, 0, 0x80}, true, {42, 0, 1, 0, 0, 0x80}},
        {"GPS tag is 32 bits", 51, btw32, false, gps, true, gps},
        {"GPS tag with a high word is another tag", 51, btw32, false, gpsHighWord, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* block = c.hasOld ? Owned(old) : nullptr;
        uint32_t size = c.hasOld ? static_cast<uint32_t>(old.size()) : 0;
        const uint8_t* offered = c.offered.empty() ? nullptr : c.offered.data();
        EXPECT_EQ(ReplaceTaggedBlock(c.tag, block, size, offered, c.offered.size(), c.width), c.changed);
        EXPECT_EQ(Bytes(block, size), c.result);
        EXPECT_EQ(block == nullptr, c.result.empty());
        if (block) {
            EXPECT_NE(block, offered); // always a copy
        }
        std::free(block);
    }
}

TEST(ReplaceTaggedBlock, SameBlockAndBorrowedBlock)
{
    const std::vector<uint8_t> bytes{28, 0, 1, 2, 3};
    uint8_t* block = Owned(bytes);
    uint32_t size = 5;
    EXPECT_FALSE(ReplaceTaggedBlock(28, block, size, block, size));
    EXPECT_EQ(Bytes(block, size), bytes);
    std::free(block);

    // Size 0 marks a block that is not ours: never freed, never replaced.
    std::vector<uint8_t> lent{28, 0, 5, 5, 5};
    uint8_t* borrowed = lent.data();
    uint32_t zero = 0;
    EXPECT_FALSE(ReplaceTaggedBlock(28, borrowed, zero, bytes.data(), bytes.size()));
    EXPECT_FALSE(ReplaceTaggedBlock(28, borrowed, zero, nullptr, 0));
    EXPECT_EQ(borrowed, lent.data());
}
