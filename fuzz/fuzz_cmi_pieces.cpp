// Arbitrary bytes as one tile (JPEG, at every decoding scale, in grey and
// a window of it) and as one composite (Windows bitmap): damage fails the
// decode, a picture larger than the caps is refused, nothing ends the process.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpData.h"
#include "platform/gfx/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TBitmap32 picture;
    platform::TJpegDecodeOptions o;
    o.MaxWidth = o.MaxHeight = 4096;
    o.MaxPixels = 4 << 20;
    for (int denom : {1, 2, 4, 8}) {
        o.ScaleDenom = denom;
        o.Grayscale = denom == 4;
        if (platform::DecodeJpeg(data, size, picture, o) &&
            (picture.Width() <= 0 || picture.Width() > 4096 || picture.Height() > 4096))
            __builtin_trap();
    }
    // A window of the picture, as a partly shown tile decodes it: the bitmap
    // holds the window (as far as the picture reaches) and no more than a
    // block group round it.
    o.ScaleDenom = 2;
    o.Grayscale = false;
    o.WindowLeft = 3, o.WindowTop = 5, o.WindowWidth = 17, o.WindowHeight = 9;
    platform::TJpegDecoded d;
    if (platform::DecodeJpeg(data, size, picture, o, nullptr, &d) &&
        (d.Top > 5 || d.Left > 3 || d.Top + picture.Height() < std::min(14, d.OutputHeight) ||
         d.Left + picture.Width() < std::min(20, d.OutputWidth) || picture.Height() > 9 + 2 * 16 ||
         picture.Width() > 17 + 4 * 16))
        __builtin_trap();
    platform::TBitmap32 composite;
    if (platform::DecodeBitmapData(data, size, composite, 4096, 4 << 20) &&
        (composite.Width() <= 0 || composite.Width() > 4096 || composite.Height() > 4096))
        __builtin_trap();
    return 0;
}
