// Arbitrary bytes as the unique-ID counter file: a file too short is
// refused with the program's error, any other raises the counter past the
// stored ID, and the IDs issued afterwards never repeat a loaded one.
#include "foundation/files/QFileIOManager.h"
#include "foundation/objects/QUniqueID.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::WriteScratchFile("Brakon.cnt", data, size);
    TQUniqueIDManager::ReleaseInstance();
    TQCFileDatabaseManager db;
    db.SetUserFolder(fuzzsupport::ScratchFolder() + "/");
    db.UserMode = true;
    db.CounterFileName = "Brakon.cnt";
    try {
        db.LoadUniqueIDs();
    } catch (const EQSError&) {
        if (size >= 4)
            __builtin_trap(); // four bytes or more always hold a counter
        return 0;
    }
    if (size < 4)
        __builtin_trap();
    const int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                                static_cast<uint32_t>(data[2]) << 16 |
                                                static_cast<uint32_t>(data[3]) << 24);
    TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
    try {
        const int32_t next = ids->NextPersistentID();
        if (next <= stored)
            __builtin_trap();
    } catch (const EQSError&) {
        if (stored != INT32_MAX)
            __builtin_trap(); // only the last ID leaves none to issue
    }
    // Saved and loaded again, the counter does not go back.
    const int64_t counter = ids->GetPersistentCounter();
    db.SaveUniqueIDs();
    TQUniqueIDManager::ReleaseInstance();
    db.LoadUniqueIDs();
    if (TQUniqueIDManager::Instance()->GetPersistentCounter() < std::min<int64_t>(counter, INT32_MAX))
        __builtin_trap();
    TQUniqueIDManager::ReleaseInstance();
    return 0;
}
