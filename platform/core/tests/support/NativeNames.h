#pragma once
// A name beyond ASCII as the program holds it (Windows-1252, with the letters
// that 1252 lacks in their held form: a macron and a letter outside every
// European code page) and as the file system must spell it (UTF-8), and the
// names a folder holds as the file system spells them, byte for byte, not
// turned back into the program's code page: a save under the accented name
// must make the UTF-8 name.
#include "platform/core/Files.h"

#include <dirent.h>

#include <set>
#include <string>

namespace testsupport {

inline const std::string kAccentedName = "Caf\xE9 T\x81\xC4\x81maki \x81\xE6\x97\xA5\x81\xE6\x9C\xAC data";
inline const std::string kAccentedNative = "Caf\xC3\xA9 T\xC4\x81maki \xE6\x97\xA5\xE6\x9C\xAC data";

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
