#pragma once
// The product's file locator: kind folders bound to the application
// controller's program, application and user folders, the extra search
// folders of "BrakonSearchPaths.txt", the proxy settings from the settings
// key or the system's Internet settings, the update server's login and a
// shared bzip2 packer. Installed over the base locator at start-up, so every
// caller of the locator's access function receives it.
#include <memory>
#include <string>

#include "foundation/files/QControlerIO.h"

class TQFileZip;

class TB8ControlerIO : public TQCControlerIO {
public:
    TB8ControlerIO();
    ~TB8ControlerIO() override;

    // Makes the product's locator the locator singleton and lets the item
    // export and import dialogs open real windows.
    static TB8ControlerIO* Install();
    // The locator's file dialogs (export, import, linked files) are the
    // desktop's; without this they answer "cancelled" at once.
    static void InstallFileDialogs();

    // The kind folders by kind number; empty for any other number.
    static std::string KindFolderName(int Kind);

    // Switches of the settings controller, which sets them.
    bool SearchRemovableDrives = false;
    bool SearchCDDrives = false;
    bool GetSearchRemovableDrives() override { return SearchRemovableDrives; }
    bool GetSearchCDDrives() override { return SearchCDDrives; }

    void SaveSearchFolders() override;
    // Writes the search folders to the user's "GeoImages" copy of the search
    // paths file; false with Error on failure.
    bool SaveSearchPaths(std::string& Error);
    bool LoadProxySettings() override;
    // Reads the search paths files of the user and application folders
    // ("GeoImages" and "CME"), then adds the application folder.
    void LoadSearchFolders() override;
    int SetSearchFolders(const TQStringList& List) override;

    std::string FindInKindFolder(const std::string& FileName, bool ForSave,
                                 const std::string& KindFolder, int Depth) override;
    std::string FindInKindFolderForSave(const std::string& FileName, bool ForSave,
                                        const std::string& KindFolder, int Depth) override;
    std::string FindNamesFile(const std::string& FileName) override;
    std::string GetUserDataFolder() override;
    std::string GetAppDataFolder() override;
    void ListUserFiles(TQStringList& List, const std::string& Mask, const std::string& KindFolder,
                       bool Recursive) override;
    std::string FindUserFile(const std::string& FileName, const std::string& KindFolder) override;
    void ListAppFiles(TQStringList& List, const std::string& Mask, const std::string& KindFolder,
                      bool Recursive) override;
    std::string FindAppFile(const std::string& FileName, const std::string& KindFolder) override;
    std::string MakeUserFileName(const std::string& SubFolder, const std::string& Name,
                                 bool CreateFolder, const std::string& Extension) override;

    // The shared packer (block size 1, 128 KB buffer), made on first use;
    // none when it cannot be made.
    TQFileZip* GetZipper();
    // User folder + "Backup/".
    std::string GetBackupFolder();

    // The four places of the search paths file, in reading order.
    TQStringList SearchPathFiles();

private:
    std::unique_ptr<TQFileZip> Zipper;
};

// Registry value names under the application's updates key that hold the
// update server's login, and the login they hold until the user changes it.
extern const char* const cB8UpdateUserValue;
extern const char* const cB8UpdatePasswordValue;
extern const char* const cB8UpdateUserDefault;
extern const char* const cB8UpdatePasswordDefault;
