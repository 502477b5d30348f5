/*
 * Moves function objects from other threads to the GUI thread through one shared queue and hands
 * the outcome back to whoever waits. A queued entry shares its caller's state, so cancelling can
 * tell that caller's entries from others and the state outlives the caller object.
 * RunGuiThreadCalls takes entries from the front, runs them with no lock held and marks each one
 * finished, which wakes a blocked Call. Where locks nest, the caller's state lock is taken first
 * and the queue or entry lock inside it; the reverse order could deadlock.
 */
#include "platform/core/GuiThreadCall.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {

struct TGuiThreadCaller::TState {
    std::mutex mutex;
    std::condition_variable ended; // a running call of this caller has ended
    bool cancelled = false;
    int running = 0;
};

namespace {

// Queued leads to Running and then Done, or to Dropped by a cancel, or to Abandoned by a waiter
// whose time ran out.
enum class TStatus { Queued, Running, Done, Dropped, Abandoned };

struct TEntry {
    std::shared_ptr<TGuiThreadCaller::TState> owner;
    std::function<void()> fn;
    bool waited = false; // a Call waits for it, so an exception goes back to it
    std::mutex mutex;
    std::condition_variable changed;
    TStatus status = TStatus::Queued;
    std::exception_ptr error;
};

std::mutex gQueueMutex;
std::deque<std::shared_ptr<TEntry>> gQueue;
std::function<void()> gWaker;
std::function<void(const std::string&)> gErrorHandler;
// A default id belongs to no running thread, so until SetGuiThread is called IsGuiThread is false
// everywhere and Call takes the queue.
std::atomic<std::thread::id> gGuiThread{std::thread::id()};

void Finish(TEntry& entry, TStatus status, std::exception_ptr error = nullptr) {
    std::lock_guard lock(entry.mutex);
    entry.status = status;
    entry.error = std::move(error);
    entry.changed.notify_all();
}

// Queues the entry unless its caller is cancelled; the state's lock is held
// while queueing, so a cancel either sees the entry in the queue or refuses it.
bool Enqueue(const std::shared_ptr<TEntry>& entry) {
    std::function<void()> wake;
    {
        std::lock_guard stateLock(entry->owner->mutex);
        if (entry->owner->cancelled) return false;
        std::lock_guard queueLock(gQueueMutex);
        gQueue.push_back(entry);
        wake = gWaker;
    }
    // The waker is a copy called with both locks released, so it may itself queue a call or
    // replace the waker without deadlocking.
    if (wake) wake();
    return true;
}

} // namespace

TGuiThreadCaller::TGuiThreadCaller() : state_(std::make_shared<TState>()) {}

TGuiThreadCaller::~TGuiThreadCaller() { Cancel(); }

bool TGuiThreadCaller::Post(std::function<void()> fn) {
    auto entry = std::make_shared<TEntry>();
    entry->owner = state_;
    entry->fn = std::move(fn);
    return Enqueue(entry);
}

bool TGuiThreadCaller::Call(const std::function<void()>& fn, int timeOutMs) {
    // Queueing here would block the one thread that empties the queue. The direct run goes ahead
    // of calls already queued, and an exception from fn simply propagates.
    if (IsGuiThread()) {
        if (Cancelled()) return false;
        fn();
        return true;
    }
    auto entry = std::make_shared<TEntry>();
    entry->owner = state_;
    entry->fn = fn;
    entry->waited = true;
    if (!Enqueue(entry)) return false;
    std::unique_lock lock(entry->mutex);
    // Abandoned is missing here because only the waiting thread itself sets it, just before it
    // returns.
    const auto finished = [&] { return entry->status == TStatus::Done || entry->status == TStatus::Dropped; };
    if (timeOutMs < 0) {
        entry->changed.wait(lock, finished);
    } else if (!entry->changed.wait_for(lock, std::chrono::milliseconds(timeOutMs), finished)) {
        // The entry's lock is held again after the wait, and the runner sets Running under the
        // same lock, so exactly one side wins: either the entry is abandoned or the waiter stays
        // until it ends.
        if (entry->status == TStatus::Queued) {
            // Not taken yet: it must never run, since what it refers to may go now.
            entry->status = TStatus::Abandoned;
            return false;
        }
        entry->changed.wait(lock, finished); // running: a call cannot be stopped midway
    }
    if (entry->status == TStatus::Dropped) return false;
    if (entry->error) std::rethrow_exception(entry->error);
    return true;
}

void TGuiThreadCaller::Cancel() {
    {
        std::lock_guard lock(state_->mutex);
        // Set before the queue is swept: an Enqueue that got in earlier has its entry found below,
        // and a later one is refused.
        state_->cancelled = true;
    }
    std::deque<std::shared_ptr<TEntry>> dropped;
    {
        std::lock_guard lock(gQueueMutex);
        for (auto it = gQueue.begin(); it != gQueue.end();) {
            if ((*it)->owner == state_) {
                // Moved aside rather than destroyed here, because destroying fn's captures may run
                // code that needs the queue lock.
                dropped.push_back(std::move(*it));
                it = gQueue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& entry : dropped) Finish(*entry, TStatus::Dropped);
    // On the GUI thread the running call may be the very one that is cancelling, and waiting for
    // it would never end.
    if (!IsGuiThread()) {
        std::unique_lock lock(state_->mutex);
        state_->ended.wait(lock, [&] { return state_->running == 0; });
    }
}

bool TGuiThreadCaller::Cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

void SetGuiThread() { gGuiThread = std::this_thread::get_id(); }

bool IsGuiThread() { return gGuiThread.load() == std::this_thread::get_id(); }

void SetGuiThreadWaker(std::function<void()> wake) {
    std::lock_guard lock(gQueueMutex);
    gWaker = std::move(wake);
}

void SetGuiThreadCallErrorHandler(std::function<void(const std::string& message)> handler) {
    std::lock_guard lock(gQueueMutex);
    gErrorHandler = std::move(handler);
}

size_t RunGuiThreadCalls() {
    size_t ran = 0;
    size_t round;
    {
        std::lock_guard lock(gQueueMutex);
        // Fixing the count first keeps a call that posts itself again from holding the GUI loop
        // here forever.
        round = gQueue.size();
    }
    // One at a time from the queue, so that a cancel made by one of the calls
    // still finds (and releases) the calls queued behind it.
    for (; round > 0; --round) {
        std::shared_ptr<TEntry> entry;
        {
            std::lock_guard lock(gQueueMutex);
            if (gQueue.empty()) break;
            entry = std::move(gQueue.front());
            gQueue.pop_front();
        }
        TGuiThreadCaller::TState& owner = *entry->owner;
        {
            std::lock_guard stateLock(owner.mutex);
            if (owner.cancelled) {
                Finish(*entry, TStatus::Dropped);
                continue;
            }
            std::lock_guard entryLock(entry->mutex);
            if (entry->status == TStatus::Abandoned) continue;
            entry->status = TStatus::Running;
            // Counted under the same lock that tested cancelled, so a Cancel either stops this
            // call beforehand or sees it in running and waits for it.
            ++owner.running;
        }
        std::exception_ptr error;
        try {
            entry->fn();
        } catch (...) {
            error = std::current_exception();
        }
        ++ran;
        {
            std::lock_guard lock(owner.mutex);
            --owner.running;
            owner.ended.notify_all();
        }
        // Only a posted call's exception goes to the handler; for a waited call it stays in error
        // and Finish passes it to the thread in Call.
        if (error && !entry->waited) {
            std::function<void(const std::string&)> handler;
            {
                std::lock_guard lock(gQueueMutex);
                handler = gErrorHandler;
            }
            if (handler) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    handler(e.what());
                } catch (...) {
                    handler("An unknown error ended a queued call.");
                }
            }
            error = nullptr;
        }
        entry->fn = nullptr; // its captures go on the GUI thread
        Finish(*entry, TStatus::Done, std::move(error));
    }
    return ran;
}

} // namespace platform
