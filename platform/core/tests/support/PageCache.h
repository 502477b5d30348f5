#pragma once
// What the system keeps of a file in memory: the pages it reports cached,
// and whether the folder's file system keeps every page anyway (tmpfs).
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/Files.h"

namespace testsupport {

inline size_t CachedPages(const std::string& path) {
    const int fd = ::open(platform::NativePath(path).c_str(), O_RDONLY);
    if (fd < 0) return 0;
    const size_t size = size_t(platform::FileSize(path)), page = size_t(::sysconf(_SC_PAGESIZE));
    void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) return 0;
    std::vector<unsigned char> in((size + page - 1) / page);
    const bool known = ::mincore(map, size, in.data()) == 0;
    ::munmap(map, size);
    return known ? size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) : 0;
}

inline bool InMemoryFileSystem(const std::string& folder) {
    struct statfs fs {};
    return ::statfs(platform::NativePath(folder).c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

} // namespace testsupport
