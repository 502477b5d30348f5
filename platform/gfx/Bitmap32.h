#pragma once
// A 32-bit ARGB bitmap with pixel access and its canvas. Pixels are
// 0xAARRGGBB (TColor32); canvas colours are TColor (0x00BBGGRR).
#include <cstdint>
#include <memory>

#include "platform/core/Types.h"

class QImage;

namespace platform {

using TColor32 = uint32_t;

// An opaque 32-bit pixel of a colour, and back.
constexpr TColor32 Color32(TColor c) {
    return 0xFF000000u | (uint32_t(ColorRed(c)) << 16) | (uint32_t(ColorGreen(c)) << 8) | ColorBlue(c);
}
constexpr TColor ColorFrom32(TColor32 p) {
    return RGBColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}

// A colour as stored may be a system colour (0x80000000 | index): resolved
// to its current value (the classic desktop scheme); others lose the top byte.
TColor ColorToRGB(TColor c);

class TCanvas;

class TBitmap32 {
public:
    TBitmap32();
    TBitmap32(int width, int height);
    ~TBitmap32();
    TBitmap32(const TBitmap32&) = delete;
    TBitmap32& operator=(const TBitmap32&) = delete;

    int Width() const;
    int Height() const;
    bool Empty() const;
    // A new size starts cleared to zero (black, transparent).
    void SetSize(int width, int height);
    void Clear(TColor32 pixel);

    // Outside the bitmap: reads give 0, writes are ignored.
    TColor32 Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor32 pixel);
    TColor PixelColor(int x, int y) const { return ColorFrom32(Pixel(x, y)); }

    // The pixels for loops that go by rows: row y starts at Bits() + y *
    // Stride(). Bits() makes the image this bitmap's own once (a shared copy
    // is detached), so take it once per drawing operation and keep it only
    // for that operation; null when empty.
    TColor32* Bits();
    const TColor32* ConstBits() const;
    int Stride() const; // in pixels

    // The drawing lock that a render pass holds; counted.
    void Lock() { ++lockCount_; }
    void Unlock() { if (lockCount_ > 0) --lockCount_; }
    int LockCount() const { return lockCount_; }

    TCanvas& Canvas();
    QImage& Image();
    const QImage& Image() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    int lockCount_ = 0;
};

} // namespace platform
