/*
 * Connects, accepts and listens on non-blocking AF_UNIX stream sockets and moves bytes through
 * them. Listen binds the path and notes the device and inode of the file it made, which Close
 * compares before it removes anything. ConnectOnce serves the client side as well as Listen's test
 * for a live owner of a path already taken. Connecting and sending run against a steady-clock
 * deadline, while Accept and ReadLocal return at once when nothing is waiting.
 */
#include "platform/core/LocalSocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The address is zeroed and the path copied without its terminator, so at least one zero byte must
// remain behind it. A zero inside the path is refused, as the name would end there.
bool MakeAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The name must fit with its terminating zero.
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The flags are given at creation, so no child process started between two calls can inherit the
// descriptor.
int NewSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// One connect attempt: the descriptor, or -1 with the reason in error.
int ConnectOnce(const sockaddr_un& address, int& error) {
    const int fd = NewSocket();
    if (fd < 0) {
        error = errno;
        return -1;
    }
    int rc;
    do rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return fd;
    // Taken before close, which may set errno itself.
    error = errno;
    ::close(fd);
    return -1;
}

// Rounds down: with 0.9 ms left the answer is 0, which the callers take as time run out.
int MillisecondsLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

std::optional<uid_t> LocalPeerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool LocalPeerAllowed(std::optional<uid_t> peer, uid_t self) { return peer && *peer == self; }

TLocalListener::TResult TLocalListener::Listen(const std::string& path) {
    Close();
    sockaddr_un address;
    if (!MakeAddress(path, address)) return TResult::Failed;
    // Two rounds: the second after a stale socket file was removed.
    for (int round = 0; round < 2; ++round) {
        const int fd = NewSocket();
        if (fd < 0) return TResult::Failed;
        // The socket file is made with the socket's mode less the umask, so
        // it never exists with wider access, whatever the process's umask.
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // No one can connect before listen, so owner and mode are checked in between. A mode
            // of 0755 still has bits for others (0755 & 077 = 055) and is narrowed to 0600 first.
            struct stat made {};
            if (::lstat(path.c_str(), &made) != 0 || !S_ISSOCK(made.st_mode) || made.st_uid != ::geteuid() ||
                ((made.st_mode & 077) != 0 && ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) ||
                ::listen(fd, 16) != 0) {
                ::close(fd);
                if (::lstat(path.c_str(), &made) == 0 && S_ISSOCK(made.st_mode) && made.st_uid == ::geteuid())
                    ::unlink(path.c_str());
                return TResult::Failed;
            }
            Fd = fd;
            Path = path;
            // Close removes the path only while it still leads to this very file.
            Device = made.st_dev;
            Inode = made.st_ino;
            return TResult::Listening;
        }
        const int bindError = errno;
        ::close(fd);
        if (bindError != EADDRINUSE) return TResult::Failed;
        // Something is there. Only our own socket may be asked or removed:
        // another user's file, or one that is no socket, stays as it is.
        struct stat there {};
        // lstat does not follow a link, so a symbolic link counts as no socket and gives Failed.
        if (::lstat(path.c_str(), &there) != 0) {
            if (errno == ENOENT) continue; // gone meanwhile
            return TResult::Failed;
        }
        if (!S_ISSOCK(there.st_mode) || there.st_uid != ::geteuid()) return TResult::Failed;
        int error = 0;
        const int probe = ConnectOnce(address, error);
        if (probe >= 0) {
            ::close(probe);
            return TResult::InUse;
        }
        if (error == EAGAIN) return TResult::InUse; // alive, its queue is full
        if (error != ECONNREFUSED) return TResult::Failed;
        // Left by a process that ended without removing it.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return TResult::Failed;
    }
    return TResult::Failed;
}

int TLocalListener::Accept() {
    if (Fd < 0) return -1;
    for (;;) {
        const int fd = ::accept4(Fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) return fd;
        // A client that gave up before it was accepted is passed over for the next one; other
        // errors end the loop like an empty queue.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return -1;
    }
}

void TLocalListener::Close() {
    if (Fd < 0) return;
    ::close(Fd);
    Fd = -1;
    struct stat there {};
    if (::lstat(Path.c_str(), &there) == 0 && there.st_dev == Device && there.st_ino == Inode) ::unlink(Path.c_str());
    Path.clear();
}

int ConnectLocal(const std::string& path, int timeOutMs) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) return -1;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeOutMs > 0 ? timeOutMs : 0);
    for (;;) {
        int error = 0;
        const int fd = ConnectOnce(address, error);
        if (fd >= 0) return fd;
        // Only a full queue is worth waiting for; anything else will not change.
        if (error != EAGAIN) return -1;
        // Each attempt uses a new socket, so there is none to wait on: the poll without
        // descriptors just sleeps, 10 ms or what is left.
        const int left = MillisecondsLeft(end);
        if (left == 0) return -1;
        ::poll(nullptr, 0, left < 10 ? left : 10);
    }
}

// The limit covers the whole call, not each piece. After false, part of the data may already have
// gone out.
bool SendLocal(int fd, const void* data, size_t size, int timeOutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeOutMs > 0 ? timeOutMs : 0);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{fd, POLLOUT, 0};
            const int left = MillisecondsLeft(end);
            if (left == 0) return false;
            if (::poll(&wait, 1, left) < 0 && errno != EINTR) return false;
            continue;
        }
        return false;
    }
    return true;
}

TLocalRead ReadLocal(int fd, std::string& buffer, size_t cap) {
    char chunk[4096];
    while (buffer.size() < cap) {
        // With a cap of 5000 and 4096 bytes held, want is 904, so a read cannot carry the buffer
        // past the cap. At the cap nothing is read, so the end of the stream shows only once the
        // caller has taken bytes out.
        const size_t want = cap - buffer.size() < sizeof chunk ? cap - buffer.size() : sizeof chunk;
        const ssize_t n = ::read(fd, chunk, want);
        if (n > 0) {
            buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return TLocalRead::Ended;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return TLocalRead::Open;
        return TLocalRead::Failed;
    }
    return TLocalRead::Open;
}

void CloseLocal(int fd) {
    if (fd >= 0) ::close(fd);
}

} // namespace platform
