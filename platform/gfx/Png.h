#pragma once
// PNG images into 32-bit bitmaps. The pixels are decoded by Qt; the colour
// type and the transparency chunk are read from the file itself, because the
// bitmap's alpha follows the image's transparency mode, not Qt's:
//   none                      every pixel opaque, HasAlpha false;
//   a transparent colour      (grey or RGB with tRNS) the pixels of exactly
//                             that colour get alpha 0, HasAlpha true;
//   partial, grey+alpha/RGBA  each pixel takes its own alpha, HasAlpha true;
//   partial, other types      (palette with tRNS) opaque, HasAlpha unchanged.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "platform/gfx/Bitmap32.h"

namespace platform {

// An image that cannot be read as PNG.
class EPngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TPngTransparency : uint8_t { ptmNone, ptmBit, ptmPartial };

struct TPngInfo {
    uint32_t Width = 0, Height = 0;
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    TPngTransparency Mode = ptmNone;
    // Bit mode: the transparent sample(s) as the file holds them.
    uint16_t TransparentSample[3] = {0, 0, 0};
};

// Signature, header and transparency chunk; raises EPngError when they are
// missing or damaged.
TPngInfo ReadPngInfo(const uint8_t* data, size_t size);

// True on success; raises EPngError when the image cannot be decoded.
bool LoadPngIntoBitmap32(TBitmap32& bitmap, const uint8_t* data, size_t size, bool& hasAlpha);
bool LoadPngIntoBitmap32(TBitmap32& bitmap, std::istream& stream, bool& hasAlpha);
// False on any error (missing file, damaged image).
bool LoadPngFileIntoBitmap32(TBitmap32& bitmap, const std::string& fileName, bool& hasAlpha);

} // namespace platform
