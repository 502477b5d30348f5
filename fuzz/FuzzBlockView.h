#pragma once
// The view that the block-drawing fuzz targets draw a block into: the
// block's bounds (or a fixed square) fitted to the bitmap as a map view fits
// them, so the world rectangle has the bitmap's aspect.
#include <algorithm>

#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace fuzzsupport {

inline TRect FitBlockView(const uint8_t* block, bool fixedSquare, int width, int height, double& scale)
{
    TRect world = GetMapDataBlockBounds(block);
    if (fixedSquare || world == kEmptyRect || WorldRectWidth(world) <= 0 || WorldRectHeight(world) <= 0)
        world = TRect{-1000, 1000, 1000, -1000};
    scale = std::min(width / std::max(1.0, double(WorldRectWidth(world))),
                     height / std::max(1.0, double(WorldRectHeight(world))));
    world.Right = static_cast<int32_t>(std::min<double>(world.Left + width / scale, 2147483647.0));
    world.Top = static_cast<int32_t>(std::min<double>(world.Bottom + height / scale, 2147483647.0));
    return world;
}

} // namespace fuzzsupport
