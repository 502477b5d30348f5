#pragma once
// Processor time as steady-clock time points. A time limit counted on it, and
// a measure of the work done under it, stay the same when other processes
// load the machine: only our own work moves it.
#include <chrono>
#include <ctime>

namespace testsupport {

inline std::chrono::steady_clock::time_point CpuClockOf(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

// The calling thread's processor time (work done on this thread alone).
inline std::chrono::steady_clock::time_point ThreadClockNow() { return CpuClockOf(CLOCK_THREAD_CPUTIME_ID); }

// The whole process's processor time (work handed to other threads counts too).
inline std::chrono::steady_clock::time_point ProcessClockNow() { return CpuClockOf(CLOCK_PROCESS_CPUTIME_ID); }

// Seconds of processor time between two such points.
inline double CpuSeconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace testsupport
