#pragma once
// The registry of the Windows platform the program was designed on, kept here
// in one text file (by default $XDG_CONFIG_HOME/brakon/registry.txt). The file
// is read on first use and rewritten safely (temporary file, flush, rename)
// after every change, or once for a batch of changes (RegBatch); it belongs
// to one running program at a time.
//
// Keys are paths of names separated by '\' below one of the predefined roots;
// key and value names compare without regard to case and keep their spelling.
// A value has a kind (the Windows value types below) and raw bytes: strings
// are stored with their terminating zero, as the writers give them. Value
// names are plain texts, numbers included ("351421").
//
// File layout, one key per section, values in the order they were first set:
//   [HKEY_CURRENT_USER\\Software\\Qorvel Software\\Brakon\\8.00\\Settings]
//   "351421"=dword:00000001
//   "Last Loaded Scheme"=sz:"Topo\0"
//   "Data"=binary:"\x01\x02"
// Texts (the key path between the brackets too, without quotes) are escaped:
// '\' and '"' take a backslash before them, \0 is a zero byte and \xHH any
// byte outside printable ASCII; so the key separators are written doubled.
// In a key path a single backslash that starts no escape is read as a
// separator as well, so a key written by hand as [HKEY_CURRENT_USER\Software\X]
// loads (a name that begins with 0 or with x and two hex digits needs the
// doubled separator before it). A line that cannot be read is skipped; a
// value named twice in a key keeps the last one, in the place of the first.
//
// The Shell Folders key of the user and of the local machine answers the
// folders of SpecialFolders.h for values the file does not hold. The user's
// Internet Settings key answers the system proxy of this platform, the
// http_proxy, https_proxy and no_proxy environment, in the same way:
// "ProxyEnable" 1, "ProxyServer" host:port and "ProxyOverride" the entries
// of no_proxy joined by ';' (only while the environment names a proxy).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, PerformanceData, CurrentConfig, DynData };
const char* RegRootName(RegRoot root); // "HKEY_CURRENT_USER"

// Value kinds, numbered as on Windows.
enum RegKind : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// Result codes, numbered as on Windows.
constexpr long kRegOk = 0;
constexpr long kRegNotFound = 2;
constexpr long kRegAccessDenied = 5;
constexpr long kRegWriteFault = 29;

struct RegKey {
    RegRoot root = RegRoot::CurrentUser;
    std::string path;
    bool writable = false;
    bool open = false;
};

// Opens an existing key (the root itself always exists).
long RegOpenKey(RegRoot root, std::string_view path, bool forWrite, RegKey& key);
// Opens a key for writing, creating it and its missing parents.
long RegCreateKey(RegRoot root, std::string_view path, RegKey& key);
long RegQueryValue(const RegKey& key, std::string_view name, uint32_t& kind, std::string& data);
long RegSetValue(const RegKey& key, std::string_view name, uint32_t kind, std::string_view data);
long RegDeleteValue(const RegKey& key, std::string_view name);
// Value names in the order they were first set.
long RegEnumValueNames(const RegKey& key, std::vector<std::string>& names);

// The system proxy of the environment as host:port (http_proxy, else
// https_proxy; the upper-case names when the lower-case are unset; a missing
// port is the one curl would use); empty when none or unreadable. The
// user and password of a proxy URL are not part of it.
std::string EnvironmentProxy();
// The user and password of the environment's proxy URL, percent-escapes
// read; false (both empty) when the URL names no user. For the HTTP client
// only: never to be logged or shown.
bool EnvironmentProxyLogin(std::string& user, std::string& password);
// The hosts of no_proxy (or NO_PROXY) joined by ';'.
std::string EnvironmentProxyBypass();

// The registry file (UTF-8 path of the operating system). Setting it writes
// what a batch still holds back, drops what was read and reads the new file
// on next use; empty restores the default.
void SetRegistryFile(const std::string& nativePath);
std::string RegistryFile();
// How many times the whole file has been written since the program began.
uint64_t RegistryFileWrites();

// Holds back the file's rewrite while it lives: the changes made meanwhile
// are kept in memory and written together, in one safe rewrite, when the
// outermost batch ends (each rewrite leaves a whole file after a crash at
// any point). Inside a batch the setters answer kRegOk once the change is
// in memory; End answers whether the rewrite succeeded. A failed rewrite
// keeps the changes pending, so the next change or batch writes them again.
class RegBatch {
public:
    RegBatch();
    ~RegBatch();
    RegBatch(const RegBatch&) = delete;
    RegBatch& operator=(const RegBatch&) = delete;
    // Ends the batch now (once); false when its rewrite failed.
    bool End();

private:
    bool open_ = true;
};

class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One open key at a time over the store, with typed reads that raise
// RegistryError when a value is missing or of another kind.
class Registry {
public:
    explicit Registry(RegRoot root = RegRoot::CurrentUser) : root_(root) {}

    RegRoot RootKey() const { return root_; }
    void SetRootKey(RegRoot root) { root_ = root; CloseKey(); }
    bool OpenKey(std::string_view path, bool canCreate);
    bool OpenKeyReadOnly(std::string_view path);
    void CloseKey() { key_ = RegKey(); }
    bool KeyOpen() const { return key_.open; }
    const std::string& CurrentPath() const { return key_.path; }

    bool ValueExists(std::string_view name) const;
    std::vector<std::string> GetValueNames() const;
    bool DeleteValue(std::string_view name);

    std::string ReadString(std::string_view name) const;
    int32_t ReadInteger(std::string_view name) const;
    bool ReadBool(std::string_view name) const;
    std::string ReadBinary(std::string_view name) const;
    void WriteString(std::string_view name, std::string_view value);
    void WriteExpandString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, int32_t value);
    void WriteBool(std::string_view name, bool value);
    void WriteBinary(std::string_view name, std::string_view bytes);

private:
    void Put(std::string_view name, uint32_t kind, std::string_view data);
    RegRoot root_;
    RegKey key_;
};

} // namespace platform
