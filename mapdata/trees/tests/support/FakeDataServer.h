#pragma once
// A map-object data server on a free loopback port for the tests: it speaks
// the server half of the TCP request protocol and answers each connection
// with the next scripted reply (reply type, tag and payload).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Socket.h"

namespace testsupport {

struct DataServerReply {
    int32_t Tag = 0;
    std::string Payload;
    // 0: the request's own type.
    int32_t ReplyType = 0;
};

// What the server read from one connection.
struct DataServerRequest {
    int32_t Argument = 0, Type = 0;
    std::string Text, Stream;
};

class FakeDataServer {
public:
    explicit FakeDataServer(std::vector<DataServerReply> replies);
    ~FakeDataServer();
    int Port() const { return listener_.Port(); }
    // Waits for the server to finish its connections.
    void Join();
    std::vector<DataServerRequest> Requests();
    std::string Error();

private:
    platform::TcpListener listener_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<DataServerRequest> requests_;
    std::string error_;
};

} // namespace testsupport
