// The monitor on real lines in namespaces the test builds: a veth pair as the default
// route's interface (shaped with a token bucket), and a PPP link between two pppd over a
// pseudo-terminal where the kernel offers PPP. These run on real time: a line's throughput
// is bytes per real second.
#include "monitor/modem_monitor.h"
#include "monitor/perf_base.h"
#include "monitor/ras_api.h"

#include "app/options.h"
#include "platform/base/clock.h"
#include "platform/kernel/thread.h"
#include "platform/registry/net_lines.h"
#include "platform/window/window.h"
#include "tests/support/netns_lab.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

/// Records the connection events with the time they were handled.
class EventWindow : public platform::Window {
  public:
    EventWindow() { Create("TW test main dialog"); }
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message == CModemMonitor::kConnectionMessage &&
            wParam == CModemMonitor::kConnectionEvent)
            events.push_back({static_cast<int>(lParam), Clock::now()});
        return 0;
    }
    struct Event {
        int up;
        Clock::time_point at;
    };
    std::vector<Event> events;
};

/// Sends `count` UDP datagrams of `size` bytes to `to`:9.
void SendDatagrams(const char* to, int count, size_t size) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    inet_pton(AF_INET, to, &target.sin_addr);
    const std::vector<char> payload(size, 'x');
    for (int i = 0; i < count; ++i)
        sendto(s, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&target),
               sizeof target);
    close(s);
}

/// The monitor of the program over the platform's lines, ticked once a real second.
class RealLine : public testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        TheOptions().modemCheckingEnabled = 1;
    }
    void TearDown() override { platform::SetLineChoice(platform::LineChoice::Ppp); }

    void StartMonitor() {
        ras.Load();
        ASSERT_TRUE(ras.IsLoaded());
        monitor = std::make_unique<CModemMonitor>(SystemFamily::Nt, nullptr, &ras);
        monitor->Start(window.Handle());
    }
    /// One second of the main dialog's timer (a little over, as its passes are).
    void Second() {
        const auto next = lastTick + std::chrono::milliseconds(1010);
        const auto now = Clock::now();
        if (next > now)
            platform::Event().Wait(static_cast<platform::DWORD>(
                std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()));
        lastTick = Clock::now();
        monitor->Tick();
        while (platform::PumpMessages() > 0) {
        }
    }
    /// Seconds until the monitor says `up`, at most `limit`.
    bool SecondsUntil(bool up, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (monitor->IsConnected() == up)
                return true;
            Second();
        }
        return monitor->IsConnected() == up;
    }
    double Latency(const Clock::time_point& from, int up) const {
        for (const auto& event : window.events) {
            if (event.up == up)
                return std::chrono::duration<double>(event.at - from).count();
        }
        return 1e9;
    }

    Clock::time_point lastTick = Clock::now();
    netlab::Lab lab;
    CRasApi ras;
    EventWindow window;
    std::unique_ptr<CModemMonitor> monitor;
};

} // namespace

TEST_F(RealLine, Default_route_line_comes_up_carries_the_bytes_sent_and_goes_down) {
    std::string why;
    if (!netlab::EnterOwnNamespaceWithSys(why))
        GTEST_SKIP() << why;
    platform::SetLineChoice(platform::LineChoice::DefaultRoute);
    ASSERT_TRUE(lab.Link("", "twa", "peer", "twb"));
    lab.Here("ip addr add 10.202.0.1/24 dev twa");
    lab.Exec("peer", "ip addr add 10.202.0.2/24 dev twb");
    ASSERT_TRUE(lab.Ok());
    // The peer takes the datagrams in silence (no port-unreachable answers to count).
    int sink = -1;
    ASSERT_TRUE(netlab::InNamespace(lab.Handle("peer"), [&] {
        sink = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(9);
        bind(sink, reinterpret_cast<sockaddr*>(&any), sizeof any);
    }));
    StartMonitor();
    EXPECT_FALSE(monitor->IsConnected()); // no default route yet

    auto up = Clock::now();
    lab.Here("ip route add default via 10.202.0.2");
    ASSERT_TRUE(SecondsUntil(true, 3));
    EXPECT_LE(Latency(up, 1), 2.0);
    Second(); // the first sample finds where the counters stand

    // 200 datagrams of 1000 bytes: 1042 bytes each on the wire (UDP, IP, Ethernet).
    SendDatagrams("10.202.0.2", 200, 1000);
    for (int i = 0; i < 8 && monitor->BytesTransferred() < 200 * 1042; ++i)
        Second();
    Second();
    const double carried = static_cast<double>(monitor->BytesTransferred());
    EXPECT_NEAR(carried, 200 * 1042.0, 200 * 1042.0 * 0.01);

    // A full line shaped to 400 kbit/s: a fresh monitor's capacity settles on what the
    // token bucket lets through, about 50000 bytes a second.
    ASSERT_TRUE(lab.Here("tc qdisc add dev twa root tbf rate 400kbit burst 5kb latency 400ms"));
    monitor = std::make_unique<CModemMonitor>(SystemFamily::Nt, nullptr, &ras);
    monitor->Start(window.Handle());
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        while (flooding)
            SendDatagrams("10.202.0.2", 50, 1000);
    });
    for (int i = 0; i < 9; ++i) // three to learn, five more for the recent load
        Second();
    flooding = false;
    flood.join();
    EXPECT_NEAR(monitor->MaxSpeed(), 50000.0, 50000.0 * 0.1);
    EXPECT_GE(monitor->RecentLoad(), 80);

    auto down = Clock::now();
    lab.Here("ip link set twa down");
    ASSERT_TRUE(SecondsUntil(false, 3));
    EXPECT_LE(Latency(down, 0), 2.0);
    close(sink);
    std::printf("measured: %.0f of %.0f bytes counted; up after %.2f s, down after %.2f s; "
                "capacity %u bytes/s on a 50000 bytes/s line\n",
                carried, 200 * 1042.0, Latency(up, 1), Latency(down, 0), monitor->MaxSpeed());
}

namespace {

/// Bytes both ways so far on an interface of the test's namespace, as /sys/class/net counts.
uint64_t SysBytes(const std::string& name) {
    uint64_t total = 0;
    for (const char* counter : {"rx_bytes", "tx_bytes"}) {
        uint64_t value = 0;
        std::ifstream("/sys/class/net/" + name + "/statistics/" + counter) >> value;
        total += value;
    }
    return total;
}

} // namespace

// A veth line shaped to 56 kbit/s and kept full, the monitor driven on the main dialog's
// 300 ms timer: its current speed and its learnt capacity are what the kernel counts per
// second, not the bytes of a 1.2 s sample taken as one second's.
TEST_F(RealLine, A_full_56k_line_reads_as_the_speed_the_kernel_counts) {
    std::string why;
    if (!netlab::EnterOwnNamespaceWithSys(why))
        GTEST_SKIP() << why;
    platform::SetLineChoice(platform::LineChoice::DefaultRoute);
    ASSERT_TRUE(lab.Link("", "twa", "peer", "twb"));
    lab.Here("ip addr add 10.202.0.1/24 dev twa");
    lab.Exec("peer", "ip addr add 10.202.0.2/24 dev twb");
    lab.Here("ip route add default via 10.202.0.2");
    // The neighbour is known beforehand, so no address look-up shares the line.
    lab.Here("ip neigh replace 10.202.0.2 lladdr 02:00:00:00:00:02 dev twa nud permanent");
    ASSERT_TRUE(lab.Here("tc qdisc add dev twa root tbf rate 56kbit burst 1600 latency 300ms"));
    ASSERT_TRUE(lab.Ok());
    StartMonitor();
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        // Twenty times what the line takes, in small datagrams so that a sample's bytes
        // are close to its share of the second.
        while (flooding) {
            SendDatagrams("10.202.0.2", 20, 100);
            platform::Event().Wait(20);
        }
    });
    const auto tick = [&] {
        platform::Event().Wait(300);
        monitor->Tick();
    };
    for (uint64_t samples = monitor->SampleCount(); monitor->SampleCount() < samples + 12;)
        tick(); // to learn the capacity
    const uint64_t firstBytes = SysBytes("twa");
    const uint32_t firstTick = platform::TickCount();
    for (uint64_t samples = monitor->SampleCount(); monitor->SampleCount() < samples + 5;)
        tick();
    const double kernel = double(SysBytes("twa") - firstBytes) * 1000.0 /
                          double(platform::TickCount() - firstTick);
    const uint32_t current = monitor->CurrentSpeed();
    const uint32_t capacity = monitor->MaxSpeed();
    flooding = false;
    flood.join();
    EXPECT_NEAR(current, kernel, kernel * 0.05);
    EXPECT_NEAR(capacity, kernel, kernel * 0.05);
    EXPECT_GE(monitor->Utilization(), 90u);
    std::printf("measured: the kernel counts %.0f bytes/s on the 56 kbit/s line; the monitor "
                "reads %u now and learnt %u\n",
                kernel, current, capacity);
}

TEST_F(RealLine, Ppp_link_comes_up_carries_the_bytes_sent_and_goes_down) {
    std::string why;
    if (!netlab::EnterOwnNamespaceWithSys(why))
        GTEST_SKIP() << why;
    bool made = false;
    if (access("/dev/ppp", F_OK) != 0)
        made = mknod("/dev/ppp", S_IFCHR | 0600, makedev(108, 0)) == 0;
    const int ppp = open("/dev/ppp", O_RDWR | O_CLOEXEC);
    const int pppError = errno;
    if (ppp >= 0)
        close(ppp);
    if (made)
        unlink("/dev/ppp");
    if (ppp < 0)
        GTEST_SKIP() << "the kernel offers no PPP (/dev/ppp: " << std::strerror(pppError) << ")";
    if (!netlab::Run({"sh", "-c", "command -v pppd"}))
        GTEST_SKIP() << "pppd is not installed (scripts/deps installs ppp)";

    const std::string peer = lab.Ns("pppeer");
    StartMonitor();
    EXPECT_FALSE(monitor->IsConnected());
    auto up = Clock::now();
    const pid_t pppd = fork();
    if (pppd == 0) {
        const std::string inner = "ip netns exec " + peer +
                                  " pppd notty noauth local nodetach nodeflate nobsdcomp novj "
                                  "nopcomp noaccomp";
        execlp("pppd", "pppd", "noauth", "local", "nodetach", "nodeflate", "nobsdcomp", "novj",
               "nopcomp", "noaccomp", "10.203.0.1:10.203.0.2", "pty", inner.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pppd, 0);
    const bool cameUp = SecondsUntil(true, 15);
    if (!cameUp) {
        kill(pppd, SIGTERM);
        waitpid(pppd, nullptr, 0);
    }
    ASSERT_TRUE(cameUp) << "ppp0 did not come up";
    EXPECT_LE(Latency(up, 1), 15.0);
    Second();
    Second(); // the link's negotiation is over; counting starts here
    const uint64_t before = monitor->BytesTransferred();
    SendDatagrams("10.203.0.2", 200, 1000); // 1028 bytes each as IP packets
    for (int i = 0; i < 8 && monitor->BytesTransferred() - before < 200 * 1028; ++i)
        Second();
    Second();
    const double carried = static_cast<double>(monitor->BytesTransferred() - before);
    EXPECT_NEAR(carried, 200 * 1028.0, 200 * 1028.0 * 0.01);

    auto down = Clock::now();
    kill(pppd, SIGTERM);
    waitpid(pppd, nullptr, 0);
    ASSERT_TRUE(SecondsUntil(false, 3));
    EXPECT_LE(Latency(down, 0), 2.0);
}
