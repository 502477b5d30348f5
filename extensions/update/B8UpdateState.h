#pragma once
// What the updater knows between runs: "BrakonUpdate.ini" in the updates
// folder (installed versions of files and packages, catalogue group versions,
// the day of the last check), and the names of the folders and files the
// downloader and the installer make there.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The ini text held in memory: sections and their keys in first-written order.
class TB8MemIniFile {
public:
    void Parse(const std::string& text);
    std::string Text() const;
    // Empty when the key is missing; keys and sections ignore case.
    bool Read(const std::string& section, const std::string& key, std::string& value) const;
    void Write(const std::string& section, const std::string& key, const std::string& value);

private:
    // Names are found through an index by their upper-case form, so that a
    // file of many keys reads in one sweep.
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
        std::unordered_map<std::string, size_t> index;
    };
    Section& Find(const std::string& section);
    const Section* Lookup(const std::string& section) const;
    static void Put(Section& section, const std::string& key, const std::string& value);
    std::vector<Section> Sections;
    std::unordered_map<std::string, size_t> SectionIndex;
};

class TB8ControlerIniFileUpdate {
public:
    TB8ControlerIniFileUpdate();
    virtual ~TB8ControlerIniFileUpdate();
    TB8ControlerIniFileUpdate(const TB8ControlerIniFileUpdate&) = delete;
    TB8ControlerIniFileUpdate& operator=(const TB8ControlerIniFileUpdate&) = delete;

    static TB8ControlerIniFileUpdate* Instance();
    static void ReleaseInstance();

    bool OpenFile(const std::string& Name);
    void CloseFile(bool Save);
    bool IsOpen() const;
    // Every call below reopens the file by its kept name when none is open.
    int32_t ReadInteger(const std::string& Section, const std::string& Key, int32_t Default);
    void WriteInteger(const std::string& Section, const std::string& Key, int32_t Value);
    void SaveChanges();
    bool Dirty() const;
    const std::string& FileName() const { return Name; }

    int32_t GetFileVersion(int32_t Id, int32_t Default) { return ReadInteger("Files", "F" + std::to_string(Id), Default); }
    void SetFileVersion(int32_t Id, int32_t Version) { WriteInteger("Files", "F" + std::to_string(Id), Version); }
    int32_t GetPackageVersion(int32_t Id, int32_t Default) {
        return ReadInteger("Packages", "P" + std::to_string(Id), Default);
    }
    void SetPackageVersion(int32_t Id, int32_t Version) {
        WriteInteger("Packages", "P" + std::to_string(Id), Version);
    }
    int32_t GetGroupVersion(int32_t Id, int32_t Default) { return ReadInteger("Groups", "G" + std::to_string(Id), Default); }
    int32_t GetLastCheck(int32_t Default) { return ReadInteger("General", "Last Check", Default); }
    void SetLastCheck(int32_t Day) { WriteInteger("General", "Last Check", Day); }

    // The machine-wide registry values under RegistryKey: 32-bit integers
    // only, into Files (names beginning F), Packages (P) or General.
    void ImportRegistryValues();
    std::string RegistryKey;
    std::string DefaultSection = "Default";

private:
    bool OpenLocked(const std::string& FileName);
    void CloseLocked(bool Save);
    void SaveLocked();
    bool EnsureOpen();
    // The downloader records versions from its thread: every access goes
    // through this lock.
    mutable std::recursive_mutex Lock;
    TB8MemIniFile Ini;
    bool Loaded = false;
    bool IsDirty = false;
    std::string Name;
};

// Update names.
std::string GetUpdateNamePrefix(bool IsDownload);
std::string FormatUpdateIdVersion(int32_t Id, int32_t Version);
std::string BuildUpdateFolderName(int32_t Id, int32_t Version, bool IsDownload);
std::string BuildUpdateFileName(int32_t Id, int32_t Version, const std::string& Name, bool IsDownload);
std::string GetUpdateTempMarker();
// Prefix + "_" + four digits + one character + four digits, case ignored;
// Id and Version -1 first, kept as far as they were read on failure.
bool ParseUpdateName(const std::string& Prefix, const std::string& Name, int32_t& Id, int32_t& Version);
// A name the server may give for a file the updater writes: a bare file
// name (no folder, no "..", no control character) that is not one of the
// updater's own files or names.
bool IsSafeUpdateFileName(const std::string& Name);
// A version ×100 as "8.42".
std::string FormatUpdateVersion(int32_t Version);
