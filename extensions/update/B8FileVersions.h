#pragma once
// The program's own list of every data file an update may replace: where it
// lives, the id the updater knows it by, and the installed version.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TB8FileVersionsGroup;

class TB8FileVersionsEntry {
public:
    explicit TB8FileVersionsEntry(TB8FileVersionsGroup* Owner) : Group(Owner) {}
    uint8_t GetKind() const;
    std::string GetSubFolder() const;
    int32_t GetVersion() const;
    int32_t GetShortId() const { return Id % 10000; }
    // Relative path ("GeoImages/HD/") and full path below the user or the
    // application data folder, each with a trailing delimiter.
    void GetTargetPath(bool UserSide, std::string& Relative, std::string& Full) const;
    void ListFolderEntries(bool UserSide);
    void LoadVersion(bool ByShortId);
    void SaveVersion(bool ByShortId) const;
    int ChildCount() const { return static_cast<int>(Children.size()); }
    TB8FileVersionsEntry* Child(int Index) const;
    void ClearChildren() { Children.clear(); }

    TB8FileVersionsGroup* Group;
    int32_t Id = 0;
    int32_t IsFolder = 0;
    std::string FileName;
    int32_t Version = -1;
    uint8_t Fixed = 0;
    uint8_t Kind = 0;
    std::string SubFolder;
    std::string Mask;
    std::vector<std::unique_ptr<TB8FileVersionsEntry>> Children;
};

class TB8FileVersionsGroup {
public:
    TB8FileVersionsEntry* AddEntry(int32_t Id, const std::string& FileName, uint8_t Kind, const std::string& SubFolder);
    int EntryCount() const { return static_cast<int>(Entries.size()); }
    TB8FileVersionsEntry* Entry(int Index) const;
    TB8FileVersionsEntry* FindEntryByShortId(int32_t ShortId) const;
    void ClearEntries() { Entries.clear(); }
    void LoadVersion();

    std::vector<std::unique_ptr<TB8FileVersionsEntry>> Entries;
    int32_t Id = 0;
    std::string Name;
    int32_t Version = 0;
    std::string Description;
    std::string SubFolder;
    uint8_t Kind = 0;
};

class TB8ControlerFileVersions {
public:
    // Builds the whole catalogue.
    TB8ControlerFileVersions();
    virtual ~TB8ControlerFileVersions() = default;
    static TB8ControlerFileVersions* Instance();
    static void ReleaseInstance();

    void LoadInstalledVersions();
    TB8FileVersionsEntry* FindEntry(int32_t ShortId) const;
    TB8FileVersionsGroup* AddGroup(int32_t Id, const std::string& Name, uint8_t Kind, const std::string& SubFolder,
                                   const std::string& Description, int32_t Version);
    int GroupCount() const { return static_cast<int>(Groups.size()); }
    TB8FileVersionsGroup* Group(int Index) const;
    void Clear() { Groups.clear(); }

private:
    std::vector<std::unique_ptr<TB8FileVersionsGroup>> Groups;
};

// The folder name of a data-folder kind ("GeoImages"); empty for the data folder itself.
std::string FileVersionsKindFolder(uint8_t Kind);
// The program's own version ×100.
constexpr int32_t ProgramVersion = 842;
