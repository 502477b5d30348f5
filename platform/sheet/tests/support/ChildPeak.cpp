#include "platform/sheet/tests/support/ChildPeak.h"

#include <cstring>
#include <fstream>

#include <sys/wait.h>
#include <malloc.h>
#include <unistd.h>

namespace platform::sheet::peak {

long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n));
    return -1;
}

Child RunInChild(const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The peak starts from what the child holds now (what the parent
        // held): only the work's own memory counts. The parent's freed
        // memory is given back first, or the work would fill it unseen, by
        // as much as earlier tests of the program happened to leave; and
        // large blocks are mapped of their own again, as in a fresh process
        // (glibc raises that size after large blocks are freed).
        malloc_trim(0);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = StatusKb("VmHWM:");
        const std::string failed = work();
        const std::string out = std::to_string(StatusKb("VmHWM:") - before) + "\n" + failed;
        (void)!write(fds[1], out.data(), out.size());
        _exit(0);
    }
    close(fds[1]);
    std::string in;
    char buf[512];
    for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) in.append(buf, size_t(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Child c;
    const size_t eol = in.find('\n');
    if (eol == std::string::npos || !WIFEXITED(status)) return c;
    c.PeakKb = std::stol(in.substr(0, eol));
    c.Failed = in.substr(eol + 1);
    return c;
}

std::string Check(bool ok, const std::string& what) { return ok ? std::string() : what + "; "; }

} // namespace platform::sheet::peak
