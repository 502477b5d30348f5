/*
 * Accepts scripts from connection threads, checks the argument and the token, and hands each
 * script to the GUI thread through Caller. AfterStart prepares the token and Caller; BeforeStop
 * cancels the calls still waiting, so stopping does not hang on them. HandleDataArgQuery blocks
 * its connection thread until the script has run or the waiting time is used up, then returns the
 * log as the reply. The rest loads, makes and compares tokens.
 */
#include "extensions/scripting/B8ClassScriptTCPServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "extensions/scripting/B8ClassScriptEngine.h"
#include "foundation/base/QSError.h"
#include "platform/core/Files.h"
#include "platform/core/GuiThreadCall.h"
#include "platform/core/SpecialFolders.h"

namespace {

// A token is exactly 64 hex digits, the 32 bytes that LoadOrMakeScriptToken writes; upper case
// passes too.
bool IsTokenText(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Takes CR, LF and CRLF as one break each and keeps empty lines: "a\r\n\nb" gives "a", "", "b". A
// break at the very end adds no extra line.
TQStringList SplitLines(const std::string& text) {
    TQStringList lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

bool SameTokenText(const std::string& a, const std::string& b) {
    // A length difference is noted at the start and the loop still covers the longer text, with 0
    // standing in for missing characters. There is no early return inside it.
    unsigned diff = a.size() != b.size() ? 1u : 0u;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= unsigned(x ^ y);
    }
    // Two empty texts do not match, so a missing token can never be met by an empty one.
    return diff == 0 && !a.empty();
}

std::string LoadOrMakeScriptToken(const std::string& file) {
    const std::string native = platform::NativePath(file);
    struct stat st{};
    if (::stat(native.c_str(), &st) == 0) {
        std::string text;
        if (FILE* f = std::fopen(native.c_str(), "rb")) {
            // Room for the 64 digits and a line ending, which is trimmed before the check.
            char buf[128];
            const size_t n = std::fread(buf, 1, sizeof buf, f);
            std::fclose(f);
            text.assign(buf, n);
            while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
        }
        if (IsTokenText(text)) {
            // Only the user may read it, whatever it was made with.
            if ((st.st_mode & 0077) != 0) ::chmod(native.c_str(), 0600);
            return text;
        }
        ::unlink(native.c_str()); // damaged: a fresh one replaces it
    }
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos) platform::ForceDirectories(file.substr(0, slash));
    std::random_device random;
    std::string token;
    static const char* const digits = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        const unsigned byte = random() & 0xFFu;
        // High half first: byte 0xAF becomes "af".
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    // O_EXCL makes the call fail if the file exists by now, so the token is only ever written to a
    // file created here with mode 0600.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::string();
    const std::string line = token + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    // An empty result leaves the server running, but HandleDataArgQuery then refuses each script.
    return ok ? token : std::string();
}

TB8ClassScriptTCPServer::TB8ClassScriptTCPServer(int Port) : TQTCPServer(Port) {
    // Without a QApplication there can be no modal widget, and scripts are not held.
    HoldScripts = [] { return QApplication::instance() && QApplication::activeModalWidget() != nullptr; };
}

// Once the base destructor runs, virtual calls no longer reach this class's BeforeStop, and Caller
// is already gone.
TB8ClassScriptTCPServer::~TB8ClassScriptTCPServer() {
    // Here, not in the base: the queued scripts must be dropped first.
    SetActive(false);
}

void TB8ClassScriptTCPServer::AfterStart() {
    const std::string file =
        TokenFile.empty() ? platform::ConfigFolder() + "/brakon/script-server.token" : TokenFile;
    TokenText = LoadOrMakeScriptToken(file);
    Caller = std::make_unique<platform::TGuiThreadCaller>();
}

void TB8ClassScriptTCPServer::BeforeStop() {
    // Drops scripts still queued for the GUI thread and releases the
    // connection threads that wait for them, so they can be joined.
    if (Caller) Caller->Cancel();
}

bool TB8ClassScriptTCPServer::HandleDataArgQuery(std::string& Reply, const std::string& Request,
                                                 const std::string& Text, int32_t& Argument) {
    // One script at a time: IsRunning also covers scripts started elsewhere, such as from the menu
    // window. The wait for the GUI thread below belongs in a connection thread only.
    if (Busy || TB8ClassScriptEngine::IsRunning() || !InConnectionThread()) return false;
    Busy = true;
    // Lowers Busy on each way out below, including refusals and exceptions; otherwise one refused
    // request would block the later ones.
    struct TClear {
        std::atomic<bool>& Flag;
        ~TClear() { Flag = false; }
    } clear{Busy};
    if (Argument != cScriptRequestArgument) return false;
    if (TokenText.empty() || !SameTokenText(Text, TokenText)) return false;
    if (!RunScript || !Caller) return false;
    const TQStringList script = SplitLines(Request);
    TQStringList log;
    // The queued call runs inside any event loop of the GUI thread, a modal
    // dialog's too: while one is open the script is offered again later.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuiWaitMs);
    for (;;) {
        // The limit covers all attempts together: with 60000 ms, a dialog open for 10 s leaves
        // about 50 s for the next ones.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        bool held = false;
        const bool ran = Caller->Call(
            [&] {
                // Asked in the same GUI call that runs the script, so no dialog can open between
                // the answer and the run.
                held = HoldScripts && HoldScripts();
                if (!held) RunScript(script, log);
            },
            int(left));
        if (!ran) return false;
        if (!held) break;
        // The pause keeps the retries from flooding the GUI thread while a dialog stays open.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The script's own result is not passed on: a failed run also returns true, and the client
    // learns of it from the log lines.
    for (const auto& line : log) Reply += line + "\r\n";
    return true;
}
