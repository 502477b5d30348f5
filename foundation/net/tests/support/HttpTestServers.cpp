/*
 * Starts the web servers that HTTP client tests talk to on 127.0.0.1. Lighttpd builds a temporary
 * folder, a configuration and, for TLS, its certificates, then launches the real server and waits
 * until it accepts a connection; failures on the way land in StartError. ScriptedHttpServer runs
 * one thread that reads a request head, records it and sends back whatever its handler returns.
 * ProxyHandler is such a handler, which checks the login and forwards the request to its host.
 * Destructors stop the process or thread, so the objects must outlive the clients that use them.
 */
#include "HttpTestServers.h"

#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::string FindLighttpd() {
    // The first executable in this order wins; an empty result makes the constructor report that
    // lighttpd is missing.
    for (const char* p : {"/usr/sbin/lighttpd", "/usr/bin/lighttpd", "/usr/local/sbin/lighttpd"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

int FreePort() {
    platform::TcpListener l;
    // Port 0 lets the system choose. The listener is local to this function, so that lighttpd can
    // bind the chosen port itself.
    l.Listen("127.0.0.1", 0);
    return l.Port();
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts matter because tolower is undefined for negative char values other than EOF. The
    // sizes are equal by now, so one index serves both strings.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reads up to the blank line that ends a request head.
bool ReadHead(platform::TcpSocket& s, HttpRequest& r) {
    // Reads byte by byte so that nothing after the blank line is taken from the socket. Returns
    // false, with r untouched, when the peer closes early or the head grows past 65536 bytes.
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (s.ReadSome(&c, 1) == 0) return false;
        head += c;
        if (head.size() > 65536) return false;
    }
    std::istringstream in(head);
    std::string line;
    std::getline(in, line);
    // Splitting on blanks gives method and target; the HTTP version that follows is dropped.
    std::istringstream first(line);
    first >> r.Method >> r.Target;
    while (std::getline(in, line)) {
        // getline removes the line feed but leaves the carriage return. The blank line at the end
        // of the head becomes empty this way and is not stored.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) r.Headers.push_back(line);
    }
    return true;
}

} // namespace

// Returns the first header whose name matches in any letter case, without the blanks before its
// value: "range:  bytes=0-" answers "bytes=0-" for "Range". A missing header and an empty one both
// give an empty string.
std::string HttpRequest::Header(const std::string& name) const {
    for (const std::string& h : Headers) {
        size_t colon = h.find(':');
        if (colon != std::string::npos && SameName(h.substr(0, colon), name)) {
            size_t v = h.find_first_not_of(' ', colon + 1);
            return v == std::string::npos ? std::string() : h.substr(v);
        }
    }
    return {};
}

int RunProgram(const std::vector<std::string>& args) {
    // argv needs writable, null-terminated strings, so it points into this copy, which must not
    // change before the spawn. args must hold at least the program's name.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Applies to the child alone: its standard output and error go to /dev/null, while the test's
    // own stay as they are.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Lighttpd::BaseUrl() const {
    return std::string(UseTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(ListenPort) + "/";
}

// Each early return leaves its reason in StartError. Until the spawn succeeds Pid stays -1, so
// Running() is false and the destructor has no process to stop.
Lighttpd::Lighttpd(bool Tls) : UseTls(Tls) {
    const std::string exe = FindLighttpd();
    if (exe.empty()) {
        StartError = "lighttpd not found: install it (scripts/install-deps.sh)";
        return;
    }
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/brakon-lighttpd-XXXXXX";
    Dir = mkdtemp(tmpl);
    fs::create_directories(Dir / "www" / "norange");
    fs::create_directories(Dir / "www" / "secret");
    fs::create_directories(Dir / "www" / "slow");
    std::ofstream(Dir / "users") << "alice:s3cret\n";
    ListenPort = FreePort();
    if (UseTls) {
        // A CA of the run's own, and the server's certificate for 127.0.0.1 signed by it.
        const std::string d = Dir.string() + "/";
        // Clients compare an IP address with the certificate's alternative names, so the address
        // has to be listed there; the last openssl call adds it while signing.
        std::ofstream(Dir / "ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
        // The order counts: the CA's key and certificate come first, then the server's key and
        // signing request, then the signing that uses both. The chain stops at the first step that
        // fails.
        const bool made =
            RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", d + "ca.key", "-out", d + "ca.pem", "-days", "2", "-subj",
                        "/CN=Test CA"}) == 0 &&
            RunProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", d + "server.key", "-out", d + "server.csr", "-subj", "/CN=127.0.0.1",
                        }) == 0 &&
            RunProgram({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey",
                        d + "ca.key", "-CAcreateserial", "-out", d + "server.pem", "-days", "2", "-extfile",
                        d + "ext.cnf"}) == 0;
        if (!made) {
            StartError = "openssl could not make the test certificates: install openssl (scripts/install-deps.sh)";
            return;
        }
    }
    std::ofstream conf(Dir / "lighttpd.conf");
    conf << "server.document-root = \"" << (Dir / "www").string() << "\"\n"
         << "server.bind = \"127.0.0.1\"\n"
         << "server.port = " << ListenPort << "\n"
         << "server.modules = (\"mod_access\", \"mod_auth\", \"mod_authn_file\", \"mod_accesslog\")\n"
         << "server.errorlog = \"" << (Dir / "error.log").string() << "\"\n"
         << "accesslog.filename = \"" << (Dir / "access.log").string() << "\"\n"
         << "accesslog.format = \"%r %>s %{Range}i\"\n"
         << "auth.backend = \"plain\"\n"
         << "auth.backend.plain.userfile = \"" << (Dir / "users").string() << "\"\n"
         << "auth.require = ( \"/secret/\" => ( \"method\" => \"basic\", \"realm\" => \"r\", "
            "\"require\" => \"valid-user\" ) )\n"
         << "$HTTP[\"url\"] =~ \"^/norange/\" { server.range-requests = \"disable\" }\n"
         << "$HTTP[\"url\"] =~ \"^/slow/\" { connection.kbytes-per-second = 16 }\n";
    if (UseTls)
        conf << "server.modules += (\"mod_openssl\", \"mod_redirect\")\n"
             << "ssl.engine = \"enable\"\n"
             // HTTP/1.1 only: over HTTP/2 the slow folder's rate limit does not hold.
             << "server.feature-flags += (\"server.h2proto\" => \"disable\")\n"
             << "ssl.pemfile = \"" << (Dir / "server.pem").string() << "\"\n"
             << "ssl.privkey = \"" << (Dir / "server.key").string() << "\"\n"
             << "url.redirect = ( \"^/to-http/(.*)$\" => \"http://127.0.0.1:" << ListenPort << "/$1\", "
             << "\"^/to-https/(.*)$\" => \"https://127.0.0.1:" << ListenPort << "/$1\" )\n";
    // The file must be written out before lighttpd starts and reads it.
    conf.close();
    const std::string confPath = (Dir / "lighttpd.conf").string();
    // -D keeps lighttpd in the foreground, so the spawned process is the server itself and Pid is
    // the right one to signal and wait for.
    std::vector<std::string> args = {exe, "-D", "-f", confPath};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        StartError = "cannot start lighttpd";
        return;
    }
    Pid = pid;
    // Up to 100 attempts with a 50 ms pause after each failure, so about 5 s of pauses plus the
    // time spent connecting. The first connection that succeeds is dropped unused.
    for (int i = 0; i < 100; ++i) {
        try {
            platform::TcpSocket s;
            s.Connect("127.0.0.1", ListenPort, 200);
            return;
        } catch (const platform::SocketError&) {
            usleep(50000);
        }
    }
    // Pid is already set at this point, so the destructor still ends the process; callers have to
    // look at Error() and not just at Running().
    StartError = "lighttpd did not start listening";
}

Lighttpd::~Lighttpd() {
    if (Pid > 0) {
        kill(Pid, SIGTERM);
        // Waiting reaps the process and makes sure that it no longer uses the folder removed
        // below.
        waitpid(Pid, nullptr, 0);
    }
    if (!Dir.empty()) {
        // The error_code form reports a failed removal through ec instead of throwing from a
        // destructor.
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
}

void Lighttpd::WriteFile(const std::string& relative, const std::string& content) {
    // relative must not begin with a slash: joining an absolute path would discard Root.
    const fs::path p = Root() / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

std::vector<std::string> Lighttpd::AccessLog() const {
    // lighttpd buffers its log; a hang-up makes it write out and reopen it.
    if (Pid > 0) {
        kill(Pid, SIGHUP);
        // The signal returns at once, so lighttpd gets 200 ms to write its lines before the file
        // is read.
        usleep(200000);
    }
    std::vector<std::string> lines;
    std::ifstream in(Dir / "access.log");
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler) : Respond(std::move(handler)) {
    // Listening starts before the thread does, so Port() is valid and clients can connect as soon
    // as the constructor returns.
    Listener.Listen("127.0.0.1", 0);
    Thread = std::thread([this] { Run(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    // The thread looks at Stop between connections. When idle it notices within the 100 ms accept
    // time-out; a request in progress is finished first.
    Stop = true;
    Thread.join();
}

std::vector<HttpRequest> ScriptedHttpServer::Requests() const {
    std::lock_guard<std::mutex> g(Lock);
    return Seen;
}

void ScriptedHttpServer::Run() {
    while (!Stop) {
        // Declared inside the loop so that the socket is dropped at the end of each pass, on the
        // early exits too. Requests are handled strictly one after another.
        platform::TcpSocket s;
        try {
            s = Listener.Accept(100);
        } catch (const platform::SocketError&) {
            continue;  // time-out: look at Stop again
        }
        try {
            s.SetTimeOut(5000);
            HttpRequest r;
            if (!ReadHead(s, r)) continue;
            {
                // Recorded before the answer is sent, so a client that has its answer finds its
                // request in Requests(). The lock is released before the handler runs, which may
                // therefore call Requests() or take its time.
                std::lock_guard<std::mutex> g(Lock);
                Seen.push_back(r);
            }
            const std::string answer = Respond(r);
            s.WriteAll(answer.data(), answer.size());
        } catch (const std::exception&) {
        }
    }
}

std::string Base64(const std::string& text) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for short texts. Three bytes
    // become four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5, 46 and so "TWFu".
    for (; i + 2 < text.size(); i += 3) {
        unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += abc[v >> 6 & 63];
        out += abc[v & 63];
    }
    // One or two bytes left over are padded to four characters: "M" gives "TQ==" and "Ma" gives
    // "TWE=". Without a remainder neither branch runs.
    if (i + 1 == text.size()) {
        unsigned v = (unsigned char)text[i] << 16;
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8;
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += abc[v >> 6 & 63];
        out += '=';
    }
    return out;
}

ScriptedHttpServer::Handler ProxyHandler(const std::string& user, const std::string& password) {
    const std::string expected = "Basic " + Base64(user + ":" + password);
    return [expected](const HttpRequest& r) -> std::string {
        // A request without the header yields an empty string, which fails the comparison like a
        // wrong login does.
        if (r.Header("Proxy-Authorization") != expected)
            return "HTTP/1.1 407 Proxy Authentication Required\r\n"
                   "Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 0\r\n"
                   "Connection: close\r\n\r\n";
        // http://host:port/path
        const std::string prefix = "http://";
        if (r.Target.rfind(prefix, 0) != 0)
            return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        const size_t slash = r.Target.find('/', prefix.size());
        const std::string hostPort = r.Target.substr(prefix.size(), slash - prefix.size());
        const std::string path = slash == std::string::npos ? "/" : r.Target.substr(slash);
        const size_t colon = hostPort.find(':');
        platform::TcpSocket up;
        up.Connect(hostPort.substr(0, colon),
                   colon == std::string::npos ? 80 : std::stoi(hostPort.substr(colon + 1)), 2000);
        up.SetTimeOut(5000);
        std::string request = r.Method + " " + path + " HTTP/1.1\r\n";
        // Headers meant for the proxy stay here, and the client's Connection header gives way to
        // "close" below. Only the head goes upstream, as HttpRequest holds no body.
        for (const std::string& h : r.Headers)
            if (h.rfind("Proxy-", 0) != 0 && h.rfind("Connection", 0) != 0) request += h + "\r\n";
        request += "Connection: close\r\n\r\n";
        up.WriteAll(request.data(), request.size());
        std::string answer;
        char buf[8192];
        // Reads until the host closes, which the "Connection: close" sent above asks for; the
        // answer is then relayed unchanged.
        for (size_t n; (n = up.ReadSome(buf, sizeof buf)) > 0;) answer.append(buf, n);
        return answer;
    };
}

} // namespace testsupport
