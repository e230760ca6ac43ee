/*
 * Checks the elapsed-time helpers and CStopWatch on a manual clock that moves only when a test
 * moves it. Both tests start shortly before the 32-bit tick counter wraps to 0, so the differences
 * have to hold across the wrap.
 */
#include "app/timing.h"

#include "app/stop_watch.h"
#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Timing, ElapsedSinceAndHasElapsedAcrossTheWrap) {
    platform::ScopedManualClock clock(0xFFFFFFFFu - 99); // 100 ms before the wrap
    uint32_t start = platform::TickCount();
    // The count goes from 0xFFFFFF9C to 100, and the unsigned difference is still 200.
    clock->Advance(200);
    EXPECT_LT(platform::TickCount(), start); // the counter wrapped
    EXPECT_EQ(ElapsedSince(start), 200u);
    EXPECT_TRUE(HasElapsed(start, 200));
    EXPECT_FALSE(HasElapsed(start, 201));
    EXPECT_TRUE(HasElapsed(start, 0));
}

TEST(StopWatch, MeasuresFromStartOnUpdateOnly) {
    platform::ScopedManualClock clock(0xFFFFFF00u);
    CStopWatch watch;
    EXPECT_EQ(watch.GetSeconds(), 0u);
    EXPECT_EQ(watch.GetMs(), 0u);
    clock->Advance(2500);
    EXPECT_EQ(watch.GetMs(), 0u); // not measured yet
    watch.Update();
    EXPECT_EQ(watch.GetSeconds(), 2u);
    EXPECT_EQ(watch.GetMs(), 2500u);

    // A calendar clock set back still gives the distance.
    clock->SetNow(platform::Now() - 10);
    watch.Update();
    EXPECT_EQ(watch.GetSeconds(), 8u);

    watch.Reset();
    EXPECT_EQ(watch.GetSeconds(), 0u);
    EXPECT_EQ(watch.GetMs(), 0u);
    clock->Advance(40);
    watch.Update();
    EXPECT_EQ(watch.GetMs(), 40u);
}

} // namespace
