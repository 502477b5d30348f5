// Arbitrary bytes as a user-data backup container: the listing's checks
// never read outside the bytes, and a restore into scratch trees either
// succeeds or leaves the tree exactly as it was (its packed bytes equal).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "exchange/backup/B8BackupFile.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

namespace {

template <class T>
void TryRestore(const uint8_t* data, size_t size) {
    // Each restore starts a session of its own: a backup holding the last
    // persistent ID rightly leaves none to issue, which would otherwise stop
    // the next restore's own setup rather than test it.
    TQUniqueIDManager::ReleaseInstance();
    auto top = NewItem<T>(nullptr, -1, "top");
    for (int k = 0; k < 2; ++k)
        if (TQCItem* child = top->AddAllowedChildByIndex(0)) child->SetDisplayName("kept");
    const std::vector<uint8_t> before = PackItem(top.get(), false, true);
    int32_t stored = 0;
    const int code = RestoreBackupTreeFromMemory(data, size, top.get(), stored);
    if (code != brOk && PackItem(top.get(), false, true) != before) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TB8BackupFile info("");
    if (ParseBackupContainer(data, size, static_cast<int64_t>(size), info)) {
        for (const TB8BackupEntry& e : info.Entries)
            if (e.Size >= 0 && (e.Offset < kBackupHeadSize || int64_t{e.Offset} + e.Size > int64_t(size))) __builtin_trap();
        (void)DescribeBackup(info);
    }
    TryRestore<TB8UserQMORoot>(data, size);
    TryRestore<TB8UserIconRoot>(data, size);
    TryRestore<TB8GotoFolder>(data, size);
    TryRestore<TB8SchemeEntryFolder>(data, size);
    return 0;
}
