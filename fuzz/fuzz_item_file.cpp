// Arbitrary bytes read as an item file into a container: every damaged or
// truncated file must end in an error text, never in a fault.
#include "foundation/objects/QCContainer.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/app/QCursorManager.h"

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        auto root = NewItem<TQC>(nullptr, 1, "Root");
        for (bool strict : {false, true}) {
            try {
                UnpackItemWithHeader(root.get(), data, size, 0, true, true, strict, true, true);
            } catch (const std::exception&) {
                // Errors of the item classes themselves may propagate; faults may not.
            }
        }
    }
    TQObserverManager::ReleaseInstance();
    TQUniqueIDManager::ReleaseInstance();
    TQCursorManager::ReleaseInstance();
    return 0;
}
