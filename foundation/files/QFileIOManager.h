#pragma once
// The registered data files of the application. The file database knows the
// bare file name of every registered tree and the three folders a data file
// can live in (installation, application data, user data), decides where a
// file is read from and written to, and keeps the unique-ID counter file.
// The file I/O manager keeps one entry per registered root item, tracks
// whether its tree changed since it was last written, and loads or saves one
// tree or all of them as item files.
//
// A file that exists but fails to load (damaged, truncated, enciphered, of
// another root class, too large, holding records of unknown kinds) is renamed
// at once to a name beside it that is never reused ("<name>.damaged-<date>-
// <time>"), its bytes untouched; the tree starts afresh, as at a first start,
// and saves normally. The error text names the file, the reason and where the
// file went. Only when the rename fails is the tree kept from saving over the
// file. A file the save never writes (an installed copy, read-only data) is
// reported and left where it is. A read-only target file is reported, not
// skipped silently.
#include "foundation/base/QSError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TQCItem;
class TQObservedItem;
class TQCFileIOManager;

// Errors of the counter file.
class EQSFileIOError : public EQSError {
public:
    using EQSError::EQSError;
};

struct TQFileNameOptions {
    bool ForSave = false;
    bool OfferNewName = false;
};

using TQFileNameResolver = std::function<void(TQCItem* root, const TQFileNameOptions& options, std::string& fileName,
                                              bool forSave, bool& readFromUserFolder)>;
using TQFileNameAfterResolve =
    std::function<void(TQCItem* root, const TQFileNameOptions& options, std::string& fileName)>;

class TQCFileDatabaseManager {
public:
    using CreateFn = TQCFileDatabaseManager* (*)();
    static TQCFileDatabaseManager* AccessInstance(int request, CreateFn create = nullptr);
    static TQCFileDatabaseManager* Instance(CreateFn create = nullptr) { return AccessInstance(1, create); }
    static void ReleaseInstance();

    TQCFileDatabaseManager() = default;
    virtual ~TQCFileDatabaseManager();
    TQCFileDatabaseManager(const TQCFileDatabaseManager&) = delete;
    TQCFileDatabaseManager& operator=(const TQCFileDatabaseManager&) = delete;

    virtual void SetDefaultFolder(const std::string& folder); // kept only when it exists
    virtual std::string GetAppFolder() { return AppFolder; }
    virtual void SetAppFolder(const std::string& folder);     // kept only when it exists
    virtual void SetUserFolder(const std::string& folder);    // kept without a check
    // The resolver of registered files: folder + bare name; empty for an
    // unregistered root and, when saving, for a read-only file.
    virtual void GetFileName(TQCItem* root, const TQFileNameOptions& options, std::string& fileName, bool forSave,
                             bool& readFromUserFolder);
    virtual void LoadUniqueIDs();
    virtual void SaveUniqueIDs();

    int AddFile(TQCItem* root, const std::string& fileName);
    void ResolveFolder(const std::string& fileName, bool forSave, bool& readFromUserFolder, std::string& folder);
    // The installed resolver of a registration.
    TQFileNameResolver Resolver();
    // Forgets the registrations of a root that goes away.
    void RemoveFile(TQCItem* root);

    std::string DefaultFolder, AppFolder, UserFolder;
    bool UserMode = false;
    std::vector<std::pair<std::string, TQCItem*>> KnownFiles;
    std::string CounterFileName;
    bool SaveCounter = true;
    std::string LastError;
};

class TQCFileIOManItem {
public:
    TQCFileIOManItem(TQCFileIOManager* manager, TQCItem* root);
    virtual ~TQCFileIOManItem();
    TQCFileIOManItem(const TQCFileIOManItem&) = delete;
    TQCFileIOManItem& operator=(const TQCFileIOManItem&) = delete;

    virtual bool Load(bool loadCounter);
    virtual bool Save(bool force, bool saveCounter);
    void SetModified(bool value) { Modified = value; }
    bool GetModified() const { return Modified; }
    void ItemChanged(TQObservedItem* item, TQObservedItem* originator, uint32_t flags);
    void ResolveFileName(bool forSave, bool offerNewName, bool& readFromUserFolder, std::string& fileName);
    TQCItem* GetRoot() const { return Root; }
    TQCFileIOManager* GetManager() const { return Manager; }
    // The file exists, its last load failed and it could not be moved
    // aside: it is not saved over.
    bool GetLoadFailed() const { return LoadFailed; }
    // Where the last load moved the file it could not read; empty when none.
    const std::string& GetSetAsideName() const { return SetAsideName; }
    // Why the last load or save failed, empty when it did not or no reason is known.
    const std::string& GetLastError() const { return LastError; }

    TQFileNameAfterResolve AfterResolve;
    TQFileNameResolver Resolver;
    bool NameFromItem = false;
    bool SaveOnce = false;
    bool AllowCreate = false;
    bool LoadOnDemand = false;
    bool ManualSaveOnly = false;
    uint8_t ReaderFlag = 0;

private:
    void Forget();
    bool LoadFrom(const std::string& name, bool keepUnknown, std::string& reason);
    static bool MoveAside(const std::string& name, std::string& aside, std::string& error);
    bool Modified = false;
    bool LoadFailed = false;
    std::string LastError;
    std::string SetAsideName;
    TQCFileIOManager* Manager;
    TQCItem* Root;
};

class TQCFileIOManager {
public:
    using CreateFn = TQCFileIOManager* (*)();
    static TQCFileIOManager* AccessInstance(int request, CreateFn create = nullptr);
    static TQCFileIOManager* Instance(CreateFn create = nullptr) { return AccessInstance(1, create); }
    static void ReleaseInstance();

    TQCFileIOManager() = default;
    virtual ~TQCFileIOManager();
    TQCFileIOManager(const TQCFileIOManager&) = delete;
    TQCFileIOManager& operator=(const TQCFileIOManager&) = delete;

    virtual TQCFileIOManItem* Register(TQCItem* root, bool nameFromItem, TQFileNameResolver resolver,
                                       TQFileNameAfterResolve afterResolve, bool manualSaveOnly);
    virtual void Unregister(TQCItem* root, bool saveFirst);

    TQCFileIOManItem* FindFile(TQCItem* root) const;
    void Clear(bool saveFirst);
    void LoadAll(bool resetModified);
    void SaveAll(bool force, bool includeManual);
    bool AnyModified(bool includeManual) const;
    int Count() const { return static_cast<int>(Files.size()); }
    TQCFileIOManItem* File(int index) const { return Files.at(static_cast<size_t>(index)).get(); }

    int32_t FileType = 0;
    int32_t CallerValue = 0;
    // (text, registered file) of the last LoadAll or SaveAll; the file is
    // none for a failure of the counter file.
    std::vector<std::pair<std::string, TQCFileIOManItem*>> Errors;

private:
    std::vector<std::unique_ptr<TQCFileIOManItem>> Files;
};
