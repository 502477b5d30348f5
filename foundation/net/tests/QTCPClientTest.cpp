/*
 * Runs TQTCPClient over real loopback sockets and checks its return values, callbacks, error texts
 * and the bytes it sends. For each exchange a LoopbackServer runs a script on its own thread,
 * which records the request in Received, while Events records what the client reports. The server
 * speaks first with a greeting; the client then sends argument, type, text and for some types a
 * stream, and the server repeats the type before its reply. Serve is the well-behaved script, and
 * the faulty ones break off or distort this sequence at one point.
 */
#include "foundation/net/QTCPClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "foundation/base/QSError.h"
#include "platform/core/Socket.h"

namespace {

using platform::TcpSocket;

// What the loopback server read from the client.
struct Received {
    int32_t argument = 0, type = 0;
    std::string text, stream;
    bool streamSent = false;
};

// Reads one request in wire order: argument, type, text length, text. The text "cmd" arrives as
// the integer 3 followed by three bytes. A zero or negative length gives an empty string, since a
// negative one passed to resize would turn into a huge size.
void ReadRequest(TcpSocket& s, Received& r) {
    r.argument = s.ReadInt32();
    r.type = s.ReadInt32();
    int32_t n = s.ReadInt32();
    r.text.resize(n > 0 ? n : 0);
    if (n > 0) s.ReadExact(r.text.data(), n);
    // Only these two types carry a stream, and its length is sent even when the stream is empty.
    // Reading a length for other types would wait for bytes that a correct client does not send.
    if (r.type == cQTCPDataStreamQuery || r.type == cQTCPTaggedDataStreamQuery) {
        r.streamSent = true;
        int32_t m = s.ReadInt32();
        r.stream.resize(m > 0 ? m : 0);
        if (m > 0) s.ReadExact(r.stream.data(), m);
    }
}

void WriteData(TcpSocket& s, const std::string& d) {
    s.WriteInt32(static_cast<int32_t>(d.size()));
    s.WriteAll(d.data(), d.size());
}

// A one-connection server on a free loopback port, scripted per test.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(TcpSocket&, Received&)> script) {
        // Port 0 lets the system choose a free port. Listening starts before the thread does, so
        // Port() is valid once the constructor returns and a client may connect before Accept is
        // reached.
        listener.Listen("127.0.0.1", 0);
        thread = std::thread([this, script] {
            // An exception leaving a thread function would terminate the whole program, so its
            // text is kept for the test to compare.
            try {
                TcpSocket s = listener.Accept(5000);
                s.SetTimeOut(5000);
                script(s, received);
            } catch (const std::exception& e) {
                serverError = e.what();
            }
        });
    }
    // Waits for the script to finish, so every script has to end by itself. The limits given to
    // Accept and SetTimeOut keep a client that never connects or falls silent from blocking this
    // for good.
    ~LoopbackServer() { thread.join(); }
    int Port() const { return listener.Port(); }
    Received received;
    std::string serverError;

private:
    platform::TcpListener listener;
    std::thread thread;
};

// The server side of the protocol as it should be, answering each type.
void Serve(TcpSocket& s, Received& r) {
    s.WriteInt32(cQTCPGreeting);
    ReadRequest(s, r);
    // The reply starts with the request's own type. The error row in FaultyServers puts an error
    // code in this place instead.
    s.WriteInt32(r.type);
    switch (r.type) {
    case cQTCPPing: s.WriteInt32(cQTCPGreeting); break;
    // Depends on both the argument and the text, so a loss of either shows: argument 21 with "cmd"
    // gives 21 * 2 + 3 = 45.
    case cQTCPIntegerQuery: s.WriteInt32(r.argument * 2 + static_cast<int32_t>(r.text.size())); break;
    case cQTCPDataQuery: WriteData(s, "reply:" + r.text); break;
    case cQTCPDataStreamQuery: WriteData(s, "reply:" + r.text + "/" + r.stream); break;
    case cQTCPTaggedDataQuery:
        // Tagged replies carry an extra integer before the data. It differs from the argument
        // sent, so the tests can tell whether the client passed it on.
        s.WriteInt32(777);
        WriteData(s, "tagged:" + r.text);
        break;
    case cQTCPTaggedDataStreamQuery:
        s.WriteInt32(-5);
        WriteData(s, r.stream);
        break;
    }
}

// Counts the callbacks and keeps the values of the last one. The handlers capture this object's
// address, so it must stay in place while the client makes requests.
struct Events {
    std::string data;
    int32_t dataArgument = 0, integer = 0;
    int errors = 0, dataCalls = 0, integerCalls = 0;
    int32_t errorReply = 0;
    void Attach(TQTCPClient& c) {
        c.OnData = [this](TQTCPClient*, int32_t a, const std::string& d) {
            ++dataCalls;
            dataArgument = a;
            data = d;
        };
        c.OnInteger = [this](TQTCPClient*, int32_t, int32_t v) {
            ++integerCalls;
            integer = v;
        };
        c.OnError = [this](TQTCPClient*, int32_t, int32_t reply, int32_t) {
            ++errors;
            errorReply = reply;
        };
    }
};

TEST(QTCPClient, EveryRequestTypeAgainstALoopbackServer) {
    // The length is given because the data contains a zero byte, at which a plain literal would be
    // cut off. Three binary bytes and the seven of "payload" make 10.
    const std::string stream("\x01\x00\xFFpayload", 10);
    struct Row {
        const char* name;
        int32_t type;
        bool withStream;
        int32_t argumentAfter;  // through RequestEx
        std::string data;       // what OnData receives, empty when none
        std::string streamSeen;  // what the server read as stream
    };
    const Row rows[] = {
        {"ping", cQTCPPing, false, 21, "", ""},
        {"integer query", cQTCPIntegerQuery, false, 21, "", ""},
        {"data query ignores the stream", cQTCPDataQuery, true, 21, "reply:cmd", ""},
        {"data query with stream", cQTCPDataStreamQuery, true, 21, "reply:cmd/" + stream, stream},
        {"data query with empty stream", cQTCPDataStreamQuery, false, 21, "reply:cmd/", ""},
        {"tagged data query", cQTCPTaggedDataQuery, false, 777, "tagged:cmd", ""},
        {"tagged data query with stream", cQTCPTaggedDataStreamQuery, true, -5, stream, stream},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LoopbackServer server(Serve);
        TQTCPClient client("127.0.0.1", server.Port());
        Events ev;
        ev.Attach(client);
        // Set anew for each row because RequestEx writes the tag of a tagged reply back into it,
        // turning 21 into 777 or -5. For the other types it must stay 21.
        int32_t argument = 21;
        EXPECT_TRUE(client.RequestEx(argument, r.type, r.withStream ? &stream : nullptr, "cmd"))
            << client.LastError();
        EXPECT_EQ(argument, r.argumentAfter);
        EXPECT_EQ(ev.data, r.data);
        // An empty expected string stands for no OnData call at all, which is the case for ping
        // and integer queries.
        EXPECT_EQ(ev.dataCalls, r.data.empty() ? 0 : 1);
        if (r.type == cQTCPIntegerQuery) {
            EXPECT_EQ(ev.integer, 45);
        }
        EXPECT_EQ(ev.errors, 0);
        EXPECT_EQ(client.GetBusy(), 0);
        // What went over the wire.
        EXPECT_EQ(server.received.argument, 21);
        EXPECT_EQ(server.received.type, r.type);
        EXPECT_EQ(server.received.text, "cmd");
        EXPECT_EQ(server.received.stream, r.streamSeen);
        EXPECT_EQ(server.serverError, "");
    }
}

TEST(QTCPClient, RequestKeepsTheCallersArgument) {
    LoopbackServer server(Serve);
    TQTCPClient client("127.0.0.1", server.Port());
    Events ev;
    ev.Attach(client);
    const int32_t argument = 3;
    // The same tagged reply through Request, which leaves the caller's 3 alone, so the tag 777
    // shows only in the handler. The empty text also covers a request whose text length is zero.
    EXPECT_TRUE(client.Request(argument, cQTCPTaggedDataQuery, nullptr, ""));
    EXPECT_EQ(ev.dataArgument, 777);  // the handler sees the tag
    EXPECT_EQ(argument, 3);
}

// Replies that are not an answer: each gives false or an error, never a hang.
TEST(QTCPClient, FaultyServers) {
    struct Row {
        const char* name;
        int32_t type;
        std::function<void(TcpSocket&, Received&)> script;
        // The rows follow a pattern: a connection that breaks, stalls or announces too much data
        // throws, while a readable but unacceptable reply makes Request return false.
        bool throws;   // EQSError with a message, else false
        int errors;    // OnError calls
        const char* errorPart;
    };
    const Row rows[] = {
        {"wrong greeting: nothing is sent", cQTCPDataQuery,
         [](TcpSocket& s, Received& r) {
             s.WriteInt32(0x12345678);
             char c;
             // Waits until the client sends something or closes; a result of 0 means it closed
             // without sending. streamSent serves as the flag here, as this script never calls
             // ReadRequest.
             r.streamSent = s.ReadSome(&c, 1) != 0;  // true when the client sent anything
         },
         false, 0, "greeting"},
        {"ping answered with another value", cQTCPPing,
         [](TcpSocket& s, Received& r) {
             s.WriteInt32(cQTCPGreeting);
             ReadRequest(s, r);
             s.WriteInt32(cQTCPPing);
             s.WriteInt32(cQTCPGreeting + 1);
         },
         false, 0, "ping"},
        {"error reply goes to OnError", cQTCPDataQuery,
         [](TcpSocket& s, Received& r) {
             s.WriteInt32(cQTCPGreeting);
             ReadRequest(s, r);
             s.WriteInt32(cQTCPErrorHandlerFailed);
         },
         false, 1, "answered"},
        {"empty data reply", cQTCPDataQuery,
         [](TcpSocket& s, Received& r) {
             s.WriteInt32(cQTCPGreeting);
             ReadRequest(s, r);
             s.WriteInt32(cQTCPDataQuery);
             // A length of zero counts as a failure, not as an empty answer: Request returns false
             // and OnData is not called.
             s.WriteInt32(0);
         },
         false, 0, "no data"},
        {"oversized announced size", cQTCPDataQuery,
         [](TcpSocket& s, Received& r) {
             s.WriteInt32(cQTCPGreeting);
             ReadRequest(s, r);
             s.WriteInt32(cQTCPDataQuery);
             // This is 2147483632 in decimal, the number expected in the message. No data follows,
             // so the client has to refuse on the announced size alone; had it tried to read, the
             // error would be about the closed connection.
             s.WriteInt32(0x7FFFFFF0);
         },
         true, 0, "announced 2147483632 bytes"},
        {"short data reply", cQTCPTaggedDataQuery,
         [](TcpSocket& s, Received& r) {
             s.WriteInt32(cQTCPGreeting);
             ReadRequest(s, r);
             s.WriteInt32(cQTCPTaggedDataQuery);
             s.WriteInt32(1);
             // Announces 100 bytes but sends 10, and the socket closes when the script returns.
             // The part that did arrive must not be handed to OnData.
             s.WriteInt32(100);
             s.WriteAll("only ten b", 10);
         },
         true, 0, "closed by peer"},
        {"server closes without a greeting", cQTCPPing, [](TcpSocket&, Received&) {}, true, 0,
         "closed by peer"},
        {"server never answers: time-out", cQTCPIntegerQuery,
         [](TcpSocket& s, Received& r) {
             s.WriteInt32(cQTCPGreeting);
             ReadRequest(s, r);
             char c;
             try {
                 // Keeps the connection open. Returning at once would close it, and the client
                 // would report a closed peer instead of the time-out this row is about.
                 s.ReadSome(&c, 1);  // until the client gives up
             } catch (const std::exception&) {
             }
         },
         true, 0, "Time-out"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LoopbackServer server(r.script);
        TQTCPClient client("127.0.0.1", server.Port());
        // Far below the server's own 5000, so in the silent row the client is the one that gives
        // up first.
        client.ReadTimeOutMs = 300;
        Events ev;
        ev.Attach(client);
        bool result = false;
        std::string message;
        try {
            result = client.Request(1, r.type, nullptr, "x");
        } catch (const EQSError& e) {
            message = e.what();
        }
        // An empty message stands for no exception, so an EQSError without text would fail the
        // rows that expect a throw.
        EXPECT_EQ(!message.empty(), r.throws) << message;
        EXPECT_FALSE(result);
        EXPECT_EQ(ev.errors, r.errors);
        EXPECT_EQ(ev.dataCalls, 0);
        // LastError has to hold the reason on both paths, whether Request threw or returned false.
        EXPECT_NE(client.LastError().find(r.errorPart), std::string::npos) << client.LastError();
        EXPECT_EQ(client.GetBusy(), 0);
        if (r.errors) {
            EXPECT_EQ(ev.errorReply, cQTCPErrorHandlerFailed);
        }
        EXPECT_FALSE(server.received.streamSent);  // set only by the greeting row

    }
}

TEST(QTCPClient, NoServerAndUnknownRequestType) {
    // Listening and closing again yields a port number on which nobody should be listening, so the
    // connection attempt fails.
    platform::TcpListener closed;
    closed.Listen("127.0.0.1", 0);
    const int port = closed.Port();
    closed.Close();
    TQTCPClient client("127.0.0.1", port);
    EXPECT_THROW(client.Request(0, cQTCPPing), EQSError);
    EXPECT_EQ(client.GetBusy(), 0);
    try {
        // There is still no server on this port, so getting this message rather than a connection
        // error shows that the type is checked before connecting.
        client.Request(0, 5);
        FAIL();
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Client/Server does not support requested data type.");
    }
}

// The handler runs inside Request, so destroying the client there would pull the object away from
// under the running call. Destroy throws instead, and the exception travels out of the handler and
// through Request to the test.
TEST(QTCPClient, DestroyFromItsOwnHandlerIsRefused) {
    LoopbackServer server(Serve);
    auto* client = new TQTCPClient("127.0.0.1", server.Port());
    client->OnData = [](TQTCPClient* c, int32_t, const std::string&) { c->Destroy(); };
    try {
        client->Request(0, cQTCPDataQuery, nullptr, "a");
        FAIL();
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Client cannot be destroyed while communicating!");
    }
    // The busy count must return to zero even when an exception cuts the request short. The client
    // is still intact, and Destroy is accepted now that no request is running.
    EXPECT_EQ(client->GetBusy(), 0);
    client->Destroy();
}

} // namespace
