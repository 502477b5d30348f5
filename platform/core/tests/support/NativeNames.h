#pragma once
// A name beyond ASCII as the program holds it (Windows-1252) and as the file
// system must spell it (UTF-8), and the names a folder holds as the file
// system spells them, byte for byte, not turned back into the program's code
// page: a save under the accented name must make the UTF-8 name.
#include "platform/core/Files.h"

#include <dirent.h>

#include <set>
#include <string>

namespace testsupport {

inline const std::string kAccentedName = "Caf\xE9 data";
inline const std::string kAccentedNative = "Caf\xC3\xA9 data";

inline std::set<std::string> NativeNames(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(platform::NativePath(folder).c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        ::closedir(d);
    }
    return names;
}

} // namespace testsupport
