#include "app/base_thread.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/kernel/thread.h"

#include <atomic>

// What the thread's body and the owner share; it outlives an abandoned thread.
struct CBaseThread::Shared {
    std::atomic<bool> forceEnded{false};
    platform::Event finished{platform::Event::Reset::Manual, false};
    std::atomic<bool> running{false};
};

CBaseThread::CBaseThread(platform::DWORD stopWaitMs)
    : stopWaitMs(stopWaitMs),
      stopEvent(std::make_unique<platform::Event>(platform::Event::Reset::Auto, false)) {}

CBaseThread::~CBaseThread() {
    // Waits for an abandoned Run too: it still works on this object.
    CBaseThread::Stop();
}

bool CBaseThread::Start() {
    if (IsRunning())
        return SetError("The thread is running already.");
    // A stop request left from an earlier run must not end this one at once.
    stopEvent->Wait(0);
    auto state = std::make_shared<Shared>();
    auto created = std::make_unique<platform::Thread>();
    created->SetCancelHook(cancelHook);
    state->running = true;
    // Set before the thread starts: its IsStopRequested reads it.
    shared = state;
    bool ok = created->Create([this, state]() -> platform::DWORD {
        platform::DWORD code = platform::Thread::kUncaughtExitCode;
        try {
            code = Run();
        } catch (...) {
            // No exception leaves the worker; its end is still reported to the owner.
        }
        state->running = false;
        state->finished.Set();
        return code;
    });
    if (!ok) {
        shared.reset();
        return SetErrorFromLastError();
    }
    thread = std::move(created);
    return true;
}

void CBaseThread::Stop() {
    if (!thread || !IsRunning())
        return;
    if (shared->forceEnded.load()) {
        // Abandoned earlier and winding down (its block was closed and every check tells it
        // to stop). The caller is usually a destructor about to take away what Run uses, so
        // returning before Run does would leave Run working on freed members.
        shared->finished.Wait(platform::INFINITE);
        return;
    }
    stopEvent->Set();
    if (WaitForEnd())
        return;
    shared->forceEnded = true;
    thread->ForceEnd();
}

bool CBaseThread::WaitForEnd() {
    if (stopWaitMs == platform::INFINITE)
        return shared->finished.Wait(platform::INFINITE);
    // The bound is measured on the platform clock alone, so that a test's manual clock
    // decides it whatever the load; each wait below is only a nap until the thread ends or
    // the clock may have moved on.
    const uint32_t start = platform::TickCount();
    for (;;) {
        uint32_t elapsed = platform::TickCount() - start;
        if (elapsed >= stopWaitMs)
            return shared->finished.Wait(0);
        if (shared->finished.Wait(stopWaitMs - elapsed))
            return true;
    }
}

bool CBaseThread::IsStopRequested() {
    if (shared && shared->forceEnded.load())
        return true;
    return stopEvent->Wait(0);
}

bool CBaseThread::IsRunning() const {
    return shared && shared->running.load();
}

platform::DWORD CBaseThread::Run() {
    return 0;
}
