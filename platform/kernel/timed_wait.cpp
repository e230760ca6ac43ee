/*
 * Blocks on a condition variable until a predicate holds or a bound passes, measured on the steady
 * clock and, if one is installed at entry, on a manual test clock too.
 */
#include "platform/kernel/timed_wait.h"

#include "platform/base/clock.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace platform::detail {
namespace {

// How often a wait looks at a manual clock, which wakes nobody when it is advanced.
constexpr std::chrono::milliseconds kManualClockSlice{2};

bool ManualClockInstalled() {
    return dynamic_cast<const ManualClock*>(&Clock::Current()) != nullptr;
}

} // namespace

bool TimedWait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms,
               const std::function<bool()>& ready) {
    // Tested before any time-out, so a wait of 0 still succeeds when the condition already holds.
    if (ready())
        return true;
    if (ms == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    using std::chrono::steady_clock;
    const steady_clock::time_point deadline = steady_clock::now() + std::chrono::milliseconds(ms);
    const bool manual = ManualClockInstalled();
    const uint32_t startTick = TickCount();
    while (!ready()) {
        steady_clock::time_point now = steady_clock::now();
        if (now >= deadline)
            return false;
        if (manual && TickCount() - startTick >= ms)
            return false;
        steady_clock::duration slice = deadline - now;
        if (manual)
            slice = std::min<steady_clock::duration>(slice, kManualClockSlice);
        // May wake early or spuriously; the loop then recomputes what is left from the fixed
        // deadline, so extra wake-ups never lengthen the wait.
        cv.wait_for(lock, slice);
    }
    return true;
}

} // namespace platform::detail
