#include "platform/gfx/BmpFile.h"

#include "platform/gfx/BmpData.h"
#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace platform {
namespace {
QString Path(const std::string& fileName) { return QString::fromStdString(NativePath(fileName)); }

// The size the header gives; invalid when the reader refuses the header or
// the size is beyond what is loaded at all.
QSize CheckedSize(QImageReader& reader) {
    reader.setDecideFormatFromContent(false);
    // A damaged header must not make the reader allocate without limit.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 32768 || size.height() > 32768 ||
        qint64(size.width()) * size.height() > 64LL * 1024 * 1024)
        return {};
    return size;
}

bool ReadPixels(QImageReader& reader, TBitmap32& bitmap) {
    QImage image;
    if (!reader.read(&image) || image.isNull()) return false;
    // Converted in place where Qt can (the opaque format to ARGB32 only
    // changes the format's name), not copied twice.
    const QImage::Format first = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    bitmap.Image() = std::move(image).convertToFormat(first).convertToFormat(QImage::Format_ARGB32);
    return true;
}

uint32_t U32(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// A header of the plain kinds (Windows info header or its two later
// versions), 24 or 32 bits a pixel, no compression, bottom-up rows, and all
// rows inside the bytes.
bool PlainAndComplete(std::string_view b) {
    constexpr size_t kFileHeader = 14;
    if (b.size() < kFileHeader + 40 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t offset = U32(b, 10), infoSize = U32(b, 14);
    if (infoSize != 40 && infoSize != 108 && infoSize != 124) return false;
    const int32_t width = int32_t(U32(b, 18)), height = int32_t(U32(b, 22));
    const uint16_t planes = U16(b, 26), bits = U16(b, 28);
    const uint32_t compression = U32(b, 30);
    if (width <= 0 || height <= 0 || planes != 1 || (bits != 24 && bits != 32) || compression != 0) return false;
    if (offset < kFileHeader + infoSize) return false;
    const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
    return uint64_t(offset) + rowBytes * uint64_t(height) <= b.size();
}
} // namespace

bool LoadBitmapFile(TBitmap32& bitmap, const std::string& fileName) {
    if (fileName.empty()) return false;
    {
        std::ifstream in(NativePath(fileName), std::ios::binary | std::ios::ate);
        if (!in) return false;
        const std::streamoff length = in.tellg();
        uint8_t head[34] = {};
        in.seekg(0);
        in.read(reinterpret_cast<char*>(head), sizeof head);
        if (length <= 0 || !BitmapDataCanFill(head, size_t(in.gcount()), uint64_t(length))) return false;
    }
    QImageReader reader(Path(fileName), "bmp");
    if (!CheckedSize(reader).isValid()) return false;
    return ReadPixels(reader, bitmap);
}

bool TDeferredBitmapFile::Read(const std::string& fileName) {
    Clear();
    if (fileName.empty()) return false;
    std::ifstream in(NativePath(fileName), std::ios::binary | std::ios::ate);
    if (!in) return false;
    // Larger files are loaded at once: holding them would cost more than it saves.
    const std::streamoff length = in.tellg();
    if (length <= 0 || length > 64LL * 1024 * 1024) return false;
    // Not cleared first: every byte is read over at once.
    auto bytes = std::make_unique_for_overwrite<char[]>(size_t(length));
    in.seekg(0);
    if (!in.read(bytes.get(), std::streamsize(length)) ||
        !PlainAndComplete(std::string_view(bytes.get(), size_t(length))))
        return false;
    QByteArray data = QByteArray::fromRawData(bytes.get(), qsizetype(length));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    const QSize size = CheckedSize(reader);
    if (!size.isValid()) return false;
    bytes_ = std::move(bytes);
    size_ = size_t(length);
    width_ = size.width();
    height_ = size.height();
    return true;
}

bool TDeferredBitmapFile::Decode(TBitmap32& bitmap) {
    if (Empty()) return false;
    bool ok = false;
    {
        QByteArray data = QByteArray::fromRawData(bytes_.get(), qsizetype(size_));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        ok = CheckedSize(reader).isValid() && ReadPixels(reader, bitmap);
    }
    Clear();
    return ok;
}

void TDeferredBitmapFile::Clear() {
    bytes_.reset();
    size_ = 0;
    width_ = height_ = 0;
}

bool SaveBitmapFile(const TBitmap32& bitmap, const std::string& fileName) {
    if (bitmap.Empty() || fileName.empty()) return false;
    // Written beside the target under a name of its own, then renamed over
    // it in one step: the old picture stays whole until the new one is, and
    // no other file of the folder is touched.
    const std::string temp = CreateTempFileBeside(fileName);
    if (temp.empty()) return false;
    const QImage rgb = bitmap.Image().convertToFormat(QImage::Format_RGB888);
    if (!rgb.save(Path(temp), "BMP") || !RenameFile(temp, fileName)) {
        DeleteFile(temp);
        return false;
    }
    return true;
}

} // namespace platform
