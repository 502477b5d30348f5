/*
 * Serves scripted replies from a background thread, one connection for each reply and in the order
 * given. Each request is recorded before its answer goes out, so a client that has its reply can
 * already find the request in the list. The mutex guards the requests and the error text, which
 * the test's thread reads by copy.
 */
#include "mapdata/trees/tests/support/FakeDataServer.h"

#include "foundation/net/QTCPClient.h"

namespace testsupport {

namespace {

// Reads a length and then that many bytes; a zero or negative length gives an empty string.
std::string ReadBytes(platform::TcpSocket& s)
{
    const int32_t n = s.ReadInt32();
    std::string data(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) s.ReadExact(data.data(), data.size());
    return data;
}

} // namespace

FakeDataServer::FakeDataServer(std::vector<DataServerReply> replies)
{
    // Port 0 lets the system pick a free one. Listening starts before the thread does, so Port()
    // is valid once the constructor returns.
    listener_.Listen("127.0.0.1", 0);
    thread_ = std::thread([this, replies] {
        for (const DataServerReply& reply : replies) {
            try {
                platform::TcpSocket s = listener_.Accept(5000);
                s.SetTimeOut(5000);
                s.WriteInt32(cQTCPGreeting);
                DataServerRequest r;
                r.Argument = s.ReadInt32();
                r.Type = s.ReadInt32();
                r.Text = ReadBytes(s);
                if (r.Type == cQTCPDataStreamQuery || r.Type == cQTCPTaggedDataStreamQuery) r.Stream = ReadBytes(s);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(r);
                }
                // A scripted type other than the request's ends the answer here, without tag or
                // payload.
                s.WriteInt32(reply.ReplyType ? reply.ReplyType : r.Type);
                if (reply.ReplyType == 0 || reply.ReplyType == r.Type) {
                    s.WriteInt32(reply.Tag);
                    s.WriteInt32(static_cast<int32_t>(reply.Payload.size()));
                    s.WriteAll(reply.Payload.data(), reply.Payload.size());
                }
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(mutex_);
                // The first failure ends the script, leaving later replies unsent.
                error_ = e.what();
                return;
            }
        }
    });
}

FakeDataServer::~FakeDataServer() { Join(); }

void FakeDataServer::Join()
{
    if (thread_.joinable()) thread_.join();
}

std::vector<DataServerRequest> FakeDataServer::Requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string FakeDataServer::Error()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

} // namespace testsupport
