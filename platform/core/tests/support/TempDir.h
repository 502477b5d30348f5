#pragma once
// A fresh folder under the temporary folder for one test, removed with
// everything in it afterwards. Readable by every user, so that a test may
// drop its privileges to check permission failures.
#include "platform/core/Files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class TempDir {
public:
    TempDir() {
        std::string pattern = platform::NativePath(platform::TempFolder()) + "brakon-test-XXXXXX";
        if (char* p = ::mkdtemp(pattern.data())) {
            path_ = platform::FromNativePath(p) + "/";
            ::chmod(p, 0755);
        }
    }
    ~TempDir() {
        if (!path_.empty()) platform::DeleteTree(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing '/'.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// The whole content of a file (empty when it cannot be read), and a file made
// of the given bytes.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(platform::NativePath(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(platform::NativePath(path), std::ios::binary) << data;
}

// Runs the file-system checks of this thread as an ordinary user while it
// lives, so that permissions bite even when the tests run as the super-user.
class Unprivileged {
public:
    Unprivileged() : previous_(::setfsuid(static_cast<uid_t>(-1))) {
        if (::geteuid() == 0) ::setfsuid(65534);
    }
    ~Unprivileged() { ::setfsuid(static_cast<uid_t>(previous_)); }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    int previous_;
};

} // namespace testsupport
