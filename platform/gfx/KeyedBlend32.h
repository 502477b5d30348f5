#pragma once
// A custom pixel combine between 32-bit bitmaps: the pixels of a rectangle
// of the source go to the same place on the target, except those whose red,
// green and blue equal a key colour, which leave the target as it is; the
// others are blended over the target with a master alpha (and their own).
// This lets a buffer cleared to the key colour carry filled shapes with
// holes onto a map, the holes showing what lies below.
#include <cstdint>

#include "platform/core/Types.h"
#include "platform/gfx/Bitmap32.h"

namespace platform {

// The rectangle (y down, right and bottom excluded) is clipped to both
// bitmaps. Answers the number of pixels combined.
int64_t DrawKeyedBlend32(TBitmap32& target, const TBitmap32& source, const TRect& rect, TColor32 key,
                         uint8_t alpha);

} // namespace platform
