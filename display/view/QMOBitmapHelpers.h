#pragma once
// Drawing helpers on 32-bit bitmaps beside the map view control: colours
// with alpha, outlines, fixed-point polygon fills and per-pixel effects.
// 32-bit colours are 0xAARRGGBB; platform colours 0x00BBGGRR.
#include <cstdint>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
}

// The effects of ApplyBitmapEffect32.
enum TQBitmapEffect : int32_t {
    beColorOverlay = 0, // Value: a 32-bit colour, filled when opaque, else blended over
    beGrey = 1,
    beDarken = 2,       // Value subtracted from R, G and B
    beLighten = 3,      // Value added
    beContrast = 4,     // Value in percent above or below 0
    bePosterize = 5,    // Value: the bits dropped per channel
    beSepia = 6,
    beHueSatLight = 7,  // Value: hue + 180 << 16 | saturation + 100 << 8 | lightness + 100
};

// Applies the effect to every pixel of the rectangle, clipped to the
// bitmap; alpha is kept except where an effect says otherwise. False when
// an error occurred.
bool ApplyBitmapEffect32(platform::TBitmap32& bitmap, const TRect& rect, int32_t effect, int32_t value);
