/*
 * Accepts connections on one thread per listening address and serves one request on a thread per
 * connection. SetActive opens the listeners and starts the accepting threads; AcceptLoop keeps the
 * list of connections, and ServeConnection runs Exchange, which reads a request, calls a handler
 * and sends the reply. Lock guards the connection list and the sockets, while HandlerLock lets one
 * handler run at a time. Stopping ends the accepting threads first and the connections after them,
 * so none can be added while they are being joined.
 */
#include "foundation/net/QTCPServer.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <thread>

#include "foundation/base/QSError.h"
#include "foundation/net/QTCPClient.h"
#include "platform/core/Socket.h"

namespace {

thread_local bool tInConnection = false;

// How often the accepting threads look whether the server stops.
constexpr int kAcceptPollMs = 50;
// How long a connection over the limit waits for a thread that is just
// ending (its reply sent) before it is refused.
constexpr int kSlotWaitMs = 200;

// Appends the high byte first, the order in which readInt puts a number together: 0x01020304
// becomes the bytes 01 02 03 04.
void PutInt32(std::string& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    out += static_cast<char>(u >> 24);
    out += static_cast<char>(u >> 16);
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u);
}

// The unsigned cast matters: where char is signed, bytes from 0x80 up would compare as negative
// and be cut off too. Text of blanks alone gives an empty string.
std::string TrimControls(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// The text has to be a number to its end and fit 32 bits, or the result is 0: "-7" gives -7, "12x"
// and "3000000000" give 0.
int32_t TextToInt(const std::string& s) {
    if (s.empty()) return 0;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end || errno || v < INT32_MIN || v > INT32_MAX) return 0;
    return static_cast<int32_t>(v);
}

// A peer that announced too much: the connection ends without a reply.
struct TRefused {};

} // namespace

struct TQTCPServer::TImpl {
    struct TConnection {
        std::thread Thread;
        std::unique_ptr<platform::TcpSocket> Socket; // closed under Lock
        // Set as the thread's last act under Lock, so whoever holds Lock and sees it can join the
        // thread without a deadlock.
        std::atomic<bool> Done{false};
    };
    std::mutex Lock; // the connection list and each connection's socket
    std::condition_variable Ended; // a connection thread has ended
    std::vector<std::unique_ptr<platform::TcpListener>> Listeners;
    std::vector<std::thread> Acceptors;
    std::list<std::shared_ptr<TConnection>> Connections;
    std::atomic<bool> Stopping{false};
    bool Active = false;

    // Joins the threads that have ended; under Lock.
    void Reap() {
        for (auto it = Connections.begin(); it != Connections.end();) {
            if ((*it)->Done) {
                (*it)->Thread.join();
                it = Connections.erase(it);
            } else {
                ++it;
            }
        }
    }
};

TQTCPServer::TQTCPServer(int Port) : Impl(std::make_unique<TImpl>()), Port(Port), Greeting(cQTCPGreeting) {}

// By now the subclass part is gone, so its BeforeStop is not called from here; a subclass that
// overrides it has to stop the server in its own destructor.
TQTCPServer::~TQTCPServer() { SetActive(false); }

bool TQTCPServer::GetActive() const { return Impl->Active; }

bool TQTCPServer::InConnectionThread() { return tInConnection; }

// Must not be called to stop from a connection thread, since it joins those threads. A value equal
// to the current state does nothing, and a failed start leaves the server inactive.
void TQTCPServer::SetActive(bool Value) {
    if (Value == Impl->Active) return;
    if (Value) {
        Impl->Stopping = false;
        Impl->Listeners.clear();
        for (size_t k = 0; k < BindHosts.size(); ++k) {
            auto listener = std::make_unique<platform::TcpListener>();
            try {
                // With Port 0 the first address gets a free port, and the others then ask for that
                // same number, so the server has one port on its addresses.
                listener->Listen(BindHosts[k], k == 0 ? Port : BoundPort);
            } catch (const platform::SocketError& e) {
                if (k == 0) throw EQSError(std::string("The server cannot listen: ") + e.what());
                continue; // that address family is not available here
            }
            if (k == 0) BoundPort = listener->Port();
            Impl->Listeners.push_back(std::move(listener));
        }
        Impl->Active = true;
        AfterStart();
        for (size_t k = 0; k < Impl->Listeners.size(); ++k) Impl->Acceptors.emplace_back([this, k] { AcceptLoop(k); });
        if (OnActivated) OnActivated(this);
        return;
    }
    Impl->Stopping = true;
    BeforeStop();
    for (auto& t : Impl->Acceptors) t.join();
    Impl->Acceptors.clear();
    Impl->Listeners.clear();
    std::list<std::shared_ptr<TImpl::TConnection>> connections;
    {
        std::lock_guard<std::mutex> g(Impl->Lock);
        // Shutdown wakes a thread blocked in a read or write but leaves the closing to that
        // thread, which may still be using the socket.
        for (auto& c : Impl->Connections)
            if (c->Socket) c->Socket->Shutdown();
        // The threads need Lock to finish, so they are joined from a local list after it has been
        // let go.
        connections.swap(Impl->Connections);
    }
    for (auto& c : connections) c->Thread.join();
    Impl->Active = false;
    if (OnDeactivated) OnDeactivated(this);
}

void TQTCPServer::AcceptLoop(size_t Listener) {
    platform::TcpListener& listener = *Impl->Listeners[Listener];
    while (!Impl->Stopping) {
        platform::TcpSocket socket;
        try {
            socket = listener.Accept(kAcceptPollMs);
        } catch (const platform::SocketError&) {
            continue; // no connection yet
        }
        std::unique_lock<std::mutex> g(Impl->Lock);
        Impl->Reap();
        // With the default limit of 8, a ninth connection waits up to 200 ms for a place; the wait
        // lets go of Lock, which a thread needs in order to report its end.
        if (static_cast<int>(Impl->Connections.size()) >= MaxConnections) {
            Impl->Ended.wait_for(g, std::chrono::milliseconds(kSlotWaitMs), [&] {
                Impl->Reap();
                return Impl->Stopping || static_cast<int>(Impl->Connections.size()) < MaxConnections;
            });
        }
        if (Impl->Stopping || static_cast<int>(Impl->Connections.size()) >= MaxConnections)
            continue; // refused: the socket closes unanswered
        auto c = std::make_shared<TImpl::TConnection>();
        c->Socket = std::make_unique<platform::TcpSocket>(std::move(socket));
        // The raw pointer stays valid because a list keeps the object until its thread is joined.
        // Lock is still held here, so the new thread cannot set Done before c->Thread has been
        // assigned.
        TImpl::TConnection* raw = c.get();
        Impl->Connections.push_back(c);
        c->Thread = std::thread([this, raw] {
            ServeConnection(*raw->Socket);
            {
                std::lock_guard<std::mutex> lock(Impl->Lock);
                raw->Socket->Close();
                raw->Done = true;
            }
            Impl->Ended.notify_all();
        });
    }
}

void TQTCPServer::ServeConnection(platform::TcpSocket& Socket) {
    ++Exchanges;
    tInConnection = true;
    try {
        Exchange(Socket);
    } catch (const platform::SocketError&) {
        // the peer went away or took too long: only this connection ends
    } catch (const TRefused&) {
    }
    tInConnection = false;
    --Exchanges;
}

void TQTCPServer::Exchange(platform::TcpSocket& Socket) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers reading the whole request: a peer sending a byte now and then does not
    // get fresh time with each byte.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ReadTimeOutMs);
    auto readExact = [&](char* p, size_t n) {
        while (n > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) throw platform::SocketError("Time-out while receiving");
            Socket.SetTimeOut(static_cast<int>(left));
            const size_t got = Socket.ReadSome(p, n);
            if (got == 0) throw platform::SocketError("Connection closed by peer");
            p += got;
            n -= got;
        }
    };
    auto readInt = [&] {
        unsigned char b[4];
        readExact(reinterpret_cast<char*>(b), 4);
        return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
    };
    // A length over the limit ends the connection before memory is taken; a zero or negative one
    // gives an empty string.
    auto readBlock = [&](int32_t limit) {
        const int32_t n = readInt();
        if (n > limit) throw TRefused{};
        std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
        if (!s.empty()) readExact(s.data(), s.size());
        return s;
    };

    Socket.SetTimeOut(ReadTimeOutMs);
    Socket.WriteInt32(Greeting);
    int32_t argument = readInt();
    const int32_t opcode = readInt();
    const std::string text = TrimControls(readBlock(MaxTextSize));

    std::string reply;
    switch (opcode) {
    case cQTCPPing:
        PutInt32(reply, cQTCPPing);
        PutInt32(reply, Greeting);
        break;
    case cQTCPIntegerQuery: {
        int32_t result = 0;
        bool handled = false, failed = false;
        {
            std::lock_guard<std::mutex> g(HandlerLock);
            try {
                // The virtual method goes first; the event is asked only if that declined, and
                // being set is enough to count as handled.
                handled = HandleIntegerQuery(result, TextToInt(text), argument);
                if (!handled && OnIntegerQuery) {
                    result = OnIntegerQuery(this, TextToInt(text), argument);
                    handled = true;
                }
            } catch (...) {
                failed = true;
            }
        }
        if (failed) PutInt32(reply, cQTCPErrorHandlerFailed);
        else if (!handled) PutInt32(reply, cQTCPErrorNotHandled);
        else {
            PutInt32(reply, cQTCPIntegerQuery);
            PutInt32(reply, result);
        }
        break;
    }
    case cQTCPDataQuery:
    case cQTCPDataStreamQuery:
    case cQTCPTaggedDataQuery:
    case cQTCPTaggedDataStreamQuery: {
        std::string request;
        // Read before HandlerLock is taken, so a slow sender does not hold up the handlers of
        // other connections.
        if (opcode == cQTCPDataStreamQuery || opcode == cQTCPTaggedDataStreamQuery) request = readBlock(MaxDataSize);
        std::string data;
        bool handled = false, failed = false;
        {
            std::lock_guard<std::mutex> g(HandlerLock);
            try {
                switch (opcode) {
                case cQTCPDataQuery:
                    handled = HandleTextQuery(data, text, argument);
                    if (!handled && OnTextQuery) OnTextQuery(this, data, text, argument), handled = true;
                    break;
                case cQTCPDataStreamQuery:
                    handled = HandleDataQuery(data, request, text, argument);
                    if (!handled && OnDataQuery) OnDataQuery(this, data, request, text, argument), handled = true;
                    break;
                // The tagged handlers get argument by reference; what they leave in it is sent
                // back as the tag.
                case cQTCPTaggedDataQuery:
                    handled = HandleTextArgQuery(data, text, argument);
                    if (!handled && OnTextArgQuery) OnTextArgQuery(this, data, text, argument), handled = true;
                    break;
                default:
                    handled = HandleDataArgQuery(data, request, text, argument);
                    if (!handled && OnDataArgQuery)
                        OnDataArgQuery(this, data, request, text, argument), handled = true;
                    break;
                }
            } catch (...) {
                failed = true;
            }
        }
        if (failed) PutInt32(reply, cQTCPErrorHandlerFailed);
        else if (!handled) PutInt32(reply, cQTCPErrorNotHandled);
        else {
            if (data.size() > 0x7FFFFFFF) throw TRefused{};
            PutInt32(reply, opcode);
            if (opcode == cQTCPTaggedDataQuery || opcode == cQTCPTaggedDataStreamQuery) PutInt32(reply, argument);
            PutInt32(reply, static_cast<int32_t>(data.size()));
            reply += data;
        }
        break;
    }
    default: PutInt32(reply, cQTCPErrorUnknownRequest); break;
    }
    // Reading left the socket with only the time that remained before the deadline, so the reply
    // gets a full time-out of its own.
    Socket.SetTimeOut(ReadTimeOutMs);
    Socket.WriteAll(reply.data(), reply.size());
}
