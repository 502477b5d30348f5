/*
 * Runs a program through posix_spawn, collects its output from a non-blocking pipe and records how
 * it ended. After Start the caller alternates Wait and Read: Wait enforces the time-out, Read the
 * output bound. A positive pid_ means a child not yet reaped, and Reap alone sets it back to 0.
 * Kill and both limits go through Stop, which replaces the result Reap noted with the reason. The
 * child's end and its output's end are tracked apart, so Read can still return bytes after Wait
 * has returned true.
 */
#include "platform/core/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

extern char** environ;

namespace platform {

namespace {

// The steady clock keeps deadlines unmoved when the system time is changed.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Spawn settings that hold while alive: the child starts with every signal at
// its default and none blocked, whatever this program ignores or blocks.
class TSpawnSetup {
public:
    explicit TSpawnSetup(int outFd) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
        // The copies made by dup2 lack close-on-exec, so they survive into the program while the
        // pipe's original descriptors close.
        posix_spawn_file_actions_adddup2(&actions_, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, outFd, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Descriptors this program opened without close-on-exec stay here.
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
#endif
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        posix_spawnattr_setsigmask(&attr_, &none);
        // Without these flags posix_spawn ignores both signal sets.
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~TSpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attr_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

} // namespace

TChildProcess::~TChildProcess() {
    if (pid_ > 0) Kill();
    CloseOutput();
}

TChildProcess::TStart TChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                                           int& error) {
    error = 0;
    // An earlier run is ended and its pipe closed first; overwriting pid_ and outFd_ would lose
    // both.
    if (pid_ > 0) Kill();
    CloseOutput();
    end_ = TEnd::Running;
    exitCode_ = 0;
    bytesRead_ = 0;
    outputAtEnd_ = false;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        return TStart::PipeFailed;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    const std::string path = NativePath(program);
    std::vector<std::string> nativeArgs;
    nativeArgs.reserve(args.size());
    for (const std::string& a : args) nativeArgs.push_back(Cp1252ToUtf8(a));
    // Holds bare pointers into path and nativeArgs, so it is filled once those are complete, and
    // they must stay unchanged until the spawn.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (std::string& a : nativeArgs) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc;
    {
        TSpawnSetup setup(fds[1]);
        rc = ::posix_spawn(&pid, path.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
    }
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        error = rc;
        end_ = TEnd::Exited;
        return TStart::SpawnFailed;
    }
    pid_ = pid;
    outFd_ = fds[0];
    deadline_ = timeoutMs_ > 0 ? NowMs() + timeoutMs_ : 0;
    return TStart::Started;
}

// The deadline is checked only on entry, so a wait begun just before it can overrun by its own
// length; the next call then ends the child. Unread output makes poll return at once, so callers
// should Read between waits.
bool TChildProcess::Wait(int milliseconds) {
    if (pid_ <= 0) return true;
    if (deadline_ != 0 && NowMs() >= deadline_) {
        Stop(TEnd::TimedOut);
        return true;
    }
    if (milliseconds > 0) {
        pollfd p{outFd_, POLLIN, 0};
        // Once the pipe is at its end it would wake every poll at once.
        ::poll(&p, outputAtEnd_ || outFd_ < 0 ? 0 : 1, milliseconds);
    }
    Reap(false);
    return pid_ <= 0;
}

size_t TChildProcess::Read(char* buffer, size_t size) {
    if (outFd_ < 0 || size == 0 || outputAtEnd_) return 0;
    if (outputBound_ != 0 && bytesRead_ >= outputBound_) {
        // One byte more than the bound ends the child; exactly the bound does not.
        char extra;
        ssize_t n;
        do {
            n = ::read(outFd_, &extra, 1);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            Stop(TEnd::OutputBounded);
            CloseOutput();
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            outputAtEnd_ = true;
        }
        return 0;
    }
    // With a bound of 100 and 90 bytes read, a request for 64 is cut to 10; the next call then
    // probes for one byte more.
    if (outputBound_ != 0 && size > outputBound_ - bytesRead_) size = static_cast<size_t>(outputBound_ - bytesRead_);
    for (;;) {
        const ssize_t n = ::read(outFd_, buffer, size);
        if (n > 0) {
            bytesRead_ += static_cast<uint64_t>(n);
            return static_cast<size_t>(n);
        }
        if (n == 0) {
            outputAtEnd_ = true;
            return 0;
        }
        if (errno == EINTR) continue;
        // Other errors count as the end of output, so Wait no longer polls the pipe.
        if (errno != EAGAIN && errno != EWOULDBLOCK) outputAtEnd_ = true;
        return 0;
    }
}

void TChildProcess::Kill() {
    if (pid_ > 0) Stop(TEnd::Killed);
}

// Reap would report our own SIGKILL as Signalled, so the reason is written after it.
void TChildProcess::Stop(TEnd why) {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Reap(true);
    }
    end_ = why;
    exitCode_ = 0;
}

void TChildProcess::Reap(bool block) {
    if (pid_ <= 0) return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return; // still running
    pid_ = 0;
    if (r < 0) { // someone else reaped it: how it ended is not known
        end_ = TEnd::Lost;
        exitCode_ = -1;
    } else if (WIFSIGNALED(status)) {
        end_ = TEnd::Signalled;
        // A child ended by SIGTERM, 15, gives 143.
        exitCode_ = 128 + WTERMSIG(status);
    } else {
        end_ = TEnd::Exited;
        exitCode_ = WEXITSTATUS(status);
    }
}

void TChildProcess::CloseOutput() {
    if (outFd_ >= 0) ::close(outFd_);
    outFd_ = -1;
}

} // namespace platform
