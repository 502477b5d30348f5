// Reads arbitrary bytes as a map-data block: the check must refuse whatever
// the accessors cannot read safely, and every accessor must stay inside a
// block that the check accepted.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "mapdata/objects/QMOBlock.h"
#include "mapdata/coords/QSQMDReprojector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        // The reprojection checks its block itself (it also takes the
        // extended count): all or nothing, never outside.
        std::vector<uint8_t> copy(data, data + size);
        static TQSQMDReprojector reprojector;
        const bool ok = reprojector.ReprojectBlock(copy.data(), copy.size(), true,
                                                   TQToProjection{rpWebMercator},
                                                   TQFromProjection{rpNZTM});
        if (!ok && !std::equal(copy.begin(), copy.end(), data)) __builtin_trap();
    }
    if (!IsMapDataBlockValid(data, size)) return 0;
    // Work on a copy of exactly `size` bytes so that ASan sees the end.
    std::vector<uint8_t> block(data, data + size);
    uint8_t* b = block.data();
    volatile int64_t sink = 0;
    const int32_t count = GetMapObjectCount(b);
    for (int32_t i = 1; i <= count; ++i) {
        sink = sink + GetMapObjectKind(b, i) + GetMapObjectText(b, i).size();
        const TRect r = ComputeMapObjectBounds(b, i, 3);
        sink = sink + r.Left;
        sink = sink + static_cast<int64_t>(GetMapObjectLength(b, i) + GetMapObjectArea(b, i));
        int32_t n = 0;
        const uint8_t* pts = GetMapObjectPoints(b, i, n);
        if (pts) {
            for (uint8_t enc = 0; enc <= 2; ++enc) {
                const bool plain = (GetMapObjectKind(b, i) & 127) == mokPoints;
                const int32_t packed = GetMapObjectPointCount(b, i, enc);
                TPoint p{};
                for (int32_t k = 1; k <= packed; ++k) {
                    p = DecodePackedPoint(pts, packed, plain ? 0 : enc, k, p);
                    sink = sink + p.X;
                }
            }
        }
        sink = sink + GetMapObjectRangeDataSize(b, 1, i);
        UpdateMapObjectBounds(b, i);
    }
    UpdateMapDataBlockBounds(b);
    sink = sink + IsIconMapObject(b, count > 0 ? 1 : 0);
    return 0;
}
