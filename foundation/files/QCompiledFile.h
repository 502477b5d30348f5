#pragma once
// The shape of the compiled-container machinery, independent of any one
// container format: an open container (TQCCompiledFile), a named reference to
// a container that may or may not be open (TQCCompiledFileRef), and the
// singleton that owns all references (TQCompiledFileControler). The compiled
// containers of the map data implement them.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class TQCCompiledFileRef;
class TQCompiledFileControler;

class TQCCompiledFile {
public:
    explicit TQCCompiledFile(TQCCompiledFileRef* ref) : Ref(ref) {}
    virtual ~TQCCompiledFile() = default;
    TQCCompiledFile(const TQCCompiledFile&) = delete;
    TQCCompiledFile& operator=(const TQCCompiledFile&) = delete;

    TQCCompiledFileRef* GetRef() const { return Ref; }

    virtual std::istream* GetStream() = 0;          // the open stream, or none
    virtual bool OpenStream() = 0;                  // true when a stream is open
    virtual bool CheckVersion(int32_t version) = 0; // re-reads the header's version word
    virtual void CloseStream() = 0;
    virtual int64_t GetEntryOffset(int index) = 0; // 1-based
    virtual int IndexOfEntry(const std::string& name) = 0; // without regard to case; -1 when absent
    virtual int64_t GetEntrySize(int index) = 0;

protected:
    TQCCompiledFileRef* Ref; // not owned
};

class TQCCompiledFileRef {
public:
    TQCCompiledFileRef(TQCompiledFileControler* owner, int32_t version, const std::string& name)
        : Owner(owner) {}
    virtual ~TQCCompiledFileRef() = default;
    TQCCompiledFileRef(const TQCCompiledFileRef&) = delete;
    TQCCompiledFileRef& operator=(const TQCCompiledFileRef&) = delete;

    TQCompiledFileControler* GetOwner() const { return Owner; }

    virtual std::string GetName() = 0;
    virtual int32_t GetVersion() = 0;
    virtual void SetVersion(int32_t version) = 0;
    virtual std::string GetFileName() = 0; // empty when not found
    virtual TQCCompiledFile* GetFile() = 0;
    virtual bool ResolveFileName() = 0;
    virtual bool DeleteFile(int32_t olderThan) = 0;
    virtual bool IsOpen() = 0;
    virtual void CloseFile(bool release) = 0;
    virtual bool Open(bool& changed, bool& versionMismatch, bool ignoreVersion) = 0;

protected:
    TQCompiledFileControler* Owner;
};

class TQCompiledFileControler {
public:
    using CreateFn = TQCompiledFileControler* (*)();

    static TQCompiledFileControler* AccessInstance(int request, CreateFn create = nullptr);
    static TQCompiledFileControler* Instance(CreateFn create = nullptr) { return AccessInstance(1, create); }
    static void ReleaseInstance();

    TQCompiledFileControler() = default;
    virtual ~TQCompiledFileControler();
    TQCompiledFileControler(const TQCompiledFileControler&) = delete;
    TQCompiledFileControler& operator=(const TQCompiledFileControler&) = delete;

    virtual int GetCount() { return 0; }
    virtual TQCCompiledFileRef* GetItem(int index) { return nullptr; }
    virtual bool GetEnabled(int layer) { return Enabled; }
    virtual void ReloadAll() {}
    virtual void Reset() {}
    virtual void Refresh() {}
    virtual void Clear() {}
    virtual void AddVerification(const std::string& name, int32_t version, int64_t size, uint32_t check) {}
    virtual int Verify(const std::string& fileName, int32_t version, std::istream* stream) { return 0; }
    virtual TQCCompiledFileRef* AddFile(const std::string& name, int32_t version) { return nullptr; }
    virtual bool RemoveFile(const std::string& name) { return false; }
    virtual void ListNames(std::vector<std::string>& list) {}
    virtual TQCCompiledFileRef* FindFile(const std::string& name) { return nullptr; }
    virtual void CloseAll(bool release) {}
    virtual bool CloseFile(const std::string& name, bool release) { return false; }
    virtual void FileStateChanged(TQCCompiledFileRef* ref, bool changed, bool opened, bool notify) {}
    virtual bool ReopenFile(const std::string& name) { return false; }
    virtual void OpenAll(bool force) {}

    bool Enabled = true;
};
