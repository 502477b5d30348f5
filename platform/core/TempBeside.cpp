/*
 * Builds names next to a target file by trying random eight-digit parts until a callback claims
 * one. CreateTempFileBeside passes a callback that opens the file exclusively, and IsNameBeside
 * later recognises the same shape. The callback tells a taken name from a real failure through
 * errno, so errno must survive until the loop reads it.
 */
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
    // GRND_NONBLOCK makes the call fail rather than wait while the kernel's pool is not ready.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
    // No entropy to be had: the clock and the process still differ between
    // tries, and the exclusive creation decides anyway.
    static uint32_t counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(now) ^ (static_cast<uint32_t>(::getpid()) << 16) ^ (++counter * 2654435761u);
}

} // namespace

std::string MakeNameBeside(std::string_view target, std::string_view extension,
                           bool (*make)(const std::string& name, void* context), void* context) {
    if (target.empty()) {
        errno = ENOENT;
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char part[16];
        std::snprintf(part, sizeof part, ".%08x", static_cast<unsigned>(RandomPart()));
        std::string name = std::string(target) + part + std::string(extension);
        if (make(name, context)) return name;
        // A callback that cleans up after failing must keep errno: only EEXIST earns another try,
        // and any other value goes to the caller as it is.
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

std::string CreateTempFileBeside(std::string_view target, std::string_view extension) {
    return MakeNameBeside(target, extension, [](const std::string& name) {
        const int fd = ::open(NativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    });
}

bool IsNameBeside(std::string_view target, std::string_view name, std::string_view extension) {
    const size_t slash = target.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? target : target.substr(slash + 1);
    // The 9 is the dot and eight digits: "map.bmm" with ".$$$" needs 7 + 9 + 4 = 20 characters.
    // Testing the size first keeps the indexing below in range.
    if (base.empty() || name.size() != base.size() + 9 + extension.size() || name.substr(0, base.size()) != base ||
        name[base.size()] != '.' || name.substr(base.size() + 9) != extension)
        return false;
    for (const char c : name.substr(base.size() + 1, 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace platform
