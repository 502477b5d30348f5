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

// Whether a bitmap file of fileSize bytes, whose first bytes are head, holds
// enough pixel data for the size it declares; pixels are allocated before
// they are read, so a few bytes must not claim a huge picture. Plain rows
// must all be there (the last may lack its padding). Run-length rows (RLE8,
// RLE4) may skip pixels, so they may declare up to kBitmapRunFloor pixels,
// and beyond that kBitmapRunPixelsPerByte pixels for each byte of data:
// a run of two bytes paints at most 255 pixels, and even a picture whose
// rows are all skipped with two-byte line ends stays far inside that.
// False for a head too short to tell; other headers are left to the reader.
constexpr int64_t kBitmapRunFloor = int64_t(1) << 20;
constexpr int64_t kBitmapRunPixelsPerByte = 2048;
bool BitmapDataCanFill(const uint8_t* head, size_t headSize, uint64_t fileSize);

} // namespace platform
