/*
 * Runs timers on simulated time: while a fake clock object exists, time passes only through
 * Advance, so periods are tested without waiting. The fake is declared before the timers and thus
 * outlives them.
 */
#include "platform/gui/Timer.h"

#include <vector>

#include <gtest/gtest.h>

using platform::TFakeTimers;
using platform::TTimer;

TEST(Timer, FakeTimeFiresEachPeriodInOrder) {
    TFakeTimers fake;
    TTimer a, b;
    std::vector<char> log;
    a.OnTimer = [&](TTimer*) { log.push_back('a'); };
    b.OnTimer = [&](TTimer*) { log.push_back('b'); };
    a.SetInterval(100);
    b.SetInterval(250);
    a.SetEnabled(true);
    b.SetEnabled(true);
    fake.Advance(99);
    EXPECT_TRUE(log.empty());
    fake.Advance(1);
    EXPECT_EQ(log, (std::vector<char>{'a'}));
    // From 100 to 300, a is due at 200 and 300 and b at 250, which gives a, b, a.
    fake.Advance(200);
    EXPECT_EQ(log, (std::vector<char>{'a', 'a', 'b', 'a'}));
}

TEST(Timer, RestartingStartsThePeriodAnewAndDisabledNeverFires) {
    TFakeTimers fake;
    TTimer t;
    int ticks = 0;
    t.OnTimer = [&](TTimer* sender) {
        ++ticks;
        sender->SetEnabled(false); // a one-shot, as the hover timer is
    };
    t.SetInterval(1000);
    t.SetEnabled(true);
    fake.Advance(900);
    // Switching off and on at 900 moves the due time to 1900; the next advance stops at 1800.
    t.SetEnabled(false);
    t.SetEnabled(true);
    fake.Advance(900);
    EXPECT_EQ(ticks, 0);
    fake.Advance(100);
    EXPECT_EQ(ticks, 1);
    fake.Advance(5000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(fake.RunningCount(), 0);
}

TEST(Timer, ChangingTheIntervalOfARunningTimerRestartsIt) {
    TFakeTimers fake;
    TTimer t;
    int ticks = 0;
    t.OnTimer = [&](TTimer*) { ++ticks; };
    t.SetInterval(300);
    t.SetEnabled(true);
    fake.Advance(200);
    // Changed at 200, the timer is next due at 700, not at 300 or 500.
    t.SetInterval(500);
    fake.Advance(400);
    EXPECT_EQ(ticks, 0);
    fake.Advance(100);
    EXPECT_EQ(ticks, 1);
}

TEST(Timer, AFreedTimerLeavesTheFake) {
    TFakeTimers fake;
    {
        TTimer t;
        t.SetEnabled(true);
        EXPECT_EQ(fake.RunningCount(), 1);
    }
    EXPECT_EQ(fake.RunningCount(), 0);
    fake.Advance(10000);
}
