#pragma once

#include <cstdint>

/// Milliseconds from `tick` to the current tick count. The difference is taken modulo
/// 2^32, so a wrap of the counter between the two readings still gives the true time.
uint32_t ElapsedSince(uint32_t tick);

/// True when at least `ms` milliseconds have passed since `tick`.
bool HasElapsed(uint32_t tick, uint32_t ms);
