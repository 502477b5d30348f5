#include "platform/core/TempBeside.h"

#include "platform/core/Files.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {
namespace {

uint32_t RandomPart() {
    uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
    // No entropy to be had: the clock and the process still differ between
    // tries, and the exclusive creation decides anyway.
    static uint32_t counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(now) ^ (static_cast<uint32_t>(::getpid()) << 16) ^ (++counter * 2654435761u);
}

} // namespace

std::string CreateTempFileBeside(std::string_view target, std::string_view extension) {
    if (target.empty()) {
        errno = ENOENT;
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char part[16];
        std::snprintf(part, sizeof part, ".%08x", static_cast<unsigned>(RandomPart()));
        std::string name = std::string(target) + part + std::string(extension);
        const int fd = ::open(NativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

} // namespace platform
