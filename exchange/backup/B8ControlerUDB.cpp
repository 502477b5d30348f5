/*
 * Runs the user-data backup feature: a menu with create, restore and options commands, a timer for
 * unattended backups, and the settings behind both. Install reads the settings from the registry,
 * builds the menu and starts the timer, and Remove undoes the menu and timer. Manual, automatic
 * and safeguard backups all go through WriteBackup, which gathers the trees with GetTrees and
 * hands them to the container writer. Restoring goes from the form through RestoreFromBackup to
 * RestoreTrees, which first writes a safeguard backup and then replaces the trees one by one. The
 * dialog commands stop the timer while they run and restart it through ResumeTimer. Hooks such as
 * ExecuteBackupForm, AskYesNo and ShowError, where set, take the place of the dialogs.
 */
#include "exchange/backup/B8ControlerUDB.h"
#include "platform/gui/QtConvert.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

#include "exchange/backup/B8GuiBackupForms.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileIOManager.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QRegistry.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/Clock.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/Timer.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

std::unique_ptr<TB8ControlerUDB>& B8ControlerUDBSingleton() {
    static std::unique_ptr<TB8ControlerUDB> instance;
    return instance;
}

using platform::ToQ;
using platform::FromQ;

// Restores go map data, icons, map styles, saved locations.
constexpr int kRestoreOrder[btCount] = {btMapData, btIcons, btSchemes, btGotos};

// Registry value names indexed by TB8BackupTree, so they must stay in the enum's order (map data,
// icons, gotos, schemes) and not in that of kRestoreOrder.
const char* const kIncludeValues[btCount] = {
    "Automatic Backup Include Map Data", "Automatic Backup Include Icons", "Automatic Backup Include Gotos",
    "Automatic Backup Include Schemes"};

// Tied to a scope so that the cursor pushed is also popped on an early return or when an exception
// passes through.
class HourGlass {
public:
    HourGlass() { TQCursorManager::Instance()->PushCursor(crHourGlass); }
    ~HourGlass() { TQCursorManager::Instance()->PopCursor(); }
};

// The container's head stores the counter as a 32-bit integer, so a larger value is capped instead
// of wrapping to a negative one: 3000000000 becomes 2147483647.
int32_t CurrentCounter() {
    const int64_t c = TQUniqueIDManager::Instance()->GetPersistentCounter();
    return static_cast<int32_t>(std::min<int64_t>(c, std::numeric_limits<int32_t>::max()));
}

// The registered data file that holds the item (its own or an ancestor's).
TQCFileIOManItem* DataFileOf(TQCItem* item) {
    // The search starts at the item itself and climbs, so the nearest registered file wins. A null
    // item, no file manager or no registered ancestor gives null, and callers must expect that.
    TQCFileIOManager* io = TQCFileIOManager::AccessInstance(0);
    for (TQCItem* at = item; io && at; at = at->GetParent())
        if (TQCFileIOManItem* file = io->FindFile(at)) return file;
    return nullptr;
}

} // namespace

// Request 0 returns the instance or null and never creates one, 1 creates it when needed, and 2
// gives up ownership without destroying the object. Other values throw.
TB8ControlerUDB* TB8ControlerUDB::AccessInstance(int request) {
    auto& instance = B8ControlerUDBSingleton();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerUDB>();
        return instance.get();
    case 2: instance.release(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

// Destroys the instance. The destructor removes the menu and timer without saving, so settings
// that should persist need a Remove(true) beforehand.
void TB8ControlerUDB::ReleaseInstance() { B8ControlerUDBSingleton().reset(); }

void InstallBackupFeature() { SetFeatureAccess(TB8Feature::Backups, &TB8ControlerUDB::FeatureAccess); }

TB8ControlerUDB::TB8ControlerUDB() : BackupTimer(std::make_unique<platform::TTimer>()) {
    // Milliseconds: 20 minutes, the same default LoadSettings uses. The interval is set here, but
    // the timer is enabled in Install.
    BackupTimer->SetInterval(1200000);
    BackupTimer->OnTimer = [this](platform::TTimer*) {
        platform::RunReportingErrors([&] { AutomaticBackupTick(); });
    };
}

TB8ControlerUDB::~TB8ControlerUDB() { Remove(false); }

// The hook comes first, then the application's key, then a fixed key when there is no application
// object. LoadSettings and SaveSettings both take their key from here, so they agree on the place.
std::string TB8ControlerUDB::RegistryKey() const {
    if (GetRegistryKey) return GetRegistryKey();
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->RegistryKey() : std::string("Software\\Brakon\\");
}

void TB8ControlerUDB::LoadSettings() {
    std::string user = GetUserDataFolder ? GetUserDataFolder() : TQControlerIO::Instance()->GetUserDataFolder();
    const std::string fallback = AddPathDelimiter(JoinPath(user, "Backup"));
    const std::string key = RegistryKey();
    DefaultFolder = AddPathDelimiter(RegGetString(HKEY_CURRENT_USER, key, "Default backup Directory", fallback));
    // Falls back to DefaultFolder, which therefore has to be read first.
    LastFolder = AddPathDelimiter(RegGetString(HKEY_CURRENT_USER, key, "Last backup Directory", DefaultFolder));
    AutoBackup = RegGetBool(HKEY_CURRENT_USER, key, "Do Automatic Backup", true);
    // The minutes pass through LimitInterval before they are scaled to milliseconds, because a
    // registry value can be any integer. The default of 20 gives 20 * 60000 = 1200000.
    const int minutes = LimitInterval(RegGetInteger(HKEY_CURRENT_USER, key, "Automatic Backup Interval", 20));
    BackupTimer->SetInterval(static_cast<uint32_t>(minutes) * 60000u);
    for (int t = 0; t < btCount; ++t) Include[t] = RegGetBool(HKEY_CURRENT_USER, key, kIncludeValues[t], true);
}

void TB8ControlerUDB::SaveSettings() {
    const std::string key = RegistryKey();
    WriteRegString(HKEY_CURRENT_USER, key, "Default backup Directory", DefaultFolder);
    WriteRegString(HKEY_CURRENT_USER, key, "Last backup Directory", LastFolder);
    WriteRegBool(HKEY_CURRENT_USER, key, "Do Automatic Backup", AutoBackup);
    // The timer's interval is the one place the setting is held, so it is turned back into whole
    // minutes here: 1200000 / 60000 = 20.
    WriteRegInteger(HKEY_CURRENT_USER, key, "Automatic Backup Interval",
                    static_cast<int32_t>(std::lround(BackupTimer->Interval() / 60000.0)));
    for (int t = 0; t < btCount; ++t) WriteRegBool(HKEY_CURRENT_USER, key, kIncludeValues[t], Include[t]);
}

void TB8ControlerUDB::Install() {
    // Clears an earlier installation first, so that installing twice does not leave two menus.
    // LoadSettings then overwrites the settings in memory, and changes not yet saved are lost.
    Remove(false);
    LoadSettings();
    // Without an action controller the three actions stay null and are left out of the menu below.
    if (TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0)) {
        Actions[0] = actions->AddAction("Create Backup...", -1, nullptr, 0, [this](QAction*) {
            platform::RunReportingErrors([&] { CreateBackup(); });
        });
        Actions[1] = actions->AddAction("Restore From Backup...", -1, nullptr, 0, [this](QAction*) {
            platform::RunReportingErrors([&] { RestoreFromBackup(); });
        });
        Actions[2] = actions->AddAction("Backup Options...", -1, nullptr, 0, [this](QAction*) {
            platform::RunReportingErrors([&] { EditBackupOptions(); });
        });
    }
    // Created without a parent, so this object owns it and Remove deletes it. A non-null Menu also
    // serves as the sign that the feature is installed, which Remove and ResumeTimer test.
    Menu = new QMenu("Backups");
    if (Actions[0]) Menu->addAction(Actions[0]);
    if (Actions[1]) Menu->addAction(Actions[1]);
    Menu->addSeparator();
    if (Actions[2]) Menu->addAction(Actions[2]);
    if (TB8MainFormBase* main = TB8MainFormBase::MainForm(); main && main->FileMenu()) {
        QMenu* file = main->FileMenu();
        // The submenu goes above the first entry of the file menu. For an empty menu the null
        // position makes Qt append it.
        QAction* first = file->actions().isEmpty() ? nullptr : file->actions().front();
        file->insertMenu(first, Menu);
    }
    BackupTimer->SetEnabled(AutoBackup);
}

// Can be called again or before Install: the pointers are null then and deleting null does
// nothing. Settings are saved only while Menu exists, so values that were never loaded do not
// replace the stored ones.
void TB8ControlerUDB::Remove(bool saveSettings) {
    BackupTimer->SetEnabled(false);
    if (saveSettings && Menu) SaveSettings();
    delete Menu;
    Menu = nullptr;
    // The action list forgets an action that is deleted.
    for (QAction*& a : Actions) {
        // A QMenu does not own actions added to it by pointer, so deleting the menu leaves them
        // alive and they are deleted separately.
        delete a;
        a = nullptr;
    }
}

// Leaves AutoBackup untouched, so ResumeTimer can tell what the user wants. Calls are not counted:
// one resume restarts the timer however many stops came before. Without a menu the timer stays
// off, even when a dialog ends after the feature was removed.
void TB8ControlerUDB::StopTimer() { BackupTimer->SetEnabled(false); }
void TB8ControlerUDB::ResumeTimer() { BackupTimer->SetEnabled(AutoBackup && Menu); }

void TB8ControlerUDB::GetTrees(TQCItem* trees[btCount]) const {
    // Each slot starts as null and stays so when its tree cannot be found. A null tree is left out
    // of a backup and counts as failed in a restore.
    for (int t = 0; t < btCount; ++t) trees[t] = nullptr;
    if (GetTreesHook) return GetTreesHook(trees);
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::AccessInstance(0);
    if (!access) return;
    trees[btMapData] = access->UserObjectsRoot;
    trees[btIcons] = access->UserIconsRoot;
    // For saved locations and map styles only the user's folder is taken, not the whole root. A
    // root of another class leaves the slot null.
    if (auto* gotos = dynamic_cast<TB8GotoRoot*>(access->SavedLocationsRoot)) trees[btGotos] = gotos->GetUserFolderItem();
    if (auto* styles = dynamic_cast<TB8SchemeEntryRoot*>(access->MapStylesRoot))
        trees[btSchemes] = styles->GetUserFolderItem();
}

int TB8ControlerUDB::WriteBackup(const std::string& fileName, const TB8BackupOptions& options) {
    // Refuses a nested call while a container is being written, for example by a timer tick, and
    // reports bwBusy. The flag must be cleared on the way out, which is why exceptions are turned
    // into a code instead of passing through.
    if (Writing) return bwBusy;
    Writing = true;
    int code = bwUnexpected;
    try {
        TQCItem* trees[btCount];
        GetTrees(trees);
        code = WriteBackupContainer(fileName, options, trees, platform::Now(), CurrentCounter());
    } catch (const std::exception&) {
        code = bwUnexpected;
    }
    Writing = false;
    return code;
}

// Returns a WriteBackup code, or 7, which lies outside the bw codes and means that nothing was
// attempted: a run is already active, or no included tree has unsaved changes.
int TB8ControlerUDB::DoAutomaticBackup() {
    if (AutoRunning) return 7;
    AutoRunning = true;
    int code = 7;
    try {
        TQCItem* trees[btCount];
        GetTrees(trees);
        bool modified = false;
        // Looks only at the trees the user included. A tree that belongs to no registered data
        // file cannot count as modified, so changes there alone do not trigger a backup.
        for (int t = 0; t < btCount; ++t)
            if (Include[t] && trees[t])
                if (TQCFileIOManItem* file = DataFileOf(trees[t]); file && file->GetModified()) modified = true;
        if (modified) {
            platform::ForceDirectories(DefaultFolder);
            // The folder is tested after the attempt to create it, so a failed creation ends with
            // bwNoFolder before any file is chosen.
            if (!platform::DirectoryExists(DefaultFolder)) {
                code = bwNoFolder;
            } else {
                // The oldest of the ring; a missing file is older than any.
                std::string target;
                int64_t oldest = std::numeric_limits<int64_t>::max();
                // Picks one of five fixed names. With 1 and 2 present and 3 to 5 missing, 3 is
                // taken, since 4 and 5 are equal to it but not older. With all present and times
                // 50, 10, 30, 40, 20, number 2 is overwritten.
                for (int n = 1; n <= 5; ++n) {
                    const std::string name = AddPathDelimiter(DefaultFolder) + "B8AutoBackup" + std::to_string(n) + ".bmbf";
                    int64_t time = std::numeric_limits<int64_t>::min();
                    // A file whose time cannot be read counts as 0: it ranks behind a missing file
                    // but ahead of one with a positive time.
                    if (platform::FileExists(name) && !platform::FileWriteTime(name, time)) time = 0;
                    if (target.empty() || time < oldest) {
                        target = name;
                        oldest = time;
                    }
                }
                TB8BackupOptions options;
                options.Comment = "Automatic Backup: " + FormatBackupTime(platform::Now(), "d mmm yyyy, hh:nn");
                for (int t = 0; t < btCount; ++t) options.Include[t] = Include[t];
                // The ring reuses its names, so an existing file has to be replaceable.
                options.CreateFolder = options.Overwrite = true;
                code = WriteBackup(target, options);
            }
        }
    } catch (const std::exception&) {
        code = bwUnexpected;
    }
    AutoRunning = false;
    return code;
}

// The data files are saved only after a successful backup. A tick that found nothing modified (7)
// or failed saves nothing.
void TB8ControlerUDB::AutomaticBackupTick() {
    if (DoAutomaticBackup() == bwOk)
        if (TQCFileIOManager* io = TQCFileIOManager::AccessInstance(0)) io->SaveAll(false, false);
}

std::vector<TB8BackupFile> TB8ControlerUDB::ListBackups(const std::string& folder) {
    std::vector<TB8BackupFile> files;
    std::vector<platform::DirEntry> entries;
    if (folder.empty() || !platform::ListDirectory(folder, entries)) return files;
    for (const platform::DirEntry& e : entries) {
        if (e.isDir || !platform::MatchesMask(e.name, "*.bmbf")) continue;
        TB8BackupFile file(AddPathDelimiter(folder) + e.name);
        // Files that carry the extension but are no valid container are dropped silently, so the
        // list offers nothing that cannot be read.
        if (file.Valid) files.push_back(std::move(file));
    }
    // Newest first by the creation time stored in the container, not by the file's own date. Equal
    // times keep the directory's order.
    std::stable_sort(files.begin(), files.end(),
                     [](const TB8BackupFile& a, const TB8BackupFile& b) { return a.Created > b.Created; });
    return files;
}

std::string TB8ControlerUDB::BackupErrorText(int code) { return "Failed to backup data (" + BackupErrorReason(code) + ")"; }

// Codes without a text of their own show their number, so bwBusy reads "Unknown error condition
// [6]".
std::string TB8ControlerUDB::BackupErrorReason(int code) {
    std::string text;
    switch (code) {
    case 1: text = "Unknown error occurred."; break;
    case 2: text = "Directory does not exist."; break;
    case 3: text = "File already exists."; break;
    case 4: text = "Unable to create file."; break;
    default: text = "Unknown error condition [" + std::to_string(code) + "]";
    }
    return text;
}

// Both lists follow the restore order, so map styles come before saved locations although the enum
// has them the other way round. The second list is left out when nothing is unavailable.
std::string TB8ControlerUDB::RestoreQuestion(const TB8BackupFile& file, const bool restore[btCount],
                                             const bool unavailable[btCount]) {
    std::string text = "The following data will be restored from the backup (" + DescribeBackup(file) + "):";
    for (int t : kRestoreOrder)
        if (restore[t]) text += std::string("\n") + BackupTreeRestoreText(t);
    bool any = false;
    for (int t : kRestoreOrder) any = any || unavailable[t];
    if (any) {
        text += "\n\nThe following data will not be restored (not available):";
        for (int t : kRestoreOrder)
            if (unavailable[t]) text += std::string("\n") + BackupTreeRestoreText(t);
    }
    return text + "\n\nProceed?";
}

// False means that nothing was touched because the safeguard could not be written, with the reason
// in error. True does not mean that every tree was restored: failed names the trees not restored,
// and unsaved those restored in memory whose file could not be written. One failing tree does not
// stop the others.
bool TB8ControlerUDB::RestoreTrees(const TB8BackupFile& file, const bool restore[btCount],
                                   std::vector<std::string>& failed, std::vector<std::string>& unsaved,
                                   std::string& error) {
    failed.clear();
    unsaved.clear();
    error.clear();
    // Once written, the safeguard is not repeated by later restores of this object, so it keeps
    // the state before the first one. It includes every tree whatever the user's backup settings
    // say. The flag is set only on success, so a failed attempt is made again next time.
    if (!Safeguarded) {
        TB8BackupOptions all;
        all.Comment = "Automatic Backup before User Backup Restore";
        for (bool& b : all.Include) b = true;
        all.CreateFolder = all.Overwrite = true;
        const int code = WriteBackup(AddPathDelimiter(DefaultFolder) + "B8RestoreSafeguard.bmbf", all);
        if (code != bwOk) {
            // Without a copy of the present state nothing is replaced.
            error = "Nothing was restored: the safety backup of the current data could not be written (" +
                    BackupErrorReason(code) + ")";
            return false;
        }
        Safeguarded = true;
    }
    HourGlass busy;
    TQCItem* trees[btCount];
    GetTrees(trees);
    for (int t : kRestoreOrder) {
        if (!restore[t]) continue;
        int code = brUnexpected;
        int32_t stored = -1;
        // A missing tree, or one whose top is no TQC, keeps brUnexpected and ends up in failed.
        if (auto* top = dynamic_cast<TQC*>(trees[t])) code = RestoreBackupTree(file.FileName, top, stored);
        if (code == brOk) {
            // The counter is only ever raised: with 500 now and 800 stored it becomes 800, with
            // 300 stored it stays 500. Lowering it could hand out IDs that are already in use.
            if (CurrentCounter() < stored) TQUniqueIDManager::Instance()->SetPersistentCounter(stored);
            // A restore held only in memory would be lost to a crash before the
            // next save: the tree's file is written now.
            const TQAppControl* app = TQAppControl::AccessInstance(0);
            TQCFileIOManItem* dataFile = DataFileOf(trees[t]);
            // Without an application object saving counts as enabled. A tree without a data file,
            // or one restored while saving is disabled, is not listed as unsaved.
            if (dataFile && (!app || app->SaveEnabled) && !dataFile->Save(true, true)) {
                const std::string& why = dataFile->GetLastError();
                unsaved.push_back(std::string(BackupTreeRestoreText(t)) + (why.empty() ? "" : " (" + why + ")"));
            }
        } else {
            failed.push_back(BackupTreeRestoreText(t));
        }
    }
    return true;
}

// The forms are created on first use and the same object is returned afterwards, so callers set
// the fields they rely on before each run.
TB8GuiBackupForm& TB8ControlerUDB::BackupForm() {
    if (!Backup) Backup = std::make_unique<TB8GuiBackupForm>(QApplication::activeWindow());
    return *Backup;
}
TB8GuiBackupRestoreForm& TB8ControlerUDB::RestoreForm() {
    if (!Restore) Restore = std::make_unique<TB8GuiBackupRestoreForm>(QApplication::activeWindow());
    return *Restore;
}
TB8GuiBackupOptionsForm& TB8ControlerUDB::OptionsForm() {
    if (!Options) Options = std::make_unique<TB8GuiBackupOptionsForm>(QApplication::activeWindow());
    return *Options;
}

void TB8ControlerUDB::CreateBackup() {
    // The dialog runs its own event loop, in which the timer could otherwise fire and start an
    // automatic backup behind it.
    StopTimer();
    TB8GuiBackupForm& form = BackupForm();
    form.DefaultFolder = DefaultFolder;
    form.Path->setText(ToQ(LastFolder));
    if (ExecuteBackupForm ? ExecuteBackupForm(form) : form.exec() == QDialog::Accepted) {
        TB8BackupOptions options;
        options.Comment = FromQ(form.Comment->text());
        for (int t = 0; t < btCount; ++t) options.Include[t] = form.Include[t]->isChecked();
        options.CreateFolder = options.Overwrite = true;
        const std::string folder = AddPathDelimiter(FromQ(form.Path->text()));
        platform::ForceDirectories(folder);
        std::string name = folder + "BBF_" + FormatBackupTime(platform::Now(), "yyyymmdd_hhmmss");
        std::string file = name + ".bmbf";
        // A second backup with the same time stamp would hit the same name. If no unique name can
        // be found, the first name stays and the existing file is replaced.
        if (platform::FileExists(file)) {
            const std::string unique = MakeUniqueFileName(folder, ExtractFileName(name), "bmbf", false);
            if (!unique.empty()) file = unique;
        }
        const int code = WriteBackup(file, options);
        if (code == bwOk) {
            // Remembered only after a successful backup, and only in memory: the registry gets it
            // with the next SaveSettings.
            LastFolder = folder;
            if (ShowInfo) ShowInfo("Data backup successfully created.");
            else QMessageBox::information(nullptr, "Brakon", "Data backup successfully created.");
        } else {
            const std::string text = BackupErrorText(code);
            if (ShowError) ShowError(text);
            else QMessageBox::critical(nullptr, "Brakon", ToQ(text));
        }
    }
    ResumeTimer();
}

void TB8ControlerUDB::RestoreFromBackup() {
    StopTimer();
    auto error = [this](const std::string& text) {
        if (ShowError) ShowError(text);
        else QMessageBox::critical(nullptr, "Brakon", ToQ(text));
    };
    try {
        TB8GuiBackupRestoreForm& form = RestoreForm();
        form.DefaultFolder = DefaultFolder;
        form.SetFolder(LastFolder);
        // Mistakes the user can correct reopen the dialog through continue. With a hook in place
        // of the dialog the loop ends instead, since a hook that gives the same answer each time
        // would keep it running forever.
        while (ExecuteRestoreForm ? ExecuteRestoreForm(form) : form.exec() == QDialog::Accepted) {
            const TB8BackupFile* file = form.Selected();
            if (!file) {
                error("Please select a valid backup file from the list.");
                if (ExecuteRestoreForm) break;
                continue;
            }
            bool ticked[btCount], restore[btCount], unavailable[btCount];
            bool anyTicked = false, any = false;
            // Splits the ticks by what the file holds. With map data and icons ticked and only map
            // data in the file, restore has map data and unavailable has icons; the restore can go
            // on and the question names both.
            for (int t = 0; t < btCount; ++t) {
                ticked[t] = form.Restore[t]->isChecked();
                restore[t] = ticked[t] && file->Has[t];
                unavailable[t] = ticked[t] && !file->Has[t];
                anyTicked = anyTicked || ticked[t];
                any = any || restore[t];
            }
            if (!anyTicked) {
                error("Please select some data to restore.");
                if (ExecuteRestoreForm) break;
                continue;
            }
            if (!any) {
                error("The selected backup file does not contain any selected data to restore.");
                if (ExecuteRestoreForm) break;
                continue;
            }
            const std::string question = RestoreQuestion(*file, restore, unavailable);
            const bool yes = AskYesNo ? AskYesNo(question)
                                      : QMessageBox::question(nullptr, "Brakon", ToQ(question)) == QMessageBox::Yes;
            // Declining ends the command and does not return to the dialog.
            if (!yes) break;
            std::vector<std::string> failed, unsaved;
            std::string why;
            // Works on a copy, so the restore does not depend on the pointer the form handed out.
            const TB8BackupFile chosen = *file;
            if (!RestoreTrees(chosen, restore, failed, unsaved, why)) {
                error(why);
                break;
            }
            // Reported separately from failed trees, so a mixed result shows two messages. A tree
            // that could not be saved does not prevent the success message below.
            if (!unsaved.empty()) {
                std::string text = "The following restored data could not be saved to its file:";
                for (const std::string& u : unsaved) text += "\n" + u;
                text += "\nIt is restored for this session only; saving is tried again at the next save.";
                if (ShowWarning) ShowWarning(text);
                else QMessageBox::warning(nullptr, "Brakon", ToQ(text));
            }
            if (failed.empty()) {
                LastFolder = AddPathDelimiter(form.Folder());
                const char* text = "The selected data was successfully restored from the backup file.";
                if (ShowInfo) ShowInfo(text);
                else QMessageBox::information(nullptr, "Brakon", text);
            } else {
                std::string text = "The following data was not successfully restored from the backup:";
                for (const std::string& f : failed) text += "\n" + f;
                text += "\nPlease try restoring from a different backup file.";
                if (ShowWarning) ShowWarning(text);
                else QMessageBox::warning(nullptr, "Brakon", ToQ(text), QMessageBox::Yes | QMessageBox::No);
            }
            break;
        }
    } catch (const std::exception&) {
        error("An unexpected error occured during the restore process.");
    }
    ResumeTimer();
}

void TB8ControlerUDB::EditBackupOptions() {
    StopTimer();
    TB8GuiBackupOptionsForm& form = OptionsForm();
    form.Path->setText(ToQ(DefaultFolder));
    form.Automatic->setChecked(AutoBackup);
    form.Minutes->setValue(static_cast<int>(std::lround(BackupTimer->Interval() / 60000.0)));
    for (int t = 0; t < btCount; ++t) form.Include[t]->setChecked(Include[t]);
    // Cancelling leaves the settings and the timer's interval as they were.
    if (ExecuteOptionsForm ? ExecuteOptionsForm(form) : form.exec() == QDialog::Accepted) {
        DefaultFolder = AddPathDelimiter(FromQ(form.Path->text()));
        AutoBackup = form.Automatic->isChecked();
        BackupTimer->SetInterval(static_cast<uint32_t>(LimitInterval(form.Minutes->value())) * 60000u);
        for (int t = 0; t < btCount; ++t) Include[t] = form.Include[t]->isChecked();
        // Writes all settings at once, including a LastFolder changed by earlier backups or
        // restores. ResumeTimer then applies the new AutoBackup, so unticking it leaves the timer
        // stopped.
        SaveSettings();
    }
    ResumeTimer();
}
