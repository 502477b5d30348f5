// Arbitrary bytes as the source photo of a compiled image (".bmp"): a
// plain 24-bit file is read row by row without Qt, anything else by Qt. A
// picture read without Qt has every row in the file, so a small file never
// asks for a large picture; one read by Qt stays within Qt's allocation
// limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QImage>
#include <QImageReader>

#include "exchange/images/QCMIBuilder.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Keep a hostile header from asking Qt for gigabytes.
    static const bool limited = (QImageReader::setAllocationLimit(64), true);
    (void)limited;
    const std::string path = fuzzsupport::WriteScratchFile("photo.bmp", data, size);
    QImage image;
    std::string error;
    if (!TQCMIBuilder::LoadSourceImage(path, image, error)) return 0;
    if (image.isNull()) __builtin_trap();
    const uint64_t pixels = uint64_t(image.width()) * uint64_t(image.height());
    if (image.format() == QImage::Format_BGR888) {
        // Read without Qt: every row came from the file.
        if (image.width() > 65535 || image.height() > 65535 || pixels * 3 > size) __builtin_trap();
    } else if (pixels * 4 > uint64_t(64) << 20) {
        __builtin_trap(); // past Qt's allocation limit
    }
    return 0;
}
