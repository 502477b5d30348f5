#pragma once
// Small pieces of map furniture drawn straight into a 32-bit bitmap: a
// translucent rectangle fill, the raised (or sunken) one-pixel frame of a
// 3-D square with a contrast, and a dotted one-pixel line. Colours are
// 0xAARRGGBB and blend by their alpha; everything is clipped to the bitmap.
#include <cstdint>
#include <string>

#include "platform/gfx/Bitmap32.h"

namespace platform {

struct TFont;

// Right and bottom edges excluded.
void FillRectBlend32(TBitmap32& bitmap, const TRect& rect, TColor32 colour);
// Contrast above 0 raises (top and left white at contrast x 512 / 100, bottom
// and right black at contrast x 255 / 100, alphas capped at 255); below 0
// sinks (black above and left, white below and right); 0 draws nothing.
// Right and bottom are exclusive, as for rectangles.
void RaiseRect32(TBitmap32& bitmap, int left, int top, int right, int bottom, int contrast);
// Every other pixel from the first end on, the last pixel left out.
void LineDotted32(TBitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 colour);
// The pixel bounds of a text's outline drawn from origin (the baseline's
// start of a text turned by angle degrees counter-clockwise, as the old
// platform's escapement turns it about the text's top-left corner), its
// points taken at pixelsPerInch.
TRect TextPathBounds(const TFont& font, const std::string& text, double angle, TPoint origin,
                     int pixelsPerInch = 96);

} // namespace platform

namespace platform {
// The source's pixels at (x, y) on the target: copied, or blended by their
// own alpha; clipped to the target.
void DrawBitmap32(TBitmap32& target, int x, int y, const TBitmap32& source, bool blend);
} // namespace platform
