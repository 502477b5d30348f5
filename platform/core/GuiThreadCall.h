#pragma once
// Work handed from background threads (the downloader, script connections)
// to the GUI thread, which owns the trees and windows. One queue serves the
// program; each client holds a TGuiThreadCaller of its own, so that stopping
// a client drops just its queued calls and releases its waiters. The GUI
// loop is woken through a waker the window layer installs; without one (a
// test's own loop) RunGuiThreadCalls is called by hand.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class TGuiThreadCaller {
public:
    TGuiThreadCaller();
    ~TGuiThreadCaller(); // cancels
    TGuiThreadCaller(const TGuiThreadCaller&) = delete;
    TGuiThreadCaller& operator=(const TGuiThreadCaller&) = delete;

    // Queues fn for the GUI thread and returns at once. False, and fn is
    // dropped, once the caller is cancelled.
    bool Post(std::function<void()> fn);
    // Runs fn on the GUI thread and waits until it has run: at once when
    // called on the GUI thread. A negative time-out waits as long as it
    // takes. False when fn did not run: the caller was cancelled first, or the
    // time-out passed before the GUI thread took it (fn then never runs). An
    // exception fn raises is passed on to the waiting thread.
    bool Call(const std::function<void()>& fn, int timeOutMs = -1);
    // Drops this caller's queued calls, releases its waiters (their Call
    // answers false) and refuses new calls. Called off the GUI thread it also
    // waits until a call of this caller that is running has ended, so what
    // the calls refer to may go right after. Callable again; from any thread.
    void Cancel();
    bool Cancelled() const;

    struct TState; // shared with the queue's entries

private:
    std::shared_ptr<TState> state_;
};

// The calling thread becomes the GUI thread (the window layer calls this at
// start-up; tests call it from their own loop's thread).
void SetGuiThread();
bool IsGuiThread();
// Called after each queued call, from the queueing thread: the GUI loop's
// wake-up. Empty: nobody is woken.
void SetGuiThreadWaker(std::function<void()> wake);
// Where an exception of a posted call goes (nobody waits for it); without a
// handler it is dropped.
void SetGuiThreadCallErrorHandler(std::function<void(const std::string& message)> handler);
// Runs the calls queued so far, in order; on the GUI thread. Calls queued
// while they run wait for the next round. Answers how many ran.
size_t RunGuiThreadCalls();

} // namespace platform
