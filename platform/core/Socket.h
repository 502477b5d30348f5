#pragma once
// Blocking TCP sockets with connect, read and write time-outs: the client end
// of the program's request protocol and the listening end of its servers.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// Connection failures, time-outs, a peer that closed early.
class SocketError : public std::runtime_error {
public:
    explicit SocketError(const std::string& message) : std::runtime_error(message) {}
};

class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : Fd(fd) {}
    ~TcpSocket() { Close(); }
    TcpSocket(TcpSocket&& other) noexcept : Fd(other.Fd), TimeOutMs(other.TimeOutMs) { other.Fd = -1; }
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Tries every address of Host in turn; each attempt waits at most
    // ConnectTimeOutMs (0 or less: no limit).
    void Connect(const std::string& host, int port, int connectTimeOutMs);
    // Applies to every later read and write: a wait longer than this raises.
    void SetTimeOut(int ms) { TimeOutMs = ms; }

    void WriteAll(const void* data, size_t size);
    // Exactly Size bytes, or SocketError (peer closed, time-out).
    void ReadExact(void* data, size_t size);
    // Up to Size bytes; 0 when the peer closed the connection.
    size_t ReadSome(void* data, size_t size);

    // Network byte order.
    void WriteInt32(int32_t value);
    int32_t ReadInt32();

    bool IsOpen() const { return Fd >= 0; }
    void Close();
    // Ends the sending half: the peer reads the end of the stream.
    void ShutdownWrite();
    // Ends both halves: a read or write waiting on another thread ends with
    // an error (a server stopping its connections).
    void Shutdown();

private:
    void Wait(short events, const char* what);
    int Fd = -1;
    int TimeOutMs = 30000;
};

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener() { Close(); }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Port 0 takes a free port; Port() then tells which.
    void Listen(const std::string& host, int port);
    int Port() const { return BoundPort; }
    // Waits at most TimeOutMs (0 or less: no limit) for a connection.
    TcpSocket Accept(int timeOutMs);
    bool IsOpen() const { return Fd >= 0; }
    void Close();

private:
    int Fd = -1;
    int BoundPort = 0;
};

} // namespace platform
