#pragma once
// Windows bitmap files (".bmp") into and out of 32-bit bitmaps. Loaded
// pixels are opaque unless the file carries alpha. Saving writes a 24-bit
// file through a temporary ".$$$" file renamed over the target.
#include <string>

#include "platform/gfx/Bitmap32.h"

namespace platform {

// False (the bitmap unchanged) for a missing, unreadable or damaged file.
bool LoadBitmapFile(TBitmap32& bitmap, const std::string& fileName);
bool SaveBitmapFile(const TBitmap32& bitmap, const std::string& fileName);

} // namespace platform
