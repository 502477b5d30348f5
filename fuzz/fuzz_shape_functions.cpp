// Runs the shape functions and a one-object write-back of the editing
// controller over arbitrary blocks that pass the block check: every result
// must pass the check again, and nothing may read or write outside.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "display/view/B8ControlerEditing.h"
#include "display/view/B8MOBlockManipulator.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/QMOBlock.h"

namespace {

void Check(const uint8_t* block, size_t size, const std::string& step)
{
    const std::string damage = block ? CheckMapDataBlock(block, size) : "no block";
    if (!damage.empty()) {
        std::fprintf(stderr, "after %s: %s\n", step.c_str(), damage.c_str());
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || !IsMapDataBlockValid(data + 1, size - 1))
        return 0;
    const uint8_t control = data[0];
    const std::vector<uint8_t> source(data + 1, data + size);
    const int32_t count = GetMapObjectCount(source.data());

    // Every function on all objects, then on a selection.
    for (int pass = 0; pass < 2; ++pass) {
        TB8MOBlockManipulator m;
        m.SetBlock(source.data());
        for (int32_t i = 0; i < count; ++i)
            if ((control >> (i % 8)) & 1) m.Selection.SetBit(i, true);
        for (int32_t f = 0; f < m.FunctionCount(); ++f) {
            TB8MOBlockManipulatorFunction& fn = *m.GetFunction(f);
            fn.FindValue("SelectedOnly")->BoolValue = pass == 1;
            fn.FindValue("SelPolylines")->BoolValue = true;
            if (fn.OnBefore) fn.OnBefore(fn);
            m.Execute(fn);
            Check(m.GetBlock(), m.BlockSize(), fn.Caption);
            if (m.BlockSize() > m.BlockCapacity()) __builtin_trap();
        }
    }

    // One object under edit: moved, a point appended, written back.
    if (count > 0) {
        auto collection = NewItem<TQCBaseMO>();
        collection->SetMapData(static_cast<int32_t>(source.size()), source.data());
        TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
        const int32_t index = 1 + control % count;
        editing->StartEdit(collection.get(), index, true);
        editing->MoveBy(control, -control);
        editing->AppendPoint({control * 1000, control * 77}, 1);
        editing->SetCurrentText("fuzzed text of some length");
        editing->CommitEdit();
        Check(collection->GetBlock(), collection->GetMapDataSize(), "the write-back");
        editing->EndEdit();
        TB8ControlerEditing::ReleaseInstance();
    }
    return 0;
}
