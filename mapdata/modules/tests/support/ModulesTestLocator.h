/*
 * Puts a file locator over two chosen folders in the shared instance's place, so that tests decide
 * where data files are found. Install creates it and then fills in the folders; a search tries the
 * user folder before the application folder, while the two list methods scan one folder each.
 */
#pragma once
// A file locator over a user and an application data folder, each with its
// kind sub-folders, as the product's locator finds installed files.
#include <string>

#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/Files.h"

namespace testsupport {

class ModulesTestLocator : public TQControlerIO {
public:
    std::string User; // with trailing '/'
    std::string App;

    // Installs a fresh locator over the two folders.
    static ModulesTestLocator* Install(const std::string& user, const std::string& app) {
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
        // The downcast holds only when the instance is the one made by this factory, so the two
        // calls above have to come first.
        auto* locator = static_cast<ModulesTestLocator*>(
            TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new ModulesTestLocator); }));
        // Both folders are empty strings until this point, so no lookup may come earlier.
        locator->User = user;
        locator->App = app;
        platform::ForceDirectories(user);
        platform::ForceDirectories(app);
        return locator;
    }

    std::string GetUserDataFolder() override { return User; }
    std::string GetAppDataFolder() override { return App; }
    std::string FindInKindFolder(const std::string& FileName, bool ForSave, const std::string& KindFolder,
                                 int Depth) override {
        // A path that exists as given wins, even for a save; otherwise its folder part is dropped.
        if (platform::FileExists(FileName)) return FileName;
        const std::string bare = ExtractFileName(FileName);
        const std::string user = JoinPath(User, KindFolder) + bare;
        if (ForSave || platform::FileExists(user)) return user;
        const std::string app = JoinPath(App, KindFolder) + bare;
        // With neither copy present the user path is returned, so a result does not prove that the
        // file exists.
        return platform::FileExists(app) ? app : user;
    }
    void ListUserFiles(TQStringList& List, const std::string& Mask, const std::string& KindFolder,
                       bool Recursive) override {
        ListFolder(JoinPath(User, KindFolder), Mask, &List, Recursive, false, false, nullptr, false, false);
    }
    void ListAppFiles(TQStringList& List, const std::string& Mask, const std::string& KindFolder,
                      bool Recursive) override {
        ListFolder(JoinPath(App, KindFolder), Mask, &List, Recursive, false, false, nullptr, false, false);
    }
};

} // namespace testsupport
