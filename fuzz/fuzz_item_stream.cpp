// Unpacks arbitrary bytes as an item stream into a small tree of items with
// every property kind, resolves the recorded links, and packs the result
// again. Damaged input may raise the program's errors; it must never crash
// or read outside the buffer.
#include "foundation/objects/QCContainer.h"
#include "fuzz/FuzzItems.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QPack.h"
#include "foundation/objects/QUniqueID.h"

#include <cstddef>
#include <cstdint>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader is linear in its input (a megabyte of links unpacks in a
    // quarter second in a release build, seconds under the sanitizers):
    // larger inputs show the fuzzer nothing that a smaller one of the same
    // shape does not, and would slow every step of its search.
    if (size < 1 || size > (size_t(64) << 10))
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    TQUniqueIDManager::ReleaseInstance();
    TQCClassManager::Instance()->RegisterClass(&FuzzFolder::StaticClass(), 0);
    TQCObjLinker* linker = TQCObjLinker::Instance();
    linker->Clear();
    auto root = NewItem<FuzzFolder>(nullptr, 1, "root");
    try {
        UnpackItem(root.get(), data, size, flags & 1, flags & 2, linker, !(flags & 4));
        linker->ResolveLinks(root.get(), nullptr,
                             (flags & 2) ? FindByUniqueIDIn(root.get()) : FindByStoredIDIn(root.get()));
        std::vector<uint8_t> again = PackItem(root.get(), flags & 8, true);
        int32_t entries = 0;
        if (static_cast<size_t>(root->GetPackedSize(flags & 8, true, entries, 0, false)) != again.size())
            __builtin_trap();
    } catch (const EQSError&) {
        linker->Clear();
    }
    return 0;
}
