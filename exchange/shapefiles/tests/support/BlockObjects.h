/*
 * Converts between map data blocks and plain test values in both directions. BlockObjects walks
 * the entry table and copies each object's kind, bounds and points out of the data area behind it.
 * ObjectsBlock lays out a new block from kinds and points, packing the points without gaps, so
 * reading such a block back finds no pair between two objects.
 */
#pragma once
// The objects of a converted block as plain values, with the record pair
// that follows an object's points when one lies before the next object.
#include <cstdint>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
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
    // Only the header size is checked here; the entry count and data offsets are used as stored,
    // so the caller must pass a complete block.
    if (!block || size < MapDataHeaderSize) return out;
    const int32_t count = GetMapObjectCount(block);
    const size_t area = MapDataHeaderSize + size_t(count) * MapObjectEntrySize;
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* entry = GetMapObjectEntry(block, i);
        ShapeObject o;
        o.Kind = GetMapObjectEntryKind(entry);
        o.Bounds = GetMapObjectBounds(entry);
        const size_t offset = GetMapObjectDataOffset(entry);
        // The stored length can be negative; its magnitude is the byte count, at 8 bytes a point.
        const size_t length = size_t(std::abs(GetMapObjectDataLength(entry)));
        for (size_t p = 0; p < length / 8; ++p) o.Points.push_back(ReadBlockPoint(block + area + offset, int32_t(p)));
        // Offsets count from the end of the entry table. Four points at offset 0 end at 32: a next
        // offset of 40 leaves room for a pair, 32 does not.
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

namespace testsupport {

// A block of plain point objects (kind, points), bounds computed.
inline TQMOBlock ObjectsBlock(const std::vector<std::pair<uint8_t, std::vector<TPoint>>>& objects) {
    int32_t dataLength = 0;
    for (const auto& o : objects) dataLength += int32_t(o.second.size() * 8);
    TQMOBlock block(CalcMapDataBlockSize(int32_t(objects.size()), dataLength));
    InitMapDataBlockForObjects(block.data(), TRect{}, int32_t(objects.size()), dataLength, 0);
    uint32_t offset = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        const auto& [kind, points] = objects[i];
        // Starts inverted so that the first point sets all four sides; Top holds the largest Y.
        TRect r{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
        for (const TPoint& p : points) {
            r.Left = std::min(r.Left, p.X), r.Right = std::max(r.Right, p.X);
            r.Top = std::max(r.Top, p.Y), r.Bottom = std::min(r.Bottom, p.Y);
        }
        // Without points the inverted start values would remain.
        if (points.empty()) r = TRect{};
        InitMapObjectEntry(GetMapObjectEntry(block.data(), int32_t(i + 1)), kind, r, int32_t(points.size() * 8),
                           offset, 0);
        for (size_t p = 0; p < points.size(); ++p)
            WriteBlockPoint(GetMapDataArea(block.data()) + offset, int32_t(p), points[p]);
        offset += uint32_t(points.size() * 8);
    }
    UpdateMapDataBlockBounds(block.data());
    return block;
}

} // namespace testsupport
