#pragma once
// A span filler that tiles a 32-bit pattern bitmap over horizontal spans,
// anchored at the target's pixel (0, 0): pixel (x, y) takes the pattern's
// pixel (x mod width, y mod height). In blend mode the pattern's own alpha
// times the master alpha decides how much of it covers the target; in copy
// mode the pattern's pixels replace the target's.
#include <cstdint>

#include "platform/gfx/Bitmap32.h"

namespace platform {

class TPatternFiller32 {
public:
    const TBitmap32* Pattern = nullptr;
    uint8_t MasterAlpha = 255;
    bool Blend = true;

    // Pixels x1 .. x2 of row y, both included; clipped to the target.
    void FillSpan(TBitmap32& target, int x1, int x2, int y) const;
};

} // namespace platform
