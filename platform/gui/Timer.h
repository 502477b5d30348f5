#pragma once
// A periodic timer on the GUI thread: Interval in milliseconds, Enabled, and
// OnTimer called every Interval while enabled. Disabling and enabling again
// starts the period anew. Tests install TFakeTimers, under which timers
// enabled from then on wait for the test to advance the fake time by hand.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace platform {

class TFakeTimers;

class TTimer {
public:
    TTimer();
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    uint32_t Interval() const { return interval_; }
    // A running timer starts its period anew. 0 stops it from firing.
    void SetInterval(uint32_t ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    std::function<void(TTimer* sender)> OnTimer;

private:
    friend class TFakeTimers;
    void Start();
    void Stop();
    void Fire();

    uint32_t interval_ = 1000;
    bool enabled_ = false;
    std::unique_ptr<QTimer> qt_;
    TFakeTimers* fake_ = nullptr; // the fake the timer runs on while enabled under one
    double dueMs_ = 0;            // on the fake: when it fires next
};

// Fake time for timers: while an instance lives, timers that are enabled run
// on it; Advance moves the fake time and fires, in time order, every timer
// that comes due on the way.
class TFakeTimers {
public:
    TFakeTimers();
    ~TFakeTimers();
    TFakeTimers(const TFakeTimers&) = delete;
    TFakeTimers& operator=(const TFakeTimers&) = delete;

    static TFakeTimers* Current();
    double NowMs() const { return nowMs_; }
    void Advance(double ms);
    int RunningCount() const { return static_cast<int>(running_.size()); }

private:
    friend class TTimer;
    void Add(TTimer* timer);
    void Remove(TTimer* timer);
    double nowMs_ = 0;
    std::vector<TTimer*> running_;
};

} // namespace platform
