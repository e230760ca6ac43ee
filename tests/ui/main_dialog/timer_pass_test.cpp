/*
 * Checks, under a manual clock, how often a timer pass runs its three jobs and how it behaves when
 * disabled, when a job throws and when it is re-entered. The tests install the clock, build a pass
 * whose jobs count their calls, then alternate between advancing time and calling Run. No real
 * time passes, so the counts follow from the start tick, the step and the total alone.
 */
#include "ui/main_dialog/timer_pass.h"

#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Counts {
    int rounds = 0;
    int seconds = 0;
    int minutes = 0;
};

// The jobs hold `counts` by reference, so it must outlive the pass; the tests declare it before
// the pass.
CTimerPass MakePass(Counts& counts) {
    return CTimerPass(
        {[&] { ++counts.rounds; }, [&] { ++counts.seconds; }, [&] { ++counts.minutes; }});
}

/// Fires the timer every `stepMs` for `totalMs` of manual time.
void Drive(platform::ManualClock& clock, CTimerPass& pass, uint32_t stepMs, uint32_t totalMs) {
    // Makes totalMs / stepMs events, rounded up: 130000 at 300 gives 434.
    for (uint32_t elapsed = 0; elapsed < totalMs; elapsed += stepMs) {
        clock.Advance(stepMs);
        pass.Run();
    }
}

TEST(TimerPass, RoundSecondAndMinuteWorkRunAtTheirPeriods) {
    struct Case {
        uint32_t startTick;
        uint32_t stepMs;
        uint32_t totalMs;
        int minRounds, maxRounds, seconds, minutes;
    };
    // A round takes 300 ms, so 61000 ms holds 203. A late event runs one round and does not make
    // up for missed ones: ten steps of 1000 ms give 10.
    const Case cases[] = {
        {1000, 100, 200, 0, 0, 0, 0},          // less than a round
        {1000, 100, 61000, 203, 203, 61, 1},   // a minute at 100 ms timer events
        {1000, 300, 120000, 400, 400, 120, 2}, // the timer exactly on time
        {1000, 1000, 10000, 10, 10, 10, 0},    // a slow loop: one round per event
        // Across the wrap of the 32-bit tick counter: the work goes on.
        {0xFFFFF000u, 100, 61000, 195, 203, 59, 0},
        {0xFFFFFF00u, 300, 130000, 430, 434, 129, 2},
    };
    for (const Case& c : cases) {
        platform::ScopedManualClock clock(c.startTick);
        Counts counts;
        CTimerPass pass = MakePass(counts);
        Drive(*clock, pass, c.stepMs, c.totalMs);
        SCOPED_TRACE(testing::Message() << "start " << c.startTick << " step " << c.stepMs << ": "
                                        << counts.rounds << " rounds, " << counts.seconds
                                        << " seconds, " << counts.minutes << " minutes");
        EXPECT_GE(counts.rounds, c.minRounds);
        EXPECT_LE(counts.rounds, c.maxRounds);
        EXPECT_NEAR(counts.seconds, c.seconds, 1);
        EXPECT_EQ(counts.minutes, c.minutes);
    }
}

TEST(TimerPass, NothingRunsWhileDisabledAndTheClockGoesOnAfter) {
    platform::ScopedManualClock clock;
    Counts counts;
    CTimerPass pass = MakePass(counts);
    pass.SetEnabled(false);
    Drive(*clock, pass, 300, 3000);
    EXPECT_EQ(counts.rounds, 0);
    pass.SetEnabled(true);
    clock->Advance(300);
    EXPECT_TRUE(pass.Run());
    EXPECT_EQ(counts.rounds, 1);
    EXPECT_EQ(counts.seconds, 1); // the second work was due long ago
}

TEST(TimerPass, AFailingJobEndsThePassButNotTheClock) {
    platform::ScopedManualClock clock;
    int rounds = 0;
    CTimerPass pass({[&] {
                         ++rounds;
                         throw std::runtime_error("page failed");
                     },
                     {},
                     {}});
    clock->Advance(300);
    // The exception stays inside Run. The pass must also drop its busy state, or the next Run
    // would do nothing and `rounds` would stay 1.
    EXPECT_TRUE(pass.Run());
    EXPECT_FALSE(pass.IsBusy());
    clock->Advance(300);
    EXPECT_TRUE(pass.Run());
    EXPECT_EQ(rounds, 2);
}

TEST(TimerPass, APassInsideAPassDoesNothing) {
    platform::ScopedManualClock clock;
    int rounds = 0;
    CTimerPass* self = nullptr;
    CTimerPass pass({[&] {
                         ++rounds;
                         // Longer than a round, so the inner Run has work due and its false comes
                         // from the pass being busy.
                         clock->Advance(1000);
                         EXPECT_FALSE(self->Run()); // a modal loop inside a page's tick
                     },
                     {},
                     {}});
    // The job reads `self` by reference, so it must be set before Run.
    self = &pass;
    clock->Advance(300);
    pass.Run();
    EXPECT_EQ(rounds, 1);
}

} // namespace
