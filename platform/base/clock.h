#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace platform {

/// The one source of time of the program. Everything that measures an interval or stamps a
/// date reads it here, so tests can install a ManualClock and move time on by hand.
class Clock {
public:
    virtual ~Clock() = default;

    /// Milliseconds since an arbitrary start, wrapping at 2^32 like a 32-bit tick counter.
    virtual uint32_t TickCount() const = 0;
    /// Calendar time in seconds since 1970 (UTC).
    virtual std::time_t Now() const = 0;

    /// The clock in force (the system clock unless a test installed another).
    static const Clock& Current();
    /// Installs a clock for the whole process; nullptr restores the system clock. The caller
    /// keeps ownership and must keep it alive while installed.
    static void Install(Clock* clock);

    /// Calls `listener` after every manual advance of the clock (from the advancing thread),
    /// so that waiting loops can look at their timers again. Returns an id for Unsubscribe.
    static int Subscribe(std::function<void()> listener);
    static void Unsubscribe(int id);

protected:
    static void NotifyAdvanced();
};

/// The real clock: CLOCK_MONOTONIC for ticks, the wall clock for calendar time.
class SystemClock final : public Clock {
public:
    uint32_t TickCount() const override;
    std::time_t Now() const override;
};

/// A clock that moves only when told to. Thread-safe.
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t startTick = 1000, std::time_t startTime = 946684800);

    uint32_t TickCount() const override;
    std::time_t Now() const override;

    /// Moves both readings on by `ms` milliseconds (ticks wrap at 2^32) and wakes listeners.
    void Advance(uint32_t ms);
    void SetTick(uint32_t tick);
    void SetNow(std::time_t now);

private:
    uint64_t ticks_;    // guarded by the process-wide clock lock
    uint64_t calendarMs_;
};

/// Installs a ManualClock for the life of the object (tests).
class ScopedManualClock {
public:
    explicit ScopedManualClock(uint32_t startTick = 1000, std::time_t startTime = 946684800);
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    ManualClock& operator*() { return clock_; }
    ManualClock* operator->() { return &clock_; }

private:
    ManualClock clock_;
};

/// Shorthands for Clock::Current().TickCount() and .Now().
uint32_t TickCount();
std::time_t Now();

} // namespace platform
