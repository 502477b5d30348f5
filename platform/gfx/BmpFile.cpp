#include "platform/gfx/BmpFile.h"

#include <cstdio>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace platform {
namespace {
QString Path(const std::string& fileName) { return QString::fromLocal8Bit(fileName.c_str()); }
} // namespace

bool LoadBitmapFile(TBitmap32& bitmap, const std::string& fileName) {
    if (fileName.empty()) return false;
    QImageReader reader(Path(fileName), "bmp");
    reader.setDecideFormatFromContent(false);
    // A damaged header must not make the reader allocate without limit.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 32768 || size.height() > 32768 ||
        qint64(size.width()) * size.height() > 64LL * 1024 * 1024)
        return false;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return false;
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
                .convertToFormat(QImage::Format_ARGB32);
    bitmap.SetSize(image.width(), image.height());
    bitmap.Image() = image;
    return true;
}

bool SaveBitmapFile(const TBitmap32& bitmap, const std::string& fileName) {
    if (bitmap.Empty() || fileName.empty()) return false;
    const std::string temp = fileName + ".$$$";
    const QImage rgb = bitmap.Image().convertToFormat(QImage::Format_RGB888);
    if (!rgb.save(Path(temp), "BMP")) {
        std::remove(temp.c_str());
        return false;
    }
    QFile::remove(Path(fileName));
    if (std::rename(temp.c_str(), fileName.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace platform
