// The process runner driven with the stand-in child: output of both streams
// in one pipe, exit codes and signals, arguments passed untouched, and the
// ways a run is ended early (kill, time-out, output bound).
#include "platform/core/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include <sys/wait.h>

#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

using platform::TChildProcess;
using TEnd = TChildProcess::TEnd;

const std::string kFake = BRAKON_FAKE_CHILD;

// Reads everything until the child has ended and its pipe is empty.
std::string Drain(TChildProcess& p) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const bool ended = p.Wait(10);
        while (size_t n = p.Read(buffer, sizeof buffer)) out.append(buffer, n);
        if (ended) break;
    }
    while (size_t n = p.Read(buffer, sizeof buffer)) out.append(buffer, n);
    return out;
}

TEST(ChildProcess, OutputOfBothStreamsAndTheWayTheChildEnded) {
    struct Row {
        std::vector<std::string> steps;
        std::string output;
        TEnd end;
        int exitCode;
    } const rows[] = {
        {{"out a", "err b", "out c"}, "a\nb\nc\n", TEnd::Exited, 0},
        {{"raw x\\r\\r\\ny", "exit 1"}, "x\r\r\ny", TEnd::Exited, 1},
        {{"err only", "exit 3"}, "only\n", TEnd::Exited, 3},
        {{"exit 255"}, "", TEnd::Exited, 255},
        {{"out before", "signal 15"}, "before\n", TEnd::Signalled, 128 + SIGTERM},
        {{"signal 11"}, "", TEnd::Signalled, 128 + SIGSEGV},
        {{"closeout", "sleep 50", "exit 4"}, "", TEnd::Exited, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.steps.front());
        TChildProcess p;
        int error = -1;
        ASSERT_EQ(p.Start(kFake, row.steps, error), TChildProcess::TStart::Started);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(Drain(p), row.output);
        EXPECT_FALSE(p.Running());
        EXPECT_EQ(p.End(), row.end);
        EXPECT_EQ(p.ExitCode(), row.exitCode);
    }
}

TEST(ChildProcess, EveryArgumentArrivesAsOneWhateverItHolds) {
    testsupport::TempDir dir;
    const std::string program = dir / "gps babel";
    std::filesystem::copy_file(kFake, platform::NativePath(program));
    testsupport::WriteFile(program + ".script", "out ran\n");
    // The program's own 8-bit text: "\xE9" is e-acute and reaches the child as UTF-8.
    const std::vector<std::string> args = {
        "-p", "", "-V", "a b", "\"quoted\"", "x,y=1", "-leading", "*.gpx", "$HOME", "semi;colon", "caf\xE9", "back\\slash"};
    TChildProcess p;
    int error = 0;
    ASSERT_EQ(p.Start(program, args, error), TChildProcess::TStart::Started);
    EXPECT_EQ(Drain(p), "ran\n");
    std::string expected;
    for (const std::string& a : args) expected += (a == "caf\xE9" ? std::string("caf\xC3\xA9") : a) + "\n";
    EXPECT_EQ(testsupport::ReadFile(program + ".args"), expected);
}

TEST(ChildProcess, AProgramThatCannotRunGivesTheSystemError) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "plain.txt", "not a program\n");
    struct Row {
        std::string program;
        int error;
    } const rows[] = {{dir / "missing", ENOENT}, {dir / "plain.txt", EACCES}, {dir.Path(), EACCES}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        TChildProcess p;
        int error = 0;
        EXPECT_EQ(p.Start(row.program, {}, error), TChildProcess::TStart::SpawnFailed);
        EXPECT_EQ(error, row.error);
        EXPECT_FALSE(p.Running());
        EXPECT_TRUE(p.Wait(0));
    }
}

TEST(ChildProcess, KillEndsAChildThatIgnoresTermination) {
    TChildProcess p;
    int error = 0;
    ASSERT_EQ(p.Start(kFake, {"ignoreterm", "out started", "sleep 600000"}, error), TChildProcess::TStart::Started);
    std::string out;
    char buffer[256];
    while (out.find('\n') == std::string::npos) {
        ASSERT_FALSE(p.Wait(10));
        while (size_t n = p.Read(buffer, sizeof buffer)) out.append(buffer, n);
    }
    EXPECT_EQ(out, "started\n");
    EXPECT_EQ(p.Read(buffer, sizeof buffer), 0u); // nothing more: the read does not wait
    EXPECT_TRUE(p.Running());
    p.Kill();
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.End(), TEnd::Killed);
    EXPECT_EQ(p.ExitCode(), 0);
}

// A child whose end the runner cannot learn (reaped elsewhere in the
// process, or SIGCHLD ignored so that the system reaps it) ends as lost, with
// no exit code: never as a success.
TEST(ChildProcess, AChildThatCannotBeWaitedForIsLostNotSucceeded) {
    for (const bool ignoreChildren : {false, true}) {
        SCOPED_TRACE(ignoreChildren);
        struct sigaction ignore {}, saved{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        if (ignoreChildren) {
            ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
        }
        TChildProcess p;
        int error = 0;
        ASSERT_EQ(p.Start(kFake, {"out done", "exit 0"}, error), TChildProcess::TStart::Started);
        if (!ignoreChildren) {
            int status = 0;
            ASSERT_EQ(::waitpid(p.ProcessId(), &status, 0), p.ProcessId()); // someone else reaps it
        }
        Drain(p);
        if (ignoreChildren) sigaction(SIGCHLD, &saved, nullptr);
        EXPECT_FALSE(p.Running());
        EXPECT_EQ(p.End(), TEnd::Lost);
        EXPECT_EQ(p.ExitCode(), -1);
    }
}

TEST(ChildProcess, TimeOutAndOutputBoundEndTheRun) {
    struct Row {
        int timeoutMs;
        uint64_t bound;
        std::vector<std::string> steps;
        TEnd end;
        uint64_t bytes;
    } const rows[] = {
        // Long enough for a loaded machine to start the stand-in and let it speak.
        {2000, 0, {"ignoreterm", "out a", "sleep 600000"}, TEnd::TimedOut, 2},
        {0, 100000, {"ignoreterm", "flood 10000000", "sleep 600000"}, TEnd::OutputBounded, 100000},
        {0, 1, {"out a", "sleep 600000"}, TEnd::OutputBounded, 1},
        // Within the limits the whole output arrives, also what is left in the pipe at the end.
        {600000, 5000000, {"flood 5000000", "exit 2"}, TEnd::Exited, 5000000},
        {0, 0, {"flood 3000000"}, TEnd::Exited, 3000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.steps.front() + " " + row.steps.back());
        TChildProcess p;
        p.SetTimeout(row.timeoutMs);
        p.SetOutputBound(row.bound);
        int error = 0;
        ASSERT_EQ(p.Start(kFake, row.steps, error), TChildProcess::TStart::Started);
        const std::string out = Drain(p);
        EXPECT_EQ(p.End(), row.end);
        EXPECT_EQ(out.size(), row.bytes);
        EXPECT_EQ(p.BytesRead(), row.bytes);
        EXPECT_FALSE(p.Running());
    }
}

} // namespace
