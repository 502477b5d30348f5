#include "platform/core/GuiThreadCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// The test's thread plays the GUI thread; its loop runs queued calls until
// the condition holds (bounded, so that a fault fails instead of hanging).
template <typename Pred>
bool LoopUntil(Pred done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
        if (RunGuiThreadCalls() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

struct GuiThreadCallTest : ::testing::Test {
    void SetUp() override {
        SetGuiThread();
        SetGuiThreadWaker(nullptr);
        SetGuiThreadCallErrorHandler(nullptr);
        RunGuiThreadCalls(); // nothing left over from elsewhere
    }
};

} // namespace

TEST_F(GuiThreadCallTest, PostsFromManyThreadsRunOnTheGuiThreadInEachThreadsOrder) {
    constexpr int kThreads = 4, kEach = 200;
    TGuiThreadCaller caller;
    std::atomic<int> wakes{0};
    SetGuiThreadWaker([&] { ++wakes; });
    std::vector<std::vector<int>> seen(kThreads); // touched on the GUI thread only
    std::atomic<int> total{0};
    bool allOnGui = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                ASSERT_TRUE(caller.Post([&, t, i] {
                    allOnGui = allOnGui && IsGuiThread();
                    seen[t].push_back(i);
                    ++total;
                }));
            }
        });
    }
    EXPECT_TRUE(LoopUntil([&] { return total == kThreads * kEach; }));
    for (auto& th : threads) th.join();
    EXPECT_TRUE(allOnGui);
    EXPECT_EQ(wakes.load(), kThreads * kEach);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(GuiThreadCallTest, CallWaitsForItsResultAndGetsItsException) {
    TGuiThreadCaller caller;
    int value = 0;
    bool ok = false, threw = false;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        ok = caller.Call([&] { value = IsGuiThread() ? 42 : -1; });
        try {
            caller.Call([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            threw = std::string(e.what()) == "refused";
        }
        finished = true;
    });
    EXPECT_TRUE(LoopUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(threw);
    // On the GUI thread itself the call runs at once.
    int direct = 0;
    EXPECT_TRUE(caller.Call([&] { direct = 7; }));
    EXPECT_EQ(direct, 7);
}

TEST_F(GuiThreadCallTest, APostedCallsExceptionGoesToTheHandlerAndLaterCallsStillRun) {
    TGuiThreadCaller caller;
    std::string reported;
    SetGuiThreadCallErrorHandler([&](const std::string& m) { reported = m; });
    int after = 0;
    caller.Post([] { throw std::runtime_error("disk full"); });
    caller.Post([&] { after = 1; });
    EXPECT_EQ(RunGuiThreadCalls(), 2u);
    EXPECT_EQ(reported, "disk full");
    EXPECT_EQ(after, 1);
}

TEST_F(GuiThreadCallTest, CancelDropsQueuedCallsReleasesWaitersAndRefusesNewOnes) {
    TGuiThreadCaller stopped, other;
    int ran = 0, otherRan = 0;
    stopped.Post([&] { ++ran; });
    other.Post([&] { ++otherRan; });
    std::atomic<int> answered{-1};
    std::thread waiter([&] { answered = stopped.Call([&] { ++ran; }) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the waiter's call is queued
    stopped.Cancel();
    waiter.join();
    EXPECT_EQ(answered.load(), 0);
    EXPECT_FALSE(stopped.Post([&] { ++ran; }));
    EXPECT_FALSE(stopped.Call([&] { ++ran; }));
    RunGuiThreadCalls();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(otherRan, 1); // another caller's calls are left alone
}

TEST_F(GuiThreadCallTest, ACancelMadeInsideACallReleasesTheWaitersQueuedBehindIt) {
    // A server stopped from the GUI thread joins its connection threads,
    // which may be waiting for the GUI thread: they must be released, not
    // left to a round that only comes after the join.
    TGuiThreadCaller caller;
    bool joined = false;
    std::atomic<int> behindAnswer{-1};
    std::thread behind;
    caller.Post([&] {
        caller.Cancel();
        behind.join(); // hangs if the waiter is not released
        joined = true;
    });
    behind = std::thread([&] { behindAnswer = caller.Call([] {}) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // its call is queued behind
    EXPECT_TRUE(LoopUntil([&] { return joined; }));
    EXPECT_EQ(behindAnswer.load(), 0);
}

TEST_F(GuiThreadCallTest, ATimedOutCallNeverRunsLater) {
    TGuiThreadCaller caller;
    bool ran = false;
    bool answered = true;
    std::thread worker([&] { answered = caller.Call([&] { ran = true; }, 20); });
    worker.join(); // nobody ran the loop meanwhile
    EXPECT_FALSE(answered);
    RunGuiThreadCalls();
    EXPECT_FALSE(ran);
}

TEST_F(GuiThreadCallTest, ACancelOffTheGuiThreadWaitsForTheRunningCall) {
    auto caller = std::make_unique<TGuiThreadCaller>();
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> endedBeforeCancelReturned{false};
    caller->Post([&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = true;
    });
    std::thread stopper([&] {
        while (!started) std::this_thread::yield();
        caller->Cancel();
        endedBeforeCancelReturned = ended.load();
    });
    RunGuiThreadCalls();
    stopper.join();
    EXPECT_TRUE(endedBeforeCancelReturned.load());
}
