#pragma once
// Replaces the platform clock for the life of the object: time stands at a
// working day in 2024 plus the milliseconds a test sets.
#include "platform/gui/Clock.h"

class FakeClock {
public:
    static constexpr double kBaseDay = 45400.0;
    FakeClock() {
        platform::SetClock([this] { return kBaseDay + ms_ / platform::kMSecsPerDay; });
    }
    ~FakeClock() { platform::SetClock({}); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    void SetMs(double ms) { ms_ = ms; }
    void Advance(double ms) { ms_ += ms; }

private:
    double ms_ = 0;
};
