/*
 * Answers questions about time from one replaceable clock, held in a pointer that is null while
 * the system clock is in force. Each manual move changes the readings under a lock, releases it
 * and then runs the subscribed listeners in the moving thread.
 */
#include "platform/base/clock.h"

#include <atomic>
#include <map>
#include <mutex>
#include <time.h>

namespace platform {
namespace {

SystemClock systemClock;
std::atomic<Clock*> installed{nullptr};

std::mutex& ClockLock() {
    static std::mutex lock;
    return lock;
}

struct Listeners {
    std::mutex lock;
    int nextId = 1;
    std::map<int, std::function<void()>> byId;
};

Listeners& TheListeners() {
    static Listeners listeners;
    return listeners;
}

} // namespace

const Clock& Clock::Current() {
    Clock* clock = installed.load(std::memory_order_acquire);
    return clock ? *clock : systemClock;
}

void Clock::Install(Clock* clock) { installed.store(clock, std::memory_order_release); }

int Clock::Subscribe(std::function<void()> listener) {
    Listeners& listeners = TheListeners();
    std::lock_guard guard(listeners.lock);
    int id = listeners.nextId++;
    listeners.byId.emplace(id, std::move(listener));
    return id;
}

void Clock::Unsubscribe(int id) {
    Listeners& listeners = TheListeners();
    std::lock_guard guard(listeners.lock);
    listeners.byId.erase(id);
}

// Runs a copy with the lock released, so a listener can itself subscribe or unsubscribe. A
// listener removed by another thread meanwhile may therefore still be called once.
void Clock::NotifyAdvanced() {
    std::map<int, std::function<void()>> copy;
    {
        Listeners& listeners = TheListeners();
        std::lock_guard guard(listeners.lock);
        copy = listeners.byId;
    }
    for (auto& [id, listener] : copy)
        listener();
}

uint32_t SystemClock::TickCount() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying and cut to 32 bits afterwards: 4294968 seconds are 4294968000 ms,
    // which wraps to 704.
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return static_cast<uint32_t>(ms);
}

std::time_t SystemClock::Now() const { return std::time(nullptr); }

// Calendar time is kept in milliseconds so that two advances of 500 ms add up to a whole second.
ManualClock::ManualClock(uint32_t startTick, std::time_t startTime)
    : ticks_(startTick), calendarMs_(static_cast<uint64_t>(startTime) * 1000) {}

uint32_t ManualClock::TickCount() const {
    std::lock_guard guard(ClockLock());
    return static_cast<uint32_t>(ticks_);
}

std::time_t ManualClock::Now() const {
    std::lock_guard guard(ClockLock());
    return static_cast<std::time_t>(calendarMs_ / 1000);
}

void ManualClock::Advance(uint32_t ms) {
    {
        std::lock_guard guard(ClockLock());
        ticks_ += ms;
        calendarMs_ += ms;
    }
    // Called outside the lock, since a listener that reads this clock takes the same non-recursive
    // mutex.
    NotifyAdvanced();
}

void ManualClock::SetTick(uint32_t tick) {
    {
        std::lock_guard guard(ClockLock());
        ticks_ = tick;
    }
    NotifyAdvanced();
}

void ManualClock::SetNow(std::time_t now) {
    {
        std::lock_guard guard(ClockLock());
        calendarMs_ = static_cast<uint64_t>(now) * 1000;
    }
    NotifyAdvanced();
}

ScopedManualClock::ScopedManualClock(uint32_t startTick, std::time_t startTime)
    : clock_(startTick, startTime) {
    Clock::Install(&clock_);
}

// Goes back to the system clock, not to one installed earlier, so the lives of two such objects
// must not overlap.
ScopedManualClock::~ScopedManualClock() { Clock::Install(nullptr); }

uint32_t TickCount() { return Clock::Current().TickCount(); }
std::time_t Now() { return Clock::Current().Now(); }

} // namespace platform
