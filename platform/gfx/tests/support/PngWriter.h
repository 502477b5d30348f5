#pragma once
// A small PNG writer for test fixtures: signature, IHDR, optional PLTE and
// tRNS, one IDAT of the zlib-compressed rows (filter 0 on each) and IEND,
// each chunk with its CRC. Rows are given packed at the image's bit depth.
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace testsupport {

struct PngImage {
    uint32_t Width = 0, Height = 0;
    uint8_t BitDepth = 8;
    uint8_t ColorType = 6; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    std::vector<std::vector<uint8_t>> Rows;     // packed samples, without the filter byte
    std::vector<uint8_t> Palette;               // PLTE: r, g, b per entry
    std::vector<uint8_t> Transparency;          // tRNS body as the file holds it
};

inline void PutBigEndian32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

inline void PutPngChunk(std::string& out, const char* type, const std::string& body) {
    PutBigEndian32(out, static_cast<uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out += typed;
    PutBigEndian32(out, static_cast<uint32_t>(
                            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

inline std::string EncodePng(const PngImage& img) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    PutBigEndian32(ihdr, img.Width);
    PutBigEndian32(ihdr, img.Height);
    ihdr += static_cast<char>(img.BitDepth);
    ihdr += static_cast<char>(img.ColorType);
    ihdr += std::string(3, '\0'); // deflate, adaptive filtering, no interlace
    PutPngChunk(out, "IHDR", ihdr);
    if (!img.Palette.empty()) PutPngChunk(out, "PLTE", std::string(img.Palette.begin(), img.Palette.end()));
    if (!img.Transparency.empty())
        PutPngChunk(out, "tRNS", std::string(img.Transparency.begin(), img.Transparency.end()));
    std::string raw;
    for (const auto& row : img.Rows) {
        raw += '\0';
        raw.append(row.begin(), row.end());
    }
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    std::string idat(packed, '\0');
    compress(reinterpret_cast<Bytef*>(idat.data()), &packed, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    idat.resize(packed);
    PutPngChunk(out, "IDAT", idat);
    PutPngChunk(out, "IEND", "");
    return out;
}

} // namespace testsupport
