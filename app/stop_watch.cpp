#include "app/stop_watch.h"

#include "app/timing.h"
#include "platform/base/clock.h"

CStopWatch::CStopWatch() {
    Reset();
}

void CStopWatch::Reset() {
    elapsedSeconds = 0;
    elapsedMs = 0;
    Start();
}

void CStopWatch::Start() {
    startTime = platform::Now();
    startTick = platform::TickCount();
}

void CStopWatch::Update() {
    // The calendar clock may be set back while a transfer runs; the distance counts.
    std::time_t now = platform::Now();
    std::time_t seconds = now >= startTime ? now - startTime : startTime - now;
    elapsedSeconds = static_cast<uint32_t>(seconds);
    elapsedMs = ElapsedSince(startTick);
}
