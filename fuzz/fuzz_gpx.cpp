// Reads arbitrary bytes as a GPX file into each kind of target: a user
// shape layer, a user icon layer, a GPS data node and a folder of GPS data
// nodes, with the first byte choosing the import choices. Whatever the
// reader keeps must be a sound map-data block or sound GPS data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/gpx/B8GPXReader.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

namespace {

void CheckCollection(TQCBaseMO& layer)
{
    int32_t size = 0;
    const uint8_t* block = layer.GetMapData(size);
    if (block && !IsMapDataBlockValid(block, GetMapDataBlockSize(block))) __builtin_trap();
}

void CheckNode(const TB8GpsQMOProxy& node)
{
    int32_t used = 0;
    const uint8_t* block = node.GetGpsData(used);
    if (block && !CheckGpsDataBlock(block, static_cast<size_t>(used)).empty()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kKinds[] = {0, 1, 2, 3, 5, 6};
    const uint8_t choice = size > 0 ? data[0] : 0;
    const std::vector<char> text(data + (size > 0 ? 1 : 0), data + size);
    const TQStringList symbols = {"Flag", "Camp"};
    auto read = [&](TQCItem* target) {
        TB8GPXImportState state;
        state.Target = target;
        state.TargetMode = GetGPXTargetMode(target);
        state.WaypointKind = kKinds[choice % 6];
        state.RouteKind = kKinds[(choice / 6) % 6];
        state.TrackKind = kKinds[(choice / 36) % 6];
        state.SymbolNames = &symbols;
        std::string error;
        ReadGPXData(state, text.data(), text.size(), error);
    };
    auto shapes = NewItem<TB8UserQMO>();
    read(shapes.get());
    CheckCollection(*shapes);
    auto icons = NewItem<TB8UserIcon>();
    read(icons.get());
    CheckCollection(*icons);
    auto node = NewItem<TB8GpsQMOProxy>();
    read(node.get());
    CheckNode(*node);
    auto folder = NewItem<TB8GpsQMOProxyFolder>();
    read(folder.get());
    for (int i = 0; i < folder->GetChildCount(); ++i)
        if (auto* n = dynamic_cast<TB8GpsQMOProxy*>(folder->GetChild(i))) CheckNode(*n);
    return 0;
}
