#include "platform/gfx/Png.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "platform/core/Files.h"

namespace platform {
namespace {

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A sample of the file's depth as an 8-bit value.
uint8_t SampleTo8(uint16_t v, uint8_t depth) {
    if (depth == 16) return static_cast<uint8_t>(v >> 8);
    if (depth == 8) return static_cast<uint8_t>(v);
    const uint32_t max = (1u << depth) - 1;
    return static_cast<uint8_t>(std::min<uint32_t>(v, max) * 255 / max);
}

} // namespace

TPngInfo ReadPngInfo(const uint8_t* data, size_t size) {
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) throw EPngError("Not a PNG image");
    TPngInfo info;
    bool header = false;
    bool imageData = false;
    size_t pos = 8;
    // Every chunk up to the end marker is checked to lie inside the data:
    // the decoder allocates a chunk's declared length before reading it,
    // so one text chunk after the image data claiming gigabytes would be
    // allocated whole.
    while (pos + 8 <= size) {
        const uint32_t length = BigEndian32(data + pos);
        const uint8_t* type = data + pos + 4;
        if (length > size - pos - 8) throw EPngError("PNG chunk runs past the end of the image");
        const uint8_t* body = data + pos + 8;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (imageData) {
            // The transparency chunk comes before the image data.
        } else if (!header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) throw EPngError("PNG image without a header");
            info.Width = BigEndian32(body);
            info.Height = BigEndian32(body + 4);
            info.BitDepth = body[8];
            info.ColorType = body[9];
            header = true;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            if (info.ColorType == 0 && length >= 2) {
                info.Mode = ptmBit;
                info.TransparentSample[0] = BigEndian16(body);
            } else if (info.ColorType == 2 && length >= 6) {
                info.Mode = ptmBit;
                for (int i = 0; i < 3; ++i) info.TransparentSample[i] = BigEndian16(body + 2 * i);
            } else if (info.ColorType == 3) {
                info.Mode = ptmPartial;
            }
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            imageData = true;
        }
        pos += 12 + size_t(length);
    }
    if (!header) throw EPngError("PNG image without a header");
    if (info.ColorType == 4 || info.ColorType == 6) info.Mode = ptmPartial;
    return info;
}

bool LoadPngIntoBitmap32(TBitmap32& bitmap, const uint8_t* data, size_t size, bool& hasAlpha) {
    const TPngInfo info = ReadPngInfo(data, size);
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        throw EPngError("PNG image cannot be decoded: " + reader.errorString().toStdString());
    // Each pixel's own alpha is kept only for grey+alpha and RGBA pictures in
    // the partial mode, and only a transparent colour needs a look at each
    // pixel; other pictures come out of Qt opaque (its RGB32 pixels carry
    // alpha 255), with no pass of ours over them. Converted in place where Qt
    // can: a large picture is held once, not three times.
    const bool ownAlpha = info.Mode == ptmPartial && (info.ColorType == 4 || info.ColorType == 6);
    const bool opaque = !ownAlpha && info.Mode != ptmBit;
    QImage image = std::move(decoded).convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (image.isNull() || (opaque && !image.reinterpretAsFormat(QImage::Format_ARGB32)))
        throw EPngError("PNG image too large");
    const int w = image.width(), h = image.height();

    TColor32 key = 0;
    bool haveKey = false;
    if (info.Mode == ptmBit) {
        if (info.BitDepth == 16) {
            // Sixteen-bit samples reach 8 bits by Qt's rounding: take the key
            // from a pixel Qt found transparent.
            for (int y = 0; y < h && !haveKey; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
                for (int x = 0; x < w; ++x)
                    if ((row[x] >> 24) == 0) {
                        key = row[x] | 0xFF000000u;
                        haveKey = true;
                        break;
                    }
            }
        } else {
            const uint8_t r = SampleTo8(info.TransparentSample[0], info.BitDepth);
            const uint8_t g = info.ColorType == 2 ? SampleTo8(info.TransparentSample[1], info.BitDepth) : r;
            const uint8_t b = info.ColorType == 2 ? SampleTo8(info.TransparentSample[2], info.BitDepth) : r;
            key = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            haveKey = true;
        }
    }
    // In the bit mode, Qt drops the colour of the pixels it made transparent
    // at low depths: those are exactly the pixels of the key's sample.
    const bool keyed = info.Mode == ptmBit && haveKey;
    if (info.Mode == ptmBit)
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint32_t opaque = row[x] | 0xFF000000u;
                row[x] = keyed && ((row[x] >> 24) == 0 || opaque == key) ? key & 0x00FFFFFFu : opaque;
            }
        }
    bitmap.Image() = std::move(image);
    if (info.Mode == ptmNone) hasAlpha = false;
    else if (info.Mode == ptmBit || ownAlpha) hasAlpha = true;
    return true;
}

bool LoadPngIntoBitmap32(TBitmap32& bitmap, std::istream& stream, bool& hasAlpha) {
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return LoadPngIntoBitmap32(bitmap, data.data(), data.size(), hasAlpha);
}

bool LoadPngFileIntoBitmap32(TBitmap32& bitmap, const std::string& fileName, bool& hasAlpha) {
    std::ifstream in(NativePath(fileName), std::ios::binary);
    if (!in) return false;
    try {
        return LoadPngIntoBitmap32(bitmap, in, hasAlpha);
    } catch (...) {
        return false;
    }
}

} // namespace platform
