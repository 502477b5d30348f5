// Arbitrary bytes as a compiled vector container on disk and as a
// stand-alone data-set file: the container opened from its file, its
// members' data sets read through the file stream with cells loaded for a
// few views and released; the whole file read as one data set the same way.
// Nothing may crash, read outside the file or run without bound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/objects/QUniqueID.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/modules/DMXStream.h"

namespace {

void Walk(TDMOProxyRoot* root, std::istream& stream, int64_t base) {
    const TRect b = root->GetDrawBounds();
    const TRect quarter{b.Left, b.Top, static_cast<int32_t>(b.Left + (int64_t(b.Right) - b.Left) / 4),
                        static_cast<int32_t>(b.Top - (int64_t(b.Top) - b.Bottom) / 4)};
    std::vector<TDMOProxy*> list;
    int32_t drawn = 0;
    root->LoadCellsInView(b, stream, false, false, 1.0, base);
    root->LoadCellsInView(quarter, stream, true, true, 0.5, base);
    root->CollectDrawSets(quarter, &list, 1.0, drawn);
    std::vector<TRect> views{quarter};
    root->ReleaseCellsOutsideViews(&views, false, 1.0);
    root->ReleaseCellsOutsideViews(nullptr, true, 1.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQUniqueIDManager::ReleaseInstance();
    const std::string path = fuzzsupport::WriteScratchFile("fuzz.cme", data, size);
    auto layer = NewItem<TDMOLayerProxy>();
    volatile int64_t sink = 0;

    TDMXCompiledFile file(nullptr);
    bool reported = true;
    if (file.OpenContainer(path, kDMXSupportedVersion, false, reported) && file.EnsureStream()) {
        const int count = std::min(file.GetEntryCount(), 8);
        for (int i = 1; i <= count; ++i) {
            sink = sink + file.FindEntry(file.GetEntryName(i)) + file.GetEntrySize(i);
            if (!file.IsEntrySound(i)) continue;
            const int64_t base = file.GetEntryOffset(i);
            std::istream& stream = *file.GetStream();
            TQCItem* item = ReadDataSetCell(stream, layer.get(), base, 0, 0);
            if (auto* root = dynamic_cast<TDMOProxyRoot*>(item)) Walk(root, stream, base);
        }
        file.Close();
    }

    // The same bytes as a stand-alone data-set file.
    TDMXFileStream stream;
    if (stream.Open(path)) {
        TQCItem* item = ReadDataSetCell(stream, layer.get(), 0, 0, 0);
        if (auto* root = dynamic_cast<TDMOProxyRoot*>(item)) Walk(root, stream, 0);
    }
    sink = sink + layer->GetChildCount();
    return 0;
}
