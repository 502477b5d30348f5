// Arbitrary bytes as one tile (JPEG, at every decoding scale and in grey)
// and as one composite (Windows bitmap): damage fails the decode, a picture
// larger than the caps is refused, nothing ends the process.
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
    platform::TBitmap32 composite;
    if (platform::DecodeBitmapData(data, size, composite, 4096, 4 << 20) &&
        (composite.Width() <= 0 || composite.Width() > 4096 || composite.Height() > 4096))
        __builtin_trap();
    return 0;
}
