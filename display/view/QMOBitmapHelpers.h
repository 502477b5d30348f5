#pragma once
// Drawing helpers on 32-bit bitmaps beside the map view control: colours
// with alpha, outlines, fixed-point polygon fills and per-pixel effects.
// 32-bit colours are 0xAARRGGBB; platform colours 0x00BBGGRR.
#include <cstdint>

#include "platform/core/Types.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Polygon32.h"

// The effects of ApplyBitmapEffect32.
enum TQBitmapEffect : int32_t {
    beColorOverlay = 0, // Value: a 32-bit colour, filled when opaque, else blended over
    beGrey = 1,
    beDarken = 2,       // Value subtracted from R, G and B
    beLighten = 3,      // Value added
    beContrast = 4,     // Value in percent above or below 0
    bePosterize = 5,    // Value: the bits dropped per channel
    beSepia = 6,
    beHueSatLight = 7,  // Value: hue + 180 << 16 | saturation + 100 << 8 | lightness + 100
};

// The 32-bit colour of a platform colour (system colours resolved) with the alpha.
platform::TColor32 Color32WithAlpha(TColor color, uint8_t alpha);
// The platform colour of a 32-bit colour; alpha dropped.
TColor Color32ToWinColor(platform::TColor32 color);

// The rectangle's outline inside it: four blended, clipped lines, each
// corner drawn once.
void DrawRectOutline32(platform::TBitmap32& bitmap, const TRect& rect, platform::TColor32 color);
// The corners (Left, Top), (Right, Top), (Right, Bottom), (Left, Bottom).
void RectToFixedPolygon(const TRect& rect, platform::TFixedPoint (&points)[4]);
// Polygon fills by the even-odd rule, blended by the colour's alpha.
void FillTriangle32(platform::TBitmap32& bitmap, TPoint p1, TPoint p2, TPoint p3, platform::TColor32 color);
// Fills (Left, Top - 1, Right, Bottom) as a four-corner polygon.
void FillRectPolygon32(platform::TBitmap32& bitmap, const TRect& rect, platform::TColor32 color);
void FillPolygon32(platform::TBitmap32& bitmap, const TPoint* points, int32_t count, platform::TColor32 color);

// Applies the effect to every pixel of the rectangle, clipped to the
// bitmap; alpha is kept except where an effect says otherwise. False when
// an error occurred.
bool ApplyBitmapEffect32(platform::TBitmap32& bitmap, const TRect& rect, int32_t effect, int32_t value);
