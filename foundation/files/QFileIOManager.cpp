#include "foundation/files/QFileIOManager.h"

#include "foundation/base/QAccess.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/objects/QCItem.h"
#include "foundation/files/QFileServices.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QProcessGate.h"
#include "platform/core/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <vector>

namespace {

TQCFileDatabaseManager* gDatabase = nullptr;
TQCFileIOManager* gManager = nullptr;

// Changes that count: caption, value, child removed and added, 16,
// destroying, map-object content, order and loaded; not selection, expansion
// or info text.
constexpr uint32_t kChangeMask = 1279;
constexpr int64_t kDataFileSizeLimit = 200000000;

std::string Caption(TQCItem* root) { return root->ClassType().GetClassCaption(); }

void Log(int log, int16_t code, const std::string& text) {
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) app->LogMessage(log, code, true, text);
}

TQProcessGate* Gate() { return TQProcessGate::Instance(); }

// One LoadAll asks for every registered file in up to three folders, and a
// file missing under its exact name has its folder read to match the name
// without regard to case: the same few folders, read over and over. During
// a LoadAll each folder is read once; a file moved aside or written clears
// what was read.
class TLoadAllListings {
public:
    // As ExistingFileIgnoringCase: the file itself, else the existing file
    // whose folders and name differ from it only in case; empty when none.
    std::string ExistingFile(const std::string& path) {
        if (platform::FileExists(path)) return path;
        if (path.empty() || platform::IsPathDelimiter(path.back())) return {};
        std::string result;
        size_t pos = 0;
        if (!path.empty() && platform::IsPathDelimiter(path[0])) {
            result = "/";
            pos = 1;
        }
        while (pos < path.size()) {
            size_t end = pos;
            while (end < path.size() && !platform::IsPathDelimiter(path[end])) ++end;
            const std::string_view part = std::string_view(path).substr(pos, end - pos);
            const bool last = end >= path.size();
            pos = end + 1;
            if (part.empty()) continue;
            std::string candidate = result + std::string(part);
            if (!platform::PathExists(candidate)) {
                // The first entry of the folder's listing with the name, as
                // the folder lists them.
                const std::vector<platform::DirEntry>& entries = Entries(result.empty() ? std::string(".") : result);
                auto it = std::find_if(entries.begin(), entries.end(),
                                       [part](const platform::DirEntry& e) { return SameTextAscii(e.name, part); });
                // Taken from the listing as it was read: only a move or a
                // write of this load changes it.
                if (it == entries.end() || (last && it->isDir)) return {};
                candidate = result + it->name;
            } else if (last && !platform::FileExists(candidate)) {
                return {}; // a folder
            }
            result = std::move(candidate);
            if (!last) result += '/';
        }
        return result;
    }
    void Clear() { folders_.clear(); }

private:
    const std::vector<platform::DirEntry>& Entries(const std::string& folder) {
        auto found = folders_.find(folder);
        if (found != folders_.end()) return found->second;
        std::vector<platform::DirEntry> entries;
        platform::ListDirectory(folder, entries); // an unreadable folder lists nothing
        return folders_.emplace(folder, std::move(entries)).first->second;
    }
    std::map<std::string, std::vector<platform::DirEntry>> folders_;
};

TLoadAllListings* gListings = nullptr;

std::string ExistingFileIgnoringCaseInLoad(const std::string& path) {
    return gListings ? gListings->ExistingFile(path) : ExistingFileIgnoringCase(path);
}

// A file was moved aside or written: the folders are read anew.
void FolderContentsChanged() {
    if (gListings) gListings->Clear();
}

} // namespace

// --- File database ------------------------------------------------------------

TQCFileDatabaseManager* TQCFileDatabaseManager::AccessInstance(int request, CreateFn create) {
    return AccessInstanceOf(gDatabase, request, create);
}

void TQCFileDatabaseManager::ReleaseInstance() { delete AccessInstance(0); }

TQCFileDatabaseManager::~TQCFileDatabaseManager() {
    if (gDatabase == this) gDatabase = nullptr;
}

void TQCFileDatabaseManager::SetDefaultFolder(const std::string& folder) {
    if (platform::DirectoryExists(folder)) DefaultFolder = AddPathDelimiter(folder);
}

void TQCFileDatabaseManager::SetAppFolder(const std::string& folder) {
    if (platform::DirectoryExists(folder)) AppFolder = AddPathDelimiter(folder);
}

void TQCFileDatabaseManager::SetUserFolder(const std::string& folder) { UserFolder = AddPathDelimiter(folder); }

int TQCFileDatabaseManager::AddFile(TQCItem* root, const std::string& fileName) {
    KnownFiles.emplace_back(fileName, root);
    return static_cast<int>(KnownFiles.size()) - 1;
}

void TQCFileDatabaseManager::RemoveFile(TQCItem* root) {
    KnownFiles.erase(std::remove_if(KnownFiles.begin(), KnownFiles.end(),
                                    [root](const auto& entry) { return entry.second == root; }),
                     KnownFiles.end());
}

TQFileNameResolver TQCFileDatabaseManager::Resolver() {
    return [this](TQCItem* root, const TQFileNameOptions& options, std::string& fileName, bool forSave,
                  bool& readFromUserFolder) { GetFileName(root, options, fileName, forSave, readFromUserFolder); };
}

void TQCFileDatabaseManager::ResolveFolder(const std::string& fileName, bool forSave, bool& readFromUserFolder,
                                           std::string& folder) {
    try {
        if (forSave) {
            if (UserMode) {
                folder = UserFolder;
                if (!folder.empty() && !platform::DirectoryExists(folder)) platform::ForceDirectories(folder);
            } else {
                folder = AppFolder;
            }
        } else if (UserMode) {
            auto holds = [&](const std::string& f) {
                return !f.empty() && !ExistingFileIgnoringCaseInLoad(f + fileName).empty();
            };
            if (holds(UserFolder)) {
                folder = UserFolder;
            } else if (holds(AppFolder)) {
                folder = AppFolder;
                readFromUserFolder = false;
            } else if (holds(DefaultFolder)) {
                folder = DefaultFolder;
                readFromUserFolder = false;
            } else {
                folder = UserFolder;
            }
        } else {
            folder = AppFolder;
        }
    } catch (...) {
        folder = AppFolder;
    }
    folder = AddPathDelimiter(folder);
}

void TQCFileDatabaseManager::GetFileName(TQCItem* root, const TQFileNameOptions&, std::string& fileName, bool forSave,
                                         bool& readFromUserFolder) {
    fileName.clear();
    auto it = std::find_if(KnownFiles.begin(), KnownFiles.end(),
                           [root](const auto& entry) { return entry.second == root; });
    if (it == KnownFiles.end()) return;
    std::string folder;
    ResolveFolder(it->first, forSave, readFromUserFolder, folder);
    if (folder.empty()) return;
    fileName = folder + it->first;
    if (forSave) {
        if (platform::FileExists(fileName) && platform::IsReadOnly(fileName)) {
            LastError = "File is read-only (" + fileName + ")";
            fileName.clear();
        }
    } else if (std::string found = ExistingFileIgnoringCaseInLoad(fileName); !found.empty()) {
        fileName = found; // an installed file whose name differs in case
    }
}

void TQCFileDatabaseManager::LoadUniqueIDs() {
    if (CounterFileName.empty()) return;
    bool fromUser = true;
    std::string folder;
    ResolveFolder(CounterFileName, false, fromUser, folder);
    std::string name = folder + CounterFileName;
    if (!platform::FileExists(name)) return;
    platform::File f;
    if (!f.Open(name, platform::File::ForRead)) throw EQSFileIOError("Unable to open " + name + ".");
    uint8_t bytes[4];
    int64_t done = 0;
    while (done < 4) {
        int64_t n = f.Read(bytes + done, static_cast<size_t>(4 - done));
        if (n < 0) throw EQSFileIOError("Error reading from " + name + " (" + f.ErrorText() + ").");
        if (n == 0) throw EQSFileIOError("The ID counter file " + name + " is too short.");
        done += n;
    }
    auto value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    TQUniqueIDManager::Instance()->RaisePersistentID(value);
}

void TQCFileDatabaseManager::SaveUniqueIDs() {
    if (!SaveCounter || CounterFileName.empty()) return;
    bool fromUser = true;
    std::string folder;
    ResolveFolder(CounterFileName, true, fromUser, folder);
    std::string name = folder + CounterFileName;
    int64_t counter = TQUniqueIDManager::Instance()->GetPersistentCounter();
    auto value = static_cast<uint32_t>(std::min<int64_t>(counter, std::numeric_limits<int32_t>::max()));
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    // Written safely: a failed write leaves the previous counter in place.
    int code = SafeSaveBufferToFile(name, bytes, 4, ".$$$", true, false);
    FolderContentsChanged();
    if (code != fioOk) throw EQSFileIOError(FileIOErrorText(code) + " (" + name + ")");
}

// --- Registered files ---------------------------------------------------------

TQCFileIOManItem::TQCFileIOManItem(TQCFileIOManager* manager, TQCItem* root) : Manager(manager), Root(root) {
    if (Root)
        TQObserverManager::Instance()->Subscribe(this, Root, TQObserverHandler::Method(this, &TQCFileIOManItem::ItemChanged),
                                                 kChangeMask, true);
}

TQCFileIOManItem::~TQCFileIOManItem() {
    if (Root)
        if (TQObserverManager* observers = TQObserverManager::AccessInstance(0)) observers->UnsubscribeAll(this);
}

void TQCFileIOManItem::Forget() {
    if (TQCFileDatabaseManager* db = TQCFileDatabaseManager::AccessInstance(0)) db->RemoveFile(Root);
    Root = nullptr;
}

void TQCFileIOManItem::ItemChanged(TQObservedItem*, TQObservedItem*, uint32_t flags) {
    if (flags & cfDestroying)
        Forget();
    else
        Modified = true;
}

void TQCFileIOManItem::ResolveFileName(bool forSave, bool offerNewName, bool& readFromUserFolder,
                                       std::string& fileName) {
    fileName.clear();
    readFromUserFolder = true;
    TQFileNameOptions options{forSave, offerNewName};
    if (Root && NameFromItem) {
        if (auto* root = dynamic_cast<TQCRoot*>(Root)) {
            fileName = root->GetFileName();
            if (offerNewName && !platform::FileExists(fileName) && root->CanOfferFileName())
                fileName = root->GetOfferedFileName();
        }
    } else if (Root && Resolver) {
        Resolver(Root, options, fileName, forSave, readFromUserFolder);
    }
    if (AfterResolve) AfterResolve(Root, options, fileName);
}

// Reads one file into the root. On failure the root is put back as it was
// before (a fresh tree at start-up) and the reason is answered.
bool TQCFileIOManItem::LoadFrom(const std::string& name, bool keepUnknown, std::string& reason) {
    const std::string caption = Caption(Root);
    reason.clear();
    Gate()->Progress("Retrieving " + caption, 0, false);
    TQByteBuffer buffer;
    if (!LoadFileBuffer(name, kDataFileSizeLimit, buffer, false, reason)) {
        if (reason.empty()) reason = "Unable to read the file.";
        return false;
    }
    Gate()->Progress("Unpacking " + caption, 0.5, false);
    // A file of another root class is a failed load too, not an empty tree.
    if (buffer.size() >= static_cast<size_t>(ItemFileHeaderSize) &&
        static_cast<int16_t>(buffer[16] | buffer[17] << 8) != Root->ClassType().GetClassCode()) {
        reason = "Incorrect file format for " + Root->GetDisplayName();
        return false;
    }
    // What the tree held before, to go back to when the file breaks off
    // half-way or holds records this program cannot make.
    TQByteBuffer before;
    PackItemWithHeader(Root, true, before, Manager->FileType, 0, 0, true);
    const int64_t unknownBefore = UnknownChildRecordsSkipped();
    try {
        reason = UnpackItemWithHeader(Root, buffer.data(), buffer.size(), Manager->FileType, true, true, true, true,
                                      ReaderFlag != 0);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    const int64_t unknown =
        std::max<int64_t>(UnknownChildRecordsSkipped() - unknownBefore, Root->GetUnknownRecordCount());
    if (reason.empty() && unknown > 0) {
        // Records this program cannot make would be lost by the next save
        // over the file; a copy the save never writes keeps them anyway.
        const std::string text = std::to_string(unknown) + " record(s) of unknown kinds";
        if (keepUnknown) {
            Log(0, 8, Caption(Root) + ": " + text + " were left out (" + name + ")");
            return true;
        }
        reason = text + ".";
    }
    if (reason.empty()) return true;
    try {
        UnpackItemWithHeader(Root, before.data(), before.size(), Manager->FileType, true, true, true, true, true);
    } catch (const std::exception&) {
        if (auto* container = dynamic_cast<TQC*>(Root)) container->ClearContents();
    }
    return false;
}

bool TQCFileIOManItem::Load(bool loadCounter) {
    if (!Manager || !Root || LoadOnDemand) return false;
    TQCFileDatabaseManager* db = TQCFileDatabaseManager::AccessInstance(0);
    const std::string caption = Caption(Root);
    const bool wasModified = Modified;
    bool fromUser = true;
    std::string name;
    ResolveFileName(false, false, fromUser, name);
    bool ok = false;
    bool loaded = false; // the tree holds a file's contents
    LastError.clear();
    SetAsideName.clear();
    if (!name.empty() && platform::FileExists(name)) {
        // The next save writes over this file (not a copy in the installation
        // or application folder, not read-only data).
        const bool savedOver = fromUser && (!SaveOnce || AllowCreate);
        std::string reason;
        ok = loaded = LoadFrom(name, !savedOver, reason);
        if (ok) {
            LoadFailed = false;
            // A file read from the installation or application data folder
            // is written into the user data folder by the next save.
            Modified = !fromUser;
        } else {
            if (reason.back() != '.') reason += '.';
            LastError = caption + " could not be loaded from " + name + ": " + reason;
            if (savedOver) {
                // The next save would replace the file: it goes aside first,
                // under a name of its own, and the tree starts afresh.
                std::string aside, moveError;
                const bool movedAside = MoveAside(name, aside, moveError);
                FolderContentsChanged();
                if (movedAside) {
                    SetAsideName = aside;
                    LoadFailed = false;
                    Modified = false;
                    LastError += " The file was moved to " + aside + "; a new one is started.";
                    // As at a first start: an installed copy, when there is one.
                    bool again = true;
                    std::string next;
                    ResolveFileName(false, false, again, next);
                    std::string ignored;
                    if (!next.empty() && next != name && platform::FileExists(next) &&
                        LoadFrom(next, !again, ignored)) {
                        loaded = true;
                        Modified = !again;
                    }
                } else {
                    // Never saved over the file that failed to load, and not
                    // counted as a change of the tree.
                    LoadFailed = true;
                    Modified = wasModified;
                    LastError += " It could not be moved aside (" + moveError + "), so it is kept and not saved over.";
                }
            } else {
                // The save never writes this file: it stays where it is.
                LoadFailed = false;
                Modified = wasModified;
            }
            Log(2, 6, LastError);
            if (db) db->LastError = LastError;
        }
        if (loadCounter && db) db->LoadUniqueIDs();
    } else {
        Log(2, 7, caption + " - File not found (" + name + ")");
    }
    if (!loaded && Root) Root->AfterLoad(true);
    return ok;
}

// The damaged file goes to a name beside it that was never used: the date
// and minute, and a counter when that name is taken. A rename, so its bytes
// stay as they were.
bool TQCFileIOManItem::MoveAside(const std::string& name, std::string& aside, std::string& error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M", &local);
    const std::string base = name + ".damaged-" + stamp;
    for (int n = 1; n < 1000; ++n) {
        aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (platform::RenameFileNoReplace(name, aside)) return true;
        if (errno != EEXIST) {
            error = std::strerror(errno);
            break;
        }
    }
    if (error.empty()) error = "no free name beside it";
    aside.clear();
    return false;
}

bool TQCFileIOManItem::Save(bool force, bool saveCounter) {
    LastError.clear();
    if (!Manager || !Root) return false;
    if (TQAppControl* app = TQAppControl::AccessInstance(0); app && !app->SaveEnabled) return false;
    if (!Modified && !force) return false;
    if (LoadFailed) {
        LastError = Root->GetDisplayName() + " is not saved: its file failed to load and is kept as it is.";
        return false;
    }
    bool fromUser = true;
    std::string name;
    TQCFileDatabaseManager* db = TQCFileDatabaseManager::AccessInstance(0);
    if (SaveOnce) {
        if (!AllowCreate) return false;
        ResolveFileName(true, false, fromUser, name);
        if (name.empty() || platform::FileExists(name)) return false;
    } else {
        if (db) db->LastError.clear();
        ResolveFileName(true, false, fromUser, name);
    }
    if (name.empty()) {
        if (db && !db->LastError.empty()) LastError = db->LastError; // a read-only file
        return false;
    }
    std::string error;
    const bool saved = SaveItemToFile(Root, true, Manager->FileType, Manager->CallerValue, name, error);
    FolderContentsChanged();
    if (!saved) {
        LastError = error;
        return false;
    }
    Modified = false;
    if (saveCounter && db) db->SaveUniqueIDs();
    return true;
}

// --- File I/O manager ---------------------------------------------------------

TQCFileIOManager* TQCFileIOManager::AccessInstance(int request, CreateFn create) {
    return AccessInstanceOf(gManager, request, create);
}

void TQCFileIOManager::ReleaseInstance() { delete AccessInstance(0); }

TQCFileIOManager::~TQCFileIOManager() {
    if (gManager == this) gManager = nullptr;
}

TQCFileIOManItem* TQCFileIOManager::FindFile(TQCItem* root) const {
    if (!root) return nullptr;
    for (const auto& f : Files)
        if (f->GetRoot() == root) return f.get();
    return nullptr;
}

TQCFileIOManItem* TQCFileIOManager::Register(TQCItem* root, bool nameFromItem, TQFileNameResolver resolver,
                                             TQFileNameAfterResolve afterResolve, bool manualSaveOnly) {
    if (TQCFileIOManItem* existing = FindFile(root)) return existing;
    auto item = std::make_unique<TQCFileIOManItem>(this, root);
    item->NameFromItem = nameFromItem;
    item->Resolver = std::move(resolver);
    item->AfterResolve = std::move(afterResolve);
    item->ManualSaveOnly = manualSaveOnly;
    Files.push_back(std::move(item));
    return Files.back().get();
}

void TQCFileIOManager::Unregister(TQCItem* root, bool saveFirst) {
    for (auto it = Files.begin(); it != Files.end(); ++it) {
        if ((*it)->GetRoot() != root) continue;
        if (saveFirst && (*it)->GetModified()) (*it)->Save(false, false);
        Files.erase(it);
        return;
    }
}

void TQCFileIOManager::Clear(bool saveFirst) {
    if (saveFirst)
        for (const auto& f : Files)
            if (f->GetModified()) f->Save(false, false);
    Files.clear();
}

void TQCFileIOManager::LoadAll(bool resetModified) {
    Errors.clear();
    // The folders are read once for the whole load (an outer load's
    // listings serve a nested one).
    TLoadAllListings listings;
    struct Scope {
        TLoadAllListings* previous;
        explicit Scope(TLoadAllListings* own) : previous(gListings) {
            if (!gListings) gListings = own;
        }
        ~Scope() { gListings = previous; }
    } scope(&listings);
    TQCFileDatabaseManager* db = TQCFileDatabaseManager::AccessInstance(0);
    const size_t n = Files.size();
    for (size_t i = 0; i < n; ++i) {
        TQCFileIOManItem* file = Files[i].get();
        if (!file->GetRoot()) continue;
        Gate()->BeginSubProgress("Loading " + Caption(file->GetRoot()), static_cast<double>(i + 1) / n);
        if (db) db->LastError.clear();
        try {
            if (!file->LoadOnDemand && !file->Load(false)) Errors.emplace_back(db ? db->LastError : std::string(), file);
        } catch (const std::exception& e) {
            Errors.emplace_back(e.what(), file);
        }
        Gate()->EndSubProgress();
    }
    if (db) {
        try {
            db->LoadUniqueIDs();
        } catch (const std::exception& e) {
            Errors.emplace_back(e.what(), nullptr);
        }
    }
    if (resetModified)
        for (const auto& f : Files) f->SetModified(false);
}

void TQCFileIOManager::SaveAll(bool force, bool includeManual) {
    Errors.clear();
    for (const auto& f : Files) {
        if (!f->GetRoot() || (!includeManual && f->ManualSaveOnly)) continue;
        if (!f->GetModified() && !force) continue;
        if (!f->Save(force, false) && !f->SaveOnce) Errors.emplace_back(f->GetLastError(), f.get());
    }
    if (TQCFileDatabaseManager* db = TQCFileDatabaseManager::AccessInstance(0)) {
        try {
            db->SaveUniqueIDs();
        } catch (const std::exception& e) {
            Errors.emplace_back(e.what(), nullptr);
        }
    }
}

bool TQCFileIOManager::AnyModified(bool includeManual) const {
    for (const auto& f : Files)
        if ((includeManual || !f->ManualSaveOnly) && f->GetModified()) return true;
    return false;
}
