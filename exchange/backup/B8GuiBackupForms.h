#pragma once
// The three backup dialogs: making a backup, restoring from one (a list of
// the containers of a folder) and the backup options. Fixed size, centred;
// the folder edits are read-only and change through their "..." button.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "exchange/backup/B8BackupFile.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// The folder selection "Select Backup File Location"; tests replace it.
using TB8SelectFolder = std::function<bool(std::string& folder)>;
void SetBackupFolderSelection(TB8SelectFolder select);
bool SelectBackupFolder(QWidget* parent, std::string& folder);

class TB8GuiBackupForm : public QDialog {
public:
    explicit TB8GuiBackupForm(QWidget* parent = nullptr);
    QLineEdit* Comment;
    QLineEdit* Path;
    QPushButton* Browse;
    QCheckBox* Include[btCount]; // map data, icons, gotos, schemes
    QPushButton* DefaultPath;
    QPushButton* Cancel;
    QPushButton* MakeBackup;
    std::string DefaultFolder;
};

class TB8GuiBackupRestoreForm : public QDialog {
public:
    explicit TB8GuiBackupRestoreForm(QWidget* parent = nullptr);
    // Reads the containers of the folder into the list (newest first).
    void SetFolder(const std::string& folder);
    std::string Folder() const;
    // The container of the single selected row; none otherwise.
    const TB8BackupFile* Selected() const;
    QLineEdit* Path;
    QPushButton* Browse;
    QTreeWidget* List;
    QCheckBox* Restore[btCount];
    QPushButton* UseDefault;
    QPushButton* Cancel;
    QPushButton* RestoreButton;
    std::string DefaultFolder;
    std::vector<TB8BackupFile> Files;

private:
    void UpdateButtons();
};

class TB8GuiBackupOptionsForm : public QDialog {
public:
    explicit TB8GuiBackupOptionsForm(QWidget* parent = nullptr);
    QLineEdit* Path;
    QPushButton* Browse;
    QGroupBox* Automatic;
    QSpinBox* Minutes;
    QCheckBox* Include[btCount];
    QPushButton* Cancel;
    QPushButton* OK;
};
