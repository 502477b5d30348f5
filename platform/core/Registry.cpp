/*
 * Keeps a tree of registry keys and typed values in memory and mirrors it to one text file. The
 * Reg functions take a RegKey, which holds a root and a path, and look the key up in the single
 * Store on each call; the Registry class wraps them. The Store loads the file on first need and
 * writes it whole after a change, or at the end of the outermost RegBatch. Shell Folders and
 * internet settings values that the file lacks are derived from the platform's folders and proxy
 * variables.
 */
#include "platform/core/Registry.h"

#include "platform/core/Files.h"
#include "platform/core/SpecialFolders.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <map>
#include <memory>

namespace platform {
namespace {

// Indexed by the number of a RegRoot, both when a key line is written and when it is read back, so
// the order must match the enum.
constexpr const char* kRootNames[] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

constexpr const char* kShellFoldersKey =
    "software\\microsoft\\windows\\currentversion\\explorer\\shell folders";
constexpr const char* kInternetSettingsKey = "software\\microsoft\\windows\\currentversion\\internet settings";

// Changes ASCII letters only and does not depend on the C locale. Bytes of accented letters are
// compared as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Lower(c);
    return r;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// "\a\\b\" -> "a\b": empty parts dropped.
std::string NormalizeKeyPath(std::string_view path) {
    std::string out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('\\', pos);
        if (end == std::string_view::npos) end = path.size();
        if (end > pos) {
            if (!out.empty()) out += '\\';
            out.append(path.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return out;
}

struct Value {
    std::string name;
    uint32_t kind = REG_NONE;
    std::string data;
};

// Values stay in the order they were added, which is also the order they are listed and written
// in; slots_ finds them by name. Any change of a position in values must be matched in slots_, so
// values are added through Put and removed through Erase.
struct Key {
    RegRoot root = RegRoot::CurrentUser;
    std::string path; // as first spelt
    std::vector<Value> values;

    Value* Find(std::string_view name) {
        const size_t at = Slot(name, HashOf(name));
        return at == kNone ? nullptr : &values[slots_[at].position - 1];
    }
    const Value* Find(std::string_view name) const { return const_cast<Key*>(this)->Find(name); }
    // The value of that name, appended (with this spelling) when new.
    Value& Put(std::string_view name) {
        const uint32_t hash = HashOf(name);
        const size_t at = Slot(name, hash);
        if (at != kNone) return values[slots_[at].position - 1];
        values.push_back(Value{std::string(name), REG_NONE, {}});
        // Grow enters again only what the old table held, so the new value is inserted after it.
        // With 16 slots the 8th value still fits (2 * 8 = 16); the 9th makes 18, and Grow goes to
        // 32.
        if (2 * values.size() > slots_.size()) Grow(values.size());
        Insert(hash, values.size());
        // The reference points into values, so it holds only until the next Put, Reserve or Erase
        // on this key.
        return values.back();
    }
    // Room for that many more values, taken at once.
    void Reserve(size_t more) {
        values.reserve(values.size() + more);
        if (2 * (values.size() + more) > slots_.size()) Grow(values.size() + more);
    }
    bool Erase(std::string_view name) {
        const size_t at = Slot(name, HashOf(name));
        if (at == kNone) return false;
        const uint32_t position = slots_[at].position;
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(position - 1));
        // The values behind it moved up one: the table is laid again from
        // the hashes it keeps, without reading a name.
        std::vector<TSlot> old;
        old.swap(slots_);
        // Freeing just the one slot would break the probe chains that run through it. When
        // position 3 of 5 goes, positions 4 and 5 are entered as 3 and 4.
        slots_.assign(old.size(), TSlot{});
        for (const TSlot& s : old)
            if (s.position != 0 && s.position != position) Insert(s.hash, s.position - (s.position > position));
        return true;
    }

private:
    // Each value's position (1-based; 0 a free slot) and its name's hash
    // ignoring case, in an open table of at least twice as many slots as
    // values, probed in turn from the hash. A std::unordered_map of the
    // lower-case names cost a node per value scattered over the heap: a
    // key of 200,000 values loaded at twice the cost per value of one of
    // 20,000, its time going to cache misses. Here the table is one block
    // of 8 bytes a slot, names are compared only when the hashes match,
    // and growing moves the slots without hashing any name again.
    struct TSlot {
        uint32_t hash = 0;
        uint32_t position = 0;
    };
    static constexpr size_t kNone = SIZE_MAX;
    std::vector<TSlot> slots_;

    // Each byte is lower-cased first, so names that differ only in ASCII case hash alike. Slot
    // depends on this, as it compares names only where the hashes are equal.
    static uint32_t HashOf(std::string_view name) {
        uint32_t h = 2166136261u;
        for (char c : name) h = (h ^ static_cast<unsigned char>(Lower(c))) * 16777619u;
        // The low bits pick the slot: mix the high ones into them.
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        return h;
    }
    // The number of slots is a power of two, so the mask gives the starting slot and wraps the
    // walk: among 16 slots a hash of 0x2F starts at 15 and goes on at 0. At least half of the
    // slots are free, so a search for an absent name meets a free one and ends.
    size_t Slot(std::string_view name, uint32_t hash) const {
        if (slots_.empty()) return kNone;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& s = slots_[i];
            if (s.position == 0) return kNone;
            if (s.hash == hash && EqualIgnoringCase(values[s.position - 1].name, name)) return i;
        }
    }
    // The caller must have made sure that a slot is free and that the name is not in the table
    // yet; neither is checked here.
    void Insert(uint32_t hash, size_t position) {
        const size_t mask = slots_.size() - 1;
        size_t i = hash & mask;
        while (slots_[i].position != 0) i = (i + 1) & mask;
        slots_[i] = TSlot{hash, static_cast<uint32_t>(position)};
    }
    // Doubles from 16 until there are two slots for each value, which keeps the power of two that
    // the mask needs: 100 values need 200 slots and get 256.
    void Grow(size_t count) {
        size_t size = 16;
        while (size < 2 * count) size *= 2;
        std::vector<TSlot> old;
        old.swap(slots_);
        slots_.assign(size, TSlot{});
        for (const TSlot& s : old)
            if (s.position != 0) Insert(s.hash, s.position);
    }
};

// Leaves nothing but printable ASCII, so a value with line breaks or zero bytes still fits on one
// line of the file. The byte 0xE9 becomes \xE9. A zero becomes \0, which takes no further digits,
// so a '1' behind it is read back as a character of its own.
std::string Escape(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == 0) {
            out += "\\0";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // Holds the backslash, the x, two digits and the terminating zero. Two digits are
            // enough because c is unsigned.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted, escaped text starting at s[pos] == '"'; pos ends after the
// closing quote. In a key path (keyPath) a backslash that starts no escape
// is a separator and stays.
bool Unquote(std::string_view s, size_t& pos, std::string& out, bool keyPath = false) {
    out.clear();
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= s.size()) return false;
        char e = s[pos];
        const bool hex = e == 'x' && pos + 3 <= s.size() && HexDigit(s[pos + 1]) >= 0 && HexDigit(s[pos + 2]) >= 0;
        // In HKEY_CURRENT_USER\Software the backslash is kept and pos stays on the 'S', which the
        // next turn reads as an ordinary character. Single backslashes in a key line thus read the
        // same as the doubled ones that Escape writes.
        if (keyPath && e != '0' && e != '\\' && e != '"' && !hex) {
            out += '\\';
            continue;
        }
        ++pos;
        if (e == '0') {
            out += '\0';
        } else if (e == 'x') {
            if (!hex) return false;
            out += static_cast<char>(HexDigit(s[pos]) * 16 + HexDigit(s[pos + 1]));
            pos += 2;
        } else {
            out += e;
        }
    }
    return false;
}

struct RegistryKindName {
    uint32_t kind;
    const char* name;
};
constexpr RegistryKindName kKindNames[] = {{REG_NONE, "none"},       {REG_SZ, "sz"},
                                   {REG_EXPAND_SZ, "expand_sz"}, {REG_BINARY, "binary"},
                                   {REG_DWORD, "dword"},      {REG_MULTI_SZ, "multi_sz"},
                                   {REG_QWORD, "qword"}};

// A kind without a name is written with its number, such as "kind99", and ParseKind turns that
// back into the number, so the kind outlives a save.
std::string KindText(uint32_t kind) {
    for (const auto& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "kind" + std::to_string(kind);
}

bool ParseKind(std::string_view text, uint32_t& kind) {
    for (const auto& k : kKindNames)
        if (text == k.name) {
            kind = k.kind;
            return true;
        }
    if (text.size() > 4 && text.substr(0, 4) == "kind") {
        // stoul throws when there is no number or it is too large; either way the kind is
        // unreadable and the answer is false.
        try {
            kind = static_cast<uint32_t>(std::stoul(std::string(text.substr(4))));
            return true;
        } catch (...) {
        }
    }
    return false;
}

// The byte order is fixed and does not follow the machine's: 42 in four bytes is 2A 00 00 00.
// FromLittleEndian undoes it by starting from the last byte.
std::string LittleEndian(uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

uint64_t FromLittleEndian(std::string_view data) {
    uint64_t v = 0;
    for (size_t i = data.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(data[i]);
    return v;
}

// A variable set to an empty text counts as not set, so the search goes on to the upper-case name.
const char* Environment(const char* lower, const char* upper) {
    const char* v = std::getenv(lower);
    if (!v || !*v) v = upper ? std::getenv(upper) : nullptr;
    return v && *v ? v : nullptr;
}

} // namespace

namespace {

// "%40" and the like as the bytes they stand for (a URL's user and password).
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits behind it stays as it is: "50%" and "%zz" come out
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct ProxyUrl {
    std::string address;  // host:port
    std::string user, password;
};

// The proxy URL of the environment taken apart; false when none or unreadable.
bool ReadEnvironmentProxy(ProxyUrl& proxy) {
    // The http variables go before the https ones. The first that is set decides, even when its
    // text then turns out to be unreadable.
    const char* url = Environment("http_proxy", "HTTP_PROXY");
    if (!url) url = Environment("https_proxy", "HTTPS_PROXY");
    if (!url) return false;
    std::string_view rest(url);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    // A proxy without a port is asked where curl would ask it.
    std::string defaultPort = "1080";
    if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        if (LowerText(rest.substr(0, scheme)) == "https") defaultPort = "443";
        rest.remove_prefix(scheme + 3);
    }
    // Cut before the search for '@', so that one in the path or query is not taken for the end of
    // the login.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view login;
    // The last '@' ends the login, so a password may hold one unencoded: "user:a@b@host:3128"
    // gives the login "user:a@b" and leaves "host:3128".
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) {
        login = rest.substr(0, at);
        rest.remove_prefix(at + 1);
    }
    std::string_view host = rest, port;
    // Colons inside the brackets belong to the address, so only one directly behind the ']' starts
    // a port.
    if (!rest.empty() && rest.front() == '[') { // [IPv6]:port
        size_t close = rest.find(']');
        if (close == std::string_view::npos) return false;
        host = rest.substr(0, close + 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') return false;
            port = rest.substr(close + 2);
        }
    } else if (size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    // A colon still in the host means there were several without brackets: "a:b:80" splits into
    // "a:b" and "80" and is refused.
    if (host.empty() || (host.front() != '[' && host.find_first_of(" \t:;,") != std::string_view::npos)) return false;
    if (port.empty()) port = defaultPort;
    // The length and digit tests come before strtol, so it converts at most five digits and cannot
    // overflow.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::strtol(std::string(port).c_str(), nullptr, 10) > 65535)
        return false;
    proxy.address = std::string(host) + ":" + std::string(port);
    // The login is split at its first colon and decoded afterwards, so an encoded colon (%3A) in
    // the user name does not split it, and a password may hold plain colons. Without a colon the
    // whole login is the user.
    const size_t colon = login.find(':');
    proxy.user = PercentDecoded(login.substr(0, colon));
    proxy.password = colon == std::string_view::npos ? std::string() : PercentDecoded(login.substr(colon + 1));
    return true;
}

} // namespace

std::string EnvironmentProxy() {
    ProxyUrl proxy;
    return ReadEnvironmentProxy(proxy) ? proxy.address : std::string();
}

// Both texts are overwritten in any case, with empty ones when there is no proxy. A login without
// a user name counts as none, even if it has a password.
bool EnvironmentProxyLogin(std::string& user, std::string& password) {
    ProxyUrl proxy;
    const bool found = ReadEnvironmentProxy(proxy);
    user = found ? proxy.user : std::string();
    password = found ? proxy.password : std::string();
    return found && !user.empty();
}

// Turns the comma-separated list into the semicolon-separated one that ProxyOverride answers with,
// dropping blanks and empty entries: " a, b,,c" gives "a;b;c".
std::string EnvironmentProxyBypass() {
    const char* list = Environment("no_proxy", "NO_PROXY");
    if (!list) return {};
    std::string out;
    std::string_view rest(list);
    while (!rest.empty()) {
        size_t end = rest.find(',');
        std::string_view entry = rest.substr(0, end);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
        if (!entry.empty()) out += (out.empty() ? "" : ";") + std::string(entry);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

namespace {

// Holds the keys by their Id and decides when the file is read and written. Write does not load,
// so a change must first go through Find or Create, which do; a write before the load would
// replace the file's content with an empty store.
class Store {
public:
    void SetFile(const std::string& path) {
        // Pending changes belong to the old file, so they are written while file_ still names it.
        // Clearing loaded_ makes the next access read the new file.
        if (dirty_) Write();
        dirty_ = false;
        file_ = path;
        keys_.clear();
        loaded_ = false;
    }

    std::string File() const {
        if (!file_.empty()) return file_;
        return NativePath(ConfigFolder()) + "/brakon/registry.txt";
    }

    // For a root numbered 1, "Software\App" becomes "1:software\app". Lookups thus ignore ASCII
    // case while Key::path keeps a spelling. The path must have gone through NormalizeKeyPath, or
    // one key could get two entries.
    static std::string Id(RegRoot root, std::string_view normalizedPath) {
        return std::to_string(static_cast<int>(root)) + ":" + LowerText(normalizedPath);
    }

    Key* Find(RegRoot root, const std::string& path) {
        Load();
        auto it = keys_.find(Id(root, path));
        return it == keys_.end() ? nullptr : &it->second;
    }

    bool Exists(RegRoot root, const std::string& path) {
        // The root itself exists without an entry. Shell Folders does too, and the internet
        // settings do as long as the environment names a proxy.
        if (path.empty() || Find(root, path)) return true;
        if (IsShellFolders(root, path)) return true;
        if (IsInternetSettings(root, path) && !EnvironmentProxy().empty()) return true;
        // A parent of a stored key exists as well.
        std::string prefix = Id(root, path) + "\\";
        // The map is sorted, so the first entry not below the prefix tells whether there is a
        // subkey. The backslash at the prefix's end keeps "1:software2" from passing as a child of
        // "1:software".
        auto it = keys_.lower_bound(prefix);
        return it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
    }

    Key& Create(RegRoot root, const std::string& path) {
        Load();
        auto& key = keys_[Id(root, path)];
        // An empty path marks an entry just made by the map; an existing one keeps its root and
        // spelling.
        if (key.path.empty()) {
            key.root = root;
            key.path = path;
        }
        return key;
    }

    static bool IsInternetSettings(RegRoot root, const std::string& path) {
        return root == RegRoot::CurrentUser && LowerText(path) == kInternetSettingsKey;
    }

    static bool IsShellFolders(RegRoot root, const std::string& path) {
        return (root == RegRoot::CurrentUser || root == RegRoot::LocalMachine) &&
               LowerText(path) == kShellFoldersKey;
    }

    // Writes the file now, or marks it for the end of the running batch.
    bool Save() {
        // Within a batch true means only that the change is noted; a failed write is reported by
        // the EndBatch that does it.
        if (batchDepth_ > 0) {
            dirty_ = true;
            return true;
        }
        const bool ok = Write();
        // After a failed write the change stays marked, so a later EndBatch or SetFile tries to
        // write it again.
        dirty_ = !ok;
        return ok;
    }

    void BeginBatch() { ++batchDepth_; }
    bool EndBatch() {
        if (batchDepth_ > 0) --batchDepth_;
        if (batchDepth_ > 0 || !dirty_) return true;  // an outer batch writes
        dirty_ = !Write();
        return !dirty_;
    }

    uint64_t Writes() const { return writes_; }

private:
    // Builds the whole text in memory, with the keys in the order of their Ids and the values in
    // their own order. The counter goes up for each attempt, failed ones included.
    bool Write() {
        ++writes_;
        std::string text = "; Brakon registry. Values are Windows-1252 bytes.\n";
        for (const auto& [id, key] : keys_) {
            text += "\n[" + Escape(std::string(kRootNames[static_cast<int>(key.root)]) +
                                   (key.path.empty() ? "" : "\\" + key.path)) +
                    "]\n";
            for (const auto& v : key.values) {
                text += "\"" + Escape(v.name) + "\"=" + KindText(v.kind) + ":";
                char buf[32];
                // Only a number of the proper length is written in hex: the bytes 2A 00 00 00
                // become dword:0000002a. A REG_DWORD of any other length is written as quoted
                // text, so that its bytes come back unchanged.
                if (v.kind == REG_DWORD && v.data.size() == 4) {
                    std::snprintf(buf, sizeof buf, "%08llx",
                                  static_cast<unsigned long long>(FromLittleEndian(v.data)));
                    text += buf;
                } else if (v.kind == REG_QWORD && v.data.size() == 8) {
                    std::snprintf(buf, sizeof buf, "%016llx",
                                  static_cast<unsigned long long>(FromLittleEndian(v.data)));
                    text += buf;
                } else {
                    text += "\"" + Escape(v.data) + "\"";
                }
                text += "\n";
            }
        }
        std::string file = File();
        std::string folder = file.substr(0, file.rfind('/'));
        if (!folder.empty()) ForceDirectories(FromNativePath(folder));
        return WriteFileSafely(FromNativePath(file), text);
    }

    void Load() {
        if (loaded_) return;
        // Set before the file is opened: a file that cannot be opened gives an empty store, and it
        // is not tried again until SetFile.
        loaded_ = true;
        std::ifstream in(File(), std::ios::binary);
        if (!in) return;
        // The file is read in pieces small enough for the allocator to keep
        // reusing (a buffer the size of the file is fresh memory on every
        // load, and a load pays for each fresh page it touches), each line
        // handed on without its end ("\n" or "\r\n"; the last line also
        // without one); a line cut at a piece's end waits in `carry`.
        std::string piece(64 * 1024, '\0'), carry;
        const auto eachLine = [&](auto&& f) {
            // The pass before ended with the end-of-file and fail bits set, and reading from the
            // start again needs both cleared.
            in.clear();
            in.seekg(0, std::ios::beg);
            carry.clear();
            // The text points into piece or carry, which later lines overwrite, so f must copy
            // whatever it wants to keep.
            const auto line = [&](std::string_view text) {
                if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
                if (!text.empty() && text[0] != ';') f(text);
            };
            while (in) {
                in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
                std::string_view rest(piece.data(), static_cast<size_t>(in.gcount()));
                while (!rest.empty()) {
                    const size_t end = rest.find('\n');
                    if (end == std::string_view::npos) {
                        carry.append(rest);
                        break;
                    }
                    if (carry.empty()) {
                        line(rest.substr(0, end));
                    } else {
                        carry.append(rest.substr(0, end));
                        line(carry);
                        carry.clear();
                    }
                    rest.remove_prefix(end + 1);
                }
            }
            if (!carry.empty()) line(carry);
        };
        // The lines under each key line are counted first, so that its key
        // takes room for that many values at once: grown value by value,
        // each step would take fresh memory and copy all before it.
        std::vector<size_t> sections;
        // Lines that will not parse are counted as well, so the count is an upper limit of what
        // Put can add. Lines ahead of the first key line belong to no section.
        eachLine([&](std::string_view line) {
            if (line[0] == '[') sections.push_back(0);
            else if (!sections.empty()) ++sections.back();
        });
        // The pointer stays good while further keys are added, since a std::map does not move its
        // entries.
        Key* current = nullptr;
        size_t section = 0;
        eachLine([&](std::string_view line) {
            if (line[0] == '[') {
                current = ParseKeyLine(line);
                if (current && section < sections.size()) current->Reserve(sections[section]);
                // Advances for an unreadable key line too, or the counts of all later sections
                // would go to the wrong keys. The lines under such a key are skipped, as current
                // is null.
                ++section;
                return;
            }
            if (current) ParseValueLine(line, *current);
        });
    }

    Key* ParseKeyLine(std::string_view line) {
        if (line.size() < 2 || line.back() != ']') return nullptr;
        // The brackets are exchanged for quotes so that Unquote can read the key's escapes as it
        // does those of a value.
        std::string quoted = "\"" + std::string(line.substr(1, line.size() - 2)) + "\"";
        std::string full;
        size_t pos = 0;
        if (!Unquote(quoted, pos, full, true)) return nullptr;
        for (int r = 0; r < 7; ++r) {
            std::string_view name = kRootNames[r];
            if (full.compare(0, name.size(), name) != 0) continue;
            // The root's name must be followed by a backslash or the end, so a longer word that
            // merely begins with it does not match.
            if (full.size() > name.size() && full[name.size()] != '\\') continue;
            std::string path = NormalizeKeyPath(std::string_view(full).substr(name.size()));
            // Two key lines that name the same key share one entry, and their values are merged.
            auto& key = keys_[Id(static_cast<RegRoot>(r), path)];
            key.root = static_cast<RegRoot>(r);
            key.path = path;
            return &key;
        }
        return nullptr;
    }

    // Takes apart a line such as "Width"=dword:0000002a. One that does not fit is passed over and
    // so is not in the text of the next Write. The key is touched only at the end, so a bad line
    // leaves no half-read value behind.
    static void ParseValueLine(std::string_view line, Key& key) {
        size_t pos = 0;
        Value v;
        if (!Unquote(line, pos, v.name)) return;
        if (pos >= line.size() || line[pos] != '=') return;
        // The search starts behind the closing quote of the name, so a colon within the name does
        // no harm.
        size_t colon = line.find(':', pos);
        if (colon == std::string_view::npos) return;
        if (!ParseKind(line.substr(pos + 1, colon - pos - 1), v.kind)) return;
        std::string_view rest = line.substr(colon + 1);
        // Quoted data is accepted for each kind, numbers included, because Write uses that form
        // for numbers of an unusual length.
        if (!rest.empty() && rest[0] == '"') {
            size_t p = colon + 1;
            if (!Unquote(line, p, v.data)) return;
        } else if (v.kind == REG_DWORD || v.kind == REG_QWORD) {
            uint64_t n = 0;
            // Sixteen hex digits fill the 64 bits of n; more would overflow it. For a REG_DWORD
            // the low four bytes are kept.
            if (rest.empty() || rest.size() > 16) return;
            for (char c : rest) {
                int d = HexDigit(c);
                if (d < 0) return;
                n = n * 16 + static_cast<uint64_t>(d);
            }
            v.data = LittleEndian(n, v.kind == REG_DWORD ? 4 : 8);
        } else {
            return;
        }
        // A name met again takes the later value, in the place of the first.
        Value& slot = key.Put(v.name);
        slot.kind = v.kind;
        slot.data = std::move(v.data);
    }

    std::string file_;
    bool loaded_ = false;
    int batchDepth_ = 0;
    bool dirty_ = false;  // changes in memory that the file does not hold yet
    uint64_t writes_ = 0;
    std::map<std::string, Key> keys_;
};

Store& TheStore() {
    static Store store;
    return store;
}

const Value* FindValue(const Key* key, std::string_view name) { return key ? key->Find(name) : nullptr; }

// A Shell Folders value that the file does not hold, from the XDG folders.
bool ShellFolderValue(RegRoot root, std::string_view name, std::string& data) {
    bool allUsers = root == RegRoot::LocalMachine;
    // The number whose value name matches first decides; if it has no folder, the value counts as
    // missing.
    for (int kind = 1; kind <= 10; ++kind) {
        std::string_view valueName = ShellFolderValueName(kind, allUsers);
        if (valueName.empty() || !EqualIgnoringCase(valueName, name)) continue;
        std::string folder = SpecialFolder(kind, allUsers);
        if (folder.empty()) return false;
        // Text data carries its terminating zero here as in WriteString; WithoutTerminator takes
        // it off again when a string is read.
        data = folder + '\0';
        return true;
    }
    return false;
}

// The system proxy of the Windows internet settings that the file does not
// hold, from the proxy environment of this platform.
bool InternetSettingsValue(std::string_view name, uint32_t& kind, std::string& data) {
    // Asked from the environment on each call, so a changed variable shows at once. Without a
    // proxy none of the three names has a value; with one, ProxyEnable is the number 1 as the
    // bytes 01 00 00 00.
    const std::string proxy = EnvironmentProxy();
    if (proxy.empty()) return false;
    if (EqualIgnoringCase(name, "ProxyEnable")) {
        kind = REG_DWORD;
        data = LittleEndian(1, 4);
        return true;
    }
    if (EqualIgnoringCase(name, "ProxyServer")) {
        kind = REG_SZ;
        data = proxy + '\0';
        return true;
    }
    if (EqualIgnoringCase(name, "ProxyOverride")) {
        const std::string bypass = EnvironmentProxyBypass();
        if (bypass.empty()) return false;
        kind = REG_SZ;
        data = bypass + '\0';
        return true;
    }
    return false;
}

} // namespace

const char* RegRootName(RegRoot root) { return kRootNames[static_cast<int>(root)]; }

long RegOpenKey(RegRoot root, std::string_view path, bool forWrite, RegKey& key) {
    // Reset first, so a failed open leaves a closed key behind. The RegKey gets no pointer into
    // the Store and so stays usable when keys are added or the registry file is changed.
    key = RegKey();
    std::string p = NormalizeKeyPath(path);
    if (!TheStore().Exists(root, p)) return kRegNotFound;
    key.root = root;
    key.path = p;
    key.writable = forWrite;
    key.open = true;
    return kRegOk;
}

long RegCreateKey(RegRoot root, std::string_view path, RegKey& key) {
    key = RegKey();
    std::string p = NormalizeKeyPath(path);
    // A key that exists already, be it only as a parent or a derived one, is opened without an
    // entry or a write.
    if (!TheStore().Exists(root, p)) {
        TheStore().Create(root, p);
        if (!TheStore().Save()) return kRegWriteFault;
    }
    key.root = root;
    key.path = p;
    key.writable = true;
    key.open = true;
    return kRegOk;
}

long RegQueryValue(const RegKey& key, std::string_view name, uint32_t& kind, std::string& data) {
    if (!key.open) return kRegNotFound;
    // Stored values come first, so a ProxyServer written by the program hides the one from the
    // environment.
    if (const Value* v = FindValue(TheStore().Find(key.root, key.path), name)) {
        kind = v->kind;
        data = v->data;
        return kRegOk;
    }
    if (Store::IsInternetSettings(key.root, key.path) && InternetSettingsValue(name, kind, data)) return kRegOk;
    if (Store::IsShellFolders(key.root, key.path) && ShellFolderValue(key.root, name, data)) {
        kind = REG_SZ;
        return kRegOk;
    }
    return kRegNotFound;
}

long RegSetValue(const RegKey& key, std::string_view name, uint32_t kind, std::string_view data) {
    if (!key.open) return kRegNotFound;
    if (!key.writable) return kRegAccessDenied;
    // Create and not Find, because an open key may exist only as the parent of another or as a
    // derived one. It gets its own entry with the first value.
    Key& k = TheStore().Create(key.root, key.path);
    Value& target = k.Put(name);
    target.kind = kind;
    target.data.assign(data.data(), data.size());
    return TheStore().Save() ? kRegOk : kRegWriteFault;
}

long RegDeleteValue(const RegKey& key, std::string_view name) {
    if (!key.open) return kRegNotFound;
    if (!key.writable) return kRegAccessDenied;
    Key* k = TheStore().Find(key.root, key.path);
    // A derived value is not stored, so deleting it gives kRegNotFound. Deleting a stored one lets
    // the derived value of that name show again.
    if (!k || !k->Erase(name)) return kRegNotFound;
    return TheStore().Save() ? kRegOk : kRegWriteFault;
}

long RegEnumValueNames(const RegKey& key, std::vector<std::string>& names) {
    names.clear();
    if (!key.open) return kRegNotFound;
    // Lists stored names only, without the derived ones. A key that has no entry of its own gives
    // an empty list and still kRegOk.
    if (const Key* k = TheStore().Find(key.root, key.path))
        for (const auto& v : k->values) names.push_back(v.name);
    return kRegOk;
}

void SetRegistryFile(const std::string& nativePath) { TheStore().SetFile(nativePath); }

std::string RegistryFile() { return TheStore().File(); }

uint64_t RegistryFileWrites() { return TheStore().Writes(); }

RegBatch::RegBatch() { TheStore().BeginBatch(); }

RegBatch::~RegBatch() { End(); }

bool RegBatch::End() {
    if (!open_) return true;
    // Makes End count once, so that the destructor after an explicit End does not close an outer
    // batch as well. The destructor drops the result; a caller who must know whether the write
    // worked calls End.
    open_ = false;
    return TheStore().EndBatch();
}

// ---------------------------------------------------------------------------

bool Registry::OpenKey(std::string_view path, bool canCreate) {
    CloseKey();
    // Without canCreate the key must exist already, but it is opened for writing all the same.
    long r = canCreate ? RegCreateKey(root_, path, key_) : RegOpenKey(root_, path, true, key_);
    return r == kRegOk;
}

// Reading works as usual on such a key; a write through Put is refused with kRegAccessDenied and
// so throws RegistryError.
bool Registry::OpenKeyReadOnly(std::string_view path) {
    CloseKey();
    return RegOpenKey(root_, path, false, key_) == kRegOk;
}

bool Registry::ValueExists(std::string_view name) const {
    uint32_t kind;
    std::string data;
    return RegQueryValue(key_, name, kind, data) == kRegOk;
}

std::vector<std::string> Registry::GetValueNames() const {
    std::vector<std::string> names;
    RegEnumValueNames(key_, names);
    return names;
}

bool Registry::DeleteValue(std::string_view name) { return RegDeleteValue(key_, name) == kRegOk; }

namespace {
// Gives the raw bytes, any terminating zero included. A missing value and one of a kind not listed
// both throw, with different messages.
std::string Read(const RegKey& key, std::string_view name, std::initializer_list<uint32_t> kinds) {
    uint32_t kind = REG_NONE;
    std::string data;
    if (RegQueryValue(key, name, kind, data) != kRegOk)
        throw RegistryError("Unable to read value \"" + std::string(name) + "\"");
    for (uint32_t k : kinds)
        if (k == kind) return data;
    throw RegistryError("Invalid data type for \"" + std::string(name) + "\"");
}

// Cuts at the first zero; data stored without a terminator comes back whole.
std::string WithoutTerminator(std::string data) {
    size_t zero = data.find('\0');
    if (zero != std::string::npos) data.resize(zero);
    return data;
}
} // namespace

std::string Registry::ReadString(std::string_view name) const {
    return WithoutTerminator(Read(key_, name, {REG_SZ, REG_EXPAND_SZ}));
}

int32_t Registry::ReadInteger(std::string_view name) const {
    std::string data = Read(key_, name, {REG_DWORD});
    // The kind alone does not fix the length, as a dword given as quoted text in the file may hold
    // any number of bytes.
    if (data.size() != 4) throw RegistryError("Invalid data type for \"" + std::string(name) + "\"");
    return static_cast<int32_t>(static_cast<uint32_t>(FromLittleEndian(data)));
}

bool Registry::ReadBool(std::string_view name) const { return ReadInteger(name) != 0; }

std::string Registry::ReadBinary(std::string_view name) const {
    return Read(key_, name, {REG_BINARY});
}

// The write functions below all end here, so a key that is closed or read-only, or a file that
// cannot be written, shows as an exception.
void Registry::Put(std::string_view name, uint32_t kind, std::string_view data) {
    long r = RegSetValue(key_, name, kind, data);
    if (r != kRegOk) throw RegistryError("Failed to set data for \"" + std::string(name) + "\"");
}

void Registry::WriteString(std::string_view name, std::string_view value) {
    Put(name, REG_SZ, std::string(value) + '\0');
}

void Registry::WriteExpandString(std::string_view name, std::string_view value) {
    Put(name, REG_EXPAND_SZ, std::string(value) + '\0');
}

void Registry::WriteInteger(std::string_view name, int32_t value) {
    // The cast to unsigned keeps the bit pattern: -1 is stored as FF FF FF FF, and the casts in
    // ReadInteger bring back -1.
    Put(name, REG_DWORD, LittleEndian(static_cast<uint32_t>(value), 4));
}

void Registry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void Registry::WriteBinary(std::string_view name, std::string_view bytes) {
    Put(name, REG_BINARY, bytes);
}

} // namespace platform
