#pragma once
// The files of one folder (not its sub-folders) with their bytes: taken before
// and after a save, they show that every other file beside the target stayed
// as it was and that the save left nothing behind.
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

#include <map>
#include <string>
#include <vector>

namespace testsupport {

inline std::map<std::string, std::string> FolderFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(folder, entries);
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (const auto& e : entries)
        if (!e.isDir) files[e.name] = ReadFile(prefix + e.name);
    return files;
}

// A user's own files beside a target, one of them under the name the safe
// saves once used for their temporary file.
inline void PlaceUsersOwnFilesBeside(const std::string& target) {
    WriteFile(target + ".$$$", std::string("the user's own file\0\x01\xff", 22));
    WriteFile(target + ".bak", "an older copy");
}

} // namespace testsupport
