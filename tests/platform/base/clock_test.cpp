/*
 * Checks the system clock roughly and the manual clock exactly, including how it is installed,
 * advanced and removed.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>

using platform::Clock;

TEST(Clock, SystemTicksMoveForward) {
    uint32_t first = platform::TickCount();
    uint32_t second = platform::TickCount();
    EXPECT_LE(static_cast<uint32_t>(second - first), 1000u);
    EXPECT_GT(platform::Now(), 1700000000);
}

TEST(Clock, ManualClockWrapsTicksAndAdvancesCalendar) {
    platform::ScopedManualClock clock(0xFFFFFF9C, 1000); // 100 ms before the wrap
    EXPECT_EQ(platform::TickCount(), 0xFFFFFF9Cu);
    // The tick starts at 2^32 - 100, so adding 200 wraps it to 100.
    clock->Advance(200);
    EXPECT_EQ(platform::TickCount(), 100u);
    clock->Advance(1800);
    // Together 200 and 1800 ms make two seconds: 1000 becomes 1002.
    EXPECT_EQ(platform::Now(), 1002);
}

TEST(Clock, ListenersHearEveryAdvanceUntilUnsubscribed) {
    platform::ScopedManualClock clock;
    int heard = 0;
    int id = Clock::Subscribe([&] { ++heard; });
    clock->Advance(10);
    // Setting the tick notifies listeners just as Advance does.
    clock->SetTick(5);
    Clock::Unsubscribe(id);
    clock->Advance(10);
    EXPECT_EQ(heard, 2);
}

TEST(Clock, UninstallingRestoresTheSystemClock) {
    { platform::ScopedManualClock clock(42, 5); }
    EXPECT_GT(platform::Now(), 1700000000);
}
