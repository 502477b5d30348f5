#pragma once
// A user layer of round polygons side by side, for export tests that need a
// main file of a chosen size.
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "exchange/shapefiles/tests/support/BlockObjects.h"
#include "mapdata/trees/B8UserQMO.h"

namespace testsupport {

// Count polygons of the given number of points each: a main file of about
// count * points * 16 bytes.
inline std::unique_ptr<TB8UserQMO> PolygonLayer(int count, int points) {
    std::vector<std::pair<uint8_t, std::vector<TPoint>>> objects;
    for (int i = 0; i < count; ++i) {
        std::vector<TPoint> ring;
        const int32_t x = 17480000 + 2000 * i, y = 54280000;
        for (int p = 0; p < points; ++p) {
            const double a = 2 * M_PI * p / points;
            ring.push_back({x + int32_t(std::lround(900 * std::cos(a))), y + int32_t(std::lround(900 * std::sin(a)))});
        }
        objects.push_back({mokPolygon, ring});
    }
    const auto block = ObjectsBlock(objects);
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Polygons");
    layer->SetMapData(int32_t(block.size()), block.data());
    return layer;
}

} // namespace testsupport
