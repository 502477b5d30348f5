// Item paths from arbitrary text: finding an item by its path never faults,
// and whatever it finds is an item of the registered tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/app/QCAppControl.h"
#include "foundation/objects/QUniqueID.h"
#include "FuzzItems.h"

namespace {

class PathControl : public TQCAppControl {
public:
    bool UsesFileDatabase() override { return false; }
    bool UsesFileIOManager() override { return false; }
    bool UsesDynamicClasses() override { return false; }
    bool UsesQBESearch() override { return false; }
};

struct Tree {
    // Folders nest three deep: root holds a and a leaf, a holds b and a leaf, and b holds one
    // leaf, so folders and leaves both occur below the root.
    std::unique_ptr<FuzzFolder> root = NewItem<FuzzFolder>(nullptr, 5, "root");
    PathControl* app = nullptr;
    Tree() {
        TQC* a = AsContainer(root->AddChildOfClass(&FuzzFolder::StaticClass()));
        root->AddChildOfClass(&FuzzLeaf::StaticClass());
        TQC* b = AsContainer(a->AddChildOfClass(&FuzzFolder::StaticClass()));
        a->AddChildOfClass(&FuzzLeaf::StaticClass());
        b->AddChildOfClass(&FuzzLeaf::StaticClass());
        // The cast is unchecked, so the object returned here must be a PathControl.
        app = static_cast<PathControl*>(TQAppControl::Instance([]() -> TQAppControl* { return new PathControl; }));
        // The application gets a bare pointer while this Tree keeps ownership of the root.
        app->RegisterRootFile(root.get(), "", 0);
    }
    bool Contains(TQCItem* item) const {
        // The walk starts at the item itself, so the root counts as inside; null gives false.
        for (TQCItem* i = item; i; i = i->GetParent())
            if (i == root.get()) return true;
        return false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and never deleted, so later inputs search the same tree.
    static Tree* tree = new Tree();
    // The explicit length keeps NUL bytes in the path.
    const std::string path(reinterpret_cast<const char*>(data), size);
    TQCItem* found = tree->app->FindItemByPath(path);
    // Finding nothing is a normal result.
    if (found && !tree->Contains(found)) std::abort();
    // The same walk behind the root's own prefix.
    found = tree->app->FindItemByPath("0," + std::to_string(tree->root->GetUniqueID()) + "," + path);
    if (found && !tree->Contains(found)) std::abort();
    return 0;
}
