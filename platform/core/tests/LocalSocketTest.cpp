// Local sockets between processes of one user: who may listen where, what is
// left alone, who is at the other end, and reads and writes that never wait.
#include "platform/core/LocalSocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/core/tests/support/TempDir.h"

namespace {

using platform::TLocalListener;
using TResult = TLocalListener::TResult;

std::string Native(const testsupport::TempDir& dir, const std::string& name) {
    return platform::NativePath(dir / name);
}

// A socket file whose process has gone: bound, then closed without removing it.
void LeaveStaleSocket(const std::string& path) {
    // ASSERT_* returns from the enclosing function, which must therefore be void; a failure here
    // ends only this helper, not the test that called it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed struct supplies the terminator that is not copied, so path must be shorter than
    // sun_path.
    std::memcpy(address.sun_path, path.data(), path.size());
    // bind alone creates the file. Without a listen, and with the descriptor closed next, a
    // connect to it is refused, which is how a stale socket shows itself.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the name itself, so a link counts as existing even when its target is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(LocalPeer, OnlyAKnownPeerOfTheSameUserIsAllowed) {
    struct Row {
        const char* name;
        // No value means that the user could not be found out, which is refused rather than taken
        // for a match.
        std::optional<uid_t> peer;
        uid_t self;
        bool allowed;
    } const rows[] = {
        {"same user", 1000, 1000, true},
        {"another user", 1001, 1000, false},
        {"the super-user talking to a user", 0, 1000, false},
        {"a user talking to the super-user", 1000, 0, false},
        {"super-user to super-user", 0, 0, true},
        {"unknown peer", std::nullopt, 1000, false},
    };
    // Only equal ids pass: user 0 gets no exception in either direction, so 0 with 1000 fails
    // while 0 with 0 passes.
    for (const Row& row : rows) EXPECT_EQ(platform::LocalPeerAllowed(row.peer, row.self), row.allowed) << row.name;
}

TEST(LocalPeer, TheUserIsReadFromTheConnection) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // This process made both ends, so the peer's user is its own effective user.
    EXPECT_EQ(platform::LocalPeerUser(pair[0]), ::geteuid());
    ::close(pair[0]);
    ::close(pair[1]);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_EQ(platform::LocalPeerUser(pipeEnds[0]), std::nullopt); // not a socket
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(LocalListener, ListensForThisUserOnlyWhateverTheUmask) {
    testsupport::TempDir dir;
    const std::string path = Native(dir, "s");
    // With a umask of 0 nothing is masked from a new file's mode, so the 0600 expected below has
    // to come from Listen. The umask belongs to the whole process and is put back before the first
    // ASSERT that could leave the test.
    const mode_t previous = ::umask(0);
    TLocalListener listener;
    const TResult result = listener.Listen(path);
    ::umask(previous);
    ASSERT_EQ(result, TResult::Listening);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The descriptor must not stay open in programs started with exec, which would otherwise
    // inherit the listening socket.
    EXPECT_EQ(::fcntl(listener.Handle(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    EXPECT_EQ(listener.Accept(), -1); // nobody waits: no wait here either
    // One thread can play both sides because the kernel completes the connect and queues it until
    // Accept takes it.
    const int client = platform::ConnectLocal(path, 500);
    ASSERT_GE(client, 0);
    const int server = listener.Accept();
    ASSERT_GE(server, 0);
    EXPECT_EQ(platform::LocalPeerUser(client), ::geteuid()); // the listener's user
    ASSERT_TRUE(platform::SendLocal(client, "hello", 5, 500));
    // Bytes already sent survive the close, so a single ReadLocal delivers "hello" and also
    // reports the end.
    platform::CloseLocal(client);
    std::string got;
    EXPECT_EQ(platform::ReadLocal(server, got, 100), platform::TLocalRead::Ended);
    EXPECT_EQ(got, "hello");
    platform::CloseLocal(server);

    // A second listener at the same path finds the first answering.
    TLocalListener second;
    EXPECT_EQ(second.Listen(path), TResult::InUse);
    // The listener turned away must not remove the file, which belongs to the first one; only that
    // one's Close does.
    EXPECT_TRUE(Exists(path));
    listener.Close();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(platform::ConnectLocal(path, 200), -1);
}

TEST(LocalListener, WhatIsAtThePathDecides) {
    struct Row {
        const char* name;
        std::function<void(const std::string&)> make;
        TResult result;
        bool replaced; // the path now holds the listener's socket
    };
    const bool root = ::geteuid() == 0;
    const Row rows[] = {
        {"nothing", [](const std::string&) {}, TResult::Listening, true},
        {"a stale socket of this user", LeaveStaleSocket, TResult::Listening, true},
        {"a file that is no socket", [](const std::string& p) { testsupport::WriteFile(p, "keep me"); },
         TResult::Failed, false},
        {"a folder", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, TResult::Failed, false},
        {"a link to a stale socket",
         [](const std::string& p) {
             LeaveStaleSocket(p + ".target");
             ASSERT_EQ(::symlink((p + ".target").c_str(), p.c_str()), 0);
         },
         TResult::Failed, false},
    };
    for (const Row& row : rows) {
        testsupport::TempDir dir;
        const std::string path = Native(dir, "s");
        row.make(path);
        struct stat before {};
        // Remembers the file at the path, if there is one, so that its inode can be compared after
        // Listen.
        const bool existed = ::lstat(path.c_str(), &before) == 0;
        TLocalListener listener;
        EXPECT_EQ(listener.Listen(path), row.result) << row.name;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << row.name;
        // For the link row this lstat sees the link and not the socket behind it, so false means
        // that the link was not replaced by a socket.
        EXPECT_EQ(S_ISSOCK(after.st_mode), row.replaced) << row.name;
        if (!row.replaced && existed) {
            // The same inode shows that the entry was kept, not removed and made again.
            EXPECT_EQ(after.st_ino, before.st_ino) << row.name << ": left alone";
        }
        if (row.result == TResult::Listening) {
            const int client = platform::ConnectLocal(path, 200);
            EXPECT_GE(client, 0) << row.name;
            platform::CloseLocal(client);
        }
    }
    // GTEST_SKIP returns from the test here. The rows above have already been checked; only the
    // part that needs lchown is left out.
    if (!root) GTEST_SKIP() << "another user's socket file needs the super-user to make";
    // Another user's socket, stale or not, is neither asked nor removed.
    testsupport::TempDir dir;
    const std::string path = Native(dir, "s");
    LeaveStaleSocket(path);
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
    TLocalListener listener;
    // A stale socket of this user gives Listening in the table above, so the changed owner alone
    // makes this one fail.
    EXPECT_EQ(listener.Listen(path), TResult::Failed);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
}

TEST(LocalListener, ClosingLeavesASocketThatReplacedOurs) {
    testsupport::TempDir dir;
    const std::string path = Native(dir, "s");
    TLocalListener listener;
    ASSERT_EQ(listener.Listen(path), TResult::Listening);
    // Removing the name leaves the first listener's descriptor open but frees the path for the
    // next one to bind.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    TLocalListener next;
    ASSERT_EQ(next.Listen(path), TResult::Listening);
    // The path now names a socket that this listener did not make. Removing it by name alone would
    // cut new clients off from the next listener, so the file must stay and still answer.
    listener.Close();
    EXPECT_TRUE(Exists(path));
    const int client = platform::ConnectLocal(path, 200);
    EXPECT_GE(client, 0);
    platform::CloseLocal(client);
}

TEST(LocalListener, PathsThatCannotBeASocketFail) {
    testsupport::TempDir dir;
    TLocalListener listener;
    EXPECT_EQ(listener.Listen(""), TResult::Failed);
    // A socket address holds only a short path, 108 bytes on Linux, so 200 characters cannot fit.
    // The name must be refused, not cut short.
    EXPECT_EQ(listener.Listen(Native(dir, std::string(200, 'x'))), TResult::Failed);
    // The parent folder does not exist, and Listen does not make it.
    EXPECT_EQ(listener.Listen(Native(dir, "missing/s")), TResult::Failed);
    EXPECT_EQ(platform::ConnectLocal(Native(dir, std::string(200, 'x')), 100), -1);
    const auto start = std::chrono::steady_clock::now();
    // No point in waiting: the answer comes at once, not after the minute allowed
    // (the bound is half of it, so that a loaded machine still passes).
    EXPECT_EQ(platform::ConnectLocal(Native(dir, "nothing"), 60000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(LocalSocket, ReadsStopAtTheCapAndWritesToAGonePeerFail) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    std::string got;
    EXPECT_EQ(platform::ReadLocal(pair[0], got, 10), platform::TLocalRead::Open); // nothing yet, no wait
    EXPECT_TRUE(got.empty());
    const std::string many(100, 'a');
    ASSERT_TRUE(platform::SendLocal(pair[1], many.data(), many.size(), 100));
    // The cap ends this read after 10 of the 100 bytes. The result is Open because the peer is
    // still connected, though 90 bytes remain unread.
    EXPECT_EQ(platform::ReadLocal(pair[0], got, 10), platform::TLocalRead::Open);
    EXPECT_EQ(got.size(), 10u);
    // A peer that has gone: no SIGPIPE, just false.
    ::close(pair[0]);
    EXPECT_FALSE(platform::SendLocal(pair[1], many.data(), many.size(), 100));
    ::close(pair[1]);
    // A peer that reads nothing: the write gives up when its time is over.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    // 8 << 20 is 8388608 bytes, meant to exceed what the socket buffers hold, so the write stalls
    // partway with nobody reading.
    const std::string lots(8 << 20, 'b');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::SendLocal(pair[1], lots.data(), lots.size(), 100));
    // It does give up (a write that waited for the peer would never end).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace
