/*
 * Tests a TCP query server from both ends of the wire: raw bytes sent by a python3 script pin the
 * exact protocol, and the project's own client shows that the two sides agree. TestServer
 * overrides the handlers with answers that reveal their input, so an expected reply can be worked
 * out by hand. Servers are built with port 0, and GetPort is asked for the real port once they are
 * active. Handlers run on connection threads, so what they share with a test is atomic, and
 * stopping the server joins those threads.
 */
#include "foundation/net/QTCPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

#include "foundation/net/QTCPClient.h"
#include "platform/core/Socket.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::TempDir;

namespace {

// Handlers that show what they were given.
class TestServer : public TQTCPServer {
public:
    TestServer() : TQTCPServer(0) {}
    // Stops here rather than in the base destructor: connection threads may still be calling the
    // overrides and counting in calls, and both belong to this derived part, which is gone once
    // its destructor ends.
    ~TestServer() override { SetActive(false); }
    std::atomic<int> calls{0};

protected:
    // Adding 1000 makes a parsed 0 visible: the text "abc" is passed as 0 and answers 1000, while
    // " -5\r\n" answers 995.
    bool HandleIntegerQuery(int32_t& Result, int32_t Number, int32_t Argument) override {
        ++calls;
        Result = Number + 1000;
        return true;
    }
    // Reports the data's size and the text as received, which shows the trimming: "\t hi \n" with
    // no data gives "len=0:hi", 8 bytes.
    bool HandleDataQuery(std::string& Reply, const std::string& Request, const std::string& Text,
                         int32_t Argument) override {
        ++calls;
        Reply = "len=" + std::to_string(Request.size()) + ":" + Text;
        return true;
    }
    // Two texts steer the outcome: "raise" throws, and "empty" leaves Reply unset yet counts as
    // handled, so the client gets size 0. Otherwise the text comes back in brackets. The argument
    // goes back raised by one, 41 as 42, which shows that the reply carries the handler's value
    // and not the request's.
    bool HandleTextArgQuery(std::string& Reply, const std::string& Text, int32_t& Argument) override {
        ++calls;
        if (Text == "raise") throw std::runtime_error("handler failed");
        if (Text != "empty") Reply = "[" + Text + "]";
        Argument += 1;
        return true;
    }
    // Reversing the data proves that the bytes went through the handler. Argument is left alone,
    // so the reply repeats the one sent.
    bool HandleDataArgQuery(std::string& Reply, const std::string& Request, const std::string& Text,
                            int32_t& Argument) override {
        ++calls;
        Reply.assign(Request.rbegin(), Request.rend());
        return true;
    }
};

// Eight hex digits, most significant first, which is the byte order on the wire. The cast gives
// negative values their two's complement form: -4 becomes "fffffffc".
std::string Hex32(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", static_cast<unsigned>(v));
    return b;
}
std::string HexText(const std::string& s) {
    std::string out;
    char b[4];
    // Bytes are taken as unsigned so that one above 0x7f prints as two digits; a negative char
    // would widen to eight and be cut off by the small buffer.
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// Sends each request with a raw python3 socket on 127.0.0.1 (one connection
// each, one python run for all) and answers what came back until the server
// closed ("|timeout" when it did not within 5 s).
std::vector<std::string> PythonExchanges(const TempDir& dir, int port, const std::vector<std::string>& hexes) {
    const std::string script = dir / "raw.py", input = dir / "requests.txt";
    {
        // Both streams live in this inner block so that they are flushed and closed before python
        // opens the files.
        std::ofstream f(script);
        f << "import socket, sys\n"
             "for line in open(sys.argv[2]).read().split('\\n')[:-1]:\n"
             "    s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=5)\n"
             "    s.sendall(bytes.fromhex(line))\n"
             "    got, tail = b'', ''\n"
             "    try:\n"
             "        while True:\n"
             "            b = s.recv(65536)\n"
             "            if not b: break\n"
             "            got += b\n"
             "    except socket.timeout:\n"
             "        tail = '|timeout'\n"
             "    except ConnectionResetError:\n"
             "        pass\n"
             "    s.close()\n"
             "    print(got.hex() + tail, flush=True)\n";
        std::ofstream in(input);
        // Every request ends with a newline, even the last, because the script drops the piece
        // after the final newline. An empty request thus becomes a blank line and still opens a
        // connection that sends nothing.
        for (const auto& h : hexes) in << h << "\n";
    }
    const std::string cmd = "python3 " + script + " " + std::to_string(port) + " " + input;
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    // An empty list tells the caller that the shell could not be started; the comparison of sizes
    // or lists in the test then fails.
    if (!p) return lines;
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    std::istringstream is(out);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    return lines;
}

// Lays out argument, opcode, text length and text, all as hex. With argument 0 and text "abc" the
// end is "00000003616263". Opcodes that also take data need a length and the bytes appended by the
// caller.
std::string Request(int32_t arg, int32_t op, const std::string& text) {
    return Hex32(arg) + Hex32(op) + Hex32(static_cast<int32_t>(text.size())) + HexText(text);
}

// Local addresses listening on Port, from the kernel's socket tables.
std::vector<std::string> ListeningAddresses(int port) {
    std::vector<std::string> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream f(table);
        std::string line;
        // Drops the table's heading line. A table that cannot be opened simply adds no addresses.
        std::getline(f, line);
        while (std::getline(f, line)) {
            std::istringstream is(line);
            std::string slot, local, remote, state;
            is >> slot >> local >> remote >> state;
            // The local column is address:port in hex, so "0100007F:1F90" is port 8080. IPv6
            // addresses stand there as 32 digits without colons, so the first colon is the
            // separator in both tables. State 0A marks a listening socket.
            const size_t colon = local.find(':');
            if (state != "0A" || colon == std::string::npos) continue;
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) out.push_back(local.substr(0, colon));
        }
    }
    return out;
}

} // namespace

TEST(QTCPServer, AnswersEachRequestOnTheWireAsTheProtocolSays) {
    TestServer server;
    // Longer than the python client waits: a request that is not refused at
    // once shows as "|timeout".
    server.ReadTimeOutMs = 8000;
    server.SetActive(true);
    ASSERT_TRUE(server.GetActive());
    TempDir dir;
    const std::string greet = Hex32(cQTCPGreeting);
    struct Row {
        const char* name;
        std::string send, expect;
    };
    // The server greets on connecting, so every expected answer starts with the greeting, and a
    // greeting alone means that the connection was closed without a reply. In the negative-length
    // row, substr(0, 16) keeps the argument and opcode, 8 bytes, and replaces the text length by
    // -4, followed by a data length of -1.
    const Row rows[] = {
        {"ping", Request(7, cQTCPPing, "ignored"), greet + Hex32(cQTCPPing) + greet},
        {"integer query with a text that is no number passes 0", Request(0, cQTCPIntegerQuery, "abc"),
         greet + Hex32(cQTCPIntegerQuery) + Hex32(1000)},
        {"integer query", Request(0, cQTCPIntegerQuery, " -5\r\n"), greet + Hex32(cQTCPIntegerQuery) + Hex32(995)},
        {"text query with neither handler nor event", Request(0, cQTCPDataQuery, "x"), greet + Hex32(cQTCPErrorNotHandled)},
        {"unknown opcode after its text", Request(0, 5, "xyz"), greet + Hex32(cQTCPErrorUnknownRequest)},
        {"data query with no data, text trimmed", Request(0, cQTCPDataStreamQuery, "\t hi \n") + Hex32(0),
         greet + Hex32(cQTCPDataStreamQuery) + Hex32(8) + HexText("len=0:hi")},
        {"negative lengths read as empty", Request(0, cQTCPDataStreamQuery, "") .substr(0, 16) + Hex32(-4) + Hex32(-1),
         greet + Hex32(cQTCPDataStreamQuery) + Hex32(6) + HexText("len=0:")},
        {"tagged text query echoes the handler's argument", Request(41, cQTCPTaggedDataQuery, "ab"),
         greet + Hex32(cQTCPTaggedDataQuery) + Hex32(42) + Hex32(4) + HexText("[ab]")},
        {"an empty reply is the opcode and size 0", Request(1, cQTCPTaggedDataQuery, "empty"),
         greet + Hex32(cQTCPTaggedDataQuery) + Hex32(2) + Hex32(0)},
        {"a raising handler", Request(0, cQTCPTaggedDataQuery, "raise"), greet + Hex32(cQTCPErrorHandlerFailed)},
        {"tagged data query", Request(9, cQTCPTaggedDataStreamQuery, "") + Hex32(3) + HexText("abc"),
         greet + Hex32(cQTCPTaggedDataStreamQuery) + Hex32(9) + Hex32(3) + HexText("cba")},
        {"text of 4 KiB is read", Request(0, cQTCPIntegerQuery, std::string(4096, ' ')),
         greet + Hex32(cQTCPIntegerQuery) + Hex32(1000)},
        {"text over 4 KiB closes the connection", Hex32(0) + Hex32(cQTCPIntegerQuery) + Hex32(4097), greet},
        {"data over 1 MiB closes the connection",
         Request(0, cQTCPTaggedDataStreamQuery, "") + Hex32(1024 * 1024 + 1), greet},
        {"a huge announced text closes the connection", Hex32(0) + Hex32(cQTCPPing) + Hex32(0x7FFFFFFF), greet},
    };
    std::vector<std::string> sends;
    for (const auto& row : rows) sends.push_back(row.send);
    const auto got = PythonExchanges(dir, server.GetPort(), sends);
    // Must be an assertion that ends the test: the loop below uses one index for both lists.
    ASSERT_EQ(got.size(), std::size(rows));
    for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], rows[k].expect) << rows[k].name;
    EXPECT_EQ(server.GetExchangeCount(), 0);

    // A client that sends nothing, or stops halfway, gets the end after the
    // read time-out.
    server.SetActive(false);
    // The new time-out is set while the server is stopped. At 300 ms it lies well below the
    // script's 5 s, so the server's close arrives before the script would report "|timeout".
    server.ReadTimeOutMs = 300;
    server.SetActive(true);
    // The second request holds an argument and an opcode but no text length, so the server is left
    // waiting in the middle of it.
    EXPECT_EQ(PythonExchanges(dir, server.GetPort(), {"", Hex32(0) + Hex32(cQTCPPing)}),
              (std::vector<std::string>{greet, greet}));
}

TEST(QTCPServer, TheClientSpeaksToIt) {
    TestServer server;
    server.SetActive(true);
    TQTCPClient client("127.0.0.1", server.GetPort());
    EXPECT_TRUE(client.Request(0, cQTCPPing));
    int32_t value = 0;
    client.OnInteger = [&](TQTCPClient*, int32_t, int32_t v) { value = v; };
    EXPECT_TRUE(client.Request(0, cQTCPIntegerQuery, nullptr, "25"));
    EXPECT_EQ(value, 1025);
    std::string data;
    client.OnData = [&](TQTCPClient*, int32_t, const std::string& d) { data = d; };
    const std::string stream = "xyz";
    int32_t arg = 5;
    // The argument goes in and comes back through the same variable. The data handler does not
    // touch it, so 5 returns as 5.
    EXPECT_TRUE(client.RequestEx(arg, cQTCPTaggedDataStreamQuery, &stream));
    EXPECT_EQ(data, "zyx");
    EXPECT_EQ(arg, 5);
    int32_t errorReply = 0;
    client.OnError = [&](TQTCPClient*, int32_t, int32_t reply, int32_t) { errorReply = reply; };
    // TestServer overrides no handler for this opcode and sets no event, so the request returns
    // false and OnError receives the server's error code.
    EXPECT_FALSE(client.Request(0, cQTCPDataQuery, nullptr, "t"));
    EXPECT_EQ(errorReply, cQTCPErrorNotHandled);
}

TEST(QTCPServer, EventsAnswerWhatTheHandlersLeave) {
    // The plain server class is used here so that its events get the queries; TestServer's integer
    // override would answer first.
    TQTCPServer server(0);
    int activated = 0, deactivated = 0;
    server.OnActivated = [&](TQTCPServer*) { ++activated; };
    server.OnDeactivated = [&](TQTCPServer*) { ++deactivated; };
    server.OnTextQuery = [](TQTCPServer*, std::string& reply, const std::string& text, int32_t) { reply = text + "!"; };
    server.OnIntegerQuery = [](TQTCPServer*, int32_t n, int32_t a) { return n * a; };
    server.SetActive(true);
    // Repeating a state must not fire its event again, which the two counts of 1 at the end check.
    server.SetActive(true);
    TQTCPClient client("127.0.0.1", server.GetPort());
    std::string data;
    int32_t value = 0;
    client.OnData = [&](TQTCPClient*, int32_t, const std::string& d) { data = d; };
    client.OnInteger = [&](TQTCPClient*, int32_t, int32_t v) { value = v; };
    EXPECT_TRUE(client.Request(0, cQTCPDataQuery, nullptr, "hey"));
    EXPECT_EQ(data, "hey!");
    EXPECT_TRUE(client.Request(3, cQTCPIntegerQuery, nullptr, "7"));
    EXPECT_EQ(value, 21);
    server.SetActive(false);
    server.SetActive(false);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(deactivated, 1);
}

TEST(QTCPServer, ListensOnLoopbackOnly) {
    TestServer server;
    server.SetActive(true);
    const auto addresses = ListeningAddresses(server.GetPort());
    // Without this the loop over an empty list would pass and prove nothing.
    ASSERT_FALSE(addresses.empty());
    for (const auto& a : addresses) {
        EXPECT_TRUE(a == "0100007F" || a == "00000000000000000000000001000000") << a;
    }
    server.SetActive(false);
    EXPECT_TRUE(ListeningAddresses(server.GetPort()).empty());
}

TEST(QTCPServer, RefusesANinthConnectionAndStopsWithConnectionsOpen) {
    TestServer server;
    server.SetActive(true);
    std::vector<platform::TcpSocket> open(8);
    for (auto& s : open) {
        s.Connect("127.0.0.1", server.GetPort(), 5000);
        s.SetTimeOut(5000);
        // Reading the greeting proves that the server has taken this connection, so all eight
        // places are filled before the ninth tries.
        EXPECT_EQ(s.ReadInt32(), cQTCPGreeting);
    }
    platform::TcpSocket ninth;
    ninth.Connect("127.0.0.1", server.GetPort(), 5000);
    ninth.SetTimeOut(5000);
    // Connecting succeeds for the ninth as well; the refusal shows when it reads and finds no
    // greeting. It is not counted as an exchange either.
    EXPECT_THROW(ninth.ReadInt32(), platform::SocketError);
    EXPECT_EQ(server.GetExchangeCount(), 8);
    // Stopping closes the eight waiting connections and joins their threads.
    server.SetActive(false);
    EXPECT_EQ(server.GetExchangeCount(), 0);
    for (auto& s : open) EXPECT_THROW(s.ReadInt32(), platform::SocketError);
}

TEST(QTCPServer, ManyClientsOnManyThreadsAtOnce) {
    TestServer server;
    server.SetActive(true);
    constexpr int kThreads = 4, kEach = 40; // at most eight connections, lingering ones included
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable t is captured by value because it changes while the threads are
        // running; the rest is shared by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                TQTCPClient client("127.0.0.1", server.GetPort());
                std::string data;
                client.OnData = [&](TQTCPClient*, int32_t, const std::string& d) { data = d; };
                // The text differs for each request, so an answer delivered to the wrong client
                // would not match: thread 2 in round 13 sends "2-13" and expects "31-2".
                const std::string stream = std::to_string(t) + "-" + std::to_string(i);
                int32_t arg = t;
                // An exception that left the thread's function would end the whole test program.
                try {
                    if (client.RequestEx(arg, cQTCPTaggedDataStreamQuery, &stream) &&
                        data == std::string(stream.rbegin(), stream.rend()))
                        ++good;
                } catch (const std::exception&) {
                    // a refused ninth connection fails only this request
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    // 4 threads with 40 requests make 160, and the handler must have run exactly as often as
    // clients got a right answer.
    EXPECT_EQ(good.load(), kThreads * kEach);
    EXPECT_EQ(server.calls.load(), kThreads * kEach);
    // A connection's thread counts its exchange out just after the client
    // has its answer: stopping joins the threads, then none is left.
    server.SetActive(false);
    EXPECT_EQ(server.GetExchangeCount(), 0);
}
