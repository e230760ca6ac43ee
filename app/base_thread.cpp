#include "app/base_thread.h"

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
    CBaseThread::Stop();
    // An abandoned Run still works on this object: wait until it has returned.
    if (shared && shared->running.load())
        shared->finished.Wait(platform::INFINITE);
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
    // Nothing to stop, or ended by force already and winding down.
    if (!thread || !IsRunning() || shared->forceEnded.load())
        return;
    stopEvent->Set();
    if (shared->finished.Wait(stopWaitMs))
        return;
    shared->forceEnded = true;
    thread->ForceEnd();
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
