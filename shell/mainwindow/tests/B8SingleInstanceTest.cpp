// One window per user: the message reader, the socket in-process, and under
// a private X server two real starts of a stand-in program.
#include "shell/mainwindow/B8SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/core/Files.h"
#include "platform/core/LocalSocket.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

std::string Bytes(const QByteArray& a) { return std::string(a.constData(), static_cast<size_t>(a.size())); }

std::string Message(uint32_t count, const std::string& body) {
    std::string m;
    for (int shift = 0; shift < 32; shift += 8) m += static_cast<char>((count >> shift) & 0xFF);
    return m + body;
}

TEST(InstanceMessage, ReaderAcceptsOnlyWellFormedMessages) {
    struct Row {
        const char* name;
        std::string bytes;
        bool ok;
        QString text;
    };
    const std::string big(kInstanceMessageLimit - 4, 'a');
    const Row rows[] = {
        {"arguments", Bytes(EncodeInstanceMessage({"--map", "Wellington é"})), true, "--map\nWellington é"},
        {"no arguments", Message(0, ""), true, ""},
        {"byte-order mark kept", Message(4, "\xEF\xBB\xBFx"), true, QString(QChar(0xFEFF)) + "x"},
        {"largest", Message(static_cast<uint32_t>(big.size()), big), true, QString::fromStdString(big)},
        {"empty", "", false, ""},
        {"count cut short", std::string("\x05\x00", 2), false, ""},
        {"body shorter than its count", Message(10, "abc"), false, ""},
        {"bytes after the body", Message(3, "abcd"), false, ""},
        {"count beyond the limit", Message(0xFFFFFFFFu, "abc"), false, ""},
        {"over the limit", Message(static_cast<uint32_t>(big.size() + 1), big + "a"), false, ""},
        {"not UTF-8", Message(2, "\xC3\x28"), false, ""},
        {"overlong encoding", Message(2, "\xC0\xAF"), false, ""},
        {"cut inside a character", Message(1, "\xE2"), false, ""},
    };
    for (const Row& row : rows) {
        QString text = "untouched";
        EXPECT_EQ(DecodeInstanceMessage(row.bytes, text), row.ok) << row.name;
        EXPECT_EQ(text, row.ok ? row.text : QString("untouched")) << row.name;
    }
}

TEST(InstanceMessage, ReaderTakesTheMessageAsItArrives) {
    using R = TInstanceReading;
    struct Row {
        const char* name;
        std::string received;
        bool ended;
        R reading;
    };
    const std::string whole = Message(3, "abc");
    const Row rows[] = {
        {"nothing yet", "", false, R::More},
        {"nothing at all", "", true, R::Refused},
        {"part of the count", whole.substr(0, 3), false, R::More},
        {"count cut short", whole.substr(0, 3), true, R::Refused},
        {"part of the text", whole.substr(0, 5), false, R::More},
        {"text cut short", whole.substr(0, 5), true, R::Refused},
        {"complete, peer still there", whole, false, R::Message},
        {"complete, peer gone", whole, true, R::Message},
        {"bytes after the text", whole + "d", false, R::Refused},
        {"a count beyond the limit refuses at once", Message(kInstanceMessageLimit - 3, ""), false, R::Refused},
        {"a count at the limit waits", Message(kInstanceMessageLimit - 4, ""), false, R::More},
        {"more than the limit", std::string(kInstanceMessageLimit + 1, '\0'), false, R::Refused},
        {"not UTF-8", Message(1, "\xFF"), false, R::Refused},
    };
    for (const Row& row : rows) {
        QString text = "untouched";
        EXPECT_EQ(ReadInstanceMessage(row.received, row.ended, text), row.reading) << row.name;
        EXPECT_EQ(text, row.reading == R::Message ? QString("abc") : QString("untouched")) << row.name;
    }
}

std::string Native(const testsupport::TempDir& dir) {
    std::string path = platform::NativePath(dir.Path());
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

void Pump(int ms, const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class SingleInstance : public ::testing::Test {
protected:
    QString Folder() const { return QString::fromStdString(Native(dir_)); }
    testsupport::TempDir dir_;
};

TEST_F(SingleInstance, SecondStartHandsOverAndTheWindowComesForward) {
    TB8SingleInstance first(Folder());
    EXPECT_FALSE(first.TryForwardToRunning({"x"}, 200)); // nobody there yet
    QWidget window;
    window.hide();
    std::vector<QString> received;
    ASSERT_TRUE(first.Listen(&window, [&](const QString& text) { received.push_back(text); }));
    EXPECT_TRUE(first.Listening());
    // User access only.
    struct stat st {};
    ASSERT_EQ(::stat(first.SocketPath().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_TRUE(first.SocketPath().contains("Brakon8MainWindow-"));

    TB8SingleInstance second(Folder());
    EXPECT_TRUE(second.TryForwardToRunning({"a b", "c"}));
    Pump(30000, [&] { return !received.empty(); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "a b\nc");
    EXPECT_TRUE(window.isVisible());
    // A second listener is refused while the first answers.
    TB8SingleInstance third(Folder());
    EXPECT_FALSE(third.Listen(nullptr, nullptr));
}

TEST_F(SingleInstance, BadMessagesAreRefusedAndChangeNothing) {
    TB8SingleInstance first(Folder());
    QWidget window;
    int delivered = 0;
    ASSERT_TRUE(first.Listen(&window, [&](const QString&) { ++delivered; }));
    const std::string oversized = Message(kInstanceMessageLimit, std::string(kInstanceMessageLimit, 'x'));
    const std::string cases[] = {
        Message(50, "short"),       // ends before its count
        std::string("\x01", 1),     // not even a count
        Message(2, "\xFF\xFE"),     // not UTF-8
        oversized,                  // over the limit
        Message(0xFFFFFFF0u, "zz"), // a count nobody may send
    };
    int sent = 0;
    for (const std::string& bytes : cases) {
        const int s = platform::ConnectLocal(first.SocketPath().toStdString(), 1000);
        ASSERT_GE(s, 0);
        // The server may close early on a message it refuses.
        platform::SendLocal(s, bytes.data(), bytes.size(), 2000);
        platform::CloseLocal(s);
        ++sent;
        Pump(30000, [&] { return first.Refused() >= sent; });
    }
    EXPECT_EQ(first.Refused(), 5);
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SingleInstance, StaleSocketIsRemovedAndTheNextStartListens) {
    TB8SingleInstance probe(Folder());
    const QByteArray path = probe.SocketPath().toLocal8Bit();
    // A socket file left behind by a start that ended without removing it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(probe.SocketPath()));

    EXPECT_FALSE(probe.TryForwardToRunning({}, 200));
    TB8SingleInstance first(Folder());
    EXPECT_TRUE(first.Listen(nullptr, nullptr));
    TB8SingleInstance second(Folder());
    EXPECT_TRUE(second.TryForwardToRunning({}));
}

TEST_F(SingleInstance, WhatIsNoSocketIsLeftAlone) {
    TB8SingleInstance first(Folder());
    const std::string path = first.SocketPath().toStdString();
    testsupport::WriteFile(platform::FromNativePath(path), "not a socket");
    EXPECT_FALSE(first.TryForwardToRunning({"x"}, 200));
    EXPECT_FALSE(first.Listen(nullptr, nullptr));
    EXPECT_FALSE(first.Listening());
    EXPECT_EQ(testsupport::ReadFile(platform::FromNativePath(path)), "not a socket");
}

// A peer that says too little, or nothing, holds up neither the window's
// thread nor the next start, and is dropped when its time is over.
TEST_F(SingleInstance, StalledPeersDoNotBlockAndAreDropped) {
    TB8SingleInstance first(Folder());
    // A read timeout far longer than a turn of the loop takes even on a loaded
    // machine: a turn spent waiting for a peer stands out from the rest.
    first.SetReadTimeout(3000);
    std::vector<QString> received;
    ASSERT_TRUE(first.Listen(nullptr, [&](const QString& text) { received.push_back(text); }));
    const std::string path = first.SocketPath().toStdString();
    const int silent = platform::ConnectLocal(path, 500);
    const int partial = platform::ConnectLocal(path, 500);
    ASSERT_GE(silent, 0);
    ASSERT_GE(partial, 0);
    const std::string start = Message(10, "ab");
    ASSERT_TRUE(platform::SendLocal(partial, start.data(), start.size(), 500));
    QElapsedTimer clock;
    clock.start();
    qint64 longestTurn = 0;
    const auto turn = [&] {
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        longestTurn = std::max(longestTurn, t.elapsed());
    };
    for (int i = 0; i < 5; ++i) turn();
    TB8SingleInstance second(Folder());
    EXPECT_TRUE(second.TryForwardToRunning({"next"}, 500));
    while (clock.elapsed() < 60000 && (received.empty() || first.Refused() < 2)) {
        turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "next");
    EXPECT_EQ(first.Refused(), 2);
    EXPECT_GE(clock.elapsed(), 2500);
    // A reader that waited for a peer would spend its time in one turn.
    EXPECT_LT(longestTurn, 1500);
    // Both see their connection closed.
    for (int fd : {silent, partial}) {
        std::string rest;
        EXPECT_NE(platform::ReadLocal(fd, rest, 100), platform::TLocalRead::Open);
        platform::CloseLocal(fd);
    }
}

// Runs Body in a child process whose effective user is "nobody" (65534);
// with RootFiles its file checks stay the super-user's, so that it reaches a
// socket file of 0600 and only the credentials the peer sees differ. The
// child's status is Body's result.
pid_t AsAnotherUser(bool rootFiles, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (::setresuid(static_cast<uid_t>(-1), 65534, static_cast<uid_t>(-1)) != 0) _exit(100);
    if (rootFiles) ::setfsuid(0);
    if (::geteuid() != 65534) _exit(101);
    _exit(body());
}

int ChildStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(SingleInstance, AnotherUsersProcessIsNeitherHeardNorTold) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the super-user to act as another user";
    // Another user's start: a good message, refused unread.
    {
        TB8SingleInstance first(Folder());
        QWidget window;
        int delivered = 0;
        ASSERT_TRUE(first.Listen(&window, [&](const QString&) { ++delivered; }));
        const std::string path = first.SocketPath().toStdString();
        const std::string message = Bytes(EncodeInstanceMessage({"--open", "x"}));
        const pid_t child = AsAnotherUser(true, [&] {
            const int fd = platform::ConnectLocal(path, 1000);
            if (fd < 0) return 2;
            platform::SendLocal(fd, message.data(), message.size(), 1000);
            // Wait for the other end to close.
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, 5000) == 1 ? 0 : 3;
        });
        Pump(30000, [&] { return first.Refused() >= 1; });
        EXPECT_EQ(ChildStatus(child), 0);
        EXPECT_EQ(first.Refused(), 1);
        EXPECT_EQ(delivered, 0);
        EXPECT_FALSE(window.isVisible());
    }
    // Another user's process listening under our name in a shared folder
    // gets nothing, and this start goes on without taking the name.
    ASSERT_EQ(::chmod(Folder().toLocal8Bit().constData(), 01777), 0);
    TB8SingleInstance start(Folder());
    const std::string path = start.SocketPath().toStdString();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = AsAnotherUser(false, [&] {
        // Never closed: the socket file stays when the child ends.
        auto& listener = *new platform::TLocalListener;
        if (listener.Listen(path) != platform::TLocalListener::TResult::Listening) return 2;
        [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
        pollfd p{listener.Handle(), POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return 3;
        const int fd = listener.Accept();
        std::string got;
        pollfd q{fd, POLLIN, 0};
        while (::poll(&q, 1, 2000) == 1 && platform::ReadLocal(fd, got, 100) == platform::TLocalRead::Open) {
        }
        return got.empty() ? 0 : 4;
    });
    char byte = 0;
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_FALSE(start.TryForwardToRunning({"secret"}, 500));
    EXPECT_EQ(ChildStatus(child), 0) << "the other user's process received the arguments";
    ::close(ready[0]);
    ::close(ready[1]);
    // Its socket file, now answered by nobody, is not ours to remove.
    EXPECT_FALSE(start.Listen(nullptr, nullptr));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
}

// --- Real processes under a private X server -----------------------------------

// The stand-in program: this test executable run with BRAKON_INSTANCE_PROGRAM
// set. A first start shows a window titled "Brakon Instance Test", hides it,
// writes "<out>.ready" and runs until "<out>.stop" appears; a second start
// hands its arguments over and ends.
TEST(SingleInstanceProgram, Run) {
    const char* out = std::getenv("BRAKON_INSTANCE_PROGRAM");
    if (!out) GTEST_SKIP() << "run only as the stand-in program";
    const QString folder = QString::fromLocal8Bit(std::getenv("BRAKON_INSTANCE_FOLDER"));
    const QStringList args = QString::fromLocal8Bit(std::getenv("BRAKON_INSTANCE_ARGS")).split(' ');
    TB8SingleInstance instance(folder);
    if (instance.TryForwardToRunning(args)) return; // ends with status 0
    QWidget window;
    window.setWindowTitle("Brakon Instance Test");
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(instance.Listen(&window, [out](const QString& text) {
        std::ofstream(std::string(out) + ".received", std::ios::app) << text.toStdString() << "\n";
    }));
    Pump(500, [] { return false; });
    window.hide();
    Pump(200, [] { return false; });
    std::ofstream(std::string(out) + ".ready") << "ready\n";
    const std::string stop = std::string(out) + ".stop";
    Pump(60000, [&] { return std::ifstream(stop).good(); });
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The exit status, or -1 when the process has not ended within the time.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Shell(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
        pclose(p);
    }
    return text;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (WaitExit(pid, std::chrono::seconds(5)) == -1) {
        kill(pid, SIGKILL);
        WaitExit(pid, std::chrono::seconds(5));
    }
}

TEST(SingleInstanceUnderX, SecondStartEndsAndTheHiddenWindowShowsAgain) {
    if (std::system("xwininfo -version > /dev/null 2>&1") != 0)
        FAIL() << "xwininfo (package x11-utils) is needed for this test";
    testsupport::TempDir dir;
    const std::string base = Native(dir);
    // A private X server that picks its own display number.
    const std::string numberFile = base + "/display";
    const pid_t xvfb = Spawn({"sh", "-c", "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>" + numberFile},
                             {}, base + "/xvfb.log");
    ASSERT_GT(xvfb, 0);
    std::string display;
    WaitFor(
        [&] {
            const std::string text = ReadAll(numberFile);
            if (text.empty() || text.back() != '\n') return false;
            display = ":" + text.substr(0, text.size() - 1);
            return true;
        },
        std::chrono::seconds(20));
    if (display.empty()) {
        Stop(xvfb);
        FAIL() << "Xvfb could not be started (package xvfb)";
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string out = base + "/program";
    const std::vector<std::string> env = {"BRAKON_INSTANCE_PROGRAM=" + out, "BRAKON_INSTANCE_FOLDER=" + base,
                                          "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                          "BRAKON_INSTANCE_ARGS=--open Wellington"};
    const std::vector<std::string> argv = {self, "--gtest_filter=SingleInstanceProgram.Run"};
    const pid_t first = Spawn(argv, env, base + "/first.log");
    const bool ready = WaitFor([&] { return std::ifstream(out + ".ready").good(); }, std::chrono::seconds(30));
    const std::string info = "DISPLAY=" + display + " xwininfo -name 'Brakon Instance Test' 2>&1";
    EXPECT_TRUE(ready) << ReadAll(base + "/first.log");
    if (ready) {
        EXPECT_NE(Shell(info).find("IsUnMapped"), std::string::npos) << Shell(info);
        const auto started = std::chrono::steady_clock::now();
        const pid_t second = Spawn(argv, env, base + "/second.log");
        // Only that it ends, not how fast: the limits here only keep a fault
        // from hanging the run (a sanitized program takes seconds to start
        // and stop on a loaded machine).
        const int status = WaitExit(second, std::chrono::seconds(30));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (status == -1) Stop(second);
        EXPECT_EQ(status, 0) << "after " << took.count() << " ms\n" << ReadAll(base + "/second.log");
        EXPECT_TRUE(WaitFor([&] { return Shell(info).find("IsViewable") != std::string::npos; }, std::chrono::seconds(30)))
            << Shell(info);
        // The first start is still the one instance.
        int raw = 0;
        EXPECT_EQ(waitpid(first, &raw, WNOHANG), 0);
        EXPECT_TRUE(WaitFor([&] { return ReadAll(out + ".received") == "--open\nWellington\n"; },
                            std::chrono::seconds(30)))
            << ReadAll(out + ".received");
    }
    std::ofstream(out + ".stop") << "stop\n";
    const int firstStatus = WaitExit(first, std::chrono::seconds(30));
    EXPECT_EQ(firstStatus, 0) << ReadAll(base + "/first.log");
    if (firstStatus == -1) Stop(first);
    Stop(xvfb);
}

} // namespace
