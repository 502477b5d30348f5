// Arbitrary bytes as one connection's request to the TCP request server: a
// socket pair carries them and then their end, and the exchange runs on this
// thread. It must end with a reply or a closed connection, never in a fault
// or a wait beyond its time-out.
#include "foundation/net/QTCPServer.h"
#include "platform/core/Socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

class EchoServer : public TQTCPServer {
public:
    EchoServer() : TQTCPServer(0) { ReadTimeOutMs = 200; }

protected:
    bool HandleIntegerQuery(int32_t& Result, int32_t Number, int32_t) override {
        if (Number == 13) throw std::runtime_error("unlucky");
        Result = Number;
        return true;
    }
    bool HandleDataQuery(std::string& Reply, const std::string& Request, const std::string& Text, int32_t) override {
        Reply = std::to_string(Request.size()) + Text.substr(0, 64);
        return true;
    }
    bool HandleDataArgQuery(std::string& Reply, const std::string& Request, const std::string&,
                            int32_t& Argument) override {
        Reply = Request.substr(0, 256);
        Argument ^= 1;
        return !Request.empty();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static EchoServer server;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    platform::TcpSocket connection(fds[0]);
    platform::TcpSocket peer(fds[1]);
    try {
        peer.SetTimeOut(1000);
        if (size) peer.WriteAll(data, size);
        peer.ShutdownWrite();
    } catch (const std::exception&) {
    }
    server.ServeConnection(connection);
    connection.Close();
    char sink[4096];
    try {
        while (peer.ReadSome(sink, sizeof sink) > 0) {
        }
    } catch (const std::exception&) {
    }
    return 0;
}
