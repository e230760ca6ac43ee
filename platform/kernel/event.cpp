#include "platform/kernel/thread.h"

#include "platform/base/error.h"
#include "platform/kernel/timed_wait.h"

#include <condition_variable>
#include <mutex>

namespace platform {

struct Event::State {
    std::mutex lock;
    std::condition_variable changed;
    Reset reset = Reset::Auto;
    bool signalled = false;
    bool closed = false; // the Event object is gone; waiters leave
};

Event::Event(Reset reset, bool signalled) : state_(std::make_shared<State>()) {
    state_->reset = reset;
    state_->signalled = signalled;
}

Event::~Event() {
    std::lock_guard guard(state_->lock);
    state_->closed = true;
    state_->changed.notify_all();
}

void Event::Set() {
    std::lock_guard guard(state_->lock);
    state_->signalled = true;
    if (state_->reset == Reset::Auto)
        state_->changed.notify_one();
    else
        state_->changed.notify_all();
}

void Event::ResetEvent() {
    std::lock_guard guard(state_->lock);
    state_->signalled = false;
}

bool Event::Wait(DWORD ms) {
    // The waiter keeps the state alive, so that destroying the event (a way to cancel a
    // blocked worker) wakes it instead of pulling the state from under it.
    std::shared_ptr<State> state = state_;
    std::unique_lock guard(state->lock);
    bool woke = detail::TimedWait(state->changed, guard, ms,
                                  [&] { return state->signalled || state->closed; });
    if (!woke) {
        SetLastError(WAIT_TIMEOUT);
        return false;
    }
    if (!state->signalled) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (state->reset == Reset::Auto)
        state->signalled = false;
    return true;
}

} // namespace platform
