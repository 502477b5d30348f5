#pragma once
// What the render elements share about scale bands and stored sizes.
#include "foundation/objects/QCItem.h"
#include "mapdata/objects/CMapTypes.h"

#include <algorithm>
#include <cstdint>

// A layer shows from start (inclusive) up to end (exclusive).
inline bool InScaleBand(double start, double end, double scale) { return start <= scale && scale < end; }

// The scale the ranges inside a layer are judged at: the screen's, also on a printed page.
inline double ShownScale(const TQMOPaintStruc& ps) { return ps.ScreenScale > 0 ? ps.ScreenScale : ps.Scale; }

// A stored 16-bit size or offset: rounded half to even, held to the range.
inline int16_t RoundToInt16(long double value)
{
    return static_cast<int16_t>(std::clamp<int64_t>(RoundHalfEven(value), INT16_MIN, INT16_MAX));
}
