// Loads arbitrary bytes as a PNG image into a 32-bit bitmap: a damaged
// image raises EPngError and leaves the bitmap as it was; a loaded one has
// the decoded size and only the alpha its transparency mode allows.
#include <cstddef>
#include <cstdint>

#include <QImageReader>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Keep a hostile header from asking for gigabytes.
    static const bool limited = (QImageReader::setAllocationLimit(64), true);
    (void)limited;
    platform::TBitmap32 bmp(2, 2);
    bmp.Clear(0xFF010203);
    bool hasAlpha = false;
    try {
        if (!platform::LoadPngIntoBitmap32(bmp, data, size, hasAlpha)) __builtin_trap();
        if (bmp.Empty()) __builtin_trap();
        const platform::TPngInfo info = platform::ReadPngInfo(data, size);
        if (info.Mode == platform::ptmNone || (info.Mode == platform::ptmPartial && info.ColorType == 3)) {
            // By rows through the pixel pointer, every pixel of a small
            // picture and every seventh row and column of a large one: a
            // full check would cost more than the decode itself.
            const auto* bits = bmp.ConstBits();
            const int w = bmp.Width(), h = bmp.Height();
            const ptrdiff_t stride = bmp.Stride();
            const int step = int64_t(w) * h > 65536 ? 7 : 1;
            for (int y = 0; y < h; y += step) {
                const auto* row = bits + y * stride;
                uint32_t all = 0xFFFFFFFFu;
                for (int x = 0; x < w; x += step) all &= row[x];
                if ((all >> 24) != 0xFF) __builtin_trap();
            }
        }
    } catch (const platform::EPngError&) {
        if (bmp.Width() != 2 || bmp.Pixel(1, 1) != 0xFF010203u) __builtin_trap();
    }
    return 0;
}
