#include "tests/browser/prefetch_rounds.h"

#include "platform/window/window.h"
#include "prefetch/prefetcher.h"

#include <chrono>
#include <thread>

namespace tw::test {

UrlState StateOf(const CPrefetcher& prefetcher, const std::string& url) {
    const CPrefetchUrl* found = prefetcher.GetUrlMap().Lookup(url);
    return found ? found->state : UrlState::NotLoaded;
}

void TimerRound(CPrefetcher& prefetcher, platform::ManualClock& clock, int round) {
    clock.Advance(300);
    prefetcher.OnTick();
    if (round % 4 == 0)
        prefetcher.OnSecondTick();
}

bool PrefetchUntilLoaded(CPrefetcher& prefetcher, platform::ManualClock& clock,
                         const std::string& base, const std::vector<std::string>& paths) {
    // Rounds go on until the pages are in; the loads run on threads that a busy machine may
    // delay, so only a hang ends the rounds, not a count of them.
    const auto hang = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int round = 1; std::chrono::steady_clock::now() < hang; ++round) {
        TimerRound(prefetcher, clock, round);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        platform::PumpMessages();
        bool all = true;
        for (const std::string& path : paths)
            all = all && StateOf(prefetcher, base + path) == UrlState::Done;
        if (all)
            return true;
    }
    return false;
}

} // namespace tw::test
