#pragma once

#include "app/errors/error_handler.h"
#include "platform/base/types.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Event;
class Thread;
} // namespace platform

/// A worker thread with a stop request and a bounded stop wait. Derive, override Run and
/// poll IsStopRequested between steps.
///
/// A thread that does not stop within the wait is ended by force: the cancel hook (if
/// any) unblocks it and it is abandoned; from then on IsStopRequested answers true, so Run
/// winds down at its next check. The Stop that ends it returns at once; a later Stop (and
/// the destructor, which calls it) waits for the abandoned Run to return, because Run uses
/// this object. A derived class whose Run uses its own members calls Stop in its own
/// destructor, before those members are destroyed.
class CBaseThread : public CErrorHandler {
  public:
    explicit CBaseThread(platform::DWORD stopWaitMs);
    ~CBaseThread() override;
    CBaseThread(const CBaseThread&) = delete;
    CBaseThread& operator=(const CBaseThread&) = delete;

    /// Creates and starts the thread, which runs Run and ends with its result. False when
    /// it is running already or cannot be created.
    bool Start();
    /// Signals the stop request and waits for the thread at most the stop wait; ends it by
    /// force when it does not end in time. Returns at once when it was never started; on a
    /// thread ended by force earlier, waits until its Run has returned.
    virtual void Stop();
    /// True when a stop was requested since the last check (the check consumes the
    /// request), and always once the thread was ended by force.
    bool IsStopRequested();
    /// True while Run has not returned.
    bool IsRunning() const;

    void SetName(const std::string& text) { name = text; }
    std::string GetName() const { return name; }

  protected:
    /// The thread's work; its result is the exit code. The base returns 0 at once.
    virtual platform::DWORD Run();
    /// Called (on the stopping thread) when the thread is ended by force, to close what
    /// Run is blocked on. Set it before Start.
    void SetCancelHook(std::function<void()> hook) { cancelHook = std::move(hook); }

  private:
    struct Shared;

    /// Waits at most the stop wait, on the platform clock, for Run to return.
    bool WaitForEnd();

    std::string name;
    platform::DWORD stopWaitMs;
    std::unique_ptr<platform::Event> stopEvent;
    std::unique_ptr<platform::Thread> thread;
    std::shared_ptr<Shared> shared;
    std::function<void()> cancelHook;
};
