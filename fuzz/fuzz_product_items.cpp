// Arbitrary bytes as the item files the program reads into its own classes:
// the user's map objects (".ume"), the user's icons (".ui"), GPS data
// (".ugd"), linked map-object and icon files. A file that does not load
// leaves an error text; one that loads saves and loads back to a tree of the
// same size. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/app/QCursorManager.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

namespace {

int CountItems(TQCItem* item) {
    int n = 1;
    if (auto* c = dynamic_cast<TQC*>(item))
        for (int i = 0; i < c->GetChildCount(); ++i) n += CountItems(c->GetChild(i));
    return n;
}

template <class Root>
void LoadInto(const std::string& path) {
    auto root = NewItem<Root>(nullptr, -1, "Root");
    int32_t caller = 0;
    std::string error;
    bool ok = false;
    try {
        ok = LoadItemFromFile(root.get(), kAppItemFileType, caller, Root::StaticClass().GetClassCode(), true, false,
                              path, true, false, error);
    } catch (const std::exception&) {
        return; // the program's own errors are caught by its callers
    }
    if (!ok) {
        if (error.empty()) __builtin_trap();
        return;
    }
    const std::string again = fuzzsupport::ScratchFolder() + "/again.item";
    if (!SaveItemToFile(root.get(), true, kAppItemFileType, caller, again, error)) return;
    auto back = NewItem<Root>(nullptr, -1, "Root");
    if (!LoadItemFromFile(back.get(), kAppItemFileType, caller, Root::StaticClass().GetClassCode(), true, false, again,
                          true, false, error) ||
        CountItems(back.get()) != CountItems(root.get()))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallUserTreeClasses();
    const std::string path = fuzzsupport::WriteScratchFile("fuzz.item", data, size);
    LoadInto<TB8UserQMORoot>(path);
    LoadInto<TB8UserIconRoot>(path);
    LoadInto<TB8GpsQMORoot>(path);

    auto links = NewItem<TB8LinkQMORoot>();
    // The program's own errors (raised by a damaged file) are caught by the
    // callers; each link adds at most one tree.
    try {
        LinkUserDataFile(links.get(), path);
    } catch (const std::exception&) {
    }
    try {
        LinkUserIconFile(links.get(), path);
    } catch (const std::exception&) {
    }
    if (links->GetChildCount() > 2) __builtin_trap();

    links.reset();
    TQCObjLinker::Instance()->Clear();
    TQObserverManager::ReleaseInstance();
    TQUniqueIDManager::ReleaseInstance();
    TQCursorManager::ReleaseInstance();
    return 0;
}
