#pragma once
// A child program run with an argument vector, never through a shell: its
// standard output and standard error both go into one pipe that the caller
// reads without blocking; standard input stays the caller's own. A run may
// have a time-out and a bound on the bytes read; reaching either ends the
// child. Used on one thread at a time; every child started is reaped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TChildProcess {
public:
    enum class TStart { Started, PipeFailed, SpawnFailed };
    // How a run ended, when it has. Lost: the child is gone but its end could
    // not be learnt (something else in the process reaped it, or children
    // are not kept for waiting): no exit code is known, so it is no success.
    enum class TEnd { Running, Exited, Signalled, Killed, TimedOut, OutputBounded, Lost };

    TChildProcess() = default;
    ~TChildProcess(); // a child still running is killed and reaped
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // The limits of the next run: 0 means none.
    void SetTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    void SetOutputBound(uint64_t bytes) { outputBound_ = bytes; }

    // Runs the program (a path; no search on PATH) with the arguments after
    // it, each one argument whatever it holds; the program's texts become
    // UTF-8 on the way (the caller gives file names with '/'). The system error number of a failure goes into error.
    TStart Start(const std::string& program, const std::vector<std::string>& args, int& error);

    // Waits at most the given time for output or for the child's end, then
    // reports whether it has ended (and been reaped). The time-out is checked
    // here.
    bool Wait(int milliseconds);
    // Reads at most size bytes of what the pipe holds now, never waiting;
    // 0 when nothing is there. The output bound is checked here.
    size_t Read(char* buffer, size_t size);
    // Ends the child at once (it cannot refuse) and reaps it.
    void Kill();

    bool Running() const { return pid_ > 0; }
    int ProcessId() const { return pid_; } // 0 when none runs
    TEnd End() const { return end_; }
    // The exit code; for a child ended by a signal it did not get from us,
    // 128 + the signal (as a shell would say). 0 while running or after Kill;
    // -1 when the end was lost.
    int ExitCode() const { return exitCode_; }
    uint64_t BytesRead() const { return bytesRead_; }

private:
    void Reap(bool block);
    void CloseOutput();
    void Stop(TEnd why);

    int pid_ = 0;
    int outFd_ = -1;
    bool outputAtEnd_ = false;
    int timeoutMs_ = 0;
    uint64_t outputBound_ = 0;
    uint64_t bytesRead_ = 0;
    int64_t deadline_ = 0; // steady-clock milliseconds; 0 when none
    TEnd end_ = TEnd::Running;
    int exitCode_ = 0;
};

} // namespace platform
