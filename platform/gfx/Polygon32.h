#pragma once
// The fixed-point polygon filler of the 32-bit bitmaps: points in 16.16
// fixed point, filled by the even-odd (alternate) or non-zero (winding)
// rule, blended by the colour's alpha. Without anti-aliasing a pixel is
// filled when its centre is inside; with it each pixel takes the share of
// 4 x 4 samples inside.
#include <cstdint>
#include <vector>

#include "platform/core/Types.h"
#include "platform/gfx/Bitmap32.h"

namespace platform {

using TFixed = int32_t;
struct TFixedPoint {
    TFixed X = 0;
    TFixed Y = 0;
};
constexpr TFixed kFixedOne = 0x10000;
constexpr TFixed ToFixed(int v) { return static_cast<TFixed>(static_cast<uint32_t>(v) << 16); }
inline TFixedPoint FixedPoint(int x, int y) { return TFixedPoint{ToFixed(x), ToFixed(y)}; }

enum TPolyFillMode : uint8_t { pfAlternate, pfWinding };

void PolygonFill32(TBitmap32& bitmap, const TFixedPoint* points, int count, TColor32 colour,
                   TPolyFillMode mode = pfAlternate, bool antialiased = false);
inline void PolygonFill32(TBitmap32& bitmap, const std::vector<TFixedPoint>& points, TColor32 colour,
                          TPolyFillMode mode = pfAlternate, bool antialiased = false) {
    PolygonFill32(bitmap, points.data(), static_cast<int>(points.size()), colour, mode, antialiased);
}

} // namespace platform
