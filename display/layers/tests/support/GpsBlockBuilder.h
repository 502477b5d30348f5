#pragma once
// GPS data blocks for tests: the header and the 52-byte fixes at native
// positions, as GPS transfer and GPX import leave them in a GPS data node.
#include <cstdint>
#include <vector>

#include "foundation/base/QGeom.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8GpsData.h"

namespace testsupport {

inline TB8GpsPointRecord GpsFix(int32_t x, int32_t y, int32_t icon = 1, int32_t name = -1)
{
    TB8GpsPointRecord r;
    r.X = x;
    r.Y = y;
    r.Latitude = -41;
    r.Longitude = 174;
    r.Icon = icon;
    r.NameIndex = name;
    return r;
}

inline std::vector<uint8_t> GpsBlock(int kind, const std::vector<TB8GpsPointRecord>& points)
{
    const size_t size = size_t(kGpsHeaderSize) + size_t(kGpsRecordSize) * points.size();
    std::vector<uint8_t> b(size, 0);
    b[0] = kGpsBlockTag;
    WriteBlockInt32(b.data() + 4, int32_t(size));
    TRect bounds = kEmptyRect;
    for (const auto& p : points)
        if (!(p.X == kEmptyPoint.X && p.Y == kEmptyPoint.Y))
            bounds = UnionWorldRectPoint(bounds, {p.X, p.Y});
    WriteBlockRect(b.data() + 8, bounds);
    WriteBlockInt32(b.data() + 56, int32_t(points.size()));
    b[60] = uint8_t(kind);
    b[61] = 255;
    for (size_t i = 0; i < points.size(); ++i)
        WriteGpsPoint(b.data() + kGpsHeaderSize + i * kGpsRecordSize, points[i]);
    return b;
}

} // namespace testsupport
