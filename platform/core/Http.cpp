/*
 * Runs one blocking libcurl transfer at a time and turns its outcome into stored response fields
 * or an exception. Get, GetText and Head all go through Perform, which sets up the handle, clears
 * the previous response and starts the transfer. While that runs, libcurl calls back on the same
 * thread: header lines fill the response fields first, and the status found there decides whether
 * body bytes reach the sink. Perform then sorts the result into cancelled, transport failure,
 * refused status or success.
 */
#include "platform/core/Http.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

void GlobalInit() {
    // The global set-up is shared by the whole process, so clients made on several threads at once
    // must not each run it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The casts matter: std::tolower is undefined for negative values, which a plain char above 0x7F
// can be.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

} // namespace

HttpClient::HttpClient() {
    GlobalInit();
    Curl = curl_easy_init();
    if (!Curl) throw HttpError("Cannot start the HTTP client");
}

HttpClient::~HttpClient() {
    if (Curl) curl_easy_cleanup(static_cast<CURL*>(Curl));
}

void HttpClient::Disconnect() {
    // A fresh handle drops the connection cache with the old one.
    if (Curl) curl_easy_cleanup(static_cast<CURL*>(Curl));
    // This may yield null; Perform tests for that before using the handle.
    Curl = curl_easy_init();
}

std::string HttpClient::Header(std::string_view name) const {
    std::string value;
    for (const std::string& line : RawHeaders) {
        size_t colon = line.find(':');
        // Assigning without leaving the loop is what makes the last of several equal headers win.
        if (colon != std::string::npos && SameName(Trim(line.substr(0, colon)), name))
            value = Trim(std::string_view(line).substr(colon + 1));
    }
    return value;
}

size_t HttpClient::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    const size_t n = size * count;
    static_cast<HttpClient*>(self)->TakeHeaderLine(std::string_view(data, n));
    // Any count other than the one delivered makes libcurl fail the transfer.
    return n;
}

void HttpClient::TakeHeaderLine(std::string_view raw) {
    const std::string line = Trim(raw);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response head (after a 100 Continue or a redirect too).
        RawHeaders.clear();
        HeadersDone = false;
        ResponseContentLength = -1;
        ResponseCode = 0;
        // "HTTP/1.1 404 Not Found" has its spaces at 8 and 12, giving code 404 and reason "Not
        // Found". "HTTP/2 200" has no second space, so its reason is empty. A status such as "20x"
        // or "2000" leaves the code at 0, which later counts as a failure.
        const size_t sp = line.find(' ');
        if (sp != std::string::npos) {
            // The three digits of the status; anything else is no status.
            const char* first = line.data() + sp + 1;
            const char* last = line.data() + line.size();
            auto digit = [](char c) { return c >= '0' && c <= '9'; };
            if (last - first >= 3 && digit(first[0]) && digit(first[1]) && digit(first[2]) &&
                (last - first == 3 || first[3] == ' '))
                ResponseCode = (first[0] - '0') * 100 + (first[1] - '0') * 10 + (first[2] - '0');
        }
        const size_t sp2 = sp == std::string::npos ? std::string::npos : line.find(' ', sp + 1);
        ResponseReason = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
        if (OnStatus) OnStatus(HttpStatus::Connected);
        return;
    }
    if (line.empty()) {
        // An interim 1xx head ends with an empty line too but announces no body, and HeadersDone
        // keeps OnWorkBegin to one call per head.
        if (ResponseCode >= 200 && !HeadersDone) {
            HeadersDone = true;
            const std::string length = Header("Content-Length");
            if (!length.empty()) {
                int64_t v = -1;
                auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), v);
                // The number must fill the whole value: "12x" or "-5" leaves the length unknown at
                // -1.
                if (ec == std::errc() && end == length.data() + length.size() && v >= 0) ResponseContentLength = v;
            }
            if (OnWorkBegin) OnWorkBegin(ResponseContentLength);
        }
        return;
    }
    RawHeaders.push_back(line);
}

size_t HttpClient::WriteCallback(char* data, size_t size, size_t count, void* self) {
    auto* c = static_cast<HttpClient*>(self);
    const size_t n = size * count;
    // An error page or a redirect's page is not the body asked for.
    if (c->ResponseCode < 200 || c->ResponseCode >= 300) return n;
    if (c->Sink && !(*c->Sink)(data, n)) {
        // Answering 0 makes libcurl end with CURLE_WRITE_ERROR; the flag lets Perform tell this
        // refusal from other write errors.
        c->SinkRefused = true;
        return 0;
    }
    c->Received += static_cast<int64_t>(n);
    if (c->OnWork) c->OnWork(c->Received);
    return n;
}

int HttpClient::ProgressCallback(void* self, int64_t, int64_t, int64_t, int64_t) {
    auto* c = static_cast<HttpClient*>(self);
    // A nonzero answer makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
    return c->AbortRequested.load() ? 1 : 0;
}

void HttpClient::Perform(const std::string& url, bool head,
                         const std::function<bool(const char*, size_t)>* sink) {
    CURL* curl = static_cast<CURL*>(Curl);
    if (!curl) throw HttpError("Cannot start the HTTP client");
    // Clears the options of the last request, such as its range or HEAD mode, but keeps the live
    // connections for reuse. Every option must therefore be set again below.
    curl_easy_reset(curl);
    std::string full = url;
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        full = "http://" + Host + ":" + std::to_string(Port) + (url.rfind('/', 0) == 0 ? "" : "/") + url;
    // Tested on the completed address, so a URL that was filled in from Host and Port is always
    // refused in this mode.
    if (HttpsOnly && full.rfind("https://", 0) != 0)
        throw HttpError("Only https addresses are allowed: " + full);
    curl_easy_setopt(curl, CURLOPT_URL, full.c_str());
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, HttpsOnly ? "https" : "http,https");
    // Redirects are answers like any other (refused below), never followed.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, CaFile.c_str());
    if (!UserAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent.c_str());
    if (!UserName.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, UserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, Password.c_str());
    }
    if (TimeOutMs > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeOutMs));
        // No byte for the whole time-out ends the transfer.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Whole seconds, rounded up: 1500 ms becomes 2, and 1 ms becomes 1 rather than 0, which
        // would switch the limit off.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((TimeOutMs + 999) / 1000));
    }
    if (UseProxy && !ProxyServer.empty()) {
        const std::string proxy = ProxyServer + ":" + std::to_string(ProxyPort);
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
        if (!ProxyUser.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, ProxyUser.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
        }
    } else {
        // Not even the environment's proxy.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }
    std::string range;
    if (!head && RangeStart >= 0) {
        // A start of 0 and an end of 499 give "0-499"; a start of 500 with an end of -1 gives
        // "500-".
        range = std::to_string(RangeStart) + "-" + (RangeEnd >= 0 ? std::to_string(RangeEnd) : "");
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    }
    curl_slist* headers = nullptr;
    for (const std::string& h : RequestHeaders) headers = curl_slist_append(headers, h.c_str());
    // libcurl does not copy this list, so it is freed only after the transfer.
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpClient::HeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpClient::WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpClient::ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    // Cleared before connecting, so a request that fails early leaves no trace of the previous
    // response.
    ResponseCode = 0;
    ResponseReason.clear();
    RawHeaders.clear();
    ResponseContentLength = -1;
    HeadersDone = false;
    Received = 0;
    Sink = sink;
    SinkRefused = false;
    if (OnStatus) {
        OnStatus(HttpStatus::Resolving);
        OnStatus(HttpStatus::Connecting);
    }
    // An abort asked for beforehand skips the transfer altogether. The flag is not reset here, so
    // later requests end the same way until ClearAbort.
    CURLcode rc = AbortRequested.load() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl);
    Sink = nullptr;
    curl_slist_free_all(headers);
    // These two are reported after a failure as well, before any exception is raised.
    if (OnStatus) {
        OnStatus(HttpStatus::Disconnecting);
        OnStatus(HttpStatus::Disconnected);
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK || (rc == CURLE_WRITE_ERROR && SinkRefused))
        throw HttpAborted();
    if (rc != CURLE_OK) {
        std::string text = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
        throw HttpError(text);
    }
    // Checked last, since a status means something only once the transfer itself has worked. The
    // response fields stay filled for the catcher to read.
    if (ResponseCode < 200 || ResponseCode >= 300) throw HttpProtocolError(ResponseCode, ResponseReason);
}

void HttpClient::Get(const std::string& url, const std::function<bool(const char*, size_t)>& sink) {
    Perform(url, false, &sink);
}

// Collects the whole body in memory; when Perform throws, the part received so far is lost.
std::string HttpClient::GetText(const std::string& url) {
    std::string text;
    std::function<bool(const char*, size_t)> sink = [&text](const char* d, size_t n) {
        text.append(d, n);
        return true;
    };
    Perform(url, false, &sink);
    return text;
}

// No body arrives, so the answer is read from the response fields afterwards.
void HttpClient::Head(const std::string& url) { Perform(url, true, nullptr); }

} // namespace platform
