#pragma once
// Windows bitmaps held in memory (a file's bytes, header included) into
// 32-bit bitmaps. The declared size is checked before any pixels are
// allocated, so a hostile header cannot ask for gigabytes.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/Bitmap32.h"

namespace platform {

// Opaque pixels unless the bitmap carries alpha. False (the bitmap
// unchanged) for data that is no bitmap, is damaged, or declares more than
// maxSide pixels on a side or maxPixels in all.
bool DecodeBitmapData(const uint8_t* data, size_t size, TBitmap32& bitmap, int maxSide = 16384,
                      int64_t maxPixels = int64_t(64) << 20);

} // namespace platform
