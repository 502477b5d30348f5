#pragma once
// The file locator: the one place where a bare data-file name ("Brakon.qdem",
// a scheme or icon file) becomes a path on disk, through the file's own
// folder, the per-kind sub-folders ("Icons", "CME", ...), the user's extra
// search folders and, when switched on, removable and CD media. It also
// carries the proxy settings of the web queries and the update server's port
// and login.
//
// One instance exists; the class given to the first create request decides
// which, so the product installs its own locator at start-up and every other
// caller receives it. Paths use '/', and a name that is missing as spelled is
// also looked for without regard to letter case (installed data may come
// from a system that ignores it).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/base/QStrUtils.h"

class TQCItem;

class TQControlerIO {
public:
    using TCreate = std::function<TQControlerIO*()>;

    TQControlerIO();
    virtual ~TQControlerIO();
    TQControlerIO(const TQControlerIO&) = delete;
    TQControlerIO& operator=(const TQControlerIO&) = delete;

    // 0 the instance or none, 1 the instance (made with Create, or as a plain
    // TQControlerIO, when there is none), 2 forget it.
    static TQControlerIO* AccessInstance(int Request, const TCreate& Create = nullptr);
    static TQControlerIO* Instance() { return AccessInstance(1); }

    virtual bool GetSearchRemovableDrives() { return false; }
    virtual bool GetSearchCDDrives() { return false; }
    // Looks for the bare name in the roots of mounted removable media (and
    // their direct sub-folders), then of CDs; Result is FileName when neither
    // holds it.
    virtual void FindOnDrives(const std::string& FileName, std::string& Result);
    // The name as passed when it exists; else (when Result is empty on entry)
    // the kind folder's answer, beaten by the first search folder holding the
    // bare name; then the drives when asked and nothing exists yet.
    virtual void ResolveFile(const std::string& FileName, const std::string& KindFolder,
                             bool SearchDrives, int Depth, std::string& Result);
    virtual void SaveSearchFolders() {}
    // Whether settings are loaded now; the base has nothing to load.
    virtual bool LoadProxySettings() { return true; }

    virtual bool GetUseProxy();
    virtual std::string GetProxyServer();
    virtual int32_t GetProxyPort();
    virtual std::string GetProxyUser();
    virtual std::string GetProxyPassword();
    virtual void SetUseProxy(bool Value) { UseProxy = Value; }
    virtual void SetProxyServer(const std::string& Value) { ProxyServer = Value; }
    virtual void SetProxyPort(int32_t Value) { ProxyPort = Value; }
    virtual void SetProxyUser(const std::string& Value) { ProxyUser = Value; }
    virtual void SetProxyPassword(const std::string& Value) { ProxyPassword = Value; }

    virtual void LoadSearchFolders() {}
    virtual int SetSearchFolders(const TQStringList& List);

    // The file itself when it exists; else the bare name searched to Depth
    // levels in the file's own folder joined with KindFolder (depth 1 the
    // folder alone, 0 or less unlimited); else where it is expected there.
    virtual std::string FindInKindFolder(const std::string& FileName, bool ForSave,
                                         const std::string& KindFolder, int Depth);
    virtual std::string FindInKindFolderForSave(const std::string& FileName, bool ForSave,
                                                const std::string& KindFolder, int Depth);
    virtual std::string FindSearchFile(const std::string& FileName);
    virtual std::string FindNamesFile(const std::string& FileName);
    virtual std::string FindGeoImage(const std::string& FileName, int Depth);
    virtual std::string FindCMEFile(const std::string& FileName);

    virtual std::string GetUserDataFolder() { return {}; }
    virtual std::string GetAppDataFolder() { return {}; }
    virtual std::string GetUpdatesFolder(bool UserSide);
    virtual void ListUserFiles(TQStringList& List, const std::string& Mask,
                               const std::string& KindFolder, bool Recursive);
    virtual std::string FindUserFile(const std::string& FileName, const std::string& KindFolder);
    virtual void ListAppFiles(TQStringList& List, const std::string& Mask,
                              const std::string& KindFolder, bool Recursive);
    virtual std::string FindAppFile(const std::string& FileName, const std::string& KindFolder);
    virtual std::string MakeUserFileName(const std::string& SubFolder, const std::string& Name,
                                         bool CreateFolder, const std::string& Extension);

    // Trimmed; refused when empty, already listed (any letter case) or, with
    // Check, not an existing folder (Check also adds the trailing delimiter).
    // List null: the search folders. Answers 1 when added.
    int AddSearchFolder(const std::string& Folder, TQStringList* List, bool Check);
    int AddSearchFolders(const TQStringList* Lines, TQStringList* List, bool Check);
    void EnsureProxySettings();
    const TQStringList& GetSearchFolders() const { return SearchFolders; }

    // Kind finders: depth 1; ForSave false unless passed.
    std::string FindFile(const std::string& FileName, bool ForSave = false);
    std::string FindHelpFile(const std::string& FileName);
    std::string FindMapBookFile(const std::string& FileName);
    std::string FindIconFile(const std::string& FileName);
    std::string FindDEMFile(const std::string& FileName);
    std::string FindSchemeFile(const std::string& FileName, bool ForSave = false);
    std::string FindQdbFile(const std::string& FileName);
    std::string FindGUIFile(const std::string& FileName);
    std::string FindGUIImage(const std::string& FileName);
    std::string FindGUIFileEx(const std::string& FileName, bool ForSave);
    std::string FindTextureFile(const std::string& FileName);
    std::string FindDCDBFile(const std::string& FileName);
    std::string FindAutoRouteFile(const std::string& FileName);

    // Read by the update controller; the product fills user and password.
    int32_t UpdatePort = 80;
    std::string UpdateUser;
    std::string UpdatePassword;

protected:
    TQStringList SearchFolders;
    bool ProxyLoaded = false;
    bool ProxyLoading = false;
    bool UseProxy = false;
    std::string ProxyServer;
    int32_t ProxyPort = 80;
    std::string ProxyUser;
    // Kept in memory and in the settings only; never written to a log or shown.
    std::string ProxyPassword;
};

// A file dialog as the locator keeps it between runs. The window itself is
// the GUI's: it installs a runner at start-up (tests install their own).
enum TQFileDialogOption : uint32_t {
    ofPathMustExist = 1,
    ofFileMustExist = 2,
    ofCreatePrompt = 4,
    ofEnableSizing = 8,
};

struct TQFileDialog {
    bool Save = false;
    std::string Title;
    std::string InitialFolder;
    std::string DefaultExt;
    std::string FileName;  // proposed; the chosen file after a confirmed run
    std::string Filter;    // "Description|*.ext"
    int FilterIndex = 0;
    uint32_t Options = 0;
    void* Owner = nullptr;  // the owning window, when there is one
};

// True when the user confirmed. Without a runner nothing can be asked: false.
using TQFileDialogRunner = std::function<bool(TQFileDialog&)>;
void SetFileDialogRunner(TQFileDialogRunner Runner);
bool ExecuteFileDialog(TQFileDialog& Dialog);
std::unique_ptr<TQFileDialog> MakeOpenDialog(void* Owner, const std::string& Title,
                                             const std::string& InitialFolder, uint32_t Options,
                                             const std::string& DefaultExt,
                                             const std::string& FileName, const std::string& Filter);
std::unique_ptr<TQFileDialog> MakeSaveDialog(void* Owner, const std::string& Title,
                                             const std::string& InitialFolder, uint32_t Options,
                                             const std::string& DefaultExt,
                                             const std::string& FileName, const std::string& Filter);

// The locator of the item framework: a single item tree written to or read
// from an item file through the Export and Import dialogs.
class TQCControlerIO : public TQControlerIO {
public:
    TQCControlerIO();
    ~TQCControlerIO() override;

    // Made on first use ("Export" save dialog, "Import" open dialog, both
    // starting in the user's documents folder); later calls only replace the
    // default extension and the filter.
    TQFileDialog& GetExportDialog(const std::string& Description, const std::string& Extension);
    TQFileDialog& GetImportDialog(const std::string& Description, const std::string& Extension);

    // Asks for a file and writes the item's tree there with the item-file
    // header (FileType, CallerValue). True when written; false with
    // ErrorText on failure, or with an empty ErrorText when the user cancelled
    // or no item was given.
    bool ExportItem(TQCItem* Item, int32_t FileType, int32_t CallerValue, const std::string& Description,
                    const std::string& Extension, std::string& ErrorText);
    // 0 loaded, 1 loading failed (ErrorText says why), 2 cancelled, 3 no
    // item, 4 an error escaped. A file of another type or root class is
    // refused. ReaderFlag: the tree is emptied before the file is read.
    int ImportItem(TQCItem* Item, int32_t FileType, int32_t CallerValue, const std::string& Description,
                   const std::string& Extension, bool ReaderFlag, std::string& ErrorText);
    int ImportItemFile(TQCItem* Item, int32_t FileType, int32_t CallerValue, const std::string& Description,
                       const std::string& Extension, bool ReaderFlag, std::string& ErrorText);

private:
    std::unique_ptr<TQFileDialog> ExportDialog;
    std::unique_ptr<TQFileDialog> ImportDialog;
};

// The existing file named by Path, as spelled or else in any letter case of
// its folders and name; empty when there is none.
std::string LocateExistingFile(const std::string& Path);
// FindFileInTree that also takes a name differing only in case.
bool FindFileInTreeAnyCase(const std::string& Folder, const std::string& FileName,
                           std::string& Path, int Depth);
