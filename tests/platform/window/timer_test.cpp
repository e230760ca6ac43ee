/*
 * Checks window timers on a clock moved by hand, so each due time is exact and no test sleeps
 * through a period. A timer gives one message however many periods have passed, starts its period
 * again when it fires or is set again, and yields to posted messages. The last test runs the loop
 * on another thread, to see that moving the clock wakes it.
 */
#include "platform/window/window.h"

#include "platform/base/clock.h"
#include "tests/platform/window/recording_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace platform;
using tw::test::RecordingWindow;

TEST(WindowTimer, FiresOnlyAfterItsPeriodAndAtMostOncePerBacklog) {
    struct Case {
        const char* name;
        // The second start lies 256 ticks before the wrap, so the period of 300 ends at tick 44, a
        // smaller number than the start.
        uint32_t startTick;
    } cases[] = {{"plain", 1000}, {"across the tick wrap", 0xFFFFFF00}};
    for (const Case& c : cases) {
        ScopedManualClock clock(c.startTick);
        RecordingWindow window;
        ASSERT_TRUE(window.Create("timer"));
        ASSERT_TRUE(SetTimer(window.Handle(), 5, 300));

        clock->Advance(299);
        PumpMessages();
        EXPECT_EQ(window.Count(WM_TIMER), 0u) << c.name;
        clock->Advance(1);
        PumpMessages();
        EXPECT_EQ(window.Count(WM_TIMER), 1u) << c.name;
        EXPECT_EQ(window.Entries().back().wParam, 5u) << c.name;

        // Ten periods pass at once, yet the first pump handles one message and the second finds
        // none.
        clock->Advance(3000);
        EXPECT_EQ(PumpMessages(), 1) << c.name;
        EXPECT_EQ(PumpMessages(), 0) << c.name;
        EXPECT_EQ(window.Count(WM_TIMER), 2u) << c.name;
        // The late firing came at 3300 after the start, so the next is due at 3600; at 3599 there
        // is nothing yet.
        clock->Advance(299);
        EXPECT_EQ(PumpMessages(), 0) << c.name << ": the period restarts when the timer fires";
        clock->Advance(1);
        EXPECT_EQ(PumpMessages(), 1) << c.name;
    }
}

TEST(WindowTimer, KillStopsAndSettingAgainRestartsThePeriod) {
    ScopedManualClock clock;
    RecordingWindow window;
    ASSERT_TRUE(window.Create("timer"));
    ASSERT_TRUE(SetTimer(window.Handle(), 1, 300));
    ASSERT_TRUE(SetTimer(window.Handle(), 2, 500));
    clock->Advance(200);
    ASSERT_TRUE(SetTimer(window.Handle(), 1, 300)); // restarts: due at 500 now
    clock->Advance(200);
    // At 400 the first setting of timer 1 would have been due since 300; none fires because
    // setting it again moved it to 500.
    EXPECT_EQ(PumpMessages(), 0);
    ASSERT_TRUE(KillTimer(window.Handle(), 2));
    EXPECT_FALSE(KillTimer(window.Handle(), 2));
    // At 500 both timers would be due, but timer 2 is gone, so one message comes.
    clock->Advance(100);
    EXPECT_EQ(PumpMessages(), 1);
    ASSERT_EQ(window.Count(WM_TIMER), 1u);
    EXPECT_EQ(window.Entries().back().wParam, 1u);
}

TEST(WindowTimer, PostedMessagesComeBeforeTimers) {
    ScopedManualClock clock;
    RecordingWindow window;
    ASSERT_TRUE(window.Create("timer"));
    ASSERT_TRUE(SetTimer(window.Handle(), 1, 300));
    clock->Advance(300);
    // The timer is already due when this is posted, so the order below comes from priority and not
    // from time.
    PostMessage(window.Handle(), WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(msg));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessage(msg));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
}

TEST(WindowTimer, AdvancingTheClockWakesALoopBlockedInGetMessage) {
    ScopedManualClock clock;
    std::promise<HWND> created;
    std::promise<std::thread::id> fired;
    std::thread loop([&] {
        RecordingWindow window;
        window.React([&](const RecordingWindow::Entry& e) {
            if (e.message == WM_TIMER) {
                fired.set_value(std::this_thread::get_id());
                PostQuitMessage(0);
            }
            return LRESULT{0};
        });
        window.Create("sleeper");
        SetTimer(window.Handle(), 1, 300);
        // Announced after SetTimer(), so the clock cannot move before the timer has its start
        // tick; otherwise the 300 ticks below might not reach its due time.
        created.set_value(window.Handle());
        RunMessageLoop();
    });
    created.get_future().wait();
    auto firedFuture = fired.get_future();
    clock->Advance(299); // wakes the loop, which finds nothing due yet
    clock->Advance(1);
    ASSERT_EQ(firedFuture.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(firedFuture.get(), loop.get_id());
    loop.join();
}
