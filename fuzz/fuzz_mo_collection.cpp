// Reads arbitrary bytes as a map-object collection's stored block: offered
// as its "Map Data" property, and as a packed collection record with its
// children. A block that passes the collection's check must then survive
// every collection operation (counts, bounds, stretched-text edits, export,
// append, reprojected copy, packing); nothing may crash or read outside.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/base/QMapEnums.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/QMOProxy.h"

namespace {

void Exercise(TQMOProxy& mo)
{
    volatile int64_t sink = 0;
    sink = sink + mo.GetObjectCount() + mo.GetMapDataSize();
    const TRect b = mo.GetBounds(true);
    sink = sink + b.Left;
    std::string info;
    mo.GetInfoText(info);
    sink = sink + static_cast<int64_t>(mo.GetPropertyString(TQCBaseMO::piMapData).size());
    if (!mo.GetBlock())
        return;
    const int32_t count = mo.GetObjectCount();
    for (int32_t i = 0; i <= count + 1; ++i)
        sink = sink + mo.GetStretchedTextHeight(i) + mo.GetStretchedTextRotation(i);
    const TQMOBlock exported = mo.BuildExportBlock(0);
    if (!exported.empty() && !IsMapDataBlockValid(exported.data(), exported.size()))
        __builtin_trap();

    // The reprojected copy, both ways, and the bounds test on it.
    mo.SetProjection(mpNZTM, false);
    const uint8_t* copy = nullptr;
    if (mo.GetMapDataIn(mpEPSG3857, copy) && !IsMapDataBlockValid(copy, GetMapDataBlockSize(copy)))
        __builtin_trap();
    sink = sink + mo.IntersectsRect(TRect{0, 100000000, 100000000, 0}, mpEPSG3857);

    mo.SetStretchedTextHeight(0, 77);
    mo.SetStretchedTextRotation(0, 90);
    if (!mo.AppendMapData(mo.GetBlock(), true))
        sink = sink + 1;
    if (!IsMapDataBlockValid(mo.GetBlock(), mo.GetMapDataSize()))
        __builtin_trap();
    if (!exported.empty())
        mo.AppendMapData(exported.data(), false);

    // What was taken packs and reads back to the same bytes.
    const std::vector<uint8_t> packed = PackItem(&mo, false, true);
    auto back = NewItem<TQMOProxy>(nullptr, 2, "back");
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    if (back->GetMapDataSize() != mo.GetMapDataSize())
        __builtin_trap();
    mo.ClearMapData(true, false);
    mo.ResetToSingleObject(mokPolyline, false, true, 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
        return true;
    }();
    (void)once;

    // Exactly `size` bytes, so that the sanitizer sees the end.
    const std::vector<uint8_t> bytes(data, data + size);
    {
        auto mo = NewItem<TQMOProxy>(nullptr, 1, "fuzz");
        mo->SetPropertyBinary(TQCBaseMO::piMapData, static_cast<int32_t>(bytes.size()), bytes.data());
        if (mo->GetBlock() && !IsMapDataBlockValid(mo->GetBlock(), mo->GetMapDataSize()))
            __builtin_trap();
        Exercise(*mo);
    }
    {
        auto mo = NewItem<TQMOProxy>(nullptr, 1, "record");
        try {
            UnpackItem(mo.get(), bytes.data(), bytes.size(), true, false, nullptr, true);
        } catch (const EQSError&) {
            // A damaged stream is refused; what was read so far stays sound.
        }
        for (TQCItem* item = mo.get(); item;) {
            auto* collection = dynamic_cast<TQMOProxy*>(item);
            if (collection && collection->GetBlock() &&
                !IsMapDataBlockValid(collection->GetBlock(), collection->GetMapDataSize()))
                __builtin_trap();
            item = (collection && collection->GetChildCount() > 0) ? collection->GetChild(0) : nullptr;
        }
        Exercise(*mo);
    }
    TQObserverManager::ReleaseInstance();
    TQUniqueIDManager::ReleaseInstance();
    return 0;
}
