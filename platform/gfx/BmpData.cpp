#include "platform/gfx/BmpData.h"

#include <cstdlib>
#include <cstring>

#include <QImage>

namespace platform {

namespace {
int32_t Le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
} // namespace

bool DecodeBitmapData(const uint8_t* data, size_t size, TBitmap32& bitmap, int maxSide, int64_t maxPixels) {
    // File header (14 bytes) and at least the 40-byte info header.
    if (!data || size < 54 || size > 0x7FFFFFFF || data[0] != 'B' || data[1] != 'M') return false;
    const int32_t infoSize = Le32(data + 14);
    if (infoSize < 40) return false;
    const int64_t w = Le32(data + 18), h = std::llabs(Le32(data + 22));
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide || w * h > maxPixels) return false;
    QImage image;
    if (!image.loadFromData(data, int(size), "BMP") || image.isNull()) return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return false;
    bitmap.SetSize(image.width(), image.height());
    QImage& out = bitmap.Image();
    const size_t rowBytes = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.scanLine(y), image.constScanLine(y), rowBytes);
    return true;
}

} // namespace platform
