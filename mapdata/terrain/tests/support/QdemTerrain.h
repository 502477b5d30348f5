#pragma once
// The terrain the elevation model tests share: one height function sampled
// into a fine layer (cell size 100, two areas side by side) and a coarse
// layer (cell size 250, one area), with sea, a no-data corner, gentle hills
// and mountains, so every block kind occurs.
#include <cstdint>

#include "mapdata/terrain/tests/support/QdemBuilder.h"

namespace qdemtest {

constexpr int32_t kTerrainX = 17600000; // NZTM decimetres
constexpr int32_t kTerrainY = 59200000;

// Heights in metres at a point given in decimetres from the terrain origin.
inline int16_t TerrainHeight(int64_t x, int64_t y) {
    const int64_t bx = x / 1600, by = y / 1600; // 16 fine cells
    if (bx == 0 && by == 0) return 0;           // sea: a constant block
    if (bx == 1 && by == 0) return -9999;       // no data: a constant block
    if (by <= 1 && bx <= 3) {                   // gentle hills: one-byte blocks
        return static_cast<int16_t>(120 + (x / 100 * 7 + y / 100 * 3) % 180);
    }
    const uint32_t h = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u);
    if (h % 97 == 0) return -9999; // scattered holes in the mountains
    return static_cast<int16_t>(400 + (x / 100) * 23 + (y / 100) * 11 + static_cast<int64_t>(h % 61));
}

// A grid of the terrain: cell (c, r) takes the height at its centre.
inline QdemGrid TerrainGrid(int32_t cellSize, int32_t columnOffset, int32_t columns, int32_t rows,
                            int32_t perBlock) {
    QdemGrid g;
    g.CellSize = cellSize;
    g.OriginX = kTerrainX + columnOffset * cellSize;
    g.OriginY = kTerrainY;
    g.RowsPerBlock = g.ColumnsPerBlock = perBlock;
    g.Resize(rows, columns);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            g.At(c, r) = TerrainHeight(static_cast<int64_t>(columnOffset + c) * cellSize + cellSize / 2,
                                       static_cast<int64_t>(r) * cellSize + cellSize / 2);
    return g;
}

// The model: layer 0 two grids of 48 x 80 cells of 100 (side by side),
// layer 1 one grid of 40 x 32 cells of 250. Whole is the fine layer as one
// grid, as GDAL reads it.
struct Terrain {
    QdemModel Model;
    QdemGrid FineWhole;
    QdemGrid Coarse;
};

inline Terrain MakeTerrain(int32_t fineColumns = 96, int32_t fineRows = 80, int32_t perBlock = 16) {
    Terrain t;
    t.FineWhole = TerrainGrid(100, 0, fineColumns, fineRows, perBlock);
    QdemLayer fine;
    fine.Grids.push_back(TerrainGrid(100, 0, fineColumns / 2, fineRows, perBlock));
    fine.Grids.push_back(TerrainGrid(100, fineColumns / 2, fineColumns - fineColumns / 2, fineRows, perBlock));
    t.Coarse = TerrainGrid(250, 0, fineColumns * 100 / 250 + 2, fineRows * 100 / 250, perBlock);
    QdemLayer coarse;
    coarse.Grids.push_back(t.Coarse);
    t.Model.Layers.push_back(fine);
    t.Model.Layers.push_back(coarse);
    return t;
}

} // namespace qdemtest
