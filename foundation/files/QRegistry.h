#pragma once
// Registry access of the base library: raw reads and writes that raise
// EQSRegistryError naming the key and value, tolerant wrappers that answer a
// default instead, and the user's and all users' shell folders.
//
// Key paths are texts with '\' between names below a root key; a path may
// start with the root's name ("HKEY_CURRENT_USER\..." or "HKCU\..."), which
// must then name the root given. Value names are texts, numbers included.
#include "foundation/base/QSError.h"
#include "platform/core/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using HKEY = platform::RegRoot;
inline constexpr HKEY HKEY_CLASSES_ROOT = platform::RegRoot::ClassesRoot;
inline constexpr HKEY HKEY_CURRENT_USER = platform::RegRoot::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = platform::RegRoot::LocalMachine;
inline constexpr HKEY HKEY_USERS = platform::RegRoot::Users;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = platform::RegRoot::PerformanceData;
inline constexpr HKEY HKEY_CURRENT_CONFIG = platform::RegRoot::CurrentConfig;
inline constexpr HKEY HKEY_DYN_DATA = platform::RegRoot::DynData;

using platform::REG_BINARY;
using platform::REG_DWORD;
using platform::REG_EXPAND_SZ;
using platform::REG_MULTI_SZ;
using platform::REG_NONE;
using platform::REG_QWORD;
using platform::REG_SZ;

class EQSRegistryError : public EQSError {
public:
    using EQSError::EQSError;
};

// Raw access. Each takes the path through StripRootKeyName first.
std::string StripRootKeyName(HKEY root, std::string_view path);
long RegOpenKeyCompat(HKEY root, std::string_view path, bool forWrite, platform::RegKey& key);
long RegQueryValueCompat(const platform::RegKey& key, std::string_view name, uint32_t& type,
                         std::string& data);
// Reads a value of one of the allowed types and at most maxSize bytes.
void RegReadBinary(HKEY root, std::string_view path, std::string_view name, std::string& data,
                   size_t maxSize, const std::vector<uint32_t>& allowedTypes);
// A string, expandable string or binary value (and a multi-string when allowed)
// as text: the terminating zero of a string kind is dropped; a binary value
// keeps all its bytes.
void RegReadString(HKEY root, std::string_view path, std::string_view name, std::string& text,
                   bool allowMultiString);
void RegWriteValue(HKEY root, std::string_view path, std::string_view name, uint32_t type,
                   std::string_view data);
bool RegValueExists(HKEY root, std::string_view path, std::string_view name, uint32_t* type = nullptr);
bool RegKeyExists(HKEY root, std::string_view path);
bool RegValueExistsRO(HKEY root, std::string_view path, std::string_view name);
long RegCreateKeyPath(HKEY root, std::string_view path);
bool RegListValueNames(HKEY root, std::string_view path, std::vector<std::string>& names);

// Tolerant access: never raise.
int32_t RegGetInteger(HKEY root, std::string_view path, std::string_view name, int32_t def);
bool RegGetBool(HKEY root, std::string_view path, std::string_view name, bool def);
std::string RegGetString(HKEY root, std::string_view path, std::string_view name, std::string_view def);
inline int32_t ReadRegInteger(HKEY root, std::string_view path, std::string_view name, int32_t def) {
    return RegGetInteger(root, path, name, def);
}
inline bool ReadRegBool(HKEY root, std::string_view path, std::string_view name, bool def) {
    return RegGetBool(root, path, name, def);
}
inline std::string ReadRegString(HKEY root, std::string_view path, std::string_view name,
                                 std::string_view def) {
    return RegGetString(root, path, name, def);
}
// The tolerant reads of many values of one key, opened once: the same
// answers as RegGetInteger, RegGetBool and RegGetString.
class TRegKeyReader {
public:
    TRegKeyReader(HKEY root, std::string_view path);
    bool Open() const { return open_; }
    int32_t GetInteger(std::string_view name, int32_t def) const;
    bool GetBool(std::string_view name, bool def) const { return GetInteger(name, def ? 1 : 0) != 0; }
    std::string GetString(std::string_view name, std::string_view def) const;

private:
    platform::RegKey key_;
    bool open_ = false;
};

bool WriteRegInteger(HKEY root, std::string_view path, std::string_view name, int32_t value);
bool WriteRegString(HKEY root, std::string_view path, std::string_view name, std::string_view text);
bool WriteRegBool(HKEY root, std::string_view path, std::string_view name, bool value);
bool RegistryReadBoolDef(const platform::Registry& reg, std::string_view name, bool def);
int32_t RegistryReadIntegerDef(const platform::Registry& reg, std::string_view name, int32_t def);
// Also the default when the value is empty.
std::string RegistryReadStringDef(const platform::Registry& reg, std::string_view name,
                                  std::string_view def);

// Writers that raise.
void RegPutInteger(HKEY root, std::string_view path, std::string_view name, uint32_t type, int32_t value);
void RegPutString(HKEY root, std::string_view path, std::string_view name, uint32_t type,
                  std::string_view text);
void RegPutBool(HKEY root, std::string_view path, std::string_view name, uint32_t type, bool value);

// The shell folder of a kind 0..10 (see platform/core/SpecialFolders.h), read
// from the Shell Folders key of the user or, with allUsers, the local machine;
// empty for a kind without a name or a missing value.
std::string GetShellFolder(int kind, bool allUsers);
