/*
 * Runs the application's life cycle: builds its helper objects, reads and writes settings, answers
 * who and where the program is, keeps the message logs and finds data files. AccessInstance
 * creates the one registered controller and then calls Initialize; the destructor tears down in a
 * fixed order and releases the shared singletons only for that registered controller.
 * PrepareForAppShow, AfterAppShown and CloseApp carry settings and data from loading to saving.
 * Folder and registry paths are worked out on demand and cached. The three logs share one text
 * table and one lock, while the other state has no lock here.
 */
#include "foundation/app/QAppControl.h"

#include "foundation/base/QAccess.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/objects/QCDynamic.h"
#include "foundation/objects/QCQBESearch.h"
#include "foundation/objects/QObserver.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/app/QConfigManager.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QProcessGate.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <malloc.h>
#include <sys/time.h>

namespace {
TQAppControl* gQAppControl = nullptr;

// One sink for the whole process, built on first call, so it can be used whatever order other
// files' globals are initialised in.
std::function<void(const std::string&)>& TraceSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
} // namespace

void TQAppControl::SetTraceSink(std::function<void(const std::string&)> sink) { TraceSink() = std::move(sink); }

bool TQAppControl::HasTraceSink() { return static_cast<bool>(TraceSink()); }

void TQAppControl::Trace(const std::string& text) {
    if (TraceSink()) TraceSink()(text);
}

TQAppControl* TQAppControl::AccessInstance(int request, CreateFn create) {
    // Read before the call below, because afterwards the pointer no longer tells a new instance
    // from an existing one. Initialize then runs on a fully constructed object, not from inside
    // its constructor.
    const bool creating = request == 1 && !gQAppControl;
    TQAppControl* app = AccessInstanceOf(gQAppControl, request, create);
    if (creating) app->Initialize();
    return app;
}

// The destructor clears gQAppControl itself. With no instance this deletes null, which does
// nothing.
void TQAppControl::ReleaseInstance() { delete AccessInstance(0); }

TQAppControl::TQAppControl() = default;

void TQAppControl::Initialize() {
    if (initialized_) return;
    // Set before the factories run, so a nested or repeated call returns at once instead of
    // building the helpers twice.
    initialized_ = true;
    actionControler_ = CreateActionControler();
    dialogService_ = CreateDialogService();
    // A canvas that is already in place is kept.
    if (!hiddenCanvas_) hiddenCanvas_ = CreateHiddenCanvas();
    configManager_ = CreateConfigManager();
    if (configManager_)
        configManager_->OnChange = [this](TQConfigManager* manager, int32_t) { ConfigChangedHandler(manager); };
    if (UsesDynamicClasses()) dynamicClasses_ = TQCControlerDynamicClasses::Instance();
    if (UsesQBESearch()) qbeSearch_ = TQCControlerQBESearch::Instance();
}

TQAppControl::THiddenCanvasPtr TQAppControl::CreateHiddenCanvas() {
    const TQAppForms& forms = AppForms();
    // Both functions are needed: the free function becomes the pointer's deleter, so a canvas
    // without one could not be given back. An empty pointer means the program runs without a
    // hidden canvas.
    if (!forms.HiddenCanvas || !forms.FreeHiddenCanvas) return THiddenCanvasPtr(nullptr, nullptr);
    return THiddenCanvasPtr(forms.HiddenCanvas(), forms.FreeHiddenCanvas);
}

std::unique_ptr<TQActionControlerIntf> TQAppControl::CreateActionControler() {
    return AppForms().ActionControler ? AppForms().ActionControler() : nullptr;
}

std::unique_ptr<TQDialogService> TQAppControl::CreateDialogService() { return MakeDialogService(); }

void TQAppControl::SetActionImages(TQImageListRef* images) {
    actionImages_ = images;
    if (actionControler_) actionControler_->SetImages(images);
}

void TQAppControl::UpdateSaveAction(TQActionRef* action) {
    if (action) action->SetEnabled(true);
}

TQAppControl::~TQAppControl() {
    // Remembered before the global is cleared, since the decision about the shared singletons
    // further down depends on it.
    const bool registered = gQAppControl == this;
    if (registered) gQAppControl = nullptr;
    actionControler_.reset();
    // Deferred objects go while the dialog service and the singletons still exist, as their
    // destructors may run arbitrary code.
    FreeDeferred();
    hiddenCanvas_.reset();
    ClearLogs(7, true);
    // The change handler captures this controller, so it must be detached before the object dies.
    // The comparison makes sure the manager is still the live singleton before it is dereferenced.
    if (configManager_ && configManager_ == TQConfigManager::AccessInstance(0)) configManager_->OnChange = nullptr;
    // The process-wide singletons belong to the application's controller,
    // not to any other controller object that may have been made.
    if (!registered) return;
    Trace("release dialog controller");
    dialogService_.reset();
    Trace("release dynamic classes");
    // The stored pointer is compared with the current instance, so a singleton that has been
    // replaced or is already gone is left alone.
    if (dynamicClasses_ && dynamicClasses_ == TQCControlerDynamicClasses::AccessInstance(0))
        TQCControlerDynamicClasses::ReleaseInstance();
    Trace("release query by example");
    if (qbeSearch_ && qbeSearch_ == TQCControlerQBESearch::AccessInstance(0)) TQCControlerQBESearch::ReleaseInstance();
    Trace("release cursor manager");
    TQCursorManager::ReleaseInstance();
    Trace("release observer manager");
    TQObserverManager::ReleaseInstance();
    Trace("release configuration manager");
    TQConfigManager::ReleaseInstance();
    Trace("release process gate");
    TQProcessGate::ReleaseInstance();
}

TQConfigManager* TQAppControl::CreateConfigManager() { return TQConfigManager::Instance(); }

// Capacity in records for each log. LogBuffer asks once, when a log is first used, so a later
// change of the answer has no effect; 0 means the log keeps nothing.
int TQAppControl::MessageLogSize(int log) {
    switch (log) {
    case 0: return 500;
    case 1: return 200;
    case 2: return 100;
    default: return 0;
    }
}

// The single source of the program's identity: AppName, Edition, Version, ProductId and AppTitle
// each fill a fresh record through it.
void TQAppControl::GetAppInfo(TQAppInfo& info) {
    info.productId = 1000;
    info.edition = "";
    info.name = "Qorvel Application";
    info.version = "1.00";
}

std::string TQAppControl::AppName() {
    TQAppInfo info;
    GetAppInfo(info);
    return info.name;
}

std::string TQAppControl::Edition() {
    TQAppInfo info;
    GetAppInfo(info);
    return info.edition;
}

std::string TQAppControl::Version() {
    TQAppInfo info;
    GetAppInfo(info);
    return info.version;
}

int32_t TQAppControl::ProductId() {
    TQAppInfo info;
    GetAppInfo(info);
    return info.productId;
}

// Joins the parts with single spaces and leaves out an empty edition or version, so name "App"
// with only version "1.00" gives "App 1.00".
std::string TQAppControl::AppTitle() {
    TQAppInfo info;
    GetAppInfo(info);
    std::string title = info.name;
    if (!info.edition.empty()) title += " " + info.edition;
    if (!info.version.empty()) title += " " + info.version;
    return title;
}

std::string TQAppControl::RegistryKey() {
    if (registryKeyCache_.empty()) {
        std::string version = Version();
        size_t dot = version.find('.');
        // Only the part before the dot counts: versions "2.10" and "2.35" both give major "2" and
        // a key ending in "2.00\", so minor versions share their settings.
        std::string major = dot == std::string::npos ? std::string() : version.substr(0, dot);
        registryKeyCache_ = RegistryBase() + AppName() + "\\" + major + ".00\\";
    }
    return registryKeyCache_;
}

std::string TQAppControl::ExeFolder() { return ExtractFilePath(ModuleFilePath()); }

// Tries the per-user registry value, then the machine-wide one, then the program's own folder. The
// per-user value wins only if its folder exists. The result is cached, so later registry changes
// are not noticed by this object.
std::string TQAppControl::AppFolder() {
    if (appFolderCache_.empty()) {
        std::string valueName = "Path" + PathValueSuffix();
        std::string folder;
        std::string key = RegistryKey();
        if (!key.empty()) folder = AddPathDelimiter(RegGetString(HKEY_CURRENT_USER, key, valueName, ""));
        if (folder.empty() || !platform::DirectoryExists(folder))
            folder = AddPathDelimiter(RegGetString(
                HKEY_LOCAL_MACHINE, "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + AppName(),
                valueName, ""));
        // No installer has named it (a fresh machine): the program is where
        // it runs from, as an installed program would be found.
        if (folder.empty()) folder = ExeFolder();
        appFolderCache_ = folder;
    }
    return appFolderCache_;
}

// Prefers the folder registered for this user, if it exists, and otherwise builds one below the
// user's AppData folder. The result can be empty when neither is known; callers have to allow for
// that. An empty result is looked up again on the next call. Nothing is created on disk here.
std::string TQAppControl::UserFolder() {
    if (userFolderCache_.empty()) {
        std::string name = UserFolderName();
        std::string folder;
        if (!name.empty())
            folder = AddPathDelimiter(RegGetString(HKEY_CURRENT_USER, "Software\\Qorvel Software\\" + name, "User Path", ""));
        if (folder.empty() || !platform::DirectoryExists(folder)) {
            std::string appData = RegGetString(
                HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData", "");
            // Drops a registered folder that does not exist; otherwise it would be returned when
            // AppData is unknown too.
            folder.clear();
            if (!AddPathDelimiter(appData).empty()) {
                folder = AddPathDelimiter(appData) + "Qorvel Software" + platform::kPathDelimiter;
                if (!name.empty()) folder += name + platform::kPathDelimiter;
            }
        }
        userFolderCache_ = folder;
    }
    return userFolderCache_;
}

void TQAppControl::LoadRegistrySettings() {
    platform::Registry reg(RegistryRoot());
    // If the key does not open, ReadSettings is not called and the current values stay as they
    // are.
    if (reg.OpenKey(DefaultsKey(), true)) ReadSettings(reg);
    reg.CloseKey();
}

void TQAppControl::SaveRegistrySettings() {
    platform::Registry reg(RegistryRoot());
    if (reg.OpenKey(DefaultsKey(), true)) WriteSettings(reg);
    reg.CloseKey();
}

void TQAppControl::PrepareForAppShow() { LoadRegistrySettings(); }

void TQAppControl::AfterAppShown() {
    TQUniqueIDManager::Instance()->RaisePersistentID(100);
    LoadAppData(false);
}

void TQAppControl::CloseApp() {
    SaveAppData((Options() & aoAskSave) != 0, false);
    SaveRegistrySettings();
    // Set last, so code that runs during the two saves still sees the application as open.
    appClosing_ = true;
}

void TQAppControl::AppIdle() {
    // The counter rises only when the trim is done, so it happens once. If the option is switched
    // on later, the first idle call after that does it.
    if (idleCount_ == 0 && (Options() & aoTrimWorkingSet)) {
        // Hand the memory freed during start-up back to the system.
        malloc_trim(0);
        ++idleCount_;
    }
}

void TQAppControl::ConfigChangedHandler(TQConfigManager* manager) {
    // The controller reacts first, so the outside callback finds it already brought up to date.
    ConfigChanged(manager);
    if (ConfigChangedCallback) ConfigChangedCallback(manager);
}

// Keeps the list newest first, without duplicates and at most 8 long. With A, B, C in the list,
// adding " B " gives B, A, C. Names are compared exactly after trimming, so a difference in case
// makes a second entry.
void TQAppControl::AddRecentFile(const std::string& name) {
    std::string n = TrimBlanks(name);
    if (n.empty()) return;
    auto it = std::find(RecentFiles.begin(), RecentFiles.end(), n);
    if (it != RecentFiles.end()) RecentFiles.erase(it);
    RecentFiles.insert(RecentFiles.begin(), n);
    if (RecentFiles.size() > 8) RecentFiles.resize(8);
}

void TQAppControl::UpdateCaption() {
    if (!(Options() & aoCaptionFile)) return;
    std::string file = CurrentFileName();
    std::string caption = file.empty() ? AppTitle() : AppTitle() + "  [" + file + "]";
    if (CaptionHook) CaptionHook(caption);
}

// --- Message logs -----------------------------------------------------------

double TQAppControl::TimeOfDayNow() {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm local {};
    time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    // Local time as a fraction of the day: 18:00:00 is 64800 seconds, and 64800 / 86400 gives
    // 0.75.
    double secondsOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + tv.tv_usec / 1e6;
    return secondsOfDay / 86400.0;
}

// Allocates a log on first use. The caller must hold logLock_ and pass a log from 0 to 2. A
// negative size counts as zero.
TQAppControl::Log& TQAppControl::LogBuffer(int log) {
    Log& l = logs_[log];
    if (!l.allocated) {
        l.capacity = std::max(0, MessageLogSize(log));
        l.records.assign(static_cast<size_t>(l.capacity), TQLogRecord());
        l.newest = 0;
        l.count = 0;
        l.allocated = true;
    }
    return l;
}

// The caller must hold logLock_. Code already under the lock uses this rather than LogText, which
// would lock the same non-recursive mutex again. An unknown number gives an empty string.
std::string TQAppControl::FindLogText(uint16_t number) const {
    for (const auto& [text, n] : logTexts_)
        if (n == number) return text;
    return {};
}

std::string TQAppControl::LogText(uint16_t number) const {
    std::lock_guard<std::mutex> lock(logLock_);
    return FindLogText(number);
}

size_t TQAppControl::LogTextCount() const {
    std::lock_guard<std::mutex> lock(logLock_);
    return logTexts_.size();
}

void TQAppControl::AddLogEntry(int log, int16_t kind, bool merge, const std::string& text, int16_t detail,
                               int16_t code, uint16_t id) {
    if (log < 0 || log > 2) return;
    // Ten million units make a day, so 18:00 is stored as 7500000 and one unit is 8.64 ms; a full
    // day fits easily in 32 bits. The value starts over at midnight, so the order of records comes
    // from their place in the ring, not from their time.
    auto now = static_cast<int32_t>(std::nearbyint(TimeOfDayNow() * 10000000.0));
    std::function<void(int, const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(logLock_);
        // False means a merged repeat or a log without capacity; in both cases the hook stays
        // silent.
        if (!StoreLogEntry(log, kind, merge, text, detail, code, id, now)) return;
        if (kind == 1) hook = OnLogText;
    }
    // Outside the lock: the hook may take its time or log again.
    if (hook) hook(log, text);
}

// Writes one record into the ring and returns whether a new one was added. Runs under logLock_.
// newest is a position counted from 1, with 0 for an empty log.
bool TQAppControl::StoreLogEntry(int log, int16_t kind, bool merge, const std::string& text, int16_t detail,
                                 int16_t code, uint16_t id, int32_t now) {
    Log& l = LogBuffer(log);
    if (l.capacity <= 0) return false;
    if (merge && l.newest > 0) {
        TQLogRecord& r = l.records[static_cast<size_t>(l.newest - 1)];
        // A text record repeats only the newest record of its own log, with
        // the same code and the same text.
        bool repeat = kind == 1 ? r.kind == 1 && r.code == code && r.detail == detail && FindLogText(r.id) == text
                                : r.kind == kind && r.id == id && r.code == code && r.detail == detail;
        if (repeat) {
            // A repeat only moves the existing record's time forward and takes no new slot.
            r.time = now;
            return false;
        }
    }
    if (kind == 1) {
        ++logTextCounter_; // wraps from 65535 to 0
        logTexts_.emplace_back(text, logTextCounter_);
    }
    // With capacity 200, position 200 is followed by 1, so a full log overwrites its oldest
    // record.
    l.newest = l.newest >= l.capacity ? 1 : l.newest + 1;
    if (l.count < l.capacity) ++l.count;
    TQLogRecord& slot = l.records[static_cast<size_t>(l.newest - 1)];
    // The record about to be overwritten owns a text, which must leave the shared table with it or
    // the table would grow without end.
    if (slot.kind == 1) {
        auto it = std::find_if(logTexts_.begin(), logTexts_.end(),
                               [&](const auto& entry) { return entry.second == slot.id; });
        if (it != logTexts_.end()) logTexts_.erase(it);
    }
    slot.time = now;
    slot.kind = kind;
    // A text record stores the number of its text here, and the caller's id is not used.
    slot.id = kind == 1 ? logTextCounter_ : id;
    slot.code = code;
    slot.detail = detail;
    return true;
}

// Bit i of logs selects log i, so 7 means all three. Without release the buffers keep their size
// and go on recording.
void TQAppControl::ClearLogs(unsigned logs, bool release) {
    std::lock_guard<std::mutex> lock(logLock_);
    for (int i = 0; i < 3; ++i) {
        if (!(logs & (1u << i))) continue;
        Log& l = logs_[i];
        if (release) {
            l.records = std::vector<TQLogRecord>();
            l.capacity = 0;
            // Released logs stay released; a later entry is not recorded.
            l.allocated = true;
        } else {
            std::fill(l.records.begin(), l.records.end(), TQLogRecord());
        }
        l.newest = 0;
        l.count = 0;
    }
    // The text table and its counter serve all three logs, so they are reset only when no
    // remaining record can refer to them.
    if ((logs & 7) == 7) {
        logTexts_.clear();
        logTextCounter_ = 0;
    }
}

// Returns copies, oldest first. An unused, released or unknown log gives an empty list.
std::vector<TQLogRecord> TQAppControl::LogRecords(int log) const {
    std::vector<TQLogRecord> out;
    if (log < 0 || log > 2) return out;
    std::lock_guard<std::mutex> lock(logLock_);
    const Log& l = logs_[log];
    for (int i = l.count; i >= 1; --i) {
        // Counts back from the newest record and wraps below 1. In a full log of 500 with newest
        // at 3, the first step gives 3 - 500 + 1 = -496, plus 500 is 4, the oldest record; the
        // last step gives 3.
        int pos = l.newest - i + 1;
        if (pos < 1) pos += l.capacity;
        out.push_back(l.records[static_cast<size_t>(pos - 1)]);
    }
    return out;
}

void TQAppControl::FreeDeferred() {
    // Freed in list order; an object freed here may defer another one.
    while (!deferred_.empty()) {
        std::vector<std::shared_ptr<void>> batch;
        // Swapping empties the member first, so an object that defers another one while being
        // freed does not disturb the loop over this batch. The outer loop then picks up the
        // newcomer.
        batch.swap(deferred_);
        for (auto& object : batch) object.reset();
    }
}

// --- Locating data files ----------------------------------------------------

bool TQAppControl::LocateFile(const std::string& fileName, bool skipAppFolder, std::string& path, int depth,
                              int flags, const std::string& kindFolder) {
    path.clear();
    const std::string bare = ExtractFileName(fileName);
    // A folder that is not known is not searched: its joins would be relative
    // to whatever the working folder is.
    auto in = [](const std::string& folder, const std::string& sub) {
        return folder.empty() ? std::string() : JoinPath(folder, sub);
    };
    // Only this step uses the name with its folder; the later ones look for the bare file name in
    // known folders.
    if ((flags & 1) && platform::FileExists(fileName)) {
        path = fileName;
        return true;
    }
    if (flags & 2) {
        if (!ExeFolder().empty() && FindFileInTreeAnyCase(in(ExeFolder(), kindFolder), bare, path, depth))
            return true;
        // A named kindFolder confines the tree search above to that subfolder, so the program
        // folder itself gets a direct look.
        if (!kindFolder.empty() && !ExeFolder().empty()) {
            std::string found = ExistingFileIgnoringCase(ExeFolder() + bare);
            if (!found.empty()) {
                path = found;
                return true;
            }
        }
    }
    // A depth of 1, a negative depth or an empty kindFolder skips the tree searches and leaves the
    // matter to the direct lookups below.
    if (depth != 1 && depth >= 0 && !kindFolder.empty()) {
        // Installed and copied data may differ in case from the names asked for.
        if (!UserFolder().empty() && FindFileInTreeAnyCase(in(UserFolder(), kindFolder), bare, path, depth))
            return true;
        if (!skipAppFolder && !AppFolder().empty() &&
            FindFileInTreeAnyCase(in(AppFolder(), kindFolder), bare, path, depth))
            return true;
    }
    // This name stays in path when every lookup fails, so a filled path is no sign of success;
    // only the return value is.
    path = JoinPath(UserFolder(), kindFolder) + bare;
    if (std::string found = LocateExistingFile(path); !found.empty()) {
        path = found;
        return true;
    }
    if (!skipAppFolder) {
        // The order decides which copy wins: the application folder, then the program's
        // kindFolder, then the program folder itself.
        for (const std::string& folder : {in(AppFolder(), kindFolder), in(ExeFolder(), kindFolder), ExeFolder()}) {
            if (folder.empty()) continue;
            std::string found = ExistingFileIgnoringCase(folder + bare);
            if (!found.empty()) {
                path = found;
                return true;
            }
        }
    }
    return false;
}

// One owner may add several queries, and they are asked in the order added. The owner is only
// compared, never dereferenced, but it must remove its queries before anything they capture goes
// away.
void TQAppControl::AddCloseQuery(const void* owner, std::function<bool()> query) {
    closeQueries_.emplace_back(owner, std::move(query));
}

void TQAppControl::RemoveCloseQueries(const void* owner) {
    std::erase_if(closeQueries_, [owner](const auto& q) { return q.first == owner; });
}

// The first query that answers false stops the closing and the rest are not asked. An empty
// function counts as consent, and so does having no queries. A query added during the pass is not
// asked until the next one.
bool TQAppControl::QueryClose() {
    // A copy: a query may add or remove queries.
    const auto queries = closeQueries_;
    for (const auto& q : queries)
        if (q.second && !q.second()) return false;
    return true;
}
