#pragma once
// The text painter: single-line texts on a 32-bit bitmap through its canvas
// font (which the caller prepares): text points anchored on a 3 x 3
// alignment grid, rotated texts, and translucent texts blended pixel by
// pixel. Every operation first sets the out rectangle to (-1, -1, -1, -1),
// which stays when nothing was drawn. Angles in degrees, counter-clockwise.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
struct TFont;
}

class TQPaintText32 {
public:
    static constexpr int32_t MinSize = 3; // points

    // The colour of stretched texts; text points use the canvas font's.
    TColor TextColor = 0;

    // Alignment mod 3: 0 right of the anchor, 1 centred, 2 left of it;
    // div 3: 0 below, 1 centred, 2 above; above 8 the top-left at the anchor.
    void DrawTextPoint(platform::TBitmap32& bitmap, const std::string& text, TRect& rect, int32_t angle,
                       int32_t gap, int32_t alignment, TPoint anchor);
    // At Size points; nothing below MinSize. Translucent unrotated text is
    // blended; other text is centred on the anchor at angle 0, else turned
    // about its top-left corner at the anchor.
    void DrawStretchedText(platform::TBitmap32& bitmap, const std::string& text, TRect& rect, uint8_t opacity,
                           bool antiAlias, int32_t angle, int32_t size, TPoint anchor);
    // The coverage blender: the text in color32 (0xAARRGGBB) with its
    // top-left at (x, y) (centred on it when asked), clipped to clipRect.
    // With no font the canvas font is used. Swallows any failure.
    void DrawBlendedText(platform::TBitmap32& bitmap, const std::string& text, TRect& rect,
                         const platform::TFont* font, bool centred, uint32_t color32, int32_t y, int32_t x,
                         const TRect& clipRect);
};
