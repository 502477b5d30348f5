#pragma once
// JPEG pictures in memory into and out of 32-bit bitmaps, over libjpeg
// itself: decoding may scale down by 1/2, 1/4 or 1/8 inside the inverse DCT
// (much cheaper than decoding at full size and shrinking), uses the accurate
// integer DCT with fancy upsampling, and can give grey output. A damaged
// stream never ends the process: libjpeg's fatal errors unwind to the caller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"

namespace platform {

struct TJpegDecodeOptions {
    int ScaleDenom = 1;       // 1, 2, 4 or 8; any other value decodes at full size
    bool Grayscale = false;   // grey output (R = G = B = luminance)
    // Pictures whose declared size exceeds these are refused before any
    // pixel memory is taken (a hostile header can declare 65500 x 65500).
    int MaxWidth = 16384;
    int MaxHeight = 16384;
    int64_t MaxPixels = int64_t(64) << 20;
    // A progressive picture is sent in scans, each refining the last; encoders
    // write about ten and no real picture needs more than a few dozen, but a
    // small file can hold thousands, each costing a pass over the picture. A
    // stream with more is refused ("JPEG picture has too many scans").
    int MaxScans = 100;
    // Only this window of the (scaled) picture is decoded when its width and
    // height are above 0, widened by one block group (16 pixels at full size)
    // each way and to whole block groups across, so that its pixels equal
    // the whole picture's: rows above are skipped, rows below never read.
    // The bitmap holds what was decoded; TJpegDecoded says where it lies.
    int WindowLeft = 0;
    int WindowTop = 0;
    int WindowWidth = 0;
    int WindowHeight = 0;
};

// What a decode produced: the whole (scaled) picture's size and where the
// bitmap lies in it.
struct TJpegDecoded {
    int OutputWidth = 0;
    int OutputHeight = 0;
    int Left = 0;
    int Top = 0;
};

struct TJpegInfo {
    int Width = 0;
    int Height = 0;
    int Components = 0;
};

// The declared size, from the header alone. False for anything that is no
// readable JPEG header.
bool ReadJpegInfo(const uint8_t* data, size_t size, TJpegInfo& info);

// Opaque pixels, the output size being the declared size divided by the
// scale and rounded up. False (the bitmap unchanged, the reason in error
// when given) for a damaged stream or a size above the caps. Corrupt-data
// warnings that libjpeg recovers from do not fail the decode.
bool DecodeJpeg(const uint8_t* data, size_t size, TBitmap32& bitmap, const TJpegDecodeOptions& options = {},
                std::string* error = nullptr, TJpegDecoded* decoded = nullptr);

// Baseline JPEG at the quality 0..100, colour or grey (luminance only).
bool EncodeJpeg(const TBitmap32& bitmap, int quality, bool grayscale, std::vector<uint8_t>& out);

// How the pixels of EncodeJpegRows lie in memory: 32 bits (blue, green, red
// and an unused byte, as a TBitmap32 or QImage's RGB32 holds them) or 24
// bits (red, green, blue, as QImage's RGB888; or blue, green, red, as
// QImage's BGR888 and a 24-bit BMP file's rows).
enum class TJpegRowPixels { Bgrx32, Rgb24, Bgr24 };

// The same for a rectangle of a larger picture, read where it lies: row y
// starts at first + y * stride bytes. No pixel is copied or converted first.
bool EncodeJpegRows(const uint8_t* first, ptrdiff_t stride, int width, int height, TJpegRowPixels pixels,
                    int quality, bool grayscale, std::vector<uint8_t>& out);

} // namespace platform
