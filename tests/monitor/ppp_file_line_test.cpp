// The PPP path of the monitor from end to end, on kernels without PPP: the interface tree
// that $TW_SYS_CLASS_NET names is fed by the test as pppd and the kernel would change
// /sys/class/net (ppp0 appears down, comes up, counts, goes away, returns with fresh
// counters), and the program's own readers (the remote-access connections and the
// performance data) find the line and its bytes there. Time is a clock the test moves, on
// the main dialog's 300 ms timer.
#include "monitor/modem_monitor.h"
#include "monitor/perf_base.h"
#include "monitor/ras_api.h"

#include "app/options.h"
#include "platform/base/clock.h"
#include "platform/registry/net_lines.h"
#include "platform/window/window.h"
#include "tests/monitor/monitor_test_support.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

/// A /sys/class/net of the test's own with a LAN card, named by $TW_SYS_CLASS_NET.
class PppFileLine : public testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        TheOptions().modemCheckingEnabled = 1;
        platform::SetLineChoice(platform::LineChoice::Ppp);
        setenv("TW_SYS_CLASS_NET", dir.c_str(), 1);
        Write("eth0/type", "1");
        Write("eth0/flags", "0x1003");
        Write("eth0/ifindex", "2");
        Counts("eth0", 5000000, 4000000);
        monitor = std::make_unique<CModemMonitor>(SystemFamily::Nt, nullptr, &ras);
        monitor->Start(window.Handle());
    }
    void TearDown() override { unsetenv("TW_SYS_CLASS_NET"); }

    void Write(const std::string& file, const std::string& text) {
        const std::filesystem::path path = std::filesystem::path(dir) / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text << "\n";
    }
    void Counts(const std::string& name, uint64_t rx, uint64_t tx) {
        Write(name + "/statistics/rx_bytes", std::to_string(rx));
        Write(name + "/statistics/tx_bytes", std::to_string(tx));
    }
    /// pppd made the interface: point-to-point, down, nothing counted yet.
    void Appear() {
        rx = tx = sent = 0;
        Write("ppp0/type", "512");
        Write("ppp0/flags", "0x1090");
        Write("ppp0/ifindex", "7");
        Counts("ppp0", 0, 0);
    }
    void Up() { Write("ppp0/flags", "0x1091"); }
    void Vanish() { std::filesystem::remove_all(std::filesystem::path(dir) / "ppp0"); }

    /// `ms` of the main dialog's timer while the line carries `rate` bytes a second in and
    /// a fortieth of that out (the acknowledgements).
    void Run(uint32_t ms, uint64_t rate) {
        for (uint32_t passed = 0; passed < ms; passed += 300) {
            clock->Advance(300);
            const uint64_t bytes = rate * (passed + 300) / 1000 - rate * passed / 1000;
            rx += bytes;
            sent += bytes;
            tx = sent / 40;
            if (std::filesystem::exists(std::filesystem::path(dir) / "ppp0"))
                Counts("ppp0", rx, tx);
            monitor->Tick();
        }
    }

    platform::ScopedManualClock clock;
    std::string dir = tw::test::MakeTempDir("sysnet");
    uint64_t rx = 0, tx = 0, sent = 0; ///< sent: what was received, for the acknowledgements
    CRasApi ras;
    monitor_test::ConnectionRecorder window;
    std::unique_ptr<CModemMonitor> monitor;
};

} // namespace

TEST_F(PppFileLine, The_line_is_followed_as_pppd_makes_it_counts_and_takes_it_away) {
    Run(1200, 0);
    EXPECT_FALSE(monitor->IsConnected()); // a LAN card is no dial-up line
    if (!platform::HasPppSupport()) {
        EXPECT_FALSE(ras.IsLoaded()); // and this kernel has no PPP (yet)

    Appear();
    }
    Run(1200, 0);
    EXPECT_FALSE(monitor->IsConnected()); // made, not yet negotiated
    Up();
    Run(1200, 0);
    EXPECT_TRUE(monitor->IsConnected());
    EXPECT_EQ(window.Take(), std::vector<int>{1});

    Run(30000, 7000);
    const uint32_t line = 7000 + 7000 / 40;
    EXPECT_NEAR(monitor->CurrentSpeed(), line, line / 100);
    EXPECT_NEAR(monitor->MaxSpeed(), line, line / 100);
    EXPECT_GE(monitor->Utilization(), 98u);
    // What the counters say, less the bytes of the last sample still to come.
    EXPECT_NEAR(static_cast<double>(monitor->BytesTransferred()), static_cast<double>(rx + tx),
                2.0 * line);

    Vanish();
    Run(1200, 7000);
    EXPECT_FALSE(monitor->IsConnected());
    EXPECT_EQ(window.Take(), std::vector<int>{0});

    // pppd dials again: a new interface whose counters start from zero, which must not read
    // as a burst (or as counters that ran backwards).
    Appear();
    Up();
    Run(1200, 0);
    EXPECT_TRUE(monitor->IsConnected());
    EXPECT_EQ(window.Take(), std::vector<int>{1});
    Run(10000, 3000);
    EXPECT_NEAR(static_cast<double>(monitor->BytesTransferred()), static_cast<double>(rx + tx),
                2.0 * 3075);
    EXPECT_NEAR(monitor->CurrentSpeed(), 3075, 31);
}
