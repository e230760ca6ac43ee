#include "monitor_test_support.h"

#include "app/options.h"
#include "monitor/disconnect_stopper.h"
#include "platform/base/clock.h"
#include "platform/net/socket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <string>
#include <vector>

using namespace monitor_test;

namespace {

class StopperTest : public testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        TheOptions().disconnectStopperInterval = 5;
        TheOptions().modemCheckingEnabled = 1;
        stopper.SetConnector([this](const std::string& host, uint16_t port) {
            calls.push_back(host + ":" + std::to_string(port));
            return 0;
        });
    }
    /// `seconds` of the main dialog's one-second ticks.
    void Seconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock->Advance(1000);
            stopper.Tick();
        }
    }
    void Minutes(int minutes) { Seconds(minutes * 60); }

    // Starts 65,536 ms before the 32-bit counter overflows, so the wrap falls in the second minute
    // of every test here that runs that long.
    platform::ScopedManualClock clock{0xFFFF0000u}; // the tick counter wraps meanwhile
    FakeLine line;
    // Takes its monitor from `line`, which therefore has to be declared first.
    CDisconnectStopper stopper{line.monitor.get()};
    std::vector<std::string> calls;
};

} // namespace

TEST_F(StopperTest, Every_interval_the_next_server_in_turn) {
    Minutes(4);
    EXPECT_TRUE(calls.empty());
    // Connections fall at minutes 5, 10, 15 and 20; the fourth is back at the first of the three
    // servers.
    Minutes(16);
    EXPECT_EQ(calls, (std::vector<std::string>{"www.debian.org:80", "www.kernel.org:80",
                                               "www.gnu.org:80", "www.debian.org:80"}));
}

TEST_F(StopperTest, Nothing_while_off_or_while_the_line_is_down) {
    TheOptions().disconnectStopperEnabled = 0;
    Minutes(11);
    EXPECT_TRUE(calls.empty());

    TheOptions().disconnectStopperEnabled = 1;
    g_lineUp = false;
    line.monitor->Tick();
    Seconds(1); // the keep-alive that is due finds the line down: no traffic
    g_lineUp = true;
    line.monitor->Tick();
    Seconds(299);
    EXPECT_TRUE(calls.empty()); // and the next one waits a whole interval again
    Seconds(1);
    EXPECT_EQ(calls.size(), 1u);

    // Only a dial-up line that is up gets traffic: not one that is down while modem
    // checking is off, nor a line watched as the default route's interface (broadband).
    TheOptions().modemCheckingEnabled = 0;
    g_lineUp = false;
    line.monitor->Tick();
    Minutes(5);
    EXPECT_EQ(calls.size(), 1u);
    g_lineUp = true;
    line.monitor->Tick();
    TheOptions().monitoredConnection = COptions::kMonitorDefaultRoute;
    Minutes(10);
    EXPECT_EQ(calls.size(), 1u);
    TheOptions().monitoredConnection = COptions::kMonitorPpp;
    Minutes(5);
    EXPECT_EQ(calls.size(), 2u);
}

TEST(StopperConnect, The_keep_alive_connects_and_closes_on_a_worker) {
    platform::SOCKET listener = platform::SocketCreate();
    // Port 0 lets the system pick a free one, which is read back below.
    ASSERT_TRUE(platform::SocketListen(listener, htonl(INADDR_LOOPBACK), 0, 4));
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(platform::SocketLocalAddress(listener, address, port));
    CDisconnectStopper stopper;
    EXPECT_EQ(stopper.ConnectInBackground("127.0.0.1", port), 0);
    ASSERT_TRUE(platform::SocketWaitReadable(listener, 10000));
    uint32_t peer = 0;
    uint16_t peerPort = 0;
    platform::SOCKET accepted = platform::SocketAccept(listener, peer, peerPort);
    ASSERT_NE(accepted, platform::INVALID_SOCKET);
    char byte = 0;
    EXPECT_EQ(platform::SocketReceive(accepted, &byte, 1), 0); // closed at once, nothing sent
    platform::SocketClose(accepted);
    platform::SocketClose(listener);
}
