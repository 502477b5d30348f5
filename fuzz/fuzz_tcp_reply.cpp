// Arbitrary bytes as what a data server answers the TCP request client: a
// scripted peer in this process sends them (after the protocol's greeting
// when the first byte asks for it) and closes. Every exchange must end in a
// result or in the program's error, never in a fault or a wait.
#include "foundation/base/QSError.h"
#include "foundation/net/QTCPClient.h"
#include "platform/core/Socket.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A peer on the loopback that answers each connection with the current script.
class ScriptedPeer {
public:
    ScriptedPeer()
    {
        Listener.Listen("127.0.0.1", 0);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return Listener.Port(); }
    void SetScript(std::string script)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Script = std::move(script);
    }

private:
    void Serve()
    {
        for (;;) {
            platform::TcpSocket peer;
            try {
                peer = Listener.Accept(0);
            } catch (const std::exception&) {
                continue;
            }
            std::string script;
            {
                std::lock_guard<std::mutex> lock(Mutex);
                script = Script;
            }
            try {
                peer.SetTimeOut(2000);
                if (!script.empty())
                    peer.WriteAll(script.data(), script.size());
                peer.ShutdownWrite();
                // Take what the client sends until it closes.
                char sink[4096];
                while (peer.ReadSome(sink, sizeof sink) > 0) {
                }
            } catch (const std::exception&) {
            }
        }
    }

    platform::TcpListener Listener;
    std::mutex Mutex;
    std::string Script;
};

const int32_t kRequests[] = {cQTCPPing,           cQTCPIntegerQuery,          cQTCPDataQuery,
                             cQTCPDataStreamQuery, cQTCPTaggedDataQuery, cQTCPTaggedDataStreamQuery};

void Put(std::string& s, int32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Never freed: its thread serves until the process ends.
    static ScriptedPeer& peer = *new ScriptedPeer;
    const uint8_t control = data[0];
    const int32_t request = kRequests[(control & 0x0F) % 6];
    std::string script;
    if (control & 0x10)
        Put(script, cQTCPGreeting);
    if (control & 0x20)
        Put(script, request); // the reply of the request's own type
    script.append(reinterpret_cast<const char*>(data + 1), size - 1);
    peer.SetScript(script);

    TQTCPClient client("127.0.0.1", peer.Port());
    client.ConnectTimeOutMs = 2000;
    client.ReadTimeOutMs = 2000;
    client.MaxReplySize = 1 << 20;
    bool handled = false;
    client.OnData = [&](TQTCPClient*, int32_t, const std::string& stream) {
        handled = true;
        if (stream.empty())
            __builtin_trap(); // an empty reply is no data
    };
    client.OnInteger = [&](TQTCPClient*, int32_t, int32_t) { handled = true; };
    const std::string stream = "abc";
    int32_t argument = 7;
    try {
        client.RequestEx(argument, request, &stream, "text");
    } catch (const EQSError&) {
    }
    if (client.GetBusy() != 0)
        __builtin_trap();
    return 0;
}
