#pragma once
// The application controller base: one object per program that knows the
// application's identity, its registry key and sub-keys, its program,
// application and user folders, its options, the recent-files list, three
// message logs and the deferred-release list, and runs the application-wide
// steps that the main window calls at fixed points. Descendants add the item
// framework and the product's steps.
//
// The instance is made through AccessInstance with the class's create
// function; the parts that depend on the class's virtual answers (the
// configuration manager) are made right after construction, in Initialize.
#include "foundation/app/QAppServices.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TQConfigManager;
class TQCControlerDynamicClasses;
class TQCControlerQBESearch;
// The drawing layer's off-screen canvas (platform/gfx); this layer only owns it.
class TQHiddenCanvas;

struct TQAppInfo {
    int32_t productId = 0;
    std::string edition; // up to 50 characters
    std::string name;    // up to 100 characters
    std::string version; // up to 23 characters
};

// One record of a message log.
struct TQLogRecord {
    int32_t time = 0;   // fraction of the day x 10,000,000, rounded
    int16_t kind = 0;   // 1 = text record
    uint16_t id = 0;    // the text number of a text record, else the caller's value
    int16_t code = 0;
    int16_t detail = 0;
};

// Options word bits.
enum : uint32_t {
    aoConfigFile = 0x0001,
    aoDefaultWorkDir = 0x0002,
    aoRestoreWorkDir = 0x0004,
    aoSaveWorkDir = 0x0008,
    aoLoadFiles = 0x0010,
    aoSaveFiles = 0x0020,
    aoRegisterStructures = 0x0040,
    aoRegisterFiles = 0x0080,
    aoIntegrityChecker = 0x0100,
    aoRegisterCursors = 0x0200,
    aoRecentOnChange = 0x0400,
    aoCaptionFile = 0x0800,
    aoAskSave = 0x1000,
    aoUserMode = 0x2000,
    aoTrimWorkingSet = 0x4000,
    aoClearDatabaseFlag = 0x8000,
};

class TQAppControl {
public:
    using CreateFn = TQAppControl* (*)();

    static TQAppControl* AccessInstance(int request, CreateFn create = nullptr);
    static TQAppControl* Instance(CreateFn create = nullptr) { return AccessInstance(1, create); }
    static void ReleaseInstance();

    TQAppControl();
    virtual ~TQAppControl();
    TQAppControl(const TQAppControl&) = delete;
    TQAppControl& operator=(const TQAppControl&) = delete;
    // Creates what depends on the class's answers; AccessInstance calls it.
    virtual void Initialize();

    // --- Answers of the class ---
    virtual std::string PathValueSuffix() { return ""; }
    virtual std::string RegistryBase() { return "Software\\Qorvel Software\\"; }
    virtual int32_t ConfigContainerId() { return 0; }
    virtual int32_t ConfigContainerCode() { return 0; }
    virtual std::string ConfigContainerFile() { return ""; }
    virtual std::string WorkingDir() { return DefaultWorkingDir(); }
    virtual std::string ExeFolder();
    virtual std::string AppFolder();
    virtual std::string UserFolder();
    virtual std::string UserFolderName() { return AppName(); }
    virtual int MessageLogSize(int log);
    virtual TQConfigManager* CreateConfigManager();
    virtual uint32_t Options() { return 0; }
    virtual uint32_t FileActions() { return 0; }
    virtual void GetAppInfo(TQAppInfo& info);
    virtual std::string DefaultWorkingDir() { return AppFolder(); }
    virtual std::string CurrentFileName() { return ""; }
    virtual HKEY RegistryRoot() { return HKEY_CURRENT_USER; }
    virtual std::string AppTitle();
    // The about window: none in the base; ShowAbout runs it when there is one.
    virtual bool HasAboutForm() { return false; }
    virtual void AboutResult(int value) {}
    virtual std::string AboutText() { return ""; }
    virtual void ShowAbout() {}

    // --- Steps ---
    virtual void ReadSettings(platform::Registry& key) {}
    virtual void LoadRegistrySettings();
    virtual void WriteSettings(platform::Registry& key) {}
    virtual void SaveRegistrySettings();
    virtual void InitControlers() {}
    virtual void BeforeAppFormBuilt() {}
    virtual void PrepareForAppShow();
    virtual void AfterAppShown();
    virtual void LoadAppData(bool all) {}
    virtual void SaveAppData(bool ask, bool all) {}
    virtual void CloseApp();
    virtual void AppIdle();
    virtual void ConfigChanged(TQConfigManager* manager) {}
    // Enables the save action; the data-aware controller enables it only
    // when there is something to save.
    virtual void UpdateSaveAction(TQActionRef* action);
    virtual void FileOpen() {}
    virtual void FileSave() {}
    virtual void FileSaveAs() {}
    virtual void FileNew() {}
    virtual void FileClose() {}

    // --- Identity and keys ---
    std::string AppName();
    std::string Edition();
    std::string Version();
    int32_t ProductId();
    std::string RegistryKey();
    std::string DefaultsKey() { return RegistryKey() + "Defaults\\"; }
    std::string DialogsKey() { return RegistryKey() + "Dialogs\\"; }
    std::string UpdatesKey() { return RegistryKey() + "Updates\\"; }
    std::string SettingsKey() { return RegistryKey() + "Settings\\"; }

    // --- State ---
    bool SaveEnabled = true;
    int32_t FirstOwnImage = 0;
    std::vector<std::string> RecentFiles;
    std::function<void(TQConfigManager*)> ConfigChangedCallback;
    // Shows a new caption on the main window (bound by the main window).
    std::function<void(const std::string&)> CaptionHook;
    TQConfigManager* ConfigManager() const { return configManager_; }
    TQActionControlerIntf* ActionControler() const { return actionControler_.get(); }
    TQImageListRef* ActionImages() const { return actionImages_; }
    // Stores the action images and hands them to the action controller.
    void SetActionImages(TQImageListRef* images);
    // Message boxes and the shared dialogs; none until the class makes one.
    TQDialogService* DialogService() const { return dialogService_.get(); }
    TQCControlerDynamicClasses* DynamicClasses() const { return dynamicClasses_; }
    TQCControlerQBESearch* QBESearch() const { return qbeSearch_; }
    // The shared off-screen canvas, owned; none unless the class makes one.
    TQHiddenCanvas* HiddenCanvas() const { return hiddenCanvas_.get(); }
    bool AppClosing() const { return appClosing_; }
    int32_t IdleCount() const { return idleCount_; }

    void ConfigChangedHandler(TQConfigManager* manager);
    void AddRecentFile(const std::string& name);
    void UpdateCaption();

    // --- Message logs: 0 errors, 1 warnings, 2 messages ---
    // Safe to call from any thread: one lock guards the logs and their texts.
    void AddLogEntry(int log, int16_t kind, bool merge, const std::string& text, int16_t detail, int16_t code,
                     uint16_t id);
    void LogMessage(int log, int16_t code, bool merge, const std::string& text) {
        AddLogEntry(log, 1, merge, text, 0, code, 0);
    }
    // Each new text record (a merged repeat is not new) is handed here as
    // well, on the thread that logged it and outside the logs' lock (so it
    // may log again); the program shows them to the user and must hand a
    // text from another thread over to the GUI thread itself. Set it before
    // other threads log.
    std::function<void(int log, const std::string& text)> OnLogText;
    // Empties the chosen logs (bit n = log n); with release their buffers go too.
    void ClearLogs(unsigned logs, bool release);
    // The records of a log, oldest first.
    std::vector<TQLogRecord> LogRecords(int log) const;
    // The text of a text record by its number; empty when gone.
    std::string LogText(uint16_t number) const;
    size_t LogTextCount() const;

    // --- Close queries ---
    // Asked in turn before the main window closes, while the user can still
    // answer Cancel (a window asking to save its changes): one answering
    // false keeps the program open. An owner removes its own.
    void AddCloseQuery(const void* owner, std::function<bool()> query);
    void RemoveCloseQueries(const void* owner);
    bool QueryClose();

    // --- Deferred release ---
    void DeferFree(std::shared_ptr<void> object) { deferred_.push_back(std::move(object)); }
    void FreeDeferred();

    // Finds a data file (flags: bit 0 accept the name as given, bit 1 search
    // the program folder's kind folder first). Installed files are found also
    // when their names differ in case. True when the answered path exists.
    bool LocateFile(const std::string& fileName, bool skipAppFolder, std::string& path, int depth, int flags,
                    const std::string& kindFolder);
    // The trace of the start-up and shutdown steps (the main window's and
    // the controllers'); nothing keeps it unless a sink is installed.
    static void SetTraceSink(std::function<void(const std::string&)> sink);
    static void Trace(const std::string& text);
    static bool HasTraceSink();

    void RunIdle(bool& done) {
        AppIdle();
        done = true;
    }

protected:
    // The time of day now as a fraction of a day; tests give their own clock.
    virtual double TimeOfDayNow();
    // Makes the shared off-screen canvas with the function that frees it.
    // This layer cannot draw: the drawing layer's canvas comes from the
    // installed forms or from a controller class of a layer that can.
    using THiddenCanvasPtr = std::unique_ptr<TQHiddenCanvas, void (*)(TQHiddenCanvas*)>;
    // The base asks the installed forms (AppForms) for these three.
    virtual THiddenCanvasPtr CreateHiddenCanvas();
    // The window layer's forms, made once at creation.
    virtual std::unique_ptr<TQActionControlerIntf> CreateActionControler();
    virtual std::unique_ptr<TQDialogService> CreateDialogService();
    // The user-defined class and query-by-example controllers; none when
    // these answer false.
    virtual bool UsesDynamicClasses() { return true; }
    virtual bool UsesQBESearch() { return true; }

private:
    struct Log {
        std::vector<TQLogRecord> records;
        int capacity = 0;
        int newest = 0; // 1-based, 0 = none
        int count = 0;
        bool allocated = false;
    };
    // These three with logLock_ held.
    Log& LogBuffer(int log);
    std::string FindLogText(uint16_t number) const;
    // Stores one entry; false when nothing new was recorded (no log, or a
    // repeat merged into the newest record).
    bool StoreLogEntry(int log, int16_t kind, bool merge, const std::string& text, int16_t detail, int16_t code,
                       uint16_t id, int32_t now);

    TQConfigManager* configManager_ = nullptr;
    std::unique_ptr<TQActionControlerIntf> actionControler_;
    TQImageListRef* actionImages_ = nullptr;
    std::unique_ptr<TQDialogService> dialogService_;
    std::vector<std::pair<const void*, std::function<bool()>>> closeQueries_;
    TQCControlerDynamicClasses* dynamicClasses_ = nullptr;
    TQCControlerQBESearch* qbeSearch_ = nullptr;
    bool initialized_ = false;
    THiddenCanvasPtr hiddenCanvas_{nullptr, nullptr};
    std::vector<std::shared_ptr<void>> deferred_;
    // Guards logs_, logTexts_ and logTextCounter_.
    mutable std::mutex logLock_;
    Log logs_[3];
    std::vector<std::pair<std::string, uint16_t>> logTexts_;
    uint16_t logTextCounter_ = 0;
    std::string appFolderCache_, userFolderCache_, registryKeyCache_;
    int32_t idleCount_ = 0;
    bool appClosing_ = false;
};
