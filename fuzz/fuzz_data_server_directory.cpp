// Parses arbitrary bytes as a data server's directory reply: a reply that
// does not read whole must leave the stored nodes as they were; one that
// does becomes exactly its entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mapdata/trees/B8DataServers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string payload(reinterpret_cast<const char*>(data), size);
    auto root = NewItem<TB8DataServerQMORoot>();
    root->SetServerName("maps.example");
    root->AddChildOfClass(&TB8DataServerQMOProxy::StaticClass())->SetDisplayName("stored");
    std::vector<TB8DataServerEntry> entries;
    const bool whole = ParseDataServerDirectory(payload, entries);
    // The first byte chooses the tag, so that wrong tags are tried too.
    const int32_t tag = size > 0 && (data[0] & 1) ? 0x0231FF05 : kDataServerDirectoryTag;
    root->OnDirectoryData(tag, payload);
    if (!whole || tag != kDataServerDirectoryTag) {
        if (root->GetChildCount() != 1 || root->GetChild(0)->GetDisplayName() != "stored") __builtin_trap();
        return 0;
    }
    if (root->GetChildCount() != static_cast<int>(entries.size())) __builtin_trap();
    for (int i = 0; i < root->GetChildCount(); ++i) {
        auto* node = dynamic_cast<TB8DataServerQMOProxy*>(root->GetChild(i));
        if (!node || node->GetDisplayName() != entries[static_cast<size_t>(i)].Caption ||
            node->GetPacketCode() != entries[static_cast<size_t>(i)].PacketCode)
            __builtin_trap();
    }
    return 0;
}
