#pragma once
// Work run in a forked child process, so that the peak of memory it reports
// is the work's own and not what earlier tests left in the allocator.
#include <functional>
#include <string>

namespace platform::sheet::peak {

// A field of /proc/self/status in kB ("VmHWM:"), -1 when there is none.
long StatusKb(const char* field);

// How far the child's peak resident size grew while `work` ran (-1 when
// the child did not report), and what `work` returned (the first check that
// failed, or any result the test reads back).
struct Child {
    long PeakKb = -1;
    std::string Failed;
};
Child RunInChild(const std::function<std::string()>& work);

// ok ? "" : what + "; " — checks made in the child, joined.
std::string Check(bool ok, const std::string& what);

} // namespace platform::sheet::peak
