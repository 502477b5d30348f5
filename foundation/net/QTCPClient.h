#pragma once
// The client half of the program's integer-coded request protocol over TCP:
// one connection, one exchange (greeting, request, reply). The map-object
// data servers and the program's own script server speak the server half.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class TcpSocket;
}

// The protocol's greeting: the first integer a server sends on a new
// connection, and the second of its ping reply. Client, script server and
// data servers all use this one value.
constexpr int32_t cQTCPGreeting = 0x51C0B8E7;

// Request types; a reply starts with the request's own type.
constexpr int32_t cQTCPPing = 0x02DCF1EC;
constexpr int32_t cQTCPIntegerQuery = 0x02DCF1ED;
constexpr int32_t cQTCPDataQuery = 0x02B3453A;
constexpr int32_t cQTCPDataStreamQuery = 0x296A2BE4;
constexpr int32_t cQTCPTaggedDataQuery = 0x01C7EC5B;
constexpr int32_t cQTCPTaggedDataStreamQuery = 0x01C077EE;

// Error replies a server sends in place of the reply type.
constexpr int32_t cQTCPErrorNotHandled = 0x01F6171B;
constexpr int32_t cQTCPErrorHandlerFailed = 0x0160110E;
constexpr int32_t cQTCPErrorUnknownRequest = 0x012FA43C;

class TQTCPClient {
public:
    using TErrorEvent = std::function<void(TQTCPClient* Client, int32_t Argument, int32_t ReplyType,
                                           int32_t RequestType)>;
    using TDataEvent =
        std::function<void(TQTCPClient* Client, int32_t Argument, const std::string& Stream)>;
    using TIntegerEvent = std::function<void(TQTCPClient* Client, int32_t Argument, int32_t Value)>;

    TQTCPClient(const std::string& Host, int Port);
    virtual ~TQTCPClient();
    TQTCPClient(const TQTCPClient&) = delete;
    TQTCPClient& operator=(const TQTCPClient&) = delete;

    // Frees a client made with new; refused while an exchange runs (a handler
    // that frees its own client) with "Client cannot be destroyed while
    // communicating!".
    void Destroy();

    // One exchange. True when a reply of the requested type came and was
    // handled; false on a wrong greeting, an error reply or an empty data
    // reply (LastError() then says why). Connection failures, time-outs, short
    // replies and a reply size beyond MaxReplySize raise EQSError. A tagged
    // reply's tag replaces Argument. Text and Stream are raw bytes; Stream is
    // sent only with the two stream request types.
    bool RequestEx(int32_t& Argument, int32_t RequestType, const std::string* Stream = nullptr,
                   const std::string& Text = std::string());
    bool Request(int32_t Argument, int32_t RequestType, const std::string* Stream = nullptr,
                 const std::string& Text = std::string());

    const std::string& GetHost() const { return Host; }
    int GetPort() const { return Port; }
    int32_t GetGreeting() const { return Greeting; }
    int GetBusy() const { return Busy; }
    const std::string& LastError() const { return ErrorText; }

    // Waits longer than these end the exchange with an error.
    int ConnectTimeOutMs = 10000;
    int ReadTimeOutMs = 30000;
    // The largest data reply accepted; a larger announced size is refused
    // before anything is allocated.
    int32_t MaxReplySize = 64 * 1024 * 1024;

    TErrorEvent OnError;
    TDataEvent OnData;
    TIntegerEvent OnInteger;

protected:
    virtual void DoError(int32_t Argument, int32_t ReplyType, int32_t RequestType);
    virtual void DoInteger(int32_t Argument, int32_t Value) {}
    virtual void DoData(int32_t Argument, const std::string& Stream) {}

private:
    bool Exchange(platform::TcpSocket& socket, int32_t& Argument, int32_t RequestType,
                  const std::string* Stream, const std::string& Text);

    std::string Host;
    int Port;
    int32_t Greeting;
    int Busy = 0;
    std::string ErrorText;
};
