/*
 * Judges from a BMP's header whether its bytes could hold the picture it declares, and decodes
 * such data into a 32-bit bitmap. Decoding runs the header and size checks first, then Qt's
 * reader. The target is touched only after the last check, so a refusal leaves it as it was.
 */
#include "platform/gfx/BmpData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QImage>

namespace platform {

namespace {
// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
int32_t Le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
} // namespace

bool BitmapDataCanFill(const uint8_t* head, size_t headSize, uint64_t fileSize) {
    if (!head || headSize < 26 || head[0] != 'B' || head[1] != 'M') return false;
    const uint32_t infoSize = uint32_t(Le32(head + 14));
    int64_t w, h, bits;
    uint32_t compression = 0;
    if (infoSize == 12) { // the old core header: 16-bit sides, never compressed
        w = Le16(head + 18);
        h = Le16(head + 20);
        bits = Le16(head + 24);
    } else {
        if (headSize < 34) return false;
        w = Le32(head + 18);
        // Widened before llabs; a negative height marks top-down rows.
        h = std::llabs(int64_t(Le32(head + 22)));
        bits = Le16(head + 28);
        compression = uint32_t(Le32(head + 30));
    }
    const uint64_t offset = uint32_t(Le32(head + 10));
    const int64_t data = offset < fileSize ? int64_t(fileSize - offset) : 0;
    // These limits also keep the 64-bit products below from overflowing.
    if (w <= 0 || h <= 0 || w > (int64_t(1) << 24) || h > (int64_t(1) << 24)) return false;
    if (compression == 1 || compression == 2) return w * h <= kBitmapRunFloor + kBitmapRunPixelsPerByte * data;
    if (compression == 0 || compression == 3 || compression == 6) {
        // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, so 12 bytes. Two such rows
        // need 12 + 9 = 21 bytes, the last one unpadded.
        const int64_t rowBytes = (w * std::max<int64_t>(bits, 1) + 31) / 32 * 4;
        return rowBytes * (h - 1) + (w * std::max<int64_t>(bits, 1) + 7) / 8 <= data;
    }
    return true;
}

bool DecodeBitmapData(const uint8_t* data, size_t size, TBitmap32& bitmap, int maxSide, int64_t maxPixels) {
    // File header (14 bytes) and at least the 40-byte info header.
    if (!data || size < 54 || size > 0x7FFFFFFF || data[0] != 'B' || data[1] != 'M') return false;
    // Read as signed, so a size of 2^31 or more turns negative and is refused too.
    const int32_t infoSize = Le32(data + 14);
    if (infoSize < 40) return false;
    const int64_t w = Le32(data + 18), h = std::llabs(Le32(data + 22));
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide || w * h > maxPixels) return false;
    if (!BitmapDataCanFill(data, size, size)) return false;
    QImage image;
    if (!image.loadFromData(data, int(size), "BMP") || image.isNull()) return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return false;
    bitmap.SetSize(image.width(), image.height());
    QImage& out = bitmap.Image();
    const size_t rowBytes = size_t(image.width()) * 4;
    // Row by row, as each image has its own stride.
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.scanLine(y), image.constScanLine(y), rowBytes);
    return true;
}

} // namespace platform
