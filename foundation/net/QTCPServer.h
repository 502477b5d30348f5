#pragma once
// The server half of the program's integer-coded request protocol (the
// client is TQTCPClient): one exchange per connection, each connection on a
// thread of its own, the handlers called one at a time. It listens on the
// loopback addresses only, bounds what a peer may announce and how long it
// may take, and stops cleanly: no more accepting, open connections closed,
// their threads joined.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class TcpSocket;
}

class TQTCPServer {
public:
    using TTextEvent = std::function<void(TQTCPServer* Server, std::string& Reply, const std::string& Text,
                                          int32_t Argument)>;
    using TDataEvent = std::function<void(TQTCPServer* Server, std::string& Reply, const std::string& Request,
                                          const std::string& Text, int32_t Argument)>;
    using TTextArgEvent = std::function<void(TQTCPServer* Server, std::string& Reply, const std::string& Text,
                                             int32_t& Argument)>;
    using TDataArgEvent = std::function<void(TQTCPServer* Server, std::string& Reply, const std::string& Request,
                                             const std::string& Text, int32_t& Argument)>;
    using TIntegerEvent = std::function<int32_t(TQTCPServer* Server, int32_t Number, int32_t Argument)>;
    using TStateEvent = std::function<void(TQTCPServer* Server)>;

    explicit TQTCPServer(int Port);
    // Stops first (see SetActive).
    virtual ~TQTCPServer();
    TQTCPServer(const TQTCPServer&) = delete;
    TQTCPServer& operator=(const TQTCPServer&) = delete;

    bool GetActive() const;
    // Starting listens on every address of BindHosts that can be bound (the
    // first must be), all on one port. Stopping stops accepting, closes the
    // open connections and joins their threads; it never waits on a handler
    // for longer than the handler's own wait (see BeforeStop).
    void SetActive(bool Value);
    // The port listened on: the constructor's, or the free one taken for 0.
    int GetPort() const { return BoundPort; }
    int GetExchangeCount() const { return Exchanges.load(); }

    // Runs one exchange on an accepted connection, on the calling thread.
    void ServeConnection(platform::TcpSocket& Socket);
    // True on a thread while it serves a connection.
    static bool InConnectionThread();

    // Set before starting.
    std::vector<std::string> BindHosts{"127.0.0.1", "::1"};
    int MaxConnections = 8;
    int ReadTimeOutMs = 10000; // for each exchange as a whole
    int32_t MaxTextSize = 4 * 1024;
    int32_t MaxDataSize = 1024 * 1024;

    TTextEvent OnTextQuery;
    TDataEvent OnDataQuery;
    TTextArgEvent OnTextArgQuery;
    TDataArgEvent OnDataArgQuery;
    TIntegerEvent OnIntegerQuery;
    TStateEvent OnActivated;
    TStateEvent OnDeactivated;

protected:
    // Each answers whether it handled the request; called under the server's
    // lock on a connection thread. An exception becomes the error reply.
    virtual bool HandleIntegerQuery(int32_t& Result, int32_t Number, int32_t Argument) { return false; }
    virtual bool HandleTextQuery(std::string& Reply, const std::string& Text, int32_t Argument) { return false; }
    virtual bool HandleDataQuery(std::string& Reply, const std::string& Request, const std::string& Text,
                                 int32_t Argument) {
        return false;
    }
    virtual bool HandleTextArgQuery(std::string& Reply, const std::string& Text, int32_t& Argument) { return false; }
    virtual bool HandleDataArgQuery(std::string& Reply, const std::string& Request, const std::string& Text,
                                    int32_t& Argument) {
        return false;
    }
    // Called first when stopping, before the connections are closed and
    // joined: a subclass whose handlers wait for something releases them here.
    virtual void BeforeStop() {}
    // Called after starting, before the first connection is accepted.
    virtual void AfterStart() {}

private:
    struct TImpl;
    void AcceptLoop(size_t Listener);
    void Exchange(platform::TcpSocket& Socket);

    std::unique_ptr<TImpl> Impl;
    std::mutex HandlerLock; // serialises the handlers of all connections
    std::atomic<int> Exchanges{0};
    int Port;
    int BoundPort = 0;
    int32_t Greeting;
};
