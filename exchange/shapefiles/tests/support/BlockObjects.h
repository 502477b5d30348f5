#pragma once
// The objects of a converted block as plain values, with the record pair
// that follows an object's points when one lies before the next object.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mapdata/objects/QMOBlock.h"

namespace testsupport {

struct ShapeObject {
    uint8_t Kind = 0;
    std::vector<TPoint> Points;
    TRect Bounds;
    bool HasPair = false;
    int32_t Record = 0, Part = 0;
};

inline std::vector<ShapeObject> BlockObjects(const uint8_t* block, size_t size) {
    std::vector<ShapeObject> out;
    if (!block || size < MapDataHeaderSize) return out;
    const int32_t count = GetMapObjectCount(block);
    const size_t area = MapDataHeaderSize + size_t(count) * MapObjectEntrySize;
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* entry = GetMapObjectEntry(block, i);
        ShapeObject o;
        o.Kind = GetMapObjectEntryKind(entry);
        o.Bounds = GetMapObjectBounds(entry);
        const size_t offset = GetMapObjectDataOffset(entry);
        const size_t length = size_t(std::abs(GetMapObjectDataLength(entry)));
        for (size_t p = 0; p < length / 8; ++p) o.Points.push_back(ReadBlockPoint(block + area + offset, int32_t(p)));
        const size_t limit = i < count ? GetMapObjectDataOffset(GetMapObjectEntry(block, i + 1)) : size - area;
        if (offset + length + 8 <= limit) {
            o.HasPair = true;
            o.Record = ReadBlockInt32(block + area + offset + length);
            o.Part = ReadBlockInt32(block + area + offset + length + 4);
        }
        out.push_back(std::move(o));
    }
    return out;
}

} // namespace testsupport
