/*
 * Maps numbered folder kinds to Windows shell folder value names and to the matching XDG
 * directories of this platform. Paths are put together in native form from the environment and
 * user-dirs.dirs, read anew on each call, and pass through FromNativePath on the way out.
 */
#include "platform/core/SpecialFolders.h"

#include "platform/core/Files.h"

#include <cstdlib>
#include <fstream>

namespace platform {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string();
}

std::string Home() { return Env("HOME"); }

// An XDG base directory: the variable when set to an absolute path, else the default below $HOME.
std::string BaseDir(const char* var, const char* fallback) {
    // A relative value is treated like an unset one and gives way to the default.
    std::string v = Env(var);
    if (!v.empty() && v[0] == '/') return v;
    std::string home = Home();
    return home.empty() ? std::string() : home + "/" + fallback;
}

// XDG_<NAME>_DIR from user-dirs.dirs ("$HOME/..." or an absolute path), else ~/<fallback>.
std::string UserDir(const std::string& name, const char* fallback) {
    std::string home = Home();
    std::ifstream in(BaseDir("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line, key = "XDG_" + name + "_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only a leading $HOME is expanded: with HOME=/home/u, "$HOME/Desk" becomes /home/u/Desk.
        // A result that is not absolute is passed over and the search goes on.
        if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    return home.empty() ? std::string() : home + "/" + fallback;
}

struct KindNames {
    const char* user;
    const char* allUsers;
};
// The kind is the index into this table, so the order of rows is fixed, and the upper bound of 10
// in ShellFolderValueName must follow its length.
constexpr KindNames kNames[] = {
    {"", ""},
    {"Desktop", "Common Desktop"},
    {"Personal", "Common Documents"},
    {"My Pictures", "CommonPictures"},
    {"Start Menu", "Common Start Menu"},
    {"SendTo", ""},
    {"Recent", ""},
    {"Favorites", "Common Favorites"},
    {"AppData", "Common AppData"},
    {"Local AppData", ""},
    {"Programs", "Common Programs"},
};

} // namespace

const char* ShellFolderValueName(int kind, bool allUsers) {
    if (kind < 0 || kind > 10) return "";
    return allUsers ? kNames[kind].allUsers : kNames[kind].user;
}

// Kinds without a case leave the native path empty; for all users only kind 8 has a folder.
// Trailing slashes are cut, but a lone "/" stays.
std::string SpecialFolder(int kind, bool allUsers) {
    std::string native;
    if (allUsers) {
        if (kind == 8) {
            std::string dirs = Env("XDG_DATA_DIRS");
            // Takes the first entry: "/opt/share:/usr/share" gives /opt/share. Without a colon,
            // find answers npos and the whole text is taken.
            std::string first = dirs.substr(0, dirs.find(':'));
            native = (!first.empty() && first[0] == '/') ? first : "/usr/local/share";
        }
    } else {
        switch (kind) {
        case 1: native = UserDir("DESKTOP", "Desktop"); break;
        case 2: native = UserDir("DOCUMENTS", "Documents"); break;
        case 3: native = UserDir("PICTURES", "Pictures"); break;
        case 4:
        case 10: native = BaseDir("XDG_DATA_HOME", ".local/share") + "/applications"; break;
        case 8: native = BaseDir("XDG_DATA_HOME", ".local/share"); break;
        case 9: native = BaseDir("XDG_STATE_HOME", ".local/state"); break;
        default: break;
        }
    }
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return FromNativePath(native);
}

std::string ConfigFolder() { return FromNativePath(BaseDir("XDG_CONFIG_HOME", ".config")); }

} // namespace platform
