#pragma once
// Web servers for the HTTP client's tests, all on loopback ports: a real
// lighttpd run from a temporary folder, a small scripted server for answers
// a real server would not give, and a small forward proxy with basic login.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Socket.h"

namespace testsupport {

// lighttpd serving Root on a free port: byte ranges, "/norange/" without
// them, "/secret/" behind basic login alice:s3cret, "/slow/" at 16 KB/s,
// and an access log of "request status range" lines. With Tls it speaks
// https only, with a certificate for 127.0.0.1 signed by a CA made for the
// run (CaFile), and redirects "/to-http/x" to http and "/to-https/x" to https.
class Lighttpd {
public:
    explicit Lighttpd(bool Tls = false);
    ~Lighttpd();
    bool Running() const { return Pid > 0; }
    const std::string& Error() const { return StartError; }
    int Port() const { return ListenPort; }
    // "http://127.0.0.1:port/" or "https://127.0.0.1:port/".
    std::string BaseUrl() const;
    std::string CaFile() const { return (Dir / "ca.pem").string(); }
    std::filesystem::path Root() const { return Dir / "www"; }
    void WriteFile(const std::string& relative, const std::string& content);
    // Access-log lines so far (lighttpd writes them as requests end).
    std::vector<std::string> AccessLog() const;

private:
    std::filesystem::path Dir;
    int ListenPort = 0;
    bool UseTls = false;
    int Pid = -1;
    std::string StartError;
};

// One parsed request head.
struct HttpRequest {
    std::string Method, Target;
    std::vector<std::string> Headers;
    std::string Header(const std::string& name) const;
};

// Answers each request with what Handler returns (a complete raw response);
// the connection is closed after each answer.
class ScriptedHttpServer {
public:
    using Handler = std::function<std::string(const HttpRequest&)>;
    explicit ScriptedHttpServer(Handler handler);
    ~ScriptedHttpServer();
    int Port() const { return Listener.Port(); }
    std::vector<HttpRequest> Requests() const;

private:
    void Run();
    Handler Respond;
    platform::TcpListener Listener;
    std::atomic<bool> Stop{false};
    mutable std::mutex Lock;
    std::vector<HttpRequest> Seen;
    std::thread Thread;
};

// A forward proxy that needs "Proxy-Authorization: Basic" with User:Password,
// passes absolute-form requests on to their host and relays the answer.
ScriptedHttpServer::Handler ProxyHandler(const std::string& user, const std::string& password);

std::string Base64(const std::string& text);

// Runs a program with its arguments, waiting; its exit code, -1 when it
// could not run. Its output is dropped.
int RunProgram(const std::vector<std::string>& args);

// n bytes of noise, the same for the same seed: files to serve.
inline std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// A whole file's bytes (empty when it cannot be read).
inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace testsupport
