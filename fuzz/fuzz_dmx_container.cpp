// Reads arbitrary bytes as a compiled vector container: its directory, then
// every member as a data set whose cells are loaded for a few views, drawn,
// exported and released. Nothing may read outside the bytes, crash, or run
// without bound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/objects/QUniqueID.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/modules/DMXStream.h"

namespace {

void Export(TDMOProxy* ds, volatile int64_t& sink) {
    const TQMOBlock block = ds->BuildExportBlock(0);
    if (!block.empty() && !IsMapDataBlockValid(block.data(), block.size())) __builtin_trap();
    sink = sink + static_cast<int64_t>(block.size());
    for (int i = 0; i < ds->GetChildCount(); ++i)
        if (auto* child = dynamic_cast<TDMOProxy*>(ds->GetChild(i))) Export(child, sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each run starts the session IDs afresh.
    TQUniqueIDManager::ReleaseInstance();
    // A copy of exactly `size` bytes, so that ASan sees the end.
    std::vector<uint8_t> bytes(data, data + size);
    TDMXMemoryStream stream(bytes.data(), bytes.size());
    TDMXCompiledFile file(nullptr);
    bool reported = true;
    if (!file.ReadDirectory(stream, static_cast<int64_t>(size), kDMXSupportedVersion, true, reported, "fuzz.cme"))
        return 0;
    volatile int64_t sink = 0;
    auto layer = NewItem<TDMOLayerProxy>();
    const int count = std::min(file.GetEntryCount(), 8);
    for (int i = 1; i <= count; ++i) {
        sink = sink + file.FindEntry(file.GetEntryName(i));
        if (!file.IsEntrySound(i)) continue;
        const int64_t base = file.GetEntryOffset(i);
        TQCItem* item = ReadDataSetCell(stream, layer.get(), base, 0, 0);
        auto* root = dynamic_cast<TDMOProxyRoot*>(item);
        if (!root) continue;
        const TRect b = root->GetDrawBounds();
        const TRect quarter{b.Left, b.Top, static_cast<int32_t>(b.Left + (int64_t(b.Right) - b.Left) / 4),
                            static_cast<int32_t>(b.Top - (int64_t(b.Top) - b.Bottom) / 4)};
        std::vector<TDMOProxy*> list;
        int32_t drawn = 0;
        root->LoadCellsInView(b, stream, false, false, 1.0, base);
        root->LoadCellsInView(quarter, stream, true, false, 1.0, base);
        root->CollectDrawSets(quarter, &list, 1.0, drawn);
        std::vector<TRect> views{quarter};
        root->ReleaseCellsOutsideViews(&views, false, 1.0);
        root->LoadCellsInView(b, stream, false, true, 0.5, base);
        drawn = 0;
        root->CollectDrawSets(b, &list, 1.0, drawn);
        Export(root, sink);
        root->ReleaseCellsOutsideViews(nullptr, true, 1.0);
    }
    return 0;
}
