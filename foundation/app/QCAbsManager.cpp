/*
 * Holds the single data manager in one static slot and registers its roots in index order.
 * AccessInstance, ReleaseInstance and the destructor work on that same slot. RegisterManagerRoots
 * sets up files root by root but only collects the classes, which go to the registry together at
 * the end.
 */
#include "foundation/app/QCAbsManager.h"

#include <vector>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "foundation/files/QFileIOManager.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QUniqueID.h"

namespace {

TQCAbsManager*& QCAbsManagerSlot()
{
    static TQCAbsManager* instance = nullptr;
    return instance;
}

} // namespace

TQCAbsManager* TQCAbsManager::AccessInstance(int request, CreateFn create)
{
    return AccessInstanceWith(QCAbsManagerSlot(), request, [create] { return create ? create() : new TQCAbsManager(); });
}

void TQCAbsManager::ReleaseInstance()
{
    ReleaseInstanceOf(QCAbsManagerSlot());
}

TQCAbsManager::~TQCAbsManager()
{
    // Only the registered instance empties the slot; destroying another manager leaves the
    // registered one reachable.
    if (QCAbsManagerSlot() == this)
        QCAbsManagerSlot() = nullptr;
}

void RegisterManagerRoots(TQCAbsManager& manager, TQClassManager* classes, TQCFileIOManager* files,
                          TQCFileDatabaseManager* database)
{
    std::vector<const TQCItemClass*> rootClasses;
    const int count = manager.GetRootCount();
    for (int i = 0; i < count; ++i) {
        TQCItem* root = manager.GetRoot(i);
        if (!root)
            continue;
        const uint32_t flags = manager.GetRootFlags(i);
        if (flags & rfRegisterClass)
            rootClasses.push_back(&root->ClassType());
        // The class was collected just above, so a root without a file, or a call without file
        // targets, still gets its class registered.
        if (!(flags & rfRegisterFile) || !files || !database)
            continue;
        const std::string name = manager.GetRootFileName(i);
        if (name.empty())
            continue;
        database->AddFile(root, name);
        TQCFileIOManItem* file = files->Register(root, (flags & rfNameFromItem) != 0, database->Resolver(), nullptr,
                                                 (flags & rfManualSaveOnly) != 0);
        file->LoadOnDemand = (flags & rfLoadOnDemand) != 0;
        file->SaveOnce = (flags & rfSaveOnce) != 0;
        file->AllowCreate = (flags & rfAllowCreate) != 0;
        file->ReaderFlag = (flags & rfReaderFlag) ? 1 : 0;
    }
    if (classes && !rootClasses.empty())
        RegisterItemClassTree(*classes, rootClasses);
}
