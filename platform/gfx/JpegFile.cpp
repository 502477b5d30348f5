/*
 * Moves bitmaps to and from JPEG files, with the pixel format deciding between grey and colour.
 * Saving encodes in memory first and touches the file only once that has succeeded. Loading reads
 * the whole file, checks the header for channel count, then decodes at full or reduced size; the
 * caller's format is set last, after everything else has worked.
 */
#include "platform/gfx/JpegFile.h"

#include <cstdint>
#include <vector>

#include "platform/core/Files.h"
#include "platform/gfx/Jpeg.h"

namespace platform {

namespace {

// A JPEG file larger than this is no picture the program makes or reads.
constexpr int64_t kMaxJpegFileSize = int64_t(512) << 20;

bool ReadWholeFile(const std::string& fileName, std::vector<uint8_t>& data) {
    File f;
    if (!f.Open(fileName, File::ForRead)) return false;
    const int64_t size = f.Size();
    if (size <= 0 || size > kMaxJpegFileSize) return false;
    data.resize(size_t(size));
    size_t done = 0;
    while (done < data.size()) {
        // A read may return fewer bytes than asked, so it repeats until the buffer is full; a file
        // that ends early counts as a failure.
        const int64_t n = f.Read(data.data() + done, data.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Luminance with the JPEG weights (0.299, 0.587, 0.114) in fixed point.
inline uint32_t Luma(uint32_t p) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // The weights add up to 65536, so white stays exactly 255, and adding 32768 rounds to nearest
    // instead of down.
    return (r * 19595u + g * 38470u + b * 7471u + 32768u) >> 16;
}

} // namespace

bool SaveBitmapAsJpeg(const TBitmap32& bitmap, TPixelFormat format, const std::string& fileName, int quality) {
    if (format != TPixelFormat::pf8bit && format != TPixelFormat::pf24bit) return false;
    if (bitmap.Empty() || fileName.empty()) return false;
    std::vector<uint8_t> jpeg;
    if (format == TPixelFormat::pf8bit) {
        // A grey picture written as colour channels, as a 24-bit file of it would be.
        TBitmap32 grey(bitmap.Width(), bitmap.Height());
        TColor32* out = grey.Bits();
        const TColor32* in = bitmap.ConstBits();
        for (int y = 0; y < bitmap.Height(); ++y) {
            const TColor32* src = in + ptrdiff_t(y) * bitmap.Stride();
            TColor32* dst = out + ptrdiff_t(y) * grey.Stride();
            for (int x = 0; x < bitmap.Width(); ++x) {
                const uint32_t l = Luma(src[x]);
                dst[x] = 0xFF000000u | (l << 16) | (l << 8) | l;
            }
        }
        // Grayscale is false here to get three channels. Such a file therefore loads as pf24bit
        // when useJpegFormat is set.
        if (!EncodeJpeg(grey, quality, false, jpeg)) return false;
    } else if (!EncodeJpeg(bitmap, quality, false, jpeg)) {
        return false;
    }
    return WriteFileSafely(fileName, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

bool LoadJpegToBitmap(TBitmap32& bitmap, TPixelFormat& format, const std::string& fileName, bool useJpegFormat,
                      int scale) {
    if (scale < 0 || scale > 3) return false;
    if (format == TPixelFormat::pf32bit && !useJpegFormat) return false;
    std::vector<uint8_t> data;
    if (!ReadWholeFile(fileName, data)) return false;
    TJpegInfo info;
    if (!ReadJpegInfo(data.data(), data.size(), info)) return false;
    if (info.Components != 1 && info.Components != 3) return false;
    const TPixelFormat target =
        useJpegFormat ? (info.Components == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit) : format;
    TJpegDecodeOptions options;
    const int denom = 1 << scale;
    // The caps bound the pixels held, which is the reduced size.
    options.ScaleDenom = denom;
    // DecodeJpeg compares the caps with the declared size, before reduction, so they grow with the
    // divisor. For scale 3 the divisor is 8: a declared width up to 131072 passes and decodes to
    // at most 16384. The pixel cap grows by 64, as both sides shrink.
    options.MaxWidth *= denom;
    options.MaxHeight *= denom;
    options.MaxPixels *= int64_t(denom) * denom;
    options.Grayscale = target == TPixelFormat::pf8bit;
    if (!DecodeJpeg(data.data(), data.size(), bitmap, options)) return false;
    format = target;
    return true;
}

} // namespace platform
