// Sets arbitrary bytes as a GPS data node's "GPS Data": a block that the
// node cannot read whole must be refused and the node keep its points; a
// block it took must serve every operation of the point store.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mapdata/trees/B8GpsData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly `size` bytes, so that the sanitizer sees the end.
    std::vector<uint8_t> bytes(data, data + size);
    auto node = NewItem<TB8GpsQMOProxy>();
    TB8GpsPointRecord fix;
    fix.Latitude = -41.2;
    fix.Longitude = 174.8;
    node->AddWaypoint("kept", fix, false);
    const bool sound = CheckGpsDataBlock(bytes.data(), bytes.size()).empty();
    node->SetPropertyBinary(TB8GpsQMOProxy::piGpsData, static_cast<int32_t>(bytes.size()), bytes.data());
    if (!sound) {
        if (node->GetPointCount() != 1 || node->GetWaypointName(0) != "kept") __builtin_trap();
        return 0;
    }
    volatile int64_t sink = 0;
    const int32_t count = node->GetPointCount();
    for (int32_t i = 0; i < count; ++i) {
        TB8GpsPointRecord r;
        if (!node->GetPoint(i, r)) __builtin_trap();
        sink = sink + r.X + static_cast<int64_t>(node->GetWaypointName(r.NameIndex).size());
    }
    sink = sink + node->GetDataKind() + node->GetImageIndex() + node->GetBounds().Left;
    sink = sink + static_cast<int64_t>(node->GetPropertyString(TB8GpsQMOProxy::piGpsData).size());
    for (int kind : {2, 5, 6}) {
        const TQMOBlock made = node->MakeMapData(kind);
        if (!made.empty() && !IsMapDataBlockValid(made.data(), made.size())) __builtin_trap();
    }
    node->AddPoint(fix, "more", false);
    if (count > 0) node->DeletePoint(count / 2, false);
    int32_t used = 0;
    const uint8_t* block = node->GetGpsData(used);
    if (block && !CheckGpsDataBlock(block, static_cast<size_t>(used)).empty()) __builtin_trap();
    node->ClearPoints(false, false);
    return 0;
}
