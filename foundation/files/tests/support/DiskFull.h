#pragma once
// Makes every write of this process fail past the given file size while it
// lives, as a full disk would (the operating system's file-size limit; its
// signal is ignored so that writes fail with an error instead).
#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class DiskFull {
public:
    explicit DiskFull(rlim_t bytesPerFile) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        struct rlimit limit = previous_;
        limit.rlim_cur = bytesPerFile;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFull() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

private:
    struct rlimit previous_ {};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace testsupport
