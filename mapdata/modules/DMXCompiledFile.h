#pragma once
// Compiled vector containers (".cme"): a 12-byte header, a directory of
// named members (64 bytes each) and the members' bytes, each member one
// packed data-set root. The container controller keeps one reference per
// container file of the current projection, opens them, checks their
// version, finds members by name and reads the data-set roots of a vector
// layer, from a stand-alone ".DMD" file where that is allowed, else from a
// container member.
//
// Header: u16 version, u16 (not read), u32 entry count N, u32 (not read).
// Entry: length-prefixed name (1 + at most 51 characters), u32 member
// offset from the data area (which starts at 12 + 64 x N), u32 member size,
// 4 bytes not read. Little-endian throughout.
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QStrUtils.h"
#include "foundation/files/QCompiledFile.h"

class TDMXFileStream;
class TDMXCompiledFileRef;
class TQControlerCME;
class TQCItem;
class TDMOLayerProxy;

inline constexpr int kDMXHeaderSize = 12;
inline constexpr int kDMXEntrySize = 64;
inline constexpr int kDMXMaxNameLength = 51;
inline constexpr uint16_t kDMXSupportedVersion = 10000;

class TDMXCompiledFile : public TQCCompiledFile {
public:
    explicit TDMXCompiledFile(TDMXCompiledFileRef* ref);
    ~TDMXCompiledFile() override;

    std::istream* GetStream() override;
    bool OpenStream() override { return EnsureStream(); }
    bool CheckVersion(int32_t version) override;
    void CloseStream() override;
    int64_t GetEntryOffset(int index) override;
    int IndexOfEntry(const std::string& name) override { return FindEntry(name); }
    int64_t GetEntrySize(int index) override;

    // True when the stream is open or could be opened (only when opened).
    bool EnsureStream();
    // 1-based index of the first sound entry whose name equals the trimmed
    // name without regard to case; -1 when not opened, the name is blank or
    // no entry matches.
    int FindEntry(const std::string& name);

    // Closes a previously opened file, then reads header and directory. A
    // file of a newer version than supported is refused (reported once to
    // message log 0, code 23, "name (version/supported)"). The stream is
    // closed afterwards in every case. True when opened.
    bool OpenContainer(const std::string& fileName, uint16_t supportedVersion, bool ignoreVersion,
                       bool& reported);
    // Reads header and directory from any stream of the given size (the
    // container's bytes from its start); OpenContainer runs it on the file.
    // The stream is not kept. True when the directory was read.
    bool ReadDirectory(std::istream& stream, int64_t size, uint16_t supportedVersion, bool ignoreVersion,
                       bool& reported, const std::string& fileName);
    // Forgets the directory and closes the stream.
    void Close();

    bool IsOpened() const { return Opened; }
    const std::string& GetFileName() const { return FileName; }
    uint16_t GetFileVersion() const;
    int GetEntryCount() const;
    // The stored name of entry index (1-based); empty outside the directory.
    std::string GetEntryName(int index) const;
    // Whether the entry's name fits its field and its member lies in the file.
    bool IsEntrySound(int index) const;
    int64_t GetDataStart() const { return DataStart; }
    int64_t GetFileSize() const { return FileSize; }

private:
    const uint8_t* Entry(int index) const;

    bool Opened = false;
    std::unique_ptr<TDMXFileStream> Stream;
    uint8_t Header[kDMXHeaderSize] = {};
    std::vector<uint8_t> Directory;
    int64_t DataStart = 0;
    int64_t FileSize = 0;
    std::string FileName;
};

class TDMXCompiledFileRef : public TQCCompiledFileRef {
public:
    TDMXCompiledFileRef(TQControlerCME* owner, int32_t version, const std::string& name);
    ~TDMXCompiledFileRef() override;

    std::string GetName() override { return Name; }
    int32_t GetVersion() override { return Version; }
    void SetVersion(int32_t version) override { Version = static_cast<uint16_t>(version); }
    std::string GetFileName() override { return GetPath(); }
    TQCCompiledFile* GetFile() override { return File.get(); }
    bool ResolveFileName() override { return ResolvePath(); }
    bool DeleteFile(int32_t olderThan) override { return DeleteIfOlder(olderThan); }
    bool IsOpen() override { return IsStreamOpen(); }
    void CloseFile(bool release) override;
    bool Open(bool& changed, bool& versionDiffers, bool ignoreVersion) override;

    std::string GetPath() const { return Path; }
    TDMXCompiledFile* GetDMXFile() const { return File.get(); }
    // Keeps the resolved path while the file exists, else locates the name
    // again and keeps the result only when it exists.
    bool ResolvePath();
    // Deletes the container when it exists and (version not 0) its header's
    // version is below the given one; the path is forgotten then.
    bool DeleteIfOlder(int32_t version);
    bool IsStreamOpen();
    // Where a container of that name lies: a data file of kind "CME".
    virtual bool LocateFile(const std::string& name, std::string& path);

    TQControlerCME* GetControler() const;

    bool MissingReported = false;
    bool VersionReported = false;
    bool OpeningReported = false;

protected:
    std::string Name;
    uint16_t Version = 0;
    std::string Path;
    std::unique_ptr<TDMXCompiledFile> File;
};

// A check run on a container when it is opened. Nothing in the program adds
// one; the list stays empty.
struct TDMXCompiledFileVerification {
    std::string FileName;
    int32_t VersionKey = -1; // -1: any version
    int64_t FileSize = 0;
    std::function<bool(std::istream& stream, const std::string& fileName)> Callback;
};

class TQControlerCME : public TQCompiledFileControler {
public:
    // The controller singleton of the compiled-file family, made through the
    // class's create function on first use; none when another kind of
    // controller is installed.
    static TQControlerCME* Instance(CreateFn create = nullptr);

    TQControlerCME();
    ~TQControlerCME() override;

    int GetCount() override { return static_cast<int>(Refs.size()); }
    TQCCompiledFileRef* GetItem(int index) override { return GetRef(index); }
    void ReloadAll() override { Reload(); }
    void Clear() override;
    void AddVerification(const std::string& name, int32_t version, int64_t size, uint32_t) override;
    int Verify(const std::string& fileName, int32_t version, std::istream* stream) override;
    TQCCompiledFileRef* AddFile(const std::string& name, int32_t version) override;
    bool RemoveFile(const std::string& name) override;
    void ListNames(std::vector<std::string>& list) override { GetFileNames(list); }
    TQCCompiledFileRef* FindFile(const std::string& name) override { return FindRef(name); }
    void CloseAll(bool release) override { CloseStreams(release); }
    bool CloseFile(const std::string& name, bool release) override { return CloseFileStream(name, release); }
    void FileStateChanged(TQCCompiledFileRef* ref, bool changed, bool opened, bool failed) override {
        FileOpened(static_cast<TDMXCompiledFileRef*>(ref), changed, opened, failed);
    }
    bool ReopenFile(const std::string& name) override { return NotifyFile(name); }
    void OpenAll(bool report) override;

    TDMXCompiledFileRef* GetRef(int index) const;
    TDMXCompiledFileRef* FindRef(const std::string& name) const;
    std::shared_ptr<TDMXCompiledFileRef> GetSharedRef(const TDMXCompiledFileRef* ref) const;
    void GetFileNames(std::vector<std::string>& list) const;
    void AddVerification(const TDMXCompiledFileVerification& verification);
    bool VerifyStream(const std::string& fileName, int32_t version, std::istream& stream);
    // Closes every container's stream; with release also forgets the files.
    void CloseStreams(bool release);
    bool CloseFileStream(const std::string& name, bool release);
    virtual void FileOpened(TDMXCompiledFileRef* ref, bool changed, bool opened, bool failed) {}
    // Re-validates one reference; true when it is open.
    bool NotifyFile(const std::string& name);
    // Clear, then one reference per standard container name (supported
    // version 10000), then OpenAll (report).
    virtual void Reload();
    virtual void Close();

    // The controller's enabled flag and, for a data-set layer, its
    // permission for stand-alone data-set files.
    virtual bool AllowFileData(TQCItem* layer);
    // Frees the layer's data-set roots and reads them again, name by name,
    // from a stand-alone file (when allowed) or from a container member (in
    // the given reference, else the first reference holding one). True when
    // any root was read.
    bool LoadLayerData(TDMOLayerProxy* layer, TDMXCompiledFileRef* ref, bool closeAfter);

    virtual std::unique_ptr<TDMXCompiledFileRef> NewFileRef(int32_t version, const std::string& name);
    virtual void GetContainerFileNames(std::vector<std::string>& list) {}

    // Passed as the ignore-version argument of every open.
    uint8_t IgnoreVersionFlag = 0;

protected:
    // Shared so that data sets read from a container can hold it weakly.
    std::vector<std::shared_ptr<TDMXCompiledFileRef>> Refs;
    std::vector<TDMXCompiledFileVerification> Verifications;
};

// The product's reference: containers are found through the file locator.
class TB8DMXCompiledFileRef : public TDMXCompiledFileRef {
public:
    using TDMXCompiledFileRef::TDMXCompiledFileRef;
    bool LocateFile(const std::string& name, std::string& path) override;
};

// The product's controller: the standard containers of the current
// projection, reloaded when the application has been shown and when the
// projection switch reopens compiled data.
class TB8ControlerCME : public TQControlerCME {
public:
    static TQCompiledFileControler* New() { return new TB8ControlerCME(); }
    TB8ControlerCME();
    ~TB8ControlerCME() override;
    void Close() override;
    std::unique_ptr<TDMXCompiledFileRef> NewFileRef(int32_t version, const std::string& name) override;
    void GetContainerFileNames(std::vector<std::string>& list) override;

private:
    bool Subscribed = false;
};

// The standard container names for a data-file prefix ("TM" or "WM"); the
// offshore container only with Web Mercator.
void ListCMECatalogueFiles(std::vector<std::string>& list, const std::string& prefix, bool webMercator);
// The same for the current rendering projection.
void ListCMECatalogueFiles(std::vector<std::string>& list);
