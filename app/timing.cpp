#include "app/timing.h"

#include "platform/base/clock.h"

uint32_t ElapsedSince(uint32_t tick) {
    // Unsigned subtraction wraps, which is exactly the modulo 2^32 difference.
    return platform::TickCount() - tick;
}

bool HasElapsed(uint32_t tick, uint32_t ms) {
    return ElapsedSince(tick) >= ms;
}
