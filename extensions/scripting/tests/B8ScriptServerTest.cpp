/*
 * Tests the way a script takes from outside into the engine: over TCP with a token, through the
 * controller's menu actions, and from the script window. The server reads a request on a
 * connection thread but runs the script on the GUI thread. The test's own thread plays that part,
 * so while a client waits in a second thread it has to keep running queued calls. Send and
 * LoopUntil provide this pattern, and tests that need the GUI thread to be busy or blocked send
 * without the loop. The engine is shared by all these paths, and the fixture releases it after
 * each test.
 */
#include "extensions/scripting/B8ClassScriptTCPServer.h"

#include <gtest/gtest.h>

#include <QAction>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

#include "extensions/scripting/B8ClassScriptEngine.h"
#include "extensions/scripting/B8ControlerScripting.h"
#include "extensions/scripting/B8GuiScriptForm.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/net/QTCPClient.h"
#include "platform/core/GuiThreadCall.h"
#include "platform/core/Socket.h"
#include "platform/gui/EventErrors.h"
#include "foundation/base/QSError.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/B8GuiMainFm.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

// A new directory that is removed with its contents at the end. As a member of the fixture it
// outlives the servers, which are local to the test bodies.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/scriptserverXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// The test's thread is the GUI thread: it runs queued calls until Done
// (bounded, so that a fault fails instead of hanging).
template <typename Pred>
bool LoopUntil(Pred done) {
    // Ends after about 20 seconds of sleeping at the latest. The condition is asked before each
    // pass, so nothing further runs once it holds.
    for (int i = 0; i < 100000 && !done(); ++i) {
        // Sleeps when no call was waiting, and otherwise looks again at once.
        if (platform::RunGuiThreadCalls() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Asked once more, so a condition met during the last pass still counts.
    return done();
}

// The outcome of one request as the client saw it: RequestEx's answer, the argument after the
// call, the error number handed to OnError, the data received, and the text of an exception.
struct TReply {
    bool ok = false;
    int32_t argument = 0;
    int32_t error = 0;
    std::string data;
    std::string failure;
};

// One script request from another thread while this one plays the GUI.
TReply Send(int port, int32_t argument, const std::string& token, const std::string& script, bool loop = true) {
    // Filled by the client thread and read after the join, so it needs no lock.
    TReply r;
    std::atomic<bool> done{false};
    std::thread client([&] {
        TQTCPClient c("127.0.0.1", port);
        c.OnData = [&](TQTCPClient*, int32_t, const std::string& d) { r.data = d; };
        c.OnError = [&](TQTCPClient*, int32_t, int32_t reply, int32_t) { r.error = reply; };
        // Passed from the reply structure and not as the parameter, so a test can look at the
        // value after the call.
        r.argument = argument;
        try {
            r.ok = c.RequestEx(r.argument, cQTCPTaggedDataStreamQuery, &script, token);
        } catch (const std::exception& e) {
            // Kept as text for the test's message, since an exception that left the thread would
            // end the program.
            r.failure = e.what();
        }
        // The last step of the thread, reached after an exception as well. Otherwise the loop
        // below would run to its bound.
        done = true;
    });
    // Callers pass false when they are not on the GUI thread, or when the GUI thread is to be kept
    // from running the script.
    if (loop) LoopUntil([&] { return done.load(); });
    client.join();
    return r;
}

// Prepares the same state for each test: this thread is the GUI thread, its queue has been run,
// and log lines begin with "T".
struct ScriptServer : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        platform::SetGuiThread();
        platform::RunGuiThreadCalls();
        TB8ClassScriptEngine::Instance()->TimeStamp = [] { return std::string("T"); };
    }
    void TearDown() override { TB8ClassScriptEngine::ReleaseInstance(); }
};

} // namespace

// Sends two requests that must run and four that must not, then restarts the server on the same
// token file.
TEST_F(ScriptServer, RunsAScriptWithTheRightArgumentAndTokenAndRefusesOthers) {
    TB8ClassScriptTCPServer server(0);
    // The directories conf and brakon do not exist yet, so starting the server has to make them as
    // well as the file.
    server.TokenFile = dir.path + "/conf/brakon/script-server.token";
    bool onGui = true;
    int runs = 0;
    server.RunScript = [&](const TQStringList& script, TQStringList& log) {
        // Gathers over all runs: one script on another thread makes it false for good.
        onGui = onGui && platform::IsGuiThread();
        ++runs;
        return TB8ClassScriptEngine::Instance()->RunScript(script, log, true) == 0;
    };
    server.SetActive(true);
    ASSERT_EQ(server.Token().size(), 64u);
    struct stat st{};
    ASSERT_EQ(::stat(server.TokenFile.c_str(), &st), 0);
    // The mask keeps the permission bits alone, so the file type in st_mode does not disturb the
    // comparison. The owner may read and write, and nobody else may do either.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TReply good = Send(server.GetPort(), cScriptRequestArgument, server.Token(), "begin\r\nend.");
    EXPECT_TRUE(good.ok) << good.failure;
    EXPECT_EQ(good.argument, cScriptRequestArgument);
    EXPECT_EQ(good.data, "T: Compiling script.\r\nT: Running script.\r\nT: Run succesfull.\r\n");
    // Blanks and a line end around the token are accepted, as they would come along when the
    // file's text is copied. The script does not compile, but ok stays true because the server
    // handled the request and answered with the log.
    TReply failing = Send(server.GetPort(), cScriptRequestArgument, " " + server.Token() + "\n", "begin x end.");
    EXPECT_TRUE(failing.ok);
    EXPECT_NE(failing.data.find("Compiling failed."), std::string::npos);

    struct Row {
        const char* name;
        int32_t argument;
        std::string token;
    };
    std::string wrong = server.Token();
    // Changes just the last of the 64 characters, so a comparison that stops early would let this
    // token pass.
    wrong[63] = wrong[63] == '0' ? '1' : '0';
    const Row refused[] = {
        {"wrong argument", cScriptRequestArgument + 1, server.Token()},
        {"wrong token", cScriptRequestArgument, wrong},
        {"no token", cScriptRequestArgument, ""},
        {"token cut short", cScriptRequestArgument, server.Token().substr(0, 63)},
    };
    for (const auto& row : refused) {
        TReply r = Send(server.GetPort(), row.argument, row.token, "begin end.");
        EXPECT_FALSE(r.ok) << row.name;
        EXPECT_EQ(r.error, cQTCPErrorNotHandled) << row.name;
    }
    // The count stands at the two accepted requests, so none of the four refused ones came as far
    // as RunScript.
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(onGui);

    // The token stays across starts; a file others could read is closed up.
    const std::string token = server.Token();
    server.SetActive(false);
    ::chmod(server.TokenFile.c_str(), 0644);
    server.SetActive(true);
    EXPECT_EQ(server.Token(), token);
    ASSERT_EQ(::stat(server.TokenFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Covers an engine already in use by this thread, and a script sent by a client that would not end
// by itself.
TEST_F(ScriptServer, ABusyEngineRefusesAndAnEndlessScriptEndsAtItsLimit) {
    TB8ClassScriptTCPServer server(0);
    server.TokenFile = dir.path + "/token";
    server.RunScript = [&](const TQStringList& script, TQStringList& log) {
        return TB8ClassScriptEngine::Instance()->RunScript(script, log, true) == 0;
    };
    server.SetActive(true);
    // While a window script runs, a request is refused at once.
    TReply busy;
    // Waits for the engine to start on the main thread, so the request surely arrives during that
    // run. It sends without the loop, since queued calls belong to the GUI thread.
    std::thread client([&] {
        while (!TB8ClassScriptEngine::IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        busy = Send(server.GetPort(), cScriptRequestArgument, server.Token(), "begin end.", false);
    });
    // Five seconds keep the engine busy long enough for the request to be sent and refused, and
    // still end the script.
    TB8ClassScriptEngine::Instance()->Limits.MaxTimeMs = 5000;
    // The largest possible number puts the step limit out of reach, so that the time limit ends
    // the loop.
    TB8ClassScriptEngine::Instance()->Limits.MaxSteps = ~0ull;
    TQStringList log;
    EXPECT_EQ(TB8ClassScriptEngine::Instance()->RunScript({"begin while True do ; end."}, log, true), 1);
    client.join();
    EXPECT_EQ(busy.error, cQTCPErrorNotHandled);
    // The third line follows those for compiling and running. Column 7 is where "while" starts
    // after "begin ".
    EXPECT_EQ(log[2], "  [Runtime Error] (1:7): Time limit exceeded");

    // The engine is free now, so a short limit is enough to end the script sent next.
    TB8ClassScriptEngine::Instance()->Limits.MaxTimeMs = 100;
    TReply endless = Send(server.GetPort(), cScriptRequestArgument, server.Token(), "begin while True do ; end.");
    // A script stopped at its limit still counts as a handled request: the client gets ok and
    // reads the failure in the log.
    EXPECT_TRUE(endless.ok);
    EXPECT_NE(endless.data.find("Time limit exceeded\r\nT: Run failed.\r\n"), std::string::npos) << endless.data;
}

// Guards against a deadlock: stopping has to end the connection while its thread waits for the
// very thread that does the stopping.
TEST_F(ScriptServer, StoppingWithAScriptQueuedReturnsAndDropsIt) {
    TB8ClassScriptTCPServer server(0);
    server.TokenFile = dir.path + "/token";
    int runs = 0;
    // The comma counts the call and then answers true. The count must stay at 0.
    server.RunScript = [&](const TQStringList&, TQStringList&) { return ++runs, true; };
    server.SetActive(true);
    TReply r;
    // Sent without the loop, so the script stays in the queue and no one runs it.
    std::thread client([&] { r = Send(server.GetPort(), cScriptRequestArgument, server.Token(), "begin end.", false); });
    // The connection thread waits for this (GUI) thread, which stops the server instead.
    while (server.GetExchangeCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The exchange is counted before its script needs to be in the queue. The pause gives the
    // connection thread time to put it there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.SetActive(false);
    client.join();
    EXPECT_FALSE(r.ok);
    // The queue must be empty after the stop: a call left behind would run later, against a server
    // that has stopped.
    EXPECT_EQ(platform::RunGuiThreadCalls(), 0u);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(server.GetExchangeCount(), 0);
}

namespace {
// Builds no actions of its own, so the two captions looked up below can come from the scripting
// feature alone.
class BareActions : public TB8ControlerActionBase {
protected:
    void BuildActions(TQActionList&) override {}
};
} // namespace

// Takes the feature through two rounds of installing, switching on and off, and removing, and at
// last frees it while the server is listening.
TEST_F(ScriptServer, TheControllerInstallsItsActionsAndSwitchesTheServerAndCaption) {
    TQActionControler controler;
    TB8ControlerActionBase* actions =
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<BareActions>(); });
    actions->Install(controler, controler.Actions());
    InstallScriptingFeature();
    auto* feature = dynamic_cast<TB8ControlerScripting*>(GetFeatureAccess(TB8Feature::Scripting)(1));
    ASSERT_NE(feature, nullptr);
    // Set before the first toggle, since the server is started with this port and token file.
    feature->ServerPort = 0;
    feature->TokenFile = dir.path + "/token";
    int captionPosts = 0;
    // The address of the counter is the key under which the handler is removed at the end. The
    // handler refers to this local variable, so it must be gone before the test returns.
    TB8ControlerMsg::Instance()->AddNotifyHandler(&captionPosts, {msgCaptionChanged}, [&](void*) { ++captionPosts; });
    // Composes the caption anew at each call and asks the main form's subsystem steps for the
    // server state, so it checks that connection as well as the text.
    auto caption = [] {
        TB8CaptionParts parts;
        parts.AppTitle = "Brakon";
        parts.ScriptServerActive = MainFormSubsystemSteps().IsScriptServerActive();
        return ComposeMainCaption(parts);
    };
    const std::string note = "    <Script Server Active>";

    // The second round shows that Remove leaves nothing behind that would stop a further Install.
    for (int round = 0; round < 2; ++round) {
        feature->Install();
        QAction* window = actions->FindByCaption("Script Window...");
        QAction* toggle = actions->FindByCaption("Toggle Script Server");
        ASSERT_NE(window, nullptr);
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(window->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        EXPECT_TRUE(toggle->shortcut().isEmpty());
        EXPECT_TRUE(toggle->isCheckable());

        // Reset after the installation, so that the two posts checked below are those of switching
        // on and off.
        captionPosts = 0;
        // Triggers the action as a click would. The check mark has to follow the server's real
        // state, which is compared in both directions.
        toggle->trigger();
        EXPECT_TRUE(feature->IsServerActive());
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_NE(caption().find(note), std::string::npos);
        // The server object is asked for its port and token after the start, as port 0 leaves the
        // choice of port to the system.
        TReply r = Send(feature->Server()->GetPort(), cScriptRequestArgument, feature->Server()->Token(),
                        "begin BRAKONMAP.ViewMoveTo(1, 2); end.");
        EXPECT_TRUE(r.ok) << r.failure;
        toggle->trigger();
        EXPECT_FALSE(feature->IsServerActive());
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_EQ(caption().find(note), std::string::npos);
        EXPECT_EQ(captionPosts, 2);

        feature->Remove();
        // A removed action can no longer be found by its caption.
        EXPECT_EQ(actions->FindByCaption("Script Window..."), nullptr);
        EXPECT_EQ(actions->FindByCaption("Toggle Script Server"), nullptr);
    }
    // Freed while listening: the server stops first.
    feature->ToggleScriptServer();
    // Read before the release, because the feature and its server are gone afterwards.
    const int port = feature->Server()->GetPort();
    TB8ControlerScripting::ReleaseInstance();
    EXPECT_FALSE(MainFormSubsystemSteps().IsScriptServerActive());
    platform::TcpSocket s;
    // The failed connection proves that the listening socket itself was closed, which the flag
    // checked above could not show.
    EXPECT_THROW(s.Connect("127.0.0.1", port, 2000), platform::SocketError);
    TB8ControlerMsg::Instance()->RemoveHandlers(&captionPosts);
    TB8ControlerActionBase::ReleaseInstance();
}

// Follows the window through good runs, a compile error, and clearing the script with and without
// consent.
TEST_F(ScriptServer, TheWindowRunsScriptsIntoItsLog) {
    TB8GuiScriptForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Brakon Script");
    EXPECT_EQ(form.PageControlMemos->currentIndex(), 0);
    form.SetScriptLines({"begin", "end."});
    form.ButtonRunScriptClick();
    form.ButtonRunScriptClick();
    // The second run leaves the first log in place and sets an empty line between the two.
    EXPECT_EQ(form.LogLines(), (TQStringList{"T: Compiling script.", "T: Running script.", "T: Run succesfull.", "",
                                             "T: Compiling script.", "T: Running script.", "T: Run succesfull."}));
    EXPECT_EQ(form.PageControlMemos->currentIndex(), 0);
    form.SetScriptLines({"begin", "  I := 1;", "end."});
    form.ButtonRunScriptClick();
    // The page changes with the failed run, whereas the good runs before left it at 0.
    EXPECT_EQ(form.PageControlMemos->currentIndex(), 1);
    EXPECT_EQ(form.MemoScript->textCursor().blockNumber(), 1);
    EXPECT_EQ(form.MemoScript->textCursor().positionInBlock(), 2);
    EXPECT_EQ(form.LogLines().back(), "T: Compiling failed.");

    std::string asked;
    // Stands in for the question dialog: the comma stores the question and then gives the answer,
    // first no and then yes.
    form.Confirm = [&](const std::string& q) { return asked = q, false; };
    form.PMIClearScriptClick();
    EXPECT_EQ(form.ScriptLines().size(), 3u);
    form.Confirm = [&](const std::string& q) { return asked = q, true; };
    form.PMIClearScriptClick();
    EXPECT_TRUE(form.ScriptLines().empty());
    EXPECT_EQ(asked, "Are you sure you want to clear the current script?");
}

TEST_F(ScriptServer, ATakenPortIsToldAndTheServerStaysStopped) {
    // Another program holds the port on the loopback address the server needs.
    platform::TcpListener holder;
    // Port 0 takes any free port, and the listener keeps it until Close, so the controller is sure
    // to find it taken.
    holder.Listen("127.0.0.1", 0);
    // A controller of its own instead of the shared instance, so that its port, token file and
    // error output belong to this test.
    TB8ControlerScripting controller;
    controller.ServerPort = holder.Port();
    controller.TokenFile = dir.path + "/token";
    std::vector<std::string> shown;
    // Collects the message in place of showing it, which would halt the test at a dialog.
    controller.ShowError = [&](const std::string& text) { shown.push_back(text); };
    int captionPosts = 0;
    TB8ControlerMsg::Instance()->AddNotifyHandler(&captionPosts, {msgCaptionChanged}, [&](void*) { ++captionPosts; });

    EXPECT_NO_THROW(controller.ToggleScriptServer());
    EXPECT_FALSE(controller.IsServerActive());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The script server cannot start: port " + std::to_string(holder.Port()) +
                            " is taken by another program.");
    // Once the port is free, the next toggle starts it.
    holder.Close();
    controller.ToggleScriptServer();
    EXPECT_TRUE(controller.IsServerActive());
    EXPECT_EQ(shown.size(), 1u);
    // Two posts over the failed toggle and the successful one, as the counter was never reset
    // between them.
    EXPECT_EQ(captionPosts, 2);
    TB8ControlerMsg::Instance()->RemoveHandlers(&captionPosts);
}

// A script sent over TCP waits while a modal dialog is open: the dialog may
// hold items the script could delete.
TEST_F(ScriptServer, AScriptWaitsWhileAModalDialogIsOpen) {
    TB8ClassScriptTCPServer server(0);
    server.TokenFile = dir.path + "/token";
    int runs = 0;
    server.RunScript = [&](const TQStringList& script, TQStringList& log) {
        ++runs;
        return TB8ClassScriptEngine::Instance()->RunScript(script, log, true) == 0;
    };
    // Atomic because the count may be raised on another thread than the one that reads it here.
    std::atomic<int> asked{0};
    // Copied before it is replaced, so that the counting version can still ask the server's own
    // rule. The copy must not be empty, or calling it would throw.
    const std::function<bool()> standard = server.HoldScripts;
    ASSERT_TRUE(standard);
    server.HoldScripts = [&] { return ++asked, standard(); };
    server.SetActive(true);

    QDialog dialog;
    // With show the dialog is modal while this function goes on. exec would stay inside its own
    // loop until the dialog closes.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    TReply r;
    std::atomic<bool> done{false};
    std::thread client([&] {
        // Sends without the loop, because this is a second thread. The main thread runs the queued
        // calls through LoopUntil below.
        r = Send(server.GetPort(), cScriptRequestArgument, server.Token(), "begin end.", false);
        done = true;
    });
    // Offered three times, held three times.
    EXPECT_TRUE(LoopUntil([&] { return asked.load() >= 3; }));
    EXPECT_EQ(runs, 0);
    // The client is still waiting: a held script is neither refused nor answered.
    EXPECT_FALSE(done.load());
    dialog.close();
    // With the dialog closed, the next time the script is offered it is let through, without a new
    // request from the client.
    EXPECT_TRUE(LoopUntil([&] { return done.load(); }));
    client.join();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(r.ok) << r.failure;
    EXPECT_NE(r.data.find("Run succesfull."), std::string::npos);
}

// An error of a click in the script window is reported, not thrown into Qt.
TEST_F(ScriptServer, TheWindowsClicksReportTheirErrors) {
    std::vector<std::string> reported;
    // The handler refers to the local list, so it is taken out again at the end of the test,
    // before the list is destroyed.
    platform::SetEventErrorHandler([&](const std::string& text) { reported.push_back(text); });
    TB8GuiScriptForm form;
    form.Confirm = [](const std::string&) -> bool { throw EQSError("No answer."); };
    // Goes through the action and not straight to PMIClearScriptClick, since the catching has to
    // happen where the signal calls the window.
    EXPECT_NO_THROW(form.PMIClearScript->trigger());
    EXPECT_EQ(reported, std::vector<std::string>{"No answer."});
    platform::SetEventErrorHandler(nullptr);
}
