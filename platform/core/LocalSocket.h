#pragma once
// Local (AF_UNIX) stream sockets between processes of one user: a listener
// whose socket file only this user may use, a connect with a time limit, and
// the user at the other end. The descriptors are non-blocking and
// close-on-exec; the caller watches them in its own event loop.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The user of the process at the other end of a connected local socket (for
// a listener: the one that started listening); none when it cannot be told.
std::optional<uid_t> LocalPeerUser(int fd);
// A peer may talk to us only when it is known to run as our own user.
bool LocalPeerAllowed(std::optional<uid_t> peer, uid_t self);

class TLocalListener {
public:
    enum class TResult { Listening, InUse, Failed };

    TLocalListener() = default;
    ~TLocalListener() { Close(); }
    TLocalListener(const TLocalListener&) = delete;
    TLocalListener& operator=(const TLocalListener&) = delete;

    // Creates the socket file (mode 0600 whatever the umask) and listens.
    // Something already at the path: a socket of this user that a process
    // answers gives InUse; one that nothing answers is removed and replaced;
    // anything else (not a socket, another user's socket) is left alone and
    // gives Failed, as does a path too long for a local socket.
    TResult Listen(const std::string& path);
    bool IsOpen() const { return Fd >= 0; }
    // The listening descriptor, readable when a connection waits.
    int Handle() const { return Fd; }
    // The next waiting connection, or -1 when none waits.
    int Accept();
    // Stops listening and removes the socket file, unless another has
    // replaced it meanwhile.
    void Close();

private:
    int Fd = -1;
    std::string Path;
    dev_t Device = 0;
    ino_t Inode = 0;
};

// Connects to a listening local socket, waiting at most timeOutMs while its
// queue is full. -1 when nothing listens there or the time ran out.
int ConnectLocal(const std::string& path, int timeOutMs);

// Writes every byte within the time; false when the peer went away or the
// time ran out. A peer that has closed raises no SIGPIPE.
bool SendLocal(int fd, const void* data, size_t size, int timeOutMs);

enum class TLocalRead { Open, Ended, Failed };
// Appends what can be read now without waiting until the buffer holds Cap
// bytes; Ended once the peer has closed, Failed on an error.
TLocalRead ReadLocal(int fd, std::string& buffer, size_t cap);

// Closes a descriptor; -1 is ignored.
void CloseLocal(int fd);

} // namespace platform
