// Arbitrary bytes as a PCX picture: refused with the bitmap unchanged, or
// read into a bitmap of the size the header declares.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/PcxFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TBitmap32 bitmap(3, 2);
    bitmap.Clear(0xFF123456u);
    if (!platform::DecodePcx(data, size, bitmap)) {
        if (bitmap.Width() != 3 || bitmap.Height() != 2 || bitmap.Pixel(2, 1) != 0xFF123456u) __builtin_trap();
        return 0;
    }
    const int w = (data[8] | data[9] << 8) - (data[4] | data[5] << 8) + 1;
    const int h = (data[10] | data[11] << 8) - (data[6] | data[7] << 8) + 1;
    if (bitmap.Width() != w || bitmap.Height() != h) __builtin_trap();
    return 0;
}
