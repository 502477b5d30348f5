/*
 * Reads and writes registry values addressed by a root key, a path text and a value name. Paths
 * pass through StripRootKeyName, which removes a leading root name and refuses one that belongs to
 * another root. The raw readers and the RegPut writers raise EQSRegistryError, while the tolerant
 * functions catch whatever is thrown and answer a default or false. Integers are stored lowest
 * byte first and are also read from decimal strings; strings are stored with a terminating zero.
 * TRegKeyReader repeats the tolerant reads over a key that is opened once.
 */
#include "foundation/files/QRegistry.h"

#include "platform/core/SpecialFolders.h"

#include <cstring>

namespace {

// The prefix includes its backslash, so a path that is just "HKCU", or that begins with
// "HKCUTools", is taken as an ordinary key name and not as a root.
struct RootPrefix {
    const char* prefix;
    HKEY root;
};

// Long names first, then the short ones; compared with case.
constexpr RootPrefix kPrefixes[] = {
    {"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS\\", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA\\", HKEY_PERFORMANCE_DATA},
    {"HKEY_CURRENT_CONFIG\\", HKEY_CURRENT_CONFIG},
    {"HKEY_DYN_DATA\\", HKEY_DYN_DATA},
    {"HKCR\\", HKEY_CLASSES_ROOT},
    {"HKCU\\", HKEY_CURRENT_USER},
    {"HKLM\\", HKEY_LOCAL_MACHINE},
    {"HKUS\\", HKEY_USERS},
    {"HKPD\\", HKEY_PERFORMANCE_DATA},
    {"HKCC\\", HKEY_CURRENT_CONFIG},
    {"HKDD\\", HKEY_DYN_DATA},
};

constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\";

// The callers of these four helpers pass the path already stripped, so the messages show the part
// below the root. Being noreturn, they can end a branch that would otherwise have to return a
// value.
[[noreturn]] void ReadKeyError(std::string_view path) {
    throw EQSRegistryError("Unable to open key \"" + std::string(path) + "\" for read");
}
[[noreturn]] void WriteKeyError(std::string_view path) {
    throw EQSRegistryError("Unable to open key \"" + std::string(path) + "\" for write");
}
[[noreturn]] void ValueError(std::string_view path, std::string_view name) {
    throw EQSRegistryError("Unable to open key \"" + std::string(path) + "\" and access value \"" +
                           std::string(name) + "\"");
}
[[noreturn]] void KindError(std::string_view path, std::string_view name) {
    throw EQSRegistryError("\"" + std::string(path) + "\\" + std::string(name) +
                           "\" is of wrong kind or size");
}

// Turns a failed open into an exception, so the callers can use the returned key without testing
// it.
platform::RegKey OpenForRead(HKEY root, const std::string& path) {
    platform::RegKey key;
    if (RegOpenKeyCompat(root, path, false, key) != platform::kRegOk) ReadKeyError(path);
    return key;
}

// Byte i is taken from bits 8*i upwards: 258 in 4 bytes gives 02 01 00 00. The count must not
// exceed 8, the width of v.
std::string LittleEndian(uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A 64-bit decimal integer with an optional sign and nothing else.
bool ParseInt64(std::string_view s, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    // An empty text or a lone sign is no number.
    if (i >= s.size()) return false;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        uint64_t next = v * 10 + static_cast<uint64_t>(s[i] - '0');
        // Detects wrapping of the unsigned product: after 1844674407370955161 a further digit 6
        // makes next 0, and 0 / 10 is no longer v.
        if (next / 10 != v) return false;
        v = next;
    }
    // The negative range reaches one further than the positive one, so -9223372036854775808 is
    // accepted and 9223372036854775808 is not.
    if (v > (negative ? 9223372036854775808ULL : 9223372036854775807ULL)) return false;
    // Negated as unsigned, because the magnitude of the smallest value does not fit into int64_t.
    value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

} // namespace

// For HKEY_CURRENT_USER, "\HKCU\Software" loses the leading backslash, then the prefix, and gives
// "Software"; the same path with HKEY_LOCAL_MACHINE raises. A path without a known prefix is
// returned as it is, apart from one leading backslash.
std::string StripRootKeyName(HKEY root, std::string_view path) {
    std::string_view p = path;
    if (!p.empty() && p[0] == '\\') p.remove_prefix(1);
    for (const auto& entry : kPrefixes) {
        size_t len = std::strlen(entry.prefix);
        // On a path shorter than the prefix substr gives just what is there, which then compares
        // unequal.
        if (p.substr(0, len) != entry.prefix) continue;
        if (entry.root != root)
            throw EQSRegistryError("\"" + std::string(path) + "\" does not match RootKey");
        p.remove_prefix(len);
        break;
    }
    return std::string(p);
}

long RegOpenKeyCompat(HKEY root, std::string_view path, bool forWrite, platform::RegKey& key) {
    return platform::RegOpenKey(root, StripRootKeyName(root, path), forWrite, key);
}

long RegQueryValueCompat(const platform::RegKey& key, std::string_view name, uint32_t& type,
                         std::string& data) {
    return platform::RegQueryValue(key, name, type, data);
}

void RegReadBinary(HKEY root, std::string_view path, std::string_view name, std::string& data,
                   size_t maxSize, const std::vector<uint32_t>& allowedTypes) {
    std::string p = StripRootKeyName(root, path);
    platform::RegKey key = OpenForRead(root, p);
    uint32_t type = REG_NONE;
    std::string raw;
    if (RegQueryValueCompat(key, name, type, raw) != platform::kRegOk) ValueError(p, name);
    bool allowed = false;
    for (uint32_t t : allowedTypes) allowed = allowed || t == type;
    // Type and size are tested before data is assigned, so on an error the caller's string keeps
    // its content.
    if (!allowed || raw.size() > maxSize) KindError(p, name);
    data = std::move(raw);
}

void RegReadString(HKEY root, std::string_view path, std::string_view name, std::string& text,
                   bool allowMultiString) {
    // Emptied first, so the caller holds no old text if one of the steps below raises.
    text.clear();
    std::string p = StripRootKeyName(root, path);
    platform::RegKey key = OpenForRead(root, p);
    uint32_t type = REG_NONE;
    std::string raw;
    if (RegQueryValueCompat(key, name, type, raw) != platform::kRegOk) ValueError(p, name);
    bool isString = type == REG_SZ || type == REG_EXPAND_SZ || (allowMultiString && type == REG_MULTI_SZ);
    if (!isString && type != REG_BINARY) KindError(p, name);
    // One zero at most is dropped. A multi-string therefore keeps the zeros between its parts, and
    // a zero at the end of a binary value counts as data.
    if (isString && !raw.empty() && raw.back() == '\0') raw.pop_back();
    text = std::move(raw);
}

void RegWriteValue(HKEY root, std::string_view path, std::string_view name, uint32_t type,
                   std::string_view data) {
    std::string p = StripRootKeyName(root, path);
    platform::RegKey key;
    // An existing key is opened; creating is tried after any failed open, not only for a missing
    // key. The error is raised when both fail.
    if (platform::RegOpenKey(root, p, true, key) != platform::kRegOk &&
        platform::RegCreateKey(root, p, key) != platform::kRegOk)
        WriteKeyError(p);
    // A value that cannot be set is reported with the same message as a key that cannot be opened.
    if (platform::RegSetValue(key, name, type, data) != platform::kRegOk) WriteKeyError(p);
}

// Queries the value with its data to learn whether it exists. The type is written only on success,
// so the caller's variable is otherwise unchanged.
bool RegValueExists(HKEY root, std::string_view path, std::string_view name, uint32_t* type) {
    try {
        platform::RegKey key;
        if (RegOpenKeyCompat(root, path, false, key) != platform::kRegOk) return false;
        uint32_t t = REG_NONE;
        std::string data;
        if (RegQueryValueCompat(key, name, t, data) != platform::kRegOk) return false;
        if (type) *type = t;
        return true;
    } catch (...) {
        return false;
    }
}

bool RegKeyExists(HKEY root, std::string_view path) {
    try {
        platform::RegKey key;
        return RegOpenKeyCompat(root, path, false, key) == platform::kRegOk;
    } catch (...) {
        // A path that names another root raises in StripRootKeyName and counts here as a missing
        // key.
        return false;
    }
}

bool RegValueExistsRO(HKEY root, std::string_view path, std::string_view name) {
    try {
        platform::Registry reg(root);
        return reg.OpenKeyReadOnly(StripRootKeyName(root, path)) && reg.ValueExists(name);
    } catch (...) {
        return false;
    }
}

// Failures of the platform call come back as its code, but a path naming another root still
// raises.
long RegCreateKeyPath(HKEY root, std::string_view path) {
    platform::RegKey key;
    return platform::RegCreateKey(root, StripRootKeyName(root, path), key);
}

// A key that cannot be opened raises; false means that the key was opened but listing its names
// failed.
bool RegListValueNames(HKEY root, std::string_view path, std::vector<std::string>& names) {
    names.clear();
    std::string p = StripRootKeyName(root, path);
    platform::RegKey key = OpenForRead(root, p);
    return platform::RegEnumValueNames(key, names) == platform::kRegOk;
}

int32_t RegGetInteger(HKEY root, std::string_view path, std::string_view name, int32_t def) {
    try {
        uint32_t type = REG_NONE;
        // The type is looked up first because it decides between parsing a text and joining bytes.
        if (!RegValueExists(root, path, name, &type)) return def;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            std::string text;
            RegReadString(root, path, name, text, false);
            int64_t v = 0;
            if (!ParseInt64(text, v)) return def;
            // Keeps the low 32 bits of a larger number, so the text "4294967295" gives -1, as the
            // same value stored as a DWORD does.
            return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
        }
        std::string data;
        // Another type or more than 8 bytes raises here, and the catch below turns that into the
        // default.
        RegReadBinary(root, path, name, data, 8, {REG_BINARY, REG_DWORD, REG_QWORD});
        uint64_t v = 0;
        // Goes from the last byte to the first, so the first ends up lowest: 02 01 becomes 1, then
        // 258. An empty value gives 0, not the default.
        for (size_t i = data.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(data[i]);
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    } catch (...) {
        return def;
    }
}

// Any integer other than 0 is true; the default travels through RegGetInteger as 1 or 0.
bool RegGetBool(HKEY root, std::string_view path, std::string_view name, bool def) {
    return RegGetInteger(root, path, name, def ? 1 : 0) != 0;
}

std::string RegGetString(HKEY root, std::string_view path, std::string_view name, std::string_view def) {
    try {
        std::string text;
        RegReadString(root, path, name, text, false);
        // A value that exists but is empty is answered as empty; the default stands for a failed
        // read.
        return text;
    } catch (...) {
        return std::string(def);
    }
}

TRegKeyReader::TRegKeyReader(HKEY root, std::string_view path) {
    try {
        // A failure is kept in open_ instead of being raised, and the getters then answer their
        // defaults.
        open_ = RegOpenKeyCompat(root, path, false, key_) == platform::kRegOk;
    } catch (...) {
        open_ = false;
    }
}

// Does in one query what RegGetInteger does in several. The two must be changed together, since
// callers may expect the same answer from either.
int32_t TRegKeyReader::GetInteger(std::string_view name, int32_t def) const {
    uint32_t type = REG_NONE;
    std::string data;
    if (!open_ || RegQueryValueCompat(key_, name, type, data) != platform::kRegOk) return def;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        if (!data.empty() && data.back() == '\0') data.pop_back();
        int64_t v = 0;
        if (!ParseInt64(data, v)) return def;
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    }
    // These are the cases in which RegReadBinary would raise and RegGetInteger would fall back to
    // its default.
    if ((type != REG_BINARY && type != REG_DWORD && type != REG_QWORD) || data.size() > 8) return def;
    uint64_t v = 0;
    for (size_t i = data.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(data[i]);
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

std::string TRegKeyReader::GetString(std::string_view name, std::string_view def) const {
    uint32_t type = REG_NONE;
    std::string data;
    if (!open_ || RegQueryValueCompat(key_, name, type, data) != platform::kRegOk) return std::string(def);
    const bool isString = type == REG_SZ || type == REG_EXPAND_SZ;
    if (!isString && type != REG_BINARY) return std::string(def);
    // As in RegReadString, the zero is dropped for the string kinds and kept for binary data.
    if (isString && !data.empty() && data.back() == '\0') data.pop_back();
    return data;
}

// The three WriteReg functions fix the stored type, a DWORD for integers and booleans and REG_SZ
// for texts, and reduce any exception to false.
bool WriteRegInteger(HKEY root, std::string_view path, std::string_view name, int32_t value) {
    try {
        RegPutInteger(root, path, name, REG_DWORD, value);
        return true;
    } catch (...) {
        return false;
    }
}

bool WriteRegString(HKEY root, std::string_view path, std::string_view name, std::string_view text) {
    try {
        RegPutString(root, path, name, REG_SZ, text);
        return true;
    } catch (...) {
        return false;
    }
}

bool WriteRegBool(HKEY root, std::string_view path, std::string_view name, bool value) {
    try {
        RegPutBool(root, path, name, REG_DWORD, value);
        return true;
    } catch (...) {
        return false;
    }
}

// The three RegistryRead functions work on a Registry object of the caller and answer the default
// for whatever its read throws.
bool RegistryReadBoolDef(const platform::Registry& reg, std::string_view name, bool def) {
    try {
        return reg.ReadBool(name);
    } catch (...) {
        return def;
    }
}

int32_t RegistryReadIntegerDef(const platform::Registry& reg, std::string_view name, int32_t def) {
    try {
        return reg.ReadInteger(name);
    } catch (...) {
        return def;
    }
}

std::string RegistryReadStringDef(const platform::Registry& reg, std::string_view name,
                                  std::string_view def) {
    try {
        std::string s = reg.ReadString(name);
        return s.empty() ? std::string(def) : s;
    } catch (...) {
        return std::string(def);
    }
}

// The type decides the stored form of the number: decimal text for the string kinds, 4 bytes for
// binary and DWORD, 8 bytes for QWORD. Other types raise before anything is written.
void RegPutInteger(HKEY root, std::string_view path, std::string_view name, uint32_t type, int32_t value) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: RegPutString(root, path, name, type, std::to_string(value)); return;
    case REG_BINARY:
    case REG_DWORD:
        RegWriteValue(root, path, name, type, LittleEndian(static_cast<uint32_t>(value), 4));
        return;
    case REG_QWORD:
        // Widened through int64_t to keep the sign: -1 is stored as eight FF bytes, and a reader
        // that keeps the low 32 bits gets -1 back.
        RegWriteValue(root, path, name, type,
                      LittleEndian(static_cast<uint64_t>(static_cast<int64_t>(value)), 8));
        return;
    default: KindError(StripRootKeyName(root, path), name);
    }
}

void RegPutString(HKEY root, std::string_view path, std::string_view name, uint32_t type,
                  std::string_view text) {
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_BINARY)
        KindError(StripRootKeyName(root, path), name);
    // The zero is appended as a character of the string, so it counts in the size and is stored
    // with the value, for each of the three types.
    RegWriteValue(root, path, name, type, std::string(text) + '\0');
}

void RegPutBool(HKEY root, std::string_view path, std::string_view name, uint32_t type, bool value) {
    RegPutInteger(root, path, name, type, value ? 1 : 0);
}

std::string GetShellFolder(int kind, bool allUsers) {
    std::string_view valueName = platform::ShellFolderValueName(kind, allUsers);
    if (valueName.empty()) return {};
    // The tolerant read makes a missing key or value an empty text, the same answer as for a kind
    // without a name.
    return RegGetString(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kShellFoldersKey, valueName, "");
}
