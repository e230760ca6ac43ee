#include "diagnose/diag_url.h"

#include "app/options.h"
#include "platform/base/clock.h"
#include "tests/support/netns_lab.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(DiagnoseStop, Stop_while_the_echo_waits_ends_the_worker_and_it_ends_as_aborted) {
    std::string why;
    if (!netlab::EnterOwnNamespace(why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(netlab::Run({"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"}));
    TheOptions().AssignFrom(COptions());
    platform::ScopedManualClock clock;
    CDiagUrl diag;
    ASSERT_TRUE(diag.Start("http://127.0.0.1/", 0));
    // The clock moves on while the stop waits its second for the worker.
    std::atomic<bool> stopped{false};
    std::thread mover([&] {
        while (!stopped) {
            clock->Advance(50);
            std::this_thread::yield();
        }
    });
    diag.Stop();
    stopped = true;
    mover.join();
    EXPECT_EQ(diag.GetStatus() == CDiagUrl::kRunning || diag.GetStatus() == CDiagUrl::kAborted,
              true);
    // The abandoned worker still sees the request at its next check.
    for (int i = 0; i < 1000 && diag.GetStatus() == CDiagUrl::kRunning; ++i) {
        clock->Advance(1000);
        std::this_thread::yield();
    }
    EXPECT_EQ(diag.GetStatus(), CDiagUrl::kAborted);
}
