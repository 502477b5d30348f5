#pragma once
// The script server: a script sent over TCP (the tagged data query) runs on
// the GUI thread and its log goes back. A request must carry the fixed
// argument the program's script clients hold and, as its text, the user's
// token (kept in a file only the user can read), else it is refused.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "foundation/base/QStrUtils.h"
#include "foundation/net/QTCPServer.h"

namespace platform {
class TGuiThreadCaller;
}

// The argument of a script request.
constexpr int32_t cScriptRequestArgument = 0x5C217B0D;
constexpr int cScriptServerPort = 2325;

class TB8ClassScriptTCPServer : public TQTCPServer {
public:
    explicit TB8ClassScriptTCPServer(int Port = cScriptServerPort);
    ~TB8ClassScriptTCPServer() override;

    // Runs a script on the GUI thread: script lines in, log lines out.
    std::function<bool(const TQStringList& script, TQStringList& log)> RunScript;
    // Where the token is kept; empty: "brakon/script-server.token" in the
    // user's configuration folder.
    std::string TokenFile;
    // The user's token: made on the first start (32 random bytes in hex).
    const std::string& Token() const { return TokenText; }
    // How long a request waits for the GUI thread to take its script.
    int GuiWaitMs = 60000;
    // Asked on the GUI thread before a script runs: while it answers true
    // the script waits (a modal dialog is open and may hold items a script
    // could delete). Set to the application's modal state at construction.
    std::function<bool()> HoldScripts;

protected:
    bool HandleDataArgQuery(std::string& Reply, const std::string& Request, const std::string& Text,
                            int32_t& Argument) override;
    void AfterStart() override;
    void BeforeStop() override;

private:
    std::unique_ptr<platform::TGuiThreadCaller> Caller;
    std::atomic<bool> Busy{false};
    std::string TokenText;
};

// Reads the token of the file, or makes one and writes it with mode 0600;
// empty when neither works.
std::string LoadOrMakeScriptToken(const std::string& file);
// Equal texts, in a time that does not depend on where they differ.
bool SameTokenText(const std::string& a, const std::string& b);
