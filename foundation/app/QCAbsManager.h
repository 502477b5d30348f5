#pragma once
// The data manager of the application controller: the owner of the data
// trees, asked by index for each tree's root, its registration flags and its
// bare file name. The product names its manager class at start-up; the
// controller registers the roots with the class registry and the file I/O
// manager in index order, runs Start when the main window starts the
// application and Stop at shutdown.
#include <cstdint>
#include <string>

class TQCItem;
class TQClassManager;
class TQCFileIOManager;
class TQCFileDatabaseManager;

// Bits of a root's flag word.
enum : uint32_t {
    rfRegisterClass = 0x0001,  // the root's class is a data structure
    rfRegisterFile = 0x0002,   // the root has a file of its own
    rfNameFromItem = 0x0004,
    rfManualSaveOnly = 0x0010,
    rfLoadOnDemand = 0x0040,
    rfSaveOnce = 0x0080,
    rfAllowCreate = 0x0100,
    rfReaderFlag = 0x0200,
};

class TQCAbsManager {
public:
    using CreateFn = TQCAbsManager* (*)();

    // 0 the instance or none; 1 the instance, made through `create` (the
    // base class when none is given) on first use; 2 forget it. Other
    // requests raise. Destroying the registered instance forgets it.
    static TQCAbsManager* AccessInstance(int request, CreateFn create = nullptr);
    static TQCAbsManager* Instance(CreateFn create = nullptr) { return AccessInstance(1, create); }
    // Frees the registered instance.
    static void ReleaseInstance();

    TQCAbsManager() = default;
    virtual ~TQCAbsManager();
    TQCAbsManager(const TQCAbsManager&) = delete;
    TQCAbsManager& operator=(const TQCAbsManager&) = delete;

    virtual TQCItem* GetRoot(int index) { return nullptr; }
    virtual int GetRootCount() { return 0; }
    virtual uint32_t GetRootFlags(int index) { return 0; }
    virtual std::string GetRootFileName(int index) { return {}; }
    // The root handed to the configuration manager; none in the base.
    virtual TQCItem* ConfigRoot() { return nullptr; }
    virtual void Start() {}
    virtual void Stop() {}
};

// The controller's registration of the manager's roots, in index order: the
// class of every root with bit 0 (and every class reachable from them) goes
// to the class registry; every root with bit 1 and a file name is added to
// the file database under that name and registered with the file I/O
// manager, its entry's options taken from the flag word. Any of the three
// targets may be none, which skips that part.
void RegisterManagerRoots(TQCAbsManager& manager, TQClassManager* classes, TQCFileIOManager* files,
                          TQCFileDatabaseManager* database);
