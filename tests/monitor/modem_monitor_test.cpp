#include "monitor_test_support.h"

#include "app/options.h"
#include "platform/base/clock.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace monitor_test;

namespace {

class MonitorTest : public testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        Second(0); // the first sample finds where the counters stand
    }
    /// One second in which the line carried `bytes` more.
    void Second(uint32_t bytes) {
        line.counters.received += bytes;
        clock->Advance(1000);
        Monitor().Tick();
    }
    CModemMonitor& Monitor() { return *line.monitor; }

    platform::ScopedManualClock clock;
    FakeLine line;
};

} // namespace

TEST_F(MonitorTest, Capacity_starts_as_the_mean_of_the_first_three_rises) {
    Second(100);
    Second(200);
    // Two rises are not enough: without a capacity the utilization stays 0.
    EXPECT_EQ(Monitor().MaxSpeed(), 0u);
    EXPECT_EQ(Monitor().Utilization(), 0u);
    Second(300);
    // (100 + 200 + 300) / 3 = 200, so the 300 of this second would be 150 percent and is cut to
    // 100.
    EXPECT_EQ(Monitor().MaxSpeed(), 200u);
    EXPECT_EQ(Monitor().CurrentSpeed(), 300u);
    EXPECT_EQ(Monitor().Utilization(), 100u); // never above 100, even in a burst
    Second(50);
    EXPECT_EQ(Monitor().Utilization(), 25u);
    EXPECT_EQ(Monitor().KilobytesTransferred(), 650u / 1024);
}

TEST_F(MonitorTest, A_line_that_doubles_is_followed_in_steps_of_a_quarter) {
    for (int i = 0; i < 3; ++i)
        Second(1000);
    ASSERT_EQ(Monitor().MaxSpeed(), 1000u);
    // Three samples above the capacity raise it by a quarter, rounded down: 1000, 1250, 1562,
    // 1952. The next step would be 2440, but the line showed only 2000, so it stops there.
    const uint32_t expected[] = {1250, 1562, 1952, 2000};
    for (uint32_t step : expected) {
        for (int i = 0; i < 3; ++i)
            Second(2000);
        EXPECT_EQ(Monitor().MaxSpeed(), step);
    }
}

TEST_F(MonitorTest, Ten_quiet_samples_lower_the_capacity_and_zero_samples_do_not_count) {
    for (int i = 0; i < 3; ++i)
        Second(1000);
    // The zero samples in between neither add to the nine quiet ones nor break their run; the
    // tenth quiet one takes a quarter off, 1000 to 750.
    for (int i = 0; i < 9; ++i) {
        Second(10);
        Second(0);
    }
    EXPECT_EQ(Monitor().MaxSpeed(), 1000u);
    Second(10);
    EXPECT_EQ(Monitor().MaxSpeed(), 750u);
}

TEST_F(MonitorTest, Recent_load_is_the_mean_of_the_last_five_and_zero_after_the_wrap) {
    for (int i = 0; i < 3; ++i)
        Second(1000);
    for (uint32_t bytes : {100u, 200u, 300u, 400u, 500u, 600u})
        Second(bytes);
    // Against a capacity of 1000 the six samples are 10 to 60 percent; the oldest drops out and
    // the rest average 40.
    EXPECT_EQ(Monitor().RecentLoad(), (20 + 30 + 40 + 50 + 60) / 5);
    // Full seconds until the history position returns to 0; there the load reads 0 although the
    // samples just before were at 100 percent.
    while (Monitor().HistoryPosition() != 0)
        Second(1000);
    EXPECT_EQ(Monitor().RecentLoad(), 0);
    Second(1000);
    EXPECT_EQ(Monitor().RecentLoad(), 100);
}

TEST(MonitorCounters, Counters_that_reset_or_wrap_carry_no_traffic_for_that_second) {
    platform::ScopedManualClock clock;
    TheOptions().AssignFrom(COptions());
    struct Case {
        const char* what;
        uint32_t before; // where the counter stands after the rises
        uint32_t after;  // where it stands a second later
    } cases[] = {
        {"interface came back", 5'000'000, 1200},
        {"32-bit wrap", 0xFFFFFF00u, 0x100u},
        {"service restart to zero", 70'000, 0},
    };
    for (const Case& c : cases) {
        FakeLine line;
        line.counters.received = c.before - 3000;
        auto second = [&](uint32_t bytes) {
            line.counters.received += bytes;
            clock->Advance(1000);
            line.monitor->Tick();
        };
        second(0); // where the counters stand
        for (int i = 0; i < 3; ++i)
            second(1000);
        ASSERT_EQ(line.monitor->MaxSpeed(), 1000u) << c.what;
        line.counters.received = c.after;
        second(0);
        EXPECT_EQ(line.monitor->CurrentSpeed(), 0u) << c.what;
        EXPECT_EQ(line.monitor->Utilization(), 0u) << c.what;
        EXPECT_EQ(line.monitor->BytesTransferred(), 3000u) << c.what;
        second(700); // counted from where the counter stands now
        EXPECT_EQ(line.monitor->CurrentSpeed(), 700u) << c.what;
        EXPECT_EQ(line.monitor->MaxSpeed(), 1000u) << c.what;
    }
}

TEST_F(MonitorTest, A_failed_sample_changes_nothing) {
    for (int i = 0; i < 3; ++i)
        Second(1000);
    line.counters.fails = true;
    Second(5000);
    EXPECT_EQ(Monitor().MaxSpeed(), 1000u);
    EXPECT_EQ(Monitor().CurrentSpeed(), 1000u);
    line.counters.fails = false;
    const uint64_t before = Monitor().BytesTransferred();
    Second(0);
    // The bytes of the failed second count now, spread over the two seconds they took.
    EXPECT_EQ(Monitor().BytesTransferred() - before, 5000u);
    EXPECT_EQ(Monitor().CurrentSpeed(), 2500u);
}

// The main dialog drives the monitor on its 300 ms timer, so a sample spans 1.2 s (or more
// when the timer is late): a full line must still read as its own speed, its capacity as
// what it carries, and its utilization as full.
TEST(MonitorTimer, Samples_of_any_span_give_bytes_per_second) {
    TheOptions().AssignFrom(COptions());
    platform::ScopedManualClock clock;
    FakeLine line;
    constexpr uint64_t kLine = 7105; // bytes a second
    uint64_t carried = 0;
    uint64_t elapsed = 0;
    for (int tick = 0; tick < 400; ++tick) {
        const uint32_t step = tick % 7 == 6 ? 900 : 300; // now and then a late timer
        elapsed += step;
        clock->Advance(step);
        const uint64_t due = kLine * elapsed / 1000;
        line.counters.received += static_cast<uint32_t>(due - carried);
        carried = due;
        line.monitor->Tick();
        if (tick < 20 || line.monitor->CurrentSpeed() == 0)
            continue;
        EXPECT_NEAR(line.monitor->CurrentSpeed(), kLine, kLine / 100) << tick;
        EXPECT_NEAR(line.monitor->MaxSpeed(), kLine, kLine / 100) << tick;
        EXPECT_GE(line.monitor->Utilization(), 99u) << tick;
    }
    EXPECT_GT(line.monitor->SampleCount(), 80u);
}

TEST_F(MonitorTest, Connection_events_reach_the_window_and_the_next_connection_starts_afresh) {
    ConnectionRecorder window;
    Monitor().Start(window.Handle());
    for (int i = 0; i < 3; ++i)
        Second(1000);
    g_lineUp = false;
    Second(1000);
    EXPECT_FALSE(Monitor().IsConnected());
    // Only the change is reported: neither Start nor the three connected seconds posted an event.
    EXPECT_EQ(window.Take(), std::vector<int>{0});
    TheOptions().modemCheckingEnabled = 1;
    EXPECT_FALSE(Monitor().IsLineUp());
    TheOptions().modemCheckingEnabled = 0;
    EXPECT_TRUE(Monitor().IsLineUp());

    g_lineUp = true;
    line.counters.received = 0; // a new PPP interface counts from zero
    Second(0);
    EXPECT_TRUE(Monitor().IsConnected());
    EXPECT_EQ(window.Take(), std::vector<int>{1});
    // The tick that found the line up again did not set the baseline; this one does, and only then
    // do the 400 bytes count.
    Second(0); // where the new counters stand
    Second(400);
    EXPECT_EQ(Monitor().BytesTransferred(), 400u);
    EXPECT_EQ(Monitor().MaxSpeed(), 1000u); // the capacity stays between connections
}

// A monitor made long before its window (or in another network namespace) gives that
// window the line as it is when it starts, not as it was.
TEST_F(MonitorTest, Starting_reads_the_line_anew_and_tells_the_window) {
    ASSERT_TRUE(Monitor().IsConnected());
    g_lineUp = false;
    ConnectionRecorder window;
    Monitor().Start(window.Handle());
    EXPECT_FALSE(Monitor().IsConnected());
    EXPECT_EQ(window.Take(), std::vector<int>{0});
    Monitor().Start(window.Handle()); // nothing changed: nothing to tell
    EXPECT_EQ(window.Take(), std::vector<int>{});
}
