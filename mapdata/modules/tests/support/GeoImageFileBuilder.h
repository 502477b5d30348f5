#pragma once
// Writes the head of compiled image files as the geo-image items read it:
// the magic, the zero word, the 88-byte descriptor whose last word is the
// size of the block behind it, and that block. Every field can be wrong on
// purpose. Header-only so that fuzz/ can use it for its seeds.
#include <cstdint>
#include <optional>
#include <string>

namespace geoimagetest {

struct GeoImageSpec {
    uint32_t Magic = 0x2743715A;
    uint32_t Zero = 0;
    uint32_t DescriptorSeed = 1; // fills descriptor bytes 0..83
    std::optional<int32_t> BlockSizeField; // default: the block's real size
    std::string Block = std::string(40, 'b');
    std::optional<size_t> CutTo;  // keep only this many bytes
    std::string Tail;             // image data behind the block
};

inline std::string BuildGeoImageFile(const GeoImageSpec& s) {
    std::string b(8 + 88, '\0');
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(0, s.Magic);
    put32(4, s.Zero);
    for (size_t i = 0; i < 84; ++i) b[8 + i] = static_cast<char>((s.DescriptorSeed * 31 + i * 7) & 0xFF);
    put32(8 + 84, static_cast<uint32_t>(s.BlockSizeField ? *s.BlockSizeField : static_cast<int32_t>(s.Block.size())));
    b += s.Block;
    b += s.Tail;
    if (s.CutTo && *s.CutTo < b.size()) b.resize(*s.CutTo);
    return b;
}

} // namespace geoimagetest
