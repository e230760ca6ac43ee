#include "ui/main_dialog/timer_pass.h"

#include "platform/base/clock.h"

#include <utility>

CTimerPass::CTimerPass(Work work) : work_(std::move(work)) {
    Reset();
}

void CTimerPass::Reset() {
    roundStamp_ = secondStamp_ = minuteStamp_ = platform::TickCount();
}

bool CTimerPass::Run() {
    if (!enabled_ || busy_)
        return false;
    busy_ = true;
    const uint32_t now = platform::TickCount();
    for (uint32_t* stamp : {&roundStamp_, &secondStamp_, &minuteStamp_}) {
        if (now < *stamp)
            *stamp = now;
    }
    if (now - roundStamp_ < kRoundMs) {
        busy_ = false;
        return false;
    }
    roundStamp_ = now;
    try {
        RunDueWork(now);
    } catch (...) {
        // A failing job must not stop the program's clock; the next pass tries again.
    }
    roundStamp_ = platform::TickCount();
    busy_ = false;
    return true;
}

namespace {

/// True when a period has passed since the stamp. The stamp moves on by one period, so that
/// the work keeps its rate although rounds come only every 300 ms; a loop that fell behind
/// by more than a period starts again from now instead of catching up in a burst.
bool Due(uint32_t now, uint32_t& stamp, uint32_t period) {
    const uint32_t elapsed = now - stamp;
    if (elapsed < period)
        return false;
    stamp = elapsed < 2 * period ? stamp + period : now;
    return true;
}

} // namespace

void CTimerPass::RunDueWork(uint32_t now) {
    if (work_.round)
        work_.round();
    if (Due(now, secondStamp_, kSecondMs) && work_.second)
        work_.second();
    if (Due(now, minuteStamp_, kMinuteMs) && work_.minute)
        work_.minute();
}
