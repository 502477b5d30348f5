/*
 * Admits one operation between StartProcess and EndProcess and turns its fractions into a
 * percentage for the status callback. StartProcess clears the previous run's state and pushes a
 * cursor, which EndProcess pops, or resets along with the whole stack. BeginSubProgress narrows
 * the range that later fractions cover until the matching EndSubProgress, so the two must be
 * paired. Outside a running process the progress calls do nothing.
 */
#include "foundation/app/QProcessGate.h"

#include "foundation/base/QAccess.h"
#include "foundation/app/QCursorManager.h"

#include <cmath>

namespace {
TQProcessGate* gQProcessGate = nullptr;

std::function<void()>& PumpHook() {
    static std::function<void()> hook;
    return hook;
}
std::function<void(const std::string&)>& MessageHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

TQProcessGate* TQProcessGate::AccessInstance(int request, CreateFn create) {
    return AccessInstanceOf(gQProcessGate, request, create);
}

void TQProcessGate::ReleaseInstance() { delete AccessInstance(0); }

TQProcessGate::TQProcessGate() = default;

TQProcessGate::~TQProcessGate() {
    if (gQProcessGate == this) gQProcessGate = nullptr;
}

void TQProcessGate::SetProcessMessagesHook(std::function<void()> hook) { PumpHook() = std::move(hook); }

void TQProcessGate::SetMessageHook(std::function<void(const std::string&)> hook) {
    MessageHook() = std::move(hook);
}

// Under the default rounding mode halves go to the even neighbour: 12.5 gives 12 and 13.5 gives
// 14.
int TQProcessGate::Rounded(double value) { return static_cast<int>(std::nearbyint(value)); }

void TQProcessGate::Status(const std::string& caption, int position, const std::string& subText) {
    if (status_) status_(this, caption, position, subText);
}

int TQProcessGate::StartProcess(const std::string& name, bool escapeCancels, int cursor, bool tellWhenBusy) {
    if (running_) {
        if (tellWhenBusy && MessageHook())
            MessageHook()("Please wait for " + processName_ + " " + "to finish" + ".");
        return -1;
    }
    processName_ = name;
    escCancel_ = escapeCancels;
    cancelRequested_ = false;
    position_ = 0;
    subRanges_.clear();
    TQCursorManager::Instance()->PushCursor(cursor);
    // Set after the cursor push, so an exception from there leaves the gate free.
    running_ = true;
    Status(escapeCancels ? name + " (" + "Press ESC to Cancel" + ")" : name, 0, "");
    return ++processCount_;
}

void TQProcessGate::Progress(const std::string& subText, double fraction, bool processMessages) {
    if (!running_) return;
    // A fraction of zero or less keeps the position and updates only the text.
    if (fraction > 0) {
        if (subRanges_.size() < 2) {
            position_ = fraction * 100;
        } else {
            // The last pair is the innermost range. With the range 20000 to 70000, a is 20 and b
            // is 70, so fraction 0.5 gives position 45.
            double a = subRanges_[subRanges_.size() - 2] / 1000.0, b = subRanges_.back() / 1000.0;
            position_ = a + fraction * (b - a);
        }
    }
    Status("#", Rounded(position_), subText);
    if (processMessages && !pumping_ && PumpHook()) {
        pumping_ = true;
        try {
            PumpHook()();
        } catch (...) {
            // Without this reset, one exception from a handler would stop message processing in
            // later Progress calls.
            pumping_ = false;
            throw;
        }
        pumping_ = false;
    }
}

void TQProcessGate::BeginSubProgress(const std::string& subText, double fraction) {
    if (!running_) return;
    // The width is a share of the enclosing range, or of 100 at the top level. At position 20,
    // fraction 0.5 stores 20000 and 70000; nested at 45, another 0.5 takes half of those 50 and
    // stores 45000 and 70000.
    double width = fraction * 100;
    if (subRanges_.size() >= 2)
        width = fraction * (subRanges_.back() / 1000.0 - subRanges_[subRanges_.size() - 2] / 1000.0);
    subRanges_.push_back(Rounded(position_ * 1000));
    subRanges_.push_back(Rounded((position_ + width) * 1000));
    Status("#", -1, subText);
}

void TQProcessGate::EndSubProgress() {
    if (!running_) return;
    // Removes one start and end pair. The position stays where the last Progress put it, so a
    // following sub-range starts there.
    for (int i = 0; i < 2 && !subRanges_.empty(); ++i) subRanges_.pop_back();
    Status("#", -1, "");
}

void TQProcessGate::EndProcess(bool resetCursors) {
    if (!running_) return;
    try {
        if (resetCursors)
            TQCursorManager::Instance()->ResetCursors();
        else
            TQCursorManager::Instance()->PopCursor();
        Status("", 0, "");
    } catch (...) {
        // The process ends whatever the display does.
    }
    // Cleared after the closing Status, so a callback that tries to start a process during it is
    // still refused with -1.
    running_ = false;
    escCancel_ = false;
}

void TQProcessGate::EscapePressed() {
    // The request outlives EndProcess and is cleared by the next accepted StartProcess.
    if (running_ && escCancel_) cancelRequested_ = true;
}

void TQProcessGate::SetStatusCallback(StatusCallback callback) {
    status_ = std::move(callback);
    // A display bound in the middle of a process gets the current name and position at once
    // instead of waiting for the next Progress.
    if (running_ && status_) status_(this, processName_, Rounded(position_), "");
}

void TQProcessGate::SetProgressCallback(PositionCallback callback) {
    progress_ = std::move(callback);
    if (running_ && progress_) progress_(this, Rounded(position_));
}

void TQProcessGate::SetPositionCallback(PositionCallback callback) {
    positionCallback_ = std::move(callback);
    if (running_ && positionCallback_) positionCallback_(this, Rounded(position_));
}
