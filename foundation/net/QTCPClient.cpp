/*
 * Runs the client side of one request: it opens a connection for that request alone, checks the
 * server's greeting, sends the request and hands a good reply to the virtual methods and then to
 * the events. RequestEx sets up the connection and counts it in Busy, which Destroy looks at;
 * Exchange does the talking. An error code from the server ends in false with ErrorText set, a
 * socket failure in an EQSError that names host and port.
 */
#include "foundation/net/QTCPClient.h"

#include <cstdio>

#include "foundation/base/QSError.h"
#include "platform/core/Socket.h"

namespace {

bool IsKnownRequest(int32_t type) {
    switch (type) {
    case cQTCPPing:
    case cQTCPIntegerQuery:
    case cQTCPDataQuery:
    case cQTCPDataStreamQuery:
    case cQTCPTaggedDataQuery:
    case cQTCPTaggedDataStreamQuery: return true;
    default: return false;
    }
}

std::string Hex(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
    return buf;
}

} // namespace

TQTCPClient::TQTCPClient(const std::string& Host, int Port)
    : Host(Host), Port(Port), Greeting(cQTCPGreeting) {}

TQTCPClient::~TQTCPClient() = default;

void TQTCPClient::Destroy() {
    if (Busy > 0) throw EQSError("Client cannot be destroyed while communicating!");
    delete this;
}

void TQTCPClient::DoError(int32_t Argument, int32_t ReplyType, int32_t RequestType) {
    if (OnError) OnError(this, Argument, ReplyType, RequestType);
}

// Argument is a copy here, so the tag of a tagged reply reaches the handlers but not the caller.
bool TQTCPClient::Request(int32_t Argument, int32_t RequestType, const std::string* Stream,
                          const std::string& Text) {
    return RequestEx(Argument, RequestType, Stream, Text);
}

bool TQTCPClient::RequestEx(int32_t& Argument, int32_t RequestType, const std::string* Stream,
                            const std::string& Text) {
    // Checked before Busy rises and before a connection is made, so a refused type leaves no state
    // behind.
    if (!IsKnownRequest(RequestType))
        throw EQSError("Client/Server does not support requested data type.");
    ErrorText.clear();
    ++Busy;
    // Lowers Busy on return and on a throw alike; otherwise one failed request would keep Destroy
    // refusing for good.
    struct BusyGuard {
        int& busy;
        ~BusyGuard() {
            if (busy > 0) --busy;
        }
    } guard{Busy};
    platform::TcpSocket socket;
    try {
        socket.Connect(Host, Port, ConnectTimeOutMs);
        socket.SetTimeOut(ReadTimeOutMs);
        return Exchange(socket, Argument, RequestType, Stream, Text);
    } catch (const platform::SocketError& e) {
        // The socket closes with its scope.
        ErrorText = std::string(e.what()) + " (" + Host + ":" + std::to_string(Port) + ")";
        throw EQSError(ErrorText);
    }
}

bool TQTCPClient::Exchange(platform::TcpSocket& socket, int32_t& Argument, int32_t RequestType,
                           const std::string* Stream, const std::string& Text) {
    const int32_t greeting = socket.ReadInt32();
    if (greeting != Greeting) {
        ErrorText = "The server's greeting " + Hex(greeting) + " is not that of this protocol";
        return false;
    }
    // Lengths travel as signed 32-bit integers; checking both before the first write keeps half a
    // request from being sent.
    if (Text.size() > 0x7FFFFFFF || (Stream && Stream->size() > 0x7FFFFFFF))
        throw EQSError("Request too large");
    socket.WriteInt32(Argument);
    socket.WriteInt32(RequestType);
    socket.WriteInt32(static_cast<int32_t>(Text.size()));
    if (!Text.empty()) socket.WriteAll(Text.data(), Text.size());
    // A stream request carries a length even without a stream, because the server reads one for
    // these two types.
    if (RequestType == cQTCPDataStreamQuery || RequestType == cQTCPTaggedDataStreamQuery) {
        if (Stream && !Stream->empty()) {
            socket.WriteInt32(static_cast<int32_t>(Stream->size()));
            socket.WriteAll(Stream->data(), Stream->size());
        } else {
            socket.WriteInt32(0);
        }
    }

    const int32_t replyType = socket.ReadInt32();
    // An error code from the server arrives in the place of the type, so it lands here and goes to
    // DoError.
    if (replyType != RequestType) {
        ErrorText = "The server answered " + Hex(replyType) + " to request " + Hex(RequestType);
        DoError(Argument, replyType, RequestType);
        return false;
    }
    switch (RequestType) {
    case cQTCPPing: {
        const int32_t echo = socket.ReadInt32();
        if (echo != Greeting) ErrorText = "The server's ping reply " + Hex(echo) + " is wrong";
        return echo == Greeting;
    }
    case cQTCPIntegerQuery: {
        const int32_t value = socket.ReadInt32();
        DoInteger(Argument, value);
        if (OnInteger) OnInteger(this, Argument, value);
        return true;
    }
    default: break;
    }
    // The tag precedes the size, so Argument has changed even when the size then turns out to be
    // 0.
    if (RequestType == cQTCPTaggedDataQuery || RequestType == cQTCPTaggedDataStreamQuery)
        Argument = socket.ReadInt32();
    const int32_t size = socket.ReadInt32();
    if (size < 1) {
        ErrorText = "The server sent no data";
        return false;
    }
    if (size > MaxReplySize) {
        ErrorText = "The server announced " + std::to_string(size) +
                    " bytes of data, more than the " + std::to_string(MaxReplySize) + " accepted";
        throw EQSError(ErrorText);
    }
    std::string data(static_cast<size_t>(size), '\0');
    socket.ReadExact(data.data(), data.size());
    DoData(Argument, data);
    if (OnData) OnData(this, Argument, data);
    return true;
}
