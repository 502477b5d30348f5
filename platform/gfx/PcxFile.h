#pragma once
// PCX pictures (ZSoft Paintbrush) into 32-bit bitmaps, for the aerial
// photos that come in that format: run-length rows of 1 bit in 1 to 4
// planes (the header's 16-colour palette), 8 bits in one plane (the
// 256-colour palette at the end of the file, grey without one) and 8 bits
// in three planes (24-bit colour). Every count in the header is checked
// against the bytes there are before a row is decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/Bitmap32.h"

namespace platform {

// Pictures above this many pixels are refused before any pixel memory is taken.
constexpr int64_t kMaxPcxPixels = int64_t(64) << 20;

// False (the bitmap unchanged, the reason in error when given) for bytes
// that are no PCX picture of the kinds above or end early.
bool DecodePcx(const uint8_t* data, size_t size, TBitmap32& bitmap, std::string* error = nullptr);
bool LoadPcxFile(TBitmap32& bitmap, const std::string& fileName, std::string* error = nullptr);

} // namespace platform
