#pragma once

#include "platform/base/clock.h"
#include "prefetch/queue/prefetch_url.h"

#include <string>
#include <vector>

class CPrefetcher;

namespace tw::test {

/// How far `url` is in the prefetcher's map (NotLoaded when it is not there).
UrlState StateOf(const CPrefetcher& prefetcher, const std::string& url);

/// One round of the main dialog's timers on the manual clock: the 300 ms tick, and every
/// fourth round (counting from 1) the second tick.
void TimerRound(CPrefetcher& prefetcher, platform::ManualClock& clock, int round);

/// Timer rounds, with the loaders' own work running in real time between them, until the
/// pages at `paths` below `base` are all loaded; false when they are not after 400 rounds.
bool PrefetchUntilLoaded(CPrefetcher& prefetcher, platform::ManualClock& clock,
                         const std::string& base, const std::vector<std::string>& paths);

} // namespace tw::test
