#pragma once
// The user-data backup feature: "Create Backup...", "Restore From
// Backup..." and "Backup Options..." in a "Backups" submenu at the top of
// the File menu, and automatic backups on a timer into a ring of five
// files ("B8AutoBackup1" to "5") in the default backup folder.
//
// A restore first writes a safety container of all four trees
// ("B8RestoreSafeguard") once per program run; when that cannot be
// written, nothing is restored. Each tree is unpacked beside the user's
// and put in place only when the whole of it read cleanly.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/backup/B8BackupFile.h"
#include "shell/controllers/B8ControlerExport.h"

class QAction;
class QMenu;
class TQC;
class TB8GuiBackupForm;
class TB8GuiBackupRestoreForm;
class TB8GuiBackupOptionsForm;
namespace platform {
class TTimer;
}

class TB8ControlerUDB : public TB8FeatureControler {
public:
    // 0 the instance or none, 1 made on first use, 2 forget (the caller
    // frees it); others raise "Illegal request %d in AccessInstance".
    static TB8ControlerUDB* AccessInstance(int request);
    static TB8ControlerUDB* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    static TB8FeatureControler* FeatureAccess(int request) { return AccessInstance(request); }

    TB8ControlerUDB();
    ~TB8ControlerUDB() override;

    void Install() override;
    // Stops the timer, saves the settings, frees the submenu and actions.
    void Remove() override { Remove(true); }
    void Remove(bool saveSettings);

    void LoadSettings();
    void SaveSettings();

    // One container; the result codes of WriteBackupContainer, 6 while one
    // is being written.
    int WriteBackup(const std::string& fileName, const TB8BackupOptions& options);
    // 0 written, 7 nothing to do (one runs, or no included tree changed),
    // else the code of WriteBackup.
    int DoAutomaticBackup();
    // The timer's tick: an automatic backup, then, when it was written, the
    // modified data files are saved.
    void AutomaticBackupTick();
    // The containers of a folder, valid ones only, newest first.
    static std::vector<TB8BackupFile> ListBackups(const std::string& folder);
    // Restores the chosen trees from one container (the question already
    // answered); the failed trees' restore texts go into failed. Each
    // restored tree's data file is saved at once; the restore texts of those
    // that could not be saved, with why, go into unsaved. False when the
    // safeguard could not be written (then nothing is touched).
    bool RestoreTrees(const TB8BackupFile& file, const bool restore[btCount], std::vector<std::string>& failed,
                      std::vector<std::string>& unsaved, std::string& error);

    // The commands.
    void CreateBackup();
    void RestoreFromBackup();
    void EditBackupOptions();

    // "Failed to backup data (" + text + ")".
    static std::string BackupErrorText(int code);
    static std::string BackupErrorReason(int code);
    // The question of a restore.
    static std::string RestoreQuestion(const TB8BackupFile& file, const bool restore[btCount],
                                       const bool unavailable[btCount]);

    // The four top items (map data, icons, gotos, schemes); none missing.
    void GetTrees(TQCItem* trees[btCount]) const;

    // Settings.
    std::string DefaultFolder;
    std::string LastFolder;
    bool AutoBackup = true;
    bool Include[btCount] = {true, true, true, true};
    // The limited minutes of an interval setting.
    static int LimitInterval(int minutes) { return minutes < 10 ? 10 : minutes > 120 ? 120 : minutes; }
    platform::TTimer& Timer() { return *BackupTimer; }
    QMenu* Submenu() const { return Menu; }
    bool SafeguardMade() const { return Safeguarded; }

    TB8GuiBackupForm& BackupForm();
    TB8GuiBackupRestoreForm& RestoreForm();
    TB8GuiBackupOptionsForm& OptionsForm();

    // Hooks; tests answer them without windows. Empty ones take the
    // program's own (modal dialogs, message boxes, the data-access trees,
    // the user data folder, the registry key of the application).
    std::function<bool(TB8GuiBackupForm&)> ExecuteBackupForm;
    std::function<bool(TB8GuiBackupRestoreForm&)> ExecuteRestoreForm;
    std::function<bool(TB8GuiBackupOptionsForm&)> ExecuteOptionsForm;
    std::function<void(const std::string&)> ShowInfo;
    std::function<void(const std::string&)> ShowError;
    std::function<bool(const std::string&)> AskYesNo;
    std::function<void(const std::string&)> ShowWarning;
    std::function<void(TQCItem* trees[btCount])> GetTreesHook;
    std::function<std::string()> GetUserDataFolder;
    std::function<std::string()> GetRegistryKey;

private:
    void StopTimer();
    void ResumeTimer();
    std::string RegistryKey() const;

    std::unique_ptr<platform::TTimer> BackupTimer;
    std::unique_ptr<TB8GuiBackupForm> Backup;
    std::unique_ptr<TB8GuiBackupRestoreForm> Restore;
    std::unique_ptr<TB8GuiBackupOptionsForm> Options;
    QMenu* Menu = nullptr;
    QAction* Actions[3] = {};
    bool Writing = false;
    bool AutoRunning = false;
    bool Safeguarded = false;
};

// Sets the feature's access function (the program's start-up).
void InstallBackupFeature();
