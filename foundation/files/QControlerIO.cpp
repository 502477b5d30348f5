/*
 * Finds the program's files on disk, whatever the letter case of their names, and runs the dialogs
 * that import and export items. Most lookups try the given path first, then a folder for that kind
 * of file beside it; ResolveFile goes on to extra search folders and, when asked, to mounted
 * media. A failed lookup may still return a path, so callers must check that the file exists.
 * TQCControlerIO reuses one export and one import dialog and hands them to a runner, which must be
 * installed before a dialog can succeed.
 */
#include "foundation/files/QControlerIO.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/base/QAccess.h"
#include "foundation/objects/QCItem.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QItemFile.h"
#include "foundation/files/QRegistry.h"
#include "foundation/base/QSError.h"
#include "platform/core/Files.h"

namespace {

// The shared instance; the destructor of TQControlerIO clears it when that very object goes away.
TQControlerIO* gLocator = nullptr;

std::string BareName(const std::string& FileName) { return ExtractFileName(FileName); }

// Searches the files of a folder before its subfolders, so a match higher up in a branch wins. The
// folder must end with a slash, because names are appended directly. Depth counts from 1: a
// maxDepth of 1 stays in the folder itself, 2 adds its direct subfolders, and 0 or less sets no
// limit. The path is written only on success.
bool FindInTreeIgnoringCase(const std::string& folder, const std::string& name, std::string& path,
                            int depth, int maxDepth) {
    std::vector<platform::DirEntry> entries;
    // A folder that cannot be listed counts as having no match, so the search goes on with its
    // neighbours.
    if (!platform::ListDirectory(folder, entries)) return false;
    for (const auto& e : entries)
        if (!e.isDir && SameTextAscii(e.name, name)) {
            path = folder + e.name;
            return true;
        }
    if (maxDepth >= 1 && depth >= maxDepth) return false;
    for (const auto& e : entries)
        if (e.isDir && FindInTreeIgnoringCase(folder + e.name + '/', name, path, depth + 1, maxDepth))
            return true;
    return false;
}

// Mount points of media: removable ones under the desktop's media folders,
// CDs and DVDs by their file system.
std::vector<std::string> MediaRoots(bool cd) {
    // Built anew on each call, so media mounted or removed since the last search are taken into
    // account.
    std::vector<std::string> roots;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream in(line);
        std::string device, point, type;
        if (!(in >> device >> point >> type)) continue;
        point = ReplaceAll(point, "\\040", " ");  // spaces are written as \040
        // The file system decides what is optical, so a disc mounted under /media/ is listed with
        // the CDs and not a second time with the removable drives.
        const bool optical = type == "iso9660" || type == "udf";
        const bool media = point.rfind("/media/", 0) == 0 || point.rfind("/run/media/", 0) == 0;
        if (cd ? optical : (media && !optical)) roots.push_back(AddPathDelimiter(point));
    }
    return roots;
}

} // namespace

namespace {
// A static inside a function is created at the first call, so the runner can be set or used even
// while other globals are still being initialised.
TQFileDialogRunner& Runner() {
    static TQFileDialogRunner runner;
    return runner;
}

std::unique_ptr<TQFileDialog> MakeDialog(bool save, void* Owner, const std::string& Title,
                                         const std::string& InitialFolder, uint32_t Options,
                                         const std::string& DefaultExt, const std::string& FileName,
                                         const std::string& Filter) {
    auto d = std::make_unique<TQFileDialog>();
    d->Save = save;
    d->Owner = Owner;
    d->Title = Title;
    d->InitialFolder = InitialFolder;
    d->Options = Options;
    d->DefaultExt = DefaultExt;
    d->FileName = FileName;
    d->Filter = Filter;
    d->FilterIndex = 0;
    return d;
}
} // namespace

void SetFileDialogRunner(TQFileDialogRunner Runner_) { Runner() = std::move(Runner_); }

// Without a runner the result is false, which callers treat like a cancelled dialog.
bool ExecuteFileDialog(TQFileDialog& Dialog) { return Runner() ? Runner()(Dialog) : false; }

std::unique_ptr<TQFileDialog> MakeOpenDialog(void* Owner, const std::string& Title,
                                             const std::string& InitialFolder, uint32_t Options,
                                             const std::string& DefaultExt,
                                             const std::string& FileName, const std::string& Filter) {
    return MakeDialog(false, Owner, Title, InitialFolder, Options, DefaultExt, FileName, Filter);
}

std::unique_ptr<TQFileDialog> MakeSaveDialog(void* Owner, const std::string& Title,
                                             const std::string& InitialFolder, uint32_t Options,
                                             const std::string& DefaultExt,
                                             const std::string& FileName, const std::string& Filter) {
    return MakeDialog(true, Owner, Title, InitialFolder, Options, DefaultExt, FileName, Filter);
}

// Tries the exact spelling first and then one that differs in case. The result is the spelling
// found on disk, or empty when no file is there.
std::string LocateExistingFile(const std::string& Path) {
    if (Path.empty()) return {};
    if (platform::FileExists(Path)) return Path;
    std::string found = platform::FindPathIgnoringCase(Path);
    // FileExists is asked again because the case-blind search looks for a path, not for a file in
    // particular.
    return !found.empty() && platform::FileExists(found) ? found : std::string();
}

// The plain search runs first; the slower case-blind walk follows only when it fails. The starting
// folder may itself be spelled in another case, so it is replaced by its real name before the
// walk.
bool FindFileInTreeAnyCase(const std::string& Folder, const std::string& FileName, std::string& Path,
                           int Depth) {
    if (FindFileInTree(Folder, FileName, Path, Depth)) return true;
    std::string folder = RemovePathDelimiter(Folder);
    if (!folder.empty() && !platform::DirectoryExists(folder)) {
        folder = platform::FindPathIgnoringCase(folder);
        if (folder.empty()) return false;
    }
    // Drops whatever the first search may have left in Path, so a failed walk ends with it empty.
    Path.clear();
    return FindInTreeIgnoringCase(AddPathDelimiter(folder), FileName, Path, 1, Depth);
}

TQControlerIO::TQControlerIO() = default;

TQControlerIO::~TQControlerIO() {
    // Another instance may be destroyed without unregistering the shared one.
    if (gLocator == this) gLocator = nullptr;
}

TQControlerIO* TQControlerIO::AccessInstance(int Request, const TCreate& Create) {
    // A caller's factory can supply a derived class; with an empty Create the plain TQControlerIO
    // is made.
    return AccessInstanceWith(gLocator, Request, [&Create] { return Create ? Create() : new TQControlerIO(); });
}

// Looks for the bare name on removable media first and then on CDs, in each case only if that kind
// of search is enabled. Depth 2 covers the root of a medium and its direct subfolders. If nothing
// turns up, Result becomes FileName as it was given, replacing any earlier value.
void TQControlerIO::FindOnDrives(const std::string& FileName, std::string& Result) {
    const std::string name = BareName(FileName);
    std::string found;
    auto search = [&](bool cd) {
        for (const std::string& root : MediaRoots(cd))
            if (FindFileInTreeAnyCase(root, name, found, 2)) return true;
        return false;
    };
    if (GetSearchRemovableDrives() && search(false)) {
        Result = found;
        return;
    }
    if (GetSearchCDDrives() && search(true)) {
        Result = found;
        return;
    }
    Result = FileName;
}

// Result is both input and output. An existing FileName wins at once; otherwise an empty Result is
// filled from the kind folder, while a value set by the caller is kept as the fallback. The search
// folders come next and override either of these, even when the kind folder held a real file. The
// drives come last.
void TQControlerIO::ResolveFile(const std::string& FileName, const std::string& KindFolder,
                                bool SearchDrives, int Depth, std::string& Result) {
    if (std::string given = LocateExistingFile(FileName); !given.empty()) {
        Result = given;
        return;
    }
    if (Result.empty()) Result = FindInKindFolder(FileName, false, KindFolder, Depth);
    const std::string name = BareName(FileName);
    for (const std::string& folder : SearchFolders) {
        std::string candidate = LocateExistingFile(AddPathDelimiter(folder) + name);
        // The first search folder that holds the file wins, so their order sets the priority.
        if (!candidate.empty()) {
            Result = candidate;
            break;
        }
    }
    // An empty check alone would not do: FindInKindFolder returns a path even when no file is
    // there, so the path itself is tested before the drives are searched.
    if (SearchDrives && (Result.empty() || LocateExistingFile(Result).empty()))
        FindOnDrives(FileName, Result);
}

// This getter and the four after it load the settings on first use, so no separate start-up call
// is needed.
bool TQControlerIO::GetUseProxy() {
    EnsureProxySettings();
    return UseProxy;
}
std::string TQControlerIO::GetProxyServer() {
    EnsureProxySettings();
    return ProxyServer;
}
int32_t TQControlerIO::GetProxyPort() {
    EnsureProxySettings();
    return ProxyPort;
}
std::string TQControlerIO::GetProxyUser() {
    EnsureProxySettings();
    return ProxyUser;
}
std::string TQControlerIO::GetProxyPassword() {
    EnsureProxySettings();
    return ProxyPassword;
}

void TQControlerIO::EnsureProxySettings() {
    // ProxyLoading stops endless recursion: if LoadProxySettings reads one of the getters, that
    // call returns the present field instead of loading again.
    if (ProxyLoaded || ProxyLoading) return;
    ProxyLoading = true;
    try {
        // When loading returns false, ProxyLoaded stays false and the next getter tries again.
        ProxyLoaded = LoadProxySettings();
    } catch (...) {
        // Without this reset an exception would leave the flag set, and later getters would never
        // load the settings.
        ProxyLoading = false;
        throw;
    }
    ProxyLoading = false;
}

// Replaces the whole list as given, without the trimming, folder check and duplicate check of
// AddSearchFolder.
int TQControlerIO::SetSearchFolders(const TQStringList& List) {
    SearchFolders = List;
    return 0;
}

// Returns 1 when the folder was added and 0 when it is blank, already listed or, with Check, not
// on disk. A null List means the controller's own SearchFolders.
int TQControlerIO::AddSearchFolder(const std::string& Folder, TQStringList* List, bool Check) {
    TQStringList& list = List ? *List : SearchFolders;
    std::string folder = TrimBlanks(Folder);
    if (folder.empty()) return 0;
    if (Check) {
        // The delimiter is added only with Check, so an unchecked "maps" and a checked "maps/"
        // count as two different entries.
        folder = AddPathDelimiter(folder);
        if (!platform::DirectoryExists(folder)) return 0;
    }
    for (const std::string& f : list)
        if (SameTextAscii(f, folder)) return 0;
    list.push_back(folder);
    return 1;
}

// Returns how many folders were really added. Lines must not be the list that is being extended,
// since push_back can invalidate the iterators of this loop.
int TQControlerIO::AddSearchFolders(const TQStringList* Lines, TQStringList* List, bool Check) {
    if (!Lines) return 0;
    int added = 0;
    for (const std::string& line : *Lines) added += AddSearchFolder(line, List, Check);
    return added;
}

// Builds the kind folder beside FileName: its path part is joined with KindFolder and searched for
// the bare name. An existing FileName is returned before that, in the spelling found on disk.
std::string TQControlerIO::FindInKindFolder(const std::string& FileName, bool ForSave,
                                            const std::string& KindFolder, int Depth) {
    if (std::string given = LocateExistingFile(FileName); !given.empty()) return given;
    const std::string folder = JoinPath(ExtractFilePath(FileName), KindFolder);
    const std::string name = BareName(FileName);
    std::string found;
    if (FindFileInTreeAnyCase(folder, name, found, Depth)) return found;
    // Not found: this is the path the file would have in the kind folder, so a non-empty result
    // does not prove that the file exists. The folder must already end with a delimiter here.
    return folder + name;
}

std::string TQControlerIO::FindInKindFolderForSave(const std::string& FileName, bool ForSave,
                                                   const std::string& KindFolder, int Depth) {
    return FindInKindFolder(FileName, ForSave, KindFolder, 1);
}

std::string TQControlerIO::FindSearchFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "Search", 1);
}

std::string TQControlerIO::FindNamesFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "Search", 1);
}

std::string TQControlerIO::FindGeoImage(const std::string& FileName, int Depth) {
    std::string result;
    // The result starts empty, so the kind folder is tried before the search folders; false keeps
    // the drives out. The caller chooses the depth here, while FindCMEFile fixes it at 1.
    ResolveFile(FileName, "GeoImages", false, Depth, result);
    return result;
}

std::string TQControlerIO::FindCMEFile(const std::string& FileName) {
    std::string result;
    ResolveFile(FileName, "CME", false, 1, result);
    return result;
}

// Only builds the path, ending in a delimiter; it neither creates the folder nor checks for it.
std::string TQControlerIO::GetUpdatesFolder(bool UserSide) {
    return AddPathDelimiter(AddPathDelimiter(UserSide ? GetUserDataFolder() : GetAppDataFolder()) +
                            "Updates");
}

// Clears the list, so entries from an earlier call do not remain.
void TQControlerIO::ListUserFiles(TQStringList& List, const std::string&, const std::string&, bool) {
    List.clear();
}
std::string TQControlerIO::FindUserFile(const std::string&, const std::string&) { return {}; }
void TQControlerIO::ListAppFiles(TQStringList& List, const std::string&, const std::string&, bool) {
    List.clear();
}
std::string TQControlerIO::FindAppFile(const std::string&, const std::string&) { return {}; }
std::string TQControlerIO::MakeUserFileName(const std::string&, const std::string&, bool,
                                            const std::string&) {
    return {};
}

std::string TQControlerIO::FindFile(const std::string& FileName, bool ForSave) {
    // An empty kind folder means the folder of FileName itself is searched.
    return FindInKindFolder(FileName, ForSave, "", 1);
}
std::string TQControlerIO::FindHelpFile(const std::string& FileName) {
    // As in the finders below, the kind folder is sought beside FileName, and a depth of 1 keeps
    // the case-blind walk out of its subfolders.
    return FindInKindFolder(FileName, false, "Help", 1);
}
std::string TQControlerIO::FindMapBookFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "MapBooks", 1);
}
std::string TQControlerIO::FindIconFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "Icons", 1);
}
std::string TQControlerIO::FindDEMFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "DEM", 1);
}
std::string TQControlerIO::FindSchemeFile(const std::string& FileName, bool ForSave) {
    return FindInKindFolder(FileName, ForSave, "Schemes", 1);
}
std::string TQControlerIO::FindQdbFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "Qdb", 1);
}
std::string TQControlerIO::FindGUIFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "GUI", 1);
}
std::string TQControlerIO::FindGUIImage(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "GUI", 1);
}
std::string TQControlerIO::FindGUIFileEx(const std::string& FileName, bool ForSave) {
    return FindInKindFolder(FileName, ForSave, "GUI", 1);
}
std::string TQControlerIO::FindTextureFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "Textures", 1);
}
std::string TQControlerIO::FindDCDBFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "DCDB", 1);
}
std::string TQControlerIO::FindAutoRouteFile(const std::string& FileName) {
    return FindInKindFolder(FileName, false, "AutoRoute", 1);
}

// ---------------------------------------------------------------- TQCControlerIO

TQCControlerIO::TQCControlerIO() = default;
TQCControlerIO::~TQCControlerIO() = default;

namespace {
// Extension comes without a dot, since it is put after "*." here: "Track" and "gpx" give the
// filter "Track|*.gpx".
void SetDialogFilter(TQFileDialog& d, const std::string& Description, const std::string& Extension) {
    d.DefaultExt = Extension;
    d.Filter = Description + "|*." + Extension;
    d.FilterIndex = 0;
}
} // namespace

// The dialog is created once and then reused, so it keeps the folder of the last export; filter
// and default extension are set anew on each call. The controller owns it, and the reference is
// valid only while the controller lives.
TQFileDialog& TQCControlerIO::GetExportDialog(const std::string& Description, const std::string& Extension) {
    if (!ExportDialog)
        ExportDialog = MakeSaveDialog(nullptr, "Export", GetShellFolder(2, false),
                                      ofPathMustExist | ofCreatePrompt | ofEnableSizing, Extension, "",
                                      "");
    SetDialogFilter(*ExportDialog, Description, Extension);
    return *ExportDialog;
}

TQFileDialog& TQCControlerIO::GetImportDialog(const std::string& Description, const std::string& Extension) {
    if (!ImportDialog)
        ImportDialog = MakeOpenDialog(nullptr, "Import", GetShellFolder(2, false),
                                      ofPathMustExist | ofFileMustExist | ofEnableSizing, Extension, "",
                                      "");
    SetDialogFilter(*ImportDialog, Description, Extension);
    return *ImportDialog;
}

// A null item and a cancelled dialog both return false with ErrorText empty, so false alone does
// not mean that saving failed.
bool TQCControlerIO::ExportItem(TQCItem* Item, int32_t FileType, int32_t CallerValue,
                                const std::string& Description, const std::string& Extension,
                                std::string& ErrorText) {
    ErrorText.clear();
    if (!Item) return false;
    TQFileDialog& dialog = GetExportDialog(Description, Extension);
    const std::string name = Item->GetDisplayName();
    // Keeps the folder used last time but suggests a new name: after /data/old.gpx, an item called
    // Ridge is offered as /data/Ridge.gpx. On the first export there is no folder yet, and the
    // name stands alone.
    dialog.FileName = ExtractFilePath(dialog.FileName) + FileNameFromText(name) + "." + Extension;
    dialog.Title = "Export " + Description + " (" + name + ")";
    if (!ExecuteFileDialog(dialog)) return false;
    // The name is read from the dialog again, because the runner may have changed it to the user's
    // choice.
    return SaveItemToFile(Item, true, FileType, CallerValue, dialog.FileName, ErrorText);
}

int TQCControlerIO::ImportItem(TQCItem* Item, int32_t FileType, int32_t CallerValue,
                               const std::string& Description, const std::string& Extension,
                               bool ReaderFlag, std::string& ErrorText) {
    return ImportItemFile(Item, FileType, CallerValue, Description, Extension, ReaderFlag, ErrorText);
}

// Returns 0 on success, 1 when the loader left an error text, 2 when the dialog was cancelled, 3
// for a null item and 4 when an exception was caught.
int TQCControlerIO::ImportItemFile(TQCItem* Item, int32_t FileType, int32_t CallerValue,
                                   const std::string& Description, const std::string& Extension,
                                   bool ReaderFlag, std::string& ErrorText) {
    ErrorText.clear();
    if (!Item) return 3;
    try {
        TQFileDialog& dialog = GetImportDialog(Description, Extension);
        dialog.Title = "Import " + Item->GetDisplayName();
        if (!ExecuteFileDialog(dialog)) return 2;
        int32_t callerValue = CallerValue;
        LoadItemFromFile(Item, FileType, callerValue, Item->ClassType().GetClassCode(), ReaderFlag, false,
                         dialog.FileName, false, false, ErrorText);
        // Success is judged by the text alone, which is why ErrorText is cleared at the start: an
        // old message would make a good import look failed.
        return ErrorText.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        // Exceptions that do not derive from std::exception are not caught and reach the caller.
        ErrorText = e.what();
        return 4;
    }
}
