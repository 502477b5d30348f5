// Arbitrary bytes read as an item file into a root that holds folders,
// leaves with a property of every kind, links between them and shortcuts,
// so that nesting and link fix-up are reached through the file loader too.
// Every damaged or truncated file must end in an error text, never in a
// fault; a tree that loads saves to a file that loads again to the same shape.
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QSError.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "fuzz/FuzzItems.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TQCClassManager::Instance()->RegisterClass(&FuzzFolder::StaticClass(), 0);
    for (bool keepIDs : {true, false}) {
        for (bool strict : {false, true}) {
            auto root = NewItem<FuzzFolder>(nullptr, 1, "Root");
            std::string error;
            try {
                error = UnpackItemWithHeader(root.get(), data, size, 0, true, keepIDs, strict, true, true);
            } catch (const EQSError&) {
                // The object model's own errors may propagate (a class refusing
                // a value, the file's IDs using up the ID range); any other
                // exception is a fault and ends the run.
                continue;
            }
            if (!error.empty() || !keepIDs)
                continue;
            // What loaded saves and loads back. The first save may leave out
            // what the load emptied (an empty name is not stored, so a reload
            // keeps the new item's own name); from the second save on, saving
            // and loading change nothing of the file's size or shape.
            TQByteBuffer saved[3];
            std::unique_ptr<FuzzFolder> trees[3];
            TQCItem* tree = root.get();
            for (int k = 0; k < 3; ++k) {
                PackItemWithHeader(tree, true, saved[k], 0, 0, 0, true);
                if (k == 2)
                    break;
                trees[k] = NewItem<FuzzFolder>(nullptr, 1, "Root");
                if (!UnpackItemWithHeader(trees[k].get(), saved[k].data(), saved[k].size(), 0, true, true, true,
                                          true, false)
                         .empty())
                    __builtin_trap();
                tree = trees[k].get();
                if (tree->GetChildCount() != root->GetChildCount())
                    __builtin_trap();
            }
            if (saved[1].size() != saved[2].size())
                __builtin_trap();
        }
    }
    TQCObjLinker::Instance()->Clear();
    TQObserverManager::ReleaseInstance();
    TQUniqueIDManager::ReleaseInstance();
    TQCursorManager::ReleaseInstance();
    return 0;
}
