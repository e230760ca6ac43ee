#pragma once

#include "platform/base/types.h"

#include <functional>
#include <memory>

namespace platform {

/// A worker thread. Created suspended or running; waited for with a time-out; ended by
/// force only in the safe form: ForceEnd closes what the thread is blocked on (the
/// cancellation hook) and abandons it. The thread's function keeps what it captured alive
/// until it returns; the Thread object may be destroyed at any time after that.
class Thread {
public:
    enum class Start { Running, Suspended };

    Thread();
    ~Thread(); ///< waits for nothing: an unfinished thread is detached, as after ForceEnd
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Creates the thread, which runs `body` and ends with its result as exit code.
    bool Create(std::function<DWORD()> body, Start start = Start::Running);
    /// Lets a suspended thread run. False when it is not suspended.
    bool Resume();
    /// True when the thread ended within `ms` (INFINITE waits for ever); WAIT_TIMEOUT as
    /// last error otherwise.
    bool Wait(DWORD ms);
    bool IsRunning() const;
    /// The exit code; false while the thread is still running or was never started.
    bool GetExitCode(DWORD& code) const;

    /// Sets the hook that ForceEnd calls to unblock the thread (close its socket, abort its
    /// transfer). It is called on the ending thread.
    void SetCancelHook(std::function<void()> hook);
    /// Calls the cancellation hook and abandons the thread: it is detached, counted as
    /// ended, and left to return on its own. Nothing shared stays locked, because the
    /// thread never holds our locks while blocked.
    void ForceEnd();

private:
    struct State;
    std::shared_ptr<State> state_;
};

/// Auto- or manual-reset event.
class Event {
public:
    enum class Reset { Auto, Manual };
    explicit Event(Reset reset = Reset::Auto, bool signalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void ResetEvent();
    /// True when signalled within `ms` (an auto-reset event is consumed); 0 polls.
    bool Wait(DWORD ms);

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// A recursive lock, owned by one thread at a time.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter();
    void Leave();
    bool TryEnter();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Holds a critical section for the life of the object.
class Lock {
public:
    explicit Lock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~Lock() { section_.Leave(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CriticalSection& section_;
};

/// Sleeps the calling thread for real time (worker pauses only; time-outs use the Clock).
void Sleep(DWORD ms);

} // namespace platform
