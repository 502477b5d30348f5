#pragma once
// Windows bitmap files (".bmp") into and out of 32-bit bitmaps. Loaded
// pixels are opaque unless the file carries alpha. Saving writes a 24-bit
// file through a temporary ".$$$" file renamed over the target.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/gfx/Bitmap32.h"

namespace platform {

// False (the bitmap unchanged) for a missing, unreadable or damaged file.
bool LoadBitmapFile(TBitmap32& bitmap, const std::string& fileName);
bool SaveBitmapFile(const TBitmap32& bitmap, const std::string& fileName);

// A bitmap file read whole now and decoded when its pixels are first needed.
// Read takes only a file that LoadBitmapFile would load and whose pixels are
// plainly stored (24 or 32 bits a pixel, uncompressed, rows bottom-up) and
// all present, so that decoding them later cannot fail where loading at once
// would have worked; for any other file it answers false and the caller loads
// the file at once. The bytes are a copy: the file may change afterwards.
class TDeferredBitmapFile {
public:
    bool Read(const std::string& fileName);
    bool Empty() const { return !bytes_; }
    // The size from the file's header.
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The pixels as LoadBitmapFile gives them; the bytes are let go either
    // way. False (the bitmap unchanged) when they do not decode.
    bool Decode(TBitmap32& bitmap);
    void Clear();

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace platform
