#include "platform/kernel/thread.h"

#include "platform/base/error.h"
#include "platform/kernel/timed_wait.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// Shared by the Thread object and its running thread, so that either may go first.
struct Thread::State {
    std::mutex lock;
    std::condition_variable changed;
    std::function<DWORD()> body;
    std::function<void()> cancelHook;
    std::thread thread;
    bool started = false; // Create made the system thread
    bool suspended = false;
    bool ended = false;     // the body returned (or was never run)
    bool abandoned = false; // ForceEnd or the destructor let go of the thread
    DWORD exitCode = 0;

    bool Finished() const { return ended || abandoned; }
};

namespace {

DWORD RunBody(std::function<DWORD()>& body) {
    try {
        return body();
    } catch (...) {
        return Thread::kUncaughtExitCode;
    }
}

// Lets go of the system thread: joined when it has ended (or is about to), detached when
// it is still running or when the caller is the thread itself.
void ReleaseThread(std::thread& thread, bool ended) {
    if (!thread.joinable())
        return;
    if (ended && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else
        thread.detach();
}

} // namespace

void Thread::Run(std::shared_ptr<State> state) {
    std::function<DWORD()> body;
    bool run;
    {
        std::unique_lock guard(state->lock);
        state->changed.wait(guard, [&] { return !state->suspended || state->abandoned; });
        body = std::move(state->body);
        run = !state->abandoned; // released before it was resumed: the body never runs
    }
    DWORD code = run ? RunBody(body) : kForcedExitCode;
    // What the body captured goes before the thread counts as ended, and outside our lock:
    // it may own the Thread object itself.
    body = nullptr;
    std::lock_guard guard(state->lock);
    state->ended = true;
    if (!state->abandoned)
        state->exitCode = code;
    state->changed.notify_all();
}

Thread::Thread() = default;

Thread::~Thread() {
    if (!state_)
        return;
    bool ended;
    {
        std::lock_guard guard(state_->lock);
        ended = state_->ended;
        if (!ended && state_->suspended) {
            // A thread that never ran is released without running its body.
            state_->abandoned = true;
            state_->exitCode = kForcedExitCode;
            state_->changed.notify_all();
        }
    }
    ReleaseThread(state_->thread, ended);
}

bool Thread::Create(std::function<DWORD()> body, Start start) {
    if (!body) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    auto state = std::make_shared<State>();
    if (state_) {
        std::unique_lock guard(state_->lock);
        if (state_->started && !state_->Finished()) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return false;
        }
        state->cancelHook = state_->cancelHook; // the hook belongs to the object
        bool ended = state_->ended;
        guard.unlock();
        ReleaseThread(state_->thread, ended);
    }
    state->body = std::move(body);
    state->suspended = start == Start::Suspended;
    state->started = true;
    try {
        state->thread = std::thread(Run, state);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool Thread::Resume() {
    if (!state_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard guard(state_->lock);
    if (!state_->suspended || state_->abandoned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    state_->suspended = false;
    state_->changed.notify_all();
    return true;
}

bool Thread::Wait(DWORD ms) {
    if (!state_ || !state_->started) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::shared_ptr<State> state = state_;
    std::unique_lock guard(state->lock);
    if (!detail::TimedWait(state->changed, guard, ms, [&] { return state->Finished(); })) {
        SetLastError(WAIT_TIMEOUT);
        return false;
    }
    return true;
}

bool Thread::IsRunning() const {
    if (!state_)
        return false;
    std::lock_guard guard(state_->lock);
    return state_->started && !state_->Finished();
}

bool Thread::GetExitCode(DWORD& code) const {
    if (!state_ || !state_->started) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard guard(state_->lock);
    if (!state_->Finished())
        return false;
    code = state_->exitCode;
    return true;
}

void Thread::SetCancelHook(std::function<void()> hook) {
    if (!state_)
        state_ = std::make_shared<State>();
    std::lock_guard guard(state_->lock);
    state_->cancelHook = std::move(hook);
}

void Thread::ForceEnd() {
    if (!state_)
        return;
    std::function<void()> hook;
    {
        // The thread counts as ended by force from here on, even when the hook below makes
        // it return on its own a moment later.
        std::lock_guard guard(state_->lock);
        if (!state_->started || state_->Finished())
            return;
        hook = state_->cancelHook;
        state_->abandoned = true;
        state_->exitCode = kForcedExitCode;
        state_->changed.notify_all();
    }
    // The hook runs without our lock: it may close what the thread waits on, and the thread
    // may need the lock to finish.
    if (hook)
        hook();
    bool ended;
    {
        std::lock_guard guard(state_->lock);
        ended = state_->ended;
    }
    ReleaseThread(state_->thread, ended);
}

void Sleep(DWORD ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform
