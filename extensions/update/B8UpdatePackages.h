#pragma once
// The package information the update server sends: packages of files, each
// file with where it comes from, how it is unpacked, its signed sizes and
// hash; and how far each has come in the updates folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TB8UpdatePackage;
class TB8UpdatePackages;

class TB8UpdatePackageFile {
public:
    TB8UpdatePackageFile(TB8UpdatePackage* Owner, int32_t Id, int32_t Version);
    void ParseLines(const std::vector<std::string>& Lines, int First, int Last);

    std::string GetFileName(bool Download) const;
    std::string GetFolder(bool Download) const;
    bool IsPresent(const std::string& Folder, bool Unpacked) const;
    int GetState() const;
    int ZipEntryCount() const { return static_cast<int>(ZipEntries.size()); }
    std::string ZipEntry(int Index) const;
    int32_t GetInstalledVersion() const;
    void StoreInstalledVersion() const;
    // The most bytes the file may have as it comes and once unpacked: its
    // signed sizes, or the list's fixed ceilings where the text gives none.
    int64_t PackedLimit() const;
    int64_t UnpackedLimit() const;

    TB8UpdatePackage* Package;
    std::string DisplayName;
    int32_t FileId = 0;
    int32_t Version = 0;
    std::string DownloadSource;
    std::string SaveTarget;
    uint8_t UnpackType = 0;
    double SizeMBPacked = 0;
    double SizeMBUnpacked = 0;
    std::vector<std::string> ZipEntries;
    bool MoveToUpdateRoot = false;
    std::string UpdateRootName;
    // Lower-case hex SHA-256 of the file as downloaded; empty: not fetched.
    std::string Sha256;
};

class TB8UpdatePackage {
public:
    explicit TB8UpdatePackage(TB8UpdatePackages* Owner) : Owner(Owner) {}
    void ParseLines(const std::vector<std::string>& Lines, int First, int Last);
    int FileCount() const { return static_cast<int>(Files.size()); }
    TB8UpdatePackageFile* File(int Index) const;
    void ClearFiles() { Files.clear(); }
    TB8UpdatePackageFile* AddFile(int32_t Id, int32_t Version, double PackedMB, double UnpackedMB, uint8_t UnpackType,
                                  const std::string& SaveTarget, const std::string& DownloadSource);
    std::string GetFolder(bool Download) const;
    int32_t GetInstalledVersion() const;
    int GetState() const;

    TB8UpdatePackages* Owner;
    int32_t Id = 0;
    int32_t Version = 0;
    std::string DisplayName = "Update package";
    std::string Description;
    bool RequiredInstall = false;
    bool AutoInstall = false;
    bool RequiresRestart = false;
    std::vector<std::unique_ptr<TB8UpdatePackageFile>> Files;
};

class TB8UpdatePackages {
public:
    // Replaces the list by the packages of the text. Packages whose ids,
    // versions or names cannot be used safely are left out, each with a line
    // in Problems.
    bool ParsePackageInfo(const std::vector<std::string>& Lines);
    void SetRootFolder(const std::string& Path);
    const std::string& RootFolder() const { return Root; }
    int Count() const { return static_cast<int>(Packages.size()); }
    TB8UpdatePackage* Package(int Index) const;
    TB8UpdatePackage* FindPackage(int32_t Id) const;
    void Clear() { Packages.clear(); }
    TB8UpdatePackage* AddOrUpdatePackage(const std::string& Name, int32_t Id, int32_t Version);

    std::vector<std::string> Problems;
    // What a file may bring and unpack to when the text gives no size.
    static constexpr int64_t DefaultPackedCeiling = int64_t(4) << 30;
    static constexpr int64_t DefaultUnpackedCeiling = int64_t(8) << 30;
    int64_t PackedCeiling = DefaultPackedCeiling;
    int64_t UnpackedCeiling = DefaultUnpackedCeiling;

private:
    std::vector<std::unique_ptr<TB8UpdatePackage>> Packages;
    std::string Root;
};

// An archive entry name that stays inside the folder it is unpacked into:
// relative, no "..", no backslash, no empty part, no control character.
bool IsSafeArchiveEntryName(const std::string& Name);
// A version text ("8.42", always with a point) as ×100, rounded half to even.
bool ParseUpdateVersionText(const std::string& Text, double& Value);
