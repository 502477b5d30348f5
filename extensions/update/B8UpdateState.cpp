/*
 * Keeps whole numbers in an ini file that is held in memory, and makes and checks the names used
 * in the updates folder. Reads and writes go through one locked object, which loads the file when
 * first needed, changes only its copy in memory and writes that back on a save, a close or its own
 * destruction. The text model under it finds sections and keys by their upper-case form but writes
 * them in the order and spelling in which they first came. The name functions build on one
 * another, from padded numbers up to whole file names, and ParseUpdateName reads the numbers back.
 */
#include "extensions/update/B8UpdateState.h"

#include <cctype>
#include <charconv>
#include <memory>

#include "platform/core/Files.h"
#include "platform/core/Registry.h"

namespace {

std::string TrimStateText(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool SameStateText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool StartsStateText(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && SameStateText(s.substr(0, prefix.size()), prefix);
}

// A whole decimal integer, an optional sign before the digits.
bool StateToInt(const std::string& text, int32_t& value) {
    const std::string t = TrimStateText(text);
    if (t.empty()) return false;
    const char* first = t.data();
    // from_chars takes a minus sign but no plus, so a plus is stepped over here.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    // The number must use up the whole trimmed text: " 850 " is read, while "850x", "8.50" and a
    // number beyond 32 bits are refused.
    return ec == std::errc() && end == t.data() + t.size() && first != end;
}

// Four digits are the least, not the most: 7 gives "0007", 12345 stays as it is and a negative
// number gets no zeros. ParseUpdateName reads exactly four digits in each place, so only 0 to 9999
// come back unchanged from a name.
std::string Pad4(int32_t v) {
    std::string s = std::to_string(v);
    if (v >= 0 && s.size() < 4) s.insert(0, 4 - s.size(), '0');
    return s;
}

std::unique_ptr<TB8ControlerIniFileUpdate>& B8ControlerIniFileUpdateSingleton() {
    static std::unique_ptr<TB8ControlerIniFileUpdate> instance;
    return instance;
}

} // namespace

namespace {

std::string UpperStateText(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

} // namespace

// Finds or adds. Sections are only appended, so the position stored in the index stays right. The
// reference holds only until another section is added, because the vector may then move its
// elements.
TB8MemIniFile::Section& TB8MemIniFile::Find(const std::string& section) {
    const auto [it, added] = SectionIndex.try_emplace(UpperStateText(section), Sections.size());
    if (added) Sections.push_back({section, {}, {}});
    return Sections[it->second];
}

const TB8MemIniFile::Section* TB8MemIniFile::Lookup(const std::string& section) const {
    const auto it = SectionIndex.find(UpperStateText(section));
    return it == SectionIndex.end() ? nullptr : &Sections[it->second];
}

void TB8MemIniFile::Put(Section& section, const std::string& key, const std::string& value) {
    // A key written again keeps its first place and spelling.
    const auto [it, added] = section.index.try_emplace(UpperStateText(key), section.keys.size());
    if (added)
        section.keys.emplace_back(key, value);
    else
        section.keys[it->second].second = value;
}

// Splits at '\n' and lets the trim take off a '\r'. Comments, lines without '=' and keys before
// the first section are not kept, so the next save drops them from the file. A section or key that
// comes twice is joined to its first place, with the later value winning.
void TB8MemIniFile::Parse(const std::string& text) {
    Sections.clear();
    SectionIndex.clear();
    Section* current = nullptr;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = TrimStateText(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            // Only Find adds sections, and current is set anew from its result, so it does not go
            // on pointing into a vector that has moved.
            current = &Find(TrimStateText(line.substr(1, line.size() - 2)));
            continue;
        }
        // The first '=' splits the line: "a=b=c" is the key "a" with the value "b=c".
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !current) continue;
        const std::string key = TrimStateText(line.substr(0, eq));
        if (key.empty()) continue;
        Put(*current, key, TrimStateText(line.substr(eq + 1)));
    }
}

std::string TB8MemIniFile::Text() const {
    std::string out;
    for (const Section& s : Sections) {
        out += "[" + s.name + "]\r\n";
        for (const auto& kv : s.keys) out += kv.first + "=" + kv.second + "\r\n";
        out += "\r\n";
    }
    return out;
}

// True with an empty value means that the key is there with nothing after its '='; false means
// that the section or key is missing.
bool TB8MemIniFile::Read(const std::string& section, const std::string& key, std::string& value) const {
    value.clear();
    const Section* s = Lookup(section);
    if (!s) return false;
    const auto it = s->index.find(UpperStateText(key));
    if (it == s->index.end()) return false;
    value = s->keys[it->second].second;
    return true;
}

void TB8MemIniFile::Write(const std::string& section, const std::string& key, const std::string& value) {
    Put(Find(section), key, value);
}

TB8ControlerIniFileUpdate::TB8ControlerIniFileUpdate() = default;

TB8ControlerIniFileUpdate::~TB8ControlerIniFileUpdate() { CloseFile(true); }

TB8ControlerIniFileUpdate* TB8ControlerIniFileUpdate::Instance() {
    auto& s = B8ControlerIniFileUpdateSingleton();
    if (!s) s = std::make_unique<TB8ControlerIniFileUpdate>();
    return s.get();
}

// Destroying the instance saves its pending changes, so it has to be released before its file is
// deleted or replaced. The next Instance() starts without a file name.
void TB8ControlerIniFileUpdate::ReleaseInstance() { B8ControlerIniFileUpdateSingleton().reset(); }

bool TB8ControlerIniFileUpdate::OpenFile(const std::string& FileName) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    // The old file is saved and closed while Name still holds its path. SaveLocked writes to Name,
    // so setting the new name first would put the old file's values into the new file.
    CloseLocked(true);
    Name = FileName;
    return OpenLocked(FileName);
}

// The caller holds Lock. A missing file counts as loaded and empty, so that a first run can write;
// one that is there but cannot be opened leaves Loaded false, and later writes are dropped instead
// of replacing it with a nearly empty file.
bool TB8ControlerIniFileUpdate::OpenLocked(const std::string& FileName) {
    IsDirty = false;
    Loaded = false;
    Ini = TB8MemIniFile();
    if (FileName.empty()) return false;
    if (platform::PathExists(FileName)) {
        platform::File f;
        if (!f.Open(FileName, platform::File::ForRead)) return false;
        std::string text;
        char buf[8192];
        for (int64_t n; (n = f.Read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        Ini.Parse(text);
    }
    Loaded = true;
    return true;
}

void TB8ControlerIniFileUpdate::CloseFile(bool Save) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    CloseLocked(Save);
}

// The caller holds Lock. Name is kept, so EnsureOpen can load the same file again at the next read
// or write.
void TB8ControlerIniFileUpdate::CloseLocked(bool Save) {
    if (Loaded && Save && IsDirty) SaveLocked();
    Loaded = false;
    Ini = TB8MemIniFile();
    IsDirty = false;
}

bool TB8ControlerIniFileUpdate::IsOpen() const {
    std::lock_guard<std::recursive_mutex> g(Lock);
    return Loaded;
}

bool TB8ControlerIniFileUpdate::Dirty() const {
    std::lock_guard<std::recursive_mutex> g(Lock);
    return IsDirty;
}

bool TB8ControlerIniFileUpdate::EnsureOpen() { return Loaded || OpenLocked(Name); }

// Default stands for a file that cannot be opened, a missing key and a text that is no whole
// 32-bit number alike.
int32_t TB8ControlerIniFileUpdate::ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (!EnsureOpen()) return Default;
    std::string text;
    int32_t value = Default;
    if (!Ini.Read(Section.empty() ? DefaultSection : Section, Key, text) || !StateToInt(text, value)) return Default;
    return value;
}

// Changes only the copy in memory; the value reaches the disk with SaveChanges, a close that
// saves, the opening of another file or the destructor.
void TB8ControlerIniFileUpdate::WriteInteger(const std::string& Section, const std::string& Key, int32_t Value) {
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (!EnsureOpen()) return;
    Ini.Write(Section.empty() ? DefaultSection : Section, Key, std::to_string(Value));
    IsDirty = true;
}

void TB8ControlerIniFileUpdate::SaveChanges() {
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (Loaded && IsDirty) SaveLocked();
}

void TB8ControlerIniFileUpdate::SaveLocked() {
    // Cutting Name back to its last delimiter leaves the folder, which is made before the write. A
    // bare file name leaves nothing, and no folder is made.
    std::string folder = Name;
    while (!folder.empty() && !platform::IsPathDelimiter(folder.back())) folder.pop_back();
    if (!folder.empty()) platform::ForceDirectories(folder);
    // A failed write keeps the changes pending for the next save.
    if (platform::WriteFileSafely(Name, Ini.Text())) IsDirty = false;
}

void TB8ControlerIniFileUpdate::ImportRegistryValues() {
    std::lock_guard<std::recursive_mutex> g(Lock);
    if (!EnsureOpen()) return;
    platform::RegKey key;
    std::vector<std::string> names;
    if (platform::RegOpenKey(platform::RegRoot::LocalMachine, RegistryKey, false, key) == platform::kRegOk)
        platform::RegEnumValueNames(key, names);
    for (const std::string& name : names) {
        uint32_t kind = 0;
        std::string data;
        if (platform::RegQueryValue(key, name, kind, data) != platform::kRegOk || kind != platform::REG_DWORD)
            continue;
        int32_t value = 0;
        // The lowest byte comes first: the hex bytes 52 03 00 00 make 0x352, which is 850.
        if (data.size() == 4)
            value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned char>(data[0])) |
                                         static_cast<uint32_t>(static_cast<unsigned char>(data[1])) << 8 |
                                         static_cast<uint32_t>(static_cast<unsigned char>(data[2])) << 16 |
                                         static_cast<uint32_t>(static_cast<unsigned char>(data[3])) << 24);
        const char first = name.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        // The registry name becomes the key as it stands, so a value "F12" lands where
        // GetFileVersion(12) looks for it.
        Ini.Write(first == 'F' ? "Files" : first == 'P' ? "Packages" : "General", name, std::to_string(value));
    }
    IsDirty = true;
}

std::string GetUpdateNamePrefix(bool IsDownload) { return IsDownload ? "UD" : "UF"; }

std::string FormatUpdateIdVersion(int32_t Id, int32_t Version) { return Pad4(Id) + "_" + Pad4(Version); }

std::string BuildUpdateFolderName(int32_t Id, int32_t Version, bool IsDownload) {
    return GetUpdateNamePrefix(IsDownload) + "_" + FormatUpdateIdVersion(Id, Version);
}

// Id 1000, version 850 and "Intro.pdf" give "UF_1000_0850_Intro.pdf", or "UD_1000_0850_Intro.pdf"
// for a download.
std::string BuildUpdateFileName(int32_t Id, int32_t Version, const std::string& Name, bool IsDownload) {
    return BuildUpdateFolderName(Id, Version, IsDownload) + "_" + Name;
}

std::string GetUpdateTempMarker() { return "~"; }

bool ParseUpdateName(const std::string& Prefix, const std::string& Name, int32_t& Id, int32_t& Version) {
    Id = -1;
    Version = -1;
    const size_t p = Prefix.size();
    // The shortest name is the prefix and ten characters. In "UF_0012_0850" the id is read at
    // position 3 and the version at 8, giving 12 and 850. Text after that is not looked at, so
    // file names that begin this way are read too.
    if (Name.size() < p + 10) return false;
    if (!SameStateText(Name.substr(0, p + 1), Prefix + "_")) return false;
    auto digits = [](const std::string& s, int32_t& out) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return StateToInt(s, out);
    };
    if (!digits(Name.substr(p + 1, 4), Id)) return false;
    return digits(Name.substr(p + 6, 4), Version);
}

bool IsSafeUpdateFileName(const std::string& Name) {
    if (Name.empty() || Name == "." || Name == ".." || Name.size() > 200) return false;
    for (char c : Name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7f) return false;
    for (const char* own : {"BrakonUpdate.ini", "BrakonUpdate.log", "BrakonUpdateInfo.dat"})
        if (SameStateText(Name, own)) return false;
    // Names beginning like the updater's own folders, files or temporary marker are refused, so a
    // server's file cannot pass for one of them.
    return !StartsStateText(Name, "UD_") && !StartsStateText(Name, "UF_") && Name[0] != '~';
}

std::string FormatUpdateVersion(int32_t Version) {
    // 64 bits are used because the lowest 32-bit number has no positive counterpart. The sign is
    // set apart from the digits: 805 gives "8.05", and -5 gives "-0.05", whose whole part alone
    // would lose the minus.
    const int64_t v = Version;
    const int64_t a = v < 0 ? -v : v;
    std::string frac = std::to_string(a % 100);
    if (frac.size() < 2) frac.insert(0, "0");
    return (v < 0 ? "-" : "") + std::to_string(a / 100) + "." + frac;
}
