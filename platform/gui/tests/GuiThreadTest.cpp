/*
 * Pits a worker thread against the application's event loop: the worker posts a call that throws,
 * then makes a second call that must have run before it sets the done flag, while the test pumps
 * events for both.
 */
#include "platform/gui/GuiThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/core/GuiThreadCall.h"
#include "platform/gui/EventErrors.h"

using namespace platform;

TEST(GuiThread, TheApplicationLoopRunsCallsFromOtherThreadsAndReportsTheirErrors) {
    InstallGuiThreadCalls();
    std::string reported;
    SetEventErrorHandler([&](const std::string& m) { reported = m; });
    TGuiThreadCaller caller;
    std::atomic<bool> done{false};
    bool onGui = false;
    std::thread worker([&] {
        caller.Post([] { throw std::runtime_error("The log could not be written."); });
        caller.Call([&] { onGui = IsGuiThread(); });
        done = true;
    });
    // Only the application's own event loop runs here: no hand-made rounds.
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    // The handler writes to a local string by reference, so it is taken out before that string
    // goes out of scope.
    SetEventErrorHandler(nullptr);
    EXPECT_TRUE(done.load());
    EXPECT_TRUE(onGui);
    EXPECT_EQ(reported, "The log could not be written.");
}
