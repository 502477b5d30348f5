#pragma once
// JPEG files into and out of bitmaps of a stated bit depth, as the movie
// frames and the compiled-image builder keep them. The pixels are always
// held 32-bit; the pixel format says what the picture is: grey (8 bits,
// R = G = B), colour (24 bits) or colour with alpha (32 bits, which JPEG
// cannot hold). Files are written through a temporary file renamed over the
// target, so a failed save leaves an older file intact.
#include <string>

#include "platform/gfx/Bitmap32.h"

namespace platform {

enum class TPixelFormat { pf8bit, pf24bit, pf32bit };

// A baseline JPEG of three channels (YCbCr) at the quality 0..100. Only 8-bit
// (grey: each pixel's luminance) and 24-bit bitmaps are taken; false for any
// other format, an empty bitmap or a file that cannot be written.
bool SaveBitmapAsJpeg(const TBitmap32& bitmap, TPixelFormat format, const std::string& fileName, int quality);

// Loads a JPEG file of one (grey) or three channels. The bitmap's format
// decides the output: 8 bits gives grey pixels, 24 bits colour; a 32-bit
// bitmap is loaded only with useJpegFormat, which makes the format the
// file's own (8 bits for one channel, 24 for three). scale 0, 1, 2 or 3
// reads the whole picture, one half, one quarter or one eighth (width and
// height divided and rounded up). False (bitmap and format unchanged) for a
// missing or damaged file, another channel count or scale, or a picture too
// large to hold.
bool LoadJpegToBitmap(TBitmap32& bitmap, TPixelFormat& format, const std::string& fileName, bool useJpegFormat,
                      int scale);

} // namespace platform
