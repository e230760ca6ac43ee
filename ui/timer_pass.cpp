/*
 * Paces three periodic jobs from one often-called Run(): a pass starts once kRoundMs has gone by,
 * and the second and minute jobs join it when their own stamps are old enough.
 */
#include "ui/timer_pass.h"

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
    // A stamp ahead of the clock restarts its interval; with now 10 and stamp 50 the unsigned
    // difference would be 4294967256, long overdue.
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
    // Measured from the end of the work, so a slow pass is still followed by a full pause.
    roundStamp_ = platform::TickCount();
    busy_ = false;
    return true;
}

void CTimerPass::RunDueWork(uint32_t now) {
    if (work_.round)
        work_.round();
    if (now - secondStamp_ >= kSecondMs) {
        secondStamp_ = now;
        if (work_.second)
            work_.second();
    }
    if (now - minuteStamp_ >= kMinuteMs) {
        minuteStamp_ = now;
        if (work_.minute)
            work_.minute();
    }
}
