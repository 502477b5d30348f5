#pragma once
// Styled lines on a 32-bit bitmap with a real-valued width, the colour's own
// alpha, dash styles and round caps and joins: the path pen of the old
// platform's advanced drawing layer. A point (x, y) is the centre of pixel
// (x, y). Dashes (in units of the width: dash 3-1, dot 1-1, dash-dot
// 3-1-1-1, dash-dot-dot 3-1-1-1-1-1) have flat ends; the line's own ends
// and joins are round.
#include <cstdint>

#include "platform/gfx/Bitmap32.h"

namespace platform {

struct TPointF {
    float X = 0;
    float Y = 0;
};

enum TPathDashStyle : uint8_t { pdsSolid, pdsDash, pdsDot, pdsDashDot, pdsDashDotDot };

// The points drawn as connected lines (not closed). colour is 0xAARRGGBB.
void DrawPathPolyline32(TBitmap32& bitmap, const TPointF* points, int count, TColor32 colour, float width,
                        TPathDashStyle dash, bool antialias);

} // namespace platform
