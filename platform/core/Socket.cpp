/*
 * Carries TCP connections over non-blocking descriptors, so that the waiting is done in poll(),
 * where it can be limited in time. A connection starts in TcpSocket::Connect or
 * TcpListener::Accept; after that each send and receive first passes through Wait, which applies
 * the socket's TimeOutMs, and goes back to waiting when the call was interrupted or found nothing
 * to do. The exact-size and integer transfers are built on these loops. Fd is -1 while nothing is
 * open, which makes a repeated Close harmless, and failures are raised as SocketError.
 */
#include "platform/core/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

void SetNonBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// poll() restarted after signals; false on time-out.
bool PollFor(int fd, short events, int timeOutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        // poll() takes a negative limit as "wait without end" and 0 as "return at once", so a
        // time-out of 0 or less is turned into -1.
        int r = ::poll(&p, 1, timeOutMs > 0 ? timeOutMs : -1);
        // An error or hang-up on the descriptor also counts as ready: true means the next call has
        // something to report, not that it will succeed.
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) throw SocketError("Socket wait failed: " + ErrnoText(errno));
    }
}

} // namespace

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    // Without this test a self-assignment would close the connection and lose its descriptor.
    // Clearing other.Fd afterwards leaves one owner, so the descriptor is closed once.
    if (this != &other) {
        Close();
        Fd = other.Fd;
        TimeOutMs = other.TimeOutMs;
        other.Fd = -1;
    }
    return *this;
}

// An earlier connection is dropped first, even when the new attempt then fails. The time-out
// counts for each address, so a host with three silent addresses and 5000 ms can take about 15
// seconds.
void TcpSocket::Connect(const std::string& host, int port, int connectTimeOutMs) {
    Close();
    if (port < 0 || port > 65535) throw SocketError("Invalid port " + std::to_string(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0)
        throw SocketError("Cannot resolve host " + host + ": " + gai_strerror(rc));
    std::string lastError = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = ErrnoText(errno);
            continue;
        }
        SetNonBlocking(fd, true);
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect normally reports EINPROGRESS; the descriptor becomes writable
        // when the attempt is over, whether it succeeded or not, and SO_ERROR holds the outcome.
        // Storing it in errno lets the check below treat late and immediate failures alike.
        if (r != 0 && errno == EINPROGRESS) {
            if (!PollFor(fd, POLLOUT, connectTimeOutMs)) {
                ::close(fd);
                lastError = "time-out";
                continue;
            }
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
            errno = err;
        }
        if (r != 0) {
            lastError = ErrnoText(errno);
            ::close(fd);
            continue;
        }
        int one = 1;
        // Sends small messages at once instead of holding them back to be joined with later data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Fd = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (Fd < 0)
        throw SocketError("Cannot connect to " + host + ":" + service + " (" + lastError + ")");
}

void TcpSocket::Wait(short events, const char* what) {
    if (Fd < 0) throw SocketError("Socket is not connected");
    if (!PollFor(Fd, events, TimeOutMs))
        throw SocketError(std::string("Time-out while ") + what);
}

void TcpSocket::WriteAll(const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        Wait(POLLOUT, "sending");
        // MSG_NOSIGNAL makes a connection closed by the peer an EPIPE error here instead of a
        // SIGPIPE that would end the process. send() may take only part: of 10 bytes it takes 6, p
        // moves on by 6 and the loop sends the other 4.
        ssize_t n = ::send(Fd, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            throw SocketError("Send failed: " + ErrnoText(errno));
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

size_t TcpSocket::ReadSome(void* data, size_t size) {
    for (;;) {
        Wait(POLLIN, "receiving");
        ssize_t n = ::recv(Fd, data, size, 0);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        throw SocketError("Receive failed: " + ErrnoText(errno));
    }
}

void TcpSocket::ReadExact(void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        size_t n = ReadSome(p, size);
        // ReadSome answers 0 at the end of the stream; without this check the loop would never
        // finish.
        if (n == 0) throw SocketError("Connection closed by peer");
        p += n;
        size -= n;
    }
}

void TcpSocket::WriteInt32(int32_t value) {
    uint32_t v = htonl(static_cast<uint32_t>(value));
    WriteAll(&v, sizeof v);
}

int32_t TcpSocket::ReadInt32() {
    uint32_t v = 0;
    ReadExact(&v, sizeof v);
    return static_cast<int32_t>(ntohl(v));
}

void TcpSocket::Close() {
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
}

void TcpSocket::ShutdownWrite() {
    // The descriptor stays open, so the peer's answer can still be read.
    if (Fd >= 0) ::shutdown(Fd, SHUT_WR);
}

void TcpSocket::Shutdown() {
    // Fd is kept, so its number cannot be given to another file while a thread still uses it;
    // Close must still follow.
    if (Fd >= 0) ::shutdown(Fd, SHUT_RDWR);
}

void TcpListener::Listen(const std::string& host, int port) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // A null host together with AI_PASSIVE yields the wildcard address, so an empty host listens
    // on all interfaces.
    int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) throw SocketError("Cannot resolve host " + host + ": " + gai_strerror(rc));
    std::string lastError = "no address";
    for (addrinfo* a = found; a && Fd < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        // Lets a restarted server bind its port while old connections on it are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
            lastError = ErrnoText(errno);
            ::close(fd);
            continue;
        }
        Fd = fd;
    }
    ::freeaddrinfo(found);
    if (Fd < 0) throw SocketError("Cannot listen on port " + service + " (" + lastError + ")");
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // Asks the system for the port really bound, since a request for port 0 leaves the choice to
    // it.
    getsockname(Fd, reinterpret_cast<sockaddr*>(&addr), &len);
    BoundPort = addr.ss_family == AF_INET6
                    ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                    : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

TcpSocket TcpListener::Accept(int timeOutMs) {
    if (Fd < 0) throw SocketError("Listener is not open");
    if (!PollFor(Fd, POLLIN, timeOutMs)) throw SocketError("Time-out while waiting for a connection");
    int fd = ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) throw SocketError("Accept failed: " + ErrnoText(errno));
    // On Linux an accepted socket does not inherit non-blocking mode, so it is set here as Connect
    // does. The returned TcpSocket owns the descriptor and starts with the default time-out of
    // 30000 ms.
    SetNonBlocking(fd, true);
    return TcpSocket(fd);
}

void TcpListener::Close() {
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
}

} // namespace platform
