// Parses arbitrary bytes as a data server's data-set reply: a reply that is
// no whole user map-object or icon folder leaves the node's fetched data as
// it was; one that is replaces it with exactly one folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/app/QCursorManager.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8Manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallUserTreeClasses();
    {
        auto node = NewItem<TB8DataServerQMOProxy>();
        TQCItem* stored = node->CreateChild(GetUserTreeClasses().QMOFolder->GetClassCode(), -1, true);
        if (!stored) __builtin_trap();
        stored->SetDisplayName("stored");
        const std::string payload(reinterpret_cast<const char*>(data), size);
        // The first byte chooses the tag, so that wrong tags are tried too.
        const int32_t tag = size > 0 && (data[0] & 0x80) && (data[0] & 1) ? kDataServerDirectoryTag
                                                                           : kDataServerDataSetTag;
        try {
            node->OnDataSetData(tag, payload);
        } catch (const std::exception&) {
        }
        if (node->GetChildCount() != 1) __builtin_trap();
        if (tag != kDataServerDataSetTag && node->GetChild(0) != stored) __builtin_trap();
    }
    TQCObjLinker::Instance()->Clear();
    TQObserverManager::ReleaseInstance();
    TQUniqueIDManager::ReleaseInstance();
    TQCursorManager::ReleaseInstance();
    return 0;
}
