#pragma once
// Work run in a forked child process, so that the peak of memory it reports
// is the work's own and not what earlier tests left in the allocator.
#include <functional>
#include <string>

namespace platform::sheet::peak {

// Why peaks measured in this build say nothing of the program's own, or
// null: the address sanitizer keeps freed memory resident, the thread
// sanitizer shadows every byte and keeps its own record of each allocation.
inline const char* PeaksSkewedBy() {
#if defined(__SANITIZE_ADDRESS__)
    return "the address sanitizer keeps freed memory resident";
#elif defined(__SANITIZE_THREAD__)
    return "the thread sanitizer's shadow memory and allocation records swell every peak";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return "the address sanitizer keeps freed memory resident";
#elif __has_feature(thread_sanitizer)
    return "the thread sanitizer's shadow memory and allocation records swell every peak";
#else
    return nullptr;
#endif
#else
    return nullptr;
#endif
}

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
