#pragma once

#include "platform/base/types.h"

#include <functional>
#include <memory>

// Time-outs of the waits below run on real time; while a test has a manual clock installed
// (platform::ScopedManualClock) they also end as soon as that clock has been advanced by the
// time-out, so a bounded wait can be tested by moving the clock instead of sleeping.
namespace platform {

/// A worker thread. Created suspended or running; waited for with a time-out; ended by
/// force only in the safe form: ForceEnd closes what the thread is blocked on (the
/// cancellation hook) and abandons it. The thread's function keeps what it captured alive
/// until it returns; the Thread object may be destroyed at any time after that.
class Thread {
  public:
    enum class Start { Running, Suspended };

    /// The exit code of a thread that was ended by ForceEnd (or released unstarted by the
    /// destructor): the operation was aborted.
    static constexpr DWORD kForcedExitCode = 995;
    /// The exit code of a thread whose body threw: the exception goes no further.
    static constexpr DWORD kUncaughtExitCode = 0xFFFFFFFE;

    Thread();
    /// Waits for nothing: an unfinished thread is detached and left to return on its own; a
    /// thread still suspended is released without running its body.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Creates the thread, which runs `body` and ends with its result as exit code. The body
    /// (and what it captured) is destroyed on the thread before it counts as ended. False
    /// with ERROR_ALREADY_EXISTS while an earlier thread of this object is still running,
    /// ERROR_INVALID_PARAMETER for an empty body.
    bool Create(std::function<DWORD()> body, Start start = Start::Running);
    /// Lets a suspended thread run. False when it is not suspended.
    bool Resume();
    /// True when the thread ended within `ms` (INFINITE waits for ever, 0 polls);
    /// WAIT_TIMEOUT as last error otherwise, ERROR_INVALID_HANDLE when never created.
    bool Wait(DWORD ms);
    /// Created, not yet ended and not abandoned (a suspended thread counts as running).
    bool IsRunning() const;
    /// The exit code; false while the thread is still running or was never started.
    bool GetExitCode(DWORD& code) const;

    /// Sets the hook that ForceEnd calls to unblock the thread (close its socket, shut its
    /// pipe, abort its transfer). It runs on the thread that calls ForceEnd, without any lock
    /// of this object held; it may be set before Create and stays for later threads.
    void SetCancelHook(std::function<void()> hook);
    /// Calls the cancellation hook and abandons the thread: it is detached, counted as
    /// ended with kForcedExitCode, and left to return on its own. Nothing shared stays
    /// locked, because the thread never holds our locks while blocked. A thread still
    /// suspended never runs its body. Does nothing once the thread has ended.
    void ForceEnd();

  private:
    struct State;
    /// The thread's own function: waits while suspended, runs the body, records the end.
    static void Run(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

/// Auto- or manual-reset event.
class Event {
  public:
    enum class Reset { Auto, Manual };
    explicit Event(Reset reset = Reset::Auto, bool signalled = false);
    ~Event(); ///< wakes the threads still waiting, whose Wait fails with ERROR_INVALID_HANDLE
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void ResetEvent();
    /// True when signalled within `ms` (an auto-reset event is consumed, so Set releases
    /// one waiter; a manual-reset event releases all until ResetEvent); 0 polls, INFINITE
    /// waits for ever. WAIT_TIMEOUT as last error on a time-out.
    bool Wait(DWORD ms);

  private:
    struct State;
    std::shared_ptr<State> state_; // shared with waiters, which may outlive the object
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
