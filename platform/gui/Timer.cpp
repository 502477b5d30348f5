/*
 * Runs a repeating timer on a QTimer or, while a TFakeTimers exists, on a clock that moves only
 * through Advance. The choice is made at each start, so a timer already running on Qt stays there.
 * Both paths end in Fire, which calls OnTimer.
 */
#include "platform/gui/Timer.h"

#include <algorithm>

#include <QTimer>

namespace platform {

namespace {
TFakeTimers* gFake = nullptr;
} // namespace

TTimer::TTimer() = default;

TTimer::~TTimer() { Stop(); }

void TTimer::SetInterval(uint32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) {
        Stop();
        Start();
    }
}

void TTimer::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    if (value) Start();
    else Stop();
}

void TTimer::Start() {
    // Zero leaves the timer enabled but idle; a later nonzero SetInterval starts it.
    if (interval_ == 0) return;
    if (gFake) {
        fake_ = gFake;
        dueMs_ = fake_->NowMs() + interval_;
        fake_->Add(this);
        return;
    }
    if (!qt_) {
        qt_ = std::make_unique<QTimer>();
        QObject::connect(qt_.get(), &QTimer::timeout, [this] { Fire(); });
    }
    qt_->start(static_cast<int>(interval_));
}

void TTimer::Stop() {
    if (fake_) {
        fake_->Remove(this);
        fake_ = nullptr;
    }
    if (qt_) qt_->stop();
}

void TTimer::Fire() {
    if (enabled_ && OnTimer) OnTimer(this);
}

TFakeTimers::TFakeTimers() { gFake = this; }

// Clearing fake_ keeps a later Stop from calling into the destroyed clock.
TFakeTimers::~TFakeTimers() {
    // Timers still running go back to nothing: they stop firing.
    for (TTimer* t : running_) t->fake_ = nullptr;
    running_.clear();
    if (gFake == this) gFake = nullptr;
}

TFakeTimers* TFakeTimers::Current() { return gFake; }

void TFakeTimers::Add(TTimer* timer) {
    if (std::find(running_.begin(), running_.end(), timer) == running_.end()) running_.push_back(timer);
}

void TFakeTimers::Remove(TTimer* timer) { running_.erase(std::remove(running_.begin(), running_.end(), timer), running_.end()); }

void TFakeTimers::Advance(double ms) {
    const double end = nowMs_ + ms;
    for (;;) {
        // The earliest due timer within the step; a tick may stop or start timers.
        TTimer* next = nullptr;
        // On equal due times the timer added first wins.
        for (TTimer* t : running_)
            if (t->dueMs_ <= end && (!next || t->dueMs_ < next->dueMs_)) next = t;
        if (!next) break;
        nowMs_ = next->dueMs_;
        // Moved on before the tick, so a restart inside OnTimer can overwrite it. Started at 0
        // with interval 10, Advance(25) ticks at 10 and 20 and leaves 30 due.
        next->dueMs_ += next->interval_;
        next->Fire();
    }
    nowMs_ = end;
}

} // namespace platform
