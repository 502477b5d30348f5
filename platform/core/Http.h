#pragma once
// An HTTP/1.1 client over libcurl, shaped by what the program's web queries
// need: basic authentication, one time-out for connecting and reading, an
// optional proxy with its own login, byte ranges, HEAD, the raw response
// headers, status and progress events, and an abort that another thread may
// ask for. One request at a time per client.
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Transport failures: no connection, time-out, a body shorter than announced.
class HttpError : public std::runtime_error {
public:
    explicit HttpError(const std::string& message) : std::runtime_error(message) {}
};

// The server answered with a status other than success (2xx): an error, or a
// redirect, which is never followed (its body is not the thing asked for).
class HttpProtocolError : public HttpError {
public:
    HttpProtocolError(int code, const std::string& reason)
        : HttpError(std::to_string(code) + " " + reason), Code(code), Reason(reason) {}
    int Code;
    std::string Reason;
};

// The transfer stopped because Abort() was asked for or the body sink refused data.
class HttpAborted : public HttpError {
public:
    HttpAborted() : HttpError("Transfer cancelled") {}
};

enum class HttpStatus { Resolving, Connecting, Connected, Disconnecting, Disconnected };

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Where a URL that starts with "/" goes.
    std::string Host;
    int Port = 80;
    // Basic authentication when UserName is not empty.
    std::string UserName, Password;
    // Connect time-out, and the longest wait for data once connected; 0 none.
    int TimeOutMs = 0;
    std::string UserAgent;
    // Certificates to trust (a PEM file) instead of the system's; empty: the system's.
    std::string CaFile;
    // Only https addresses are fetched; any other raises HttpError before a
    // connection is made. The certificate and the host name are always checked.
    bool HttpsOnly = false;

    bool UseProxy = false;
    std::string ProxyServer;
    int ProxyPort = 0;
    std::string ProxyUser, ProxyPassword;

    // Byte range of the next GET: from RangeStart (-1: no range) to RangeEnd
    // inclusive (-1: to the end).
    int64_t RangeStart = -1;
    int64_t RangeEnd = -1;
    // Extra request header lines ("Name: value").
    std::vector<std::string> RequestHeaders;

    std::function<void(HttpStatus)> OnStatus;
    // The announced body size (-1 unknown) once the headers are in.
    std::function<void(int64_t)> OnWorkBegin;
    // Body bytes of the current request received so far.
    std::function<void(int64_t)> OnWork;

    // The last response: status, reason, header lines, announced body size.
    int ResponseCode = 0;
    std::string ResponseReason;
    std::vector<std::string> RawHeaders;
    int64_t ResponseContentLength = -1;
    // Value of the last header of that name (any letter case); empty if none.
    std::string Header(std::string_view name) const;
    // Reads one line of a response head, as the transfer delivers them: a
    // status line starts a new head (after a 100 Continue or a redirect), the
    // empty line ends it, any other line is a header.
    void TakeHeaderLine(std::string_view line);

    // The body goes to Sink as it comes, only for success statuses (2xx); a Sink
    // that answers false stops the transfer (HttpAborted).
    void Get(const std::string& url, const std::function<bool(const char*, size_t)>& sink);
    std::string GetText(const std::string& url);
    void Head(const std::string& url);

    // Thread-safe: the running or next transfer stops at its next progress
    // report and raises HttpAborted.
    void Abort() { AbortRequested.store(true); }
    void ClearAbort() { AbortRequested.store(false); }
    bool AbortPending() const { return AbortRequested.load(); }
    // Closes the kept-alive connection.
    void Disconnect();

private:
    void Perform(const std::string& url, bool head,
                 const std::function<bool(const char*, size_t)>* sink);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, int64_t dlTotal, int64_t dlNow, int64_t, int64_t);

    void* Curl = nullptr;
    std::atomic<bool> AbortRequested{false};
    const std::function<bool(const char*, size_t)>* Sink = nullptr;
    bool SinkRefused = false;
    bool HeadersDone = false;
    int64_t Received = 0;
};

} // namespace platform
