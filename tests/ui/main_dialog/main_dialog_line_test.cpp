// The main dialog follows a real line: the program's monitor watches the default route's
// interface of a namespace the test builds, and its timer carries the events to the dialog.
#include "tests/ui/ui_test_support.h"

#include "app/options.h"
#include "monitor/modem_monitor.h"
#include "tests/support/netns_lab.h"

namespace tw::test {
namespace {

class MainDialogLine : public MainDialogTest {
  protected:
    void SetUp() override {
        // Before anything starts a thread: a mount namespace needs a single-threaded process.
        if (!netlab::EnterOwnNamespaceWithSys(why_))
            return;
        MainDialogTest::SetUp();
        TheOptions().monitoredConnection = COptions::kMonitorDefaultRoute;
    }
    /// Seconds of the dialog's timer on the test's clock, until `paused` or the limit.
    int SecondsUntilPaused(bool paused, int limit) {
        for (int second = 1; second <= limit; ++second) {
            for (int round = 0; round < 4; ++round) {
                (*clock)->Advance(250);
                Pump();
            }
            if (dialog->IsPaused() == paused)
                return second;
        }
        return limit + 1;
    }

    std::string why_;
    netlab::Lab lab;
};

TEST_F(MainDialogLine, The_line_going_down_pauses_the_program_and_coming_back_resumes_it) {
    if (!why_.empty())
        GTEST_SKIP() << why_;
    ASSERT_TRUE(lab.Link("", "twa", "peer", "twb"));
    lab.Here("ip addr add 10.205.0.1/24 dev twa");
    lab.Exec("peer", "ip addr add 10.205.0.2/24 dev twb");
    lab.Here("ip route add default via 10.205.0.2");
    ASSERT_TRUE(lab.Ok());
    Start();
    EXPECT_TRUE(TheModemMonitor().IsConnected());
    EXPECT_FALSE(dialog->IsPaused());

    lab.Here("ip link set twa down");
    EXPECT_LE(SecondsUntilPaused(true, 2), 2);
    lab.Here("ip link set twa up");
    lab.Here("ip route add default via 10.205.0.2");
    EXPECT_LE(SecondsUntilPaused(false, 2), 2);
}

} // namespace
} // namespace tw::test
