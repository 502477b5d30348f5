/*
 * Redirects file lookups to one folder for as long as a scope lasts. ScopedLocator installs its
 * FolderLocator through TQControlerIO::AccessInstance and its destructor reinstates the instance
 * found before, so nested scopes must end in the reverse order of their start. Both lookups drop
 * the directory part of the name they are given.
 */
#pragma once
// The file locator of a search test: every kind folder lies below one
// folder of the test's own; the earlier locator comes back afterwards.
#include <string>

#include "foundation/files/QControlerIO.h"

namespace searchtests {

class FolderLocator : public TQControlerIO {
public:
    explicit FolderLocator(std::string folder) : Folder(std::move(folder)) {}
    std::string FindInKindFolder(const std::string& FileName, bool, const std::string& KindFolder, int) override
    {
        const size_t slash = FileName.find_last_of("/\\");
        const std::string bare = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
        // Folder is joined as it stands, so it must end in a separator: "t/" with the kind folder
        // "Search" and the name "a/b.loc" gives "t/Search/b.loc".
        return Folder + (KindFolder.empty() ? "" : KindFolder + "/") + bare;
    }
    std::string FindNamesFile(const std::string& FileName) override
    {
        return FindInKindFolder(FileName, false, FileName == "TMBrakonNames.qdb" ? "Search" : "Qdb", 1);
    }
    std::string Folder;
};

class ScopedLocator {
public:
    explicit ScopedLocator(const std::string& folder)
    {
        previous_ = TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
        mine_ = new FolderLocator(folder);
        TQControlerIO::AccessInstance(1, [this] { return static_cast<TQControlerIO*>(mine_); });
    }
    ~ScopedLocator()
    {
        TQControlerIO::AccessInstance(2);
        delete mine_;
        if (previous_) TQControlerIO::AccessInstance(1, [this] { return previous_; });
    }
    ScopedLocator(const ScopedLocator&) = delete;
    ScopedLocator& operator=(const ScopedLocator&) = delete;

private:
    TQControlerIO* previous_ = nullptr;
    FolderLocator* mine_ = nullptr;
};

} // namespace searchtests
