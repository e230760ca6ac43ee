/*
 * Lets tests drive a real CModemMonitor without a network: they change the counters or g_lineUp,
 * tick the monitor and look at what it reports. FakeLine ties the counters, the remote-access
 * functions and the monitor together, and ConnectionRecorder collects the messages the monitor
 * posts to its window. FakeSysNet works apart from these, pointing the platform's interface and
 * route readers at files in a temporary directory.
 */
#pragma once
// Doubles for the connection monitor: byte counters the test sets, remote-access functions
// that report one line up or none, and a fake /sys/class/net with a routing table.

#include "monitor/modem_monitor.h"
#include "monitor/perf_base.h"
#include "monitor/ras_api.h"
#include "platform/base/error.h"
#include "platform/registry/net_lines.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "tests/support/test_home.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace monitor_test {

/// What the fake counters answer.
struct CounterState {
    uint32_t received = 0;
    uint32_t transmitted = 0;
    bool fails = false;
};

// Reads the state by reference, so a test's change shows in the next sample; the state must
// outlive this object.
class FakeCounters : public CPerfBase {
  public:
    explicit FakeCounters(CounterState& state) : state(state) {}
    bool Sample(uint32_t& received, uint32_t& transmitted, uint32_t& receivedPerSec,
                uint32_t& transmittedPerSec) override {
        if (state.fails)
            return false;
        // The per-second outputs repeat the running totals; they are not rates.
        received = receivedPerSec = state.received;
        transmitted = transmittedPerSec = state.transmitted;
        return true;
    }

  private:
    CounterState& state;
};

/// One line that is up or down, as the remote-access functions report it.
inline bool g_lineUp = false;

// Plain functions are handed to CRasApi, so the line's state has to be a global. The incoming size
// is not checked: with the line up, the buffer must have room for one entry.
inline platform::DWORD FakeEnumerate(platform::RasConnection* buffer, platform::DWORD* size,
                                     platform::DWORD* count) {
    *count = g_lineUp ? 1 : 0;
    if (g_lineUp) {
        buffer[0].handle = 7;
        std::strcpy(buffer[0].entryName, "ppp0");
    }
    *size = *count * sizeof(platform::RasConnection);
    return platform::ERROR_SUCCESS;
}

inline platform::DWORD FakeStatus(platform::DWORD, platform::RasConnectionStatus* status) {
    status->state = g_lineUp ? platform::RASCS_Connected : platform::RASCS_Disconnected;
    return platform::ERROR_SUCCESS;
}

/// A monitor over the fake counters and the fake line.
struct FakeLine {
    // The line goes up before the monitor is built, so it is never seen down at construction. The
    // flag is shared by all FakeLine objects, and destroying one takes the line down for the
    // others.
    FakeLine() {
        g_lineUp = true;
        ras.LoadFrom(&FakeEnumerate, &FakeStatus);
        monitor = std::make_unique<CModemMonitor>(SystemFamily::Nt,
                                                  std::make_unique<FakeCounters>(counters), &ras);
    }
    ~FakeLine() { g_lineUp = false; }

    // The monitor holds pointers into `counters` and `ras`; being declared last, it is destroyed
    // before them.
    CounterState counters;
    CRasApi ras;
    std::unique_ptr<CModemMonitor> monitor;
};

// Replaces the whole file, and closes it before returning, so a reader sees the new text at once.
inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text << "\n";
}

/// A directory laid out like /sys/class/net.
struct FakeSysNet {
    FakeSysNet() : dir(tw::test::MakeTempDir("sysnet")), route(dir + "/route") {
        platform::SetNetInterfaceSource(dir);
        platform::SetRouteTableSource(route);
        WriteText(route, "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask");
    }
    ~FakeSysNet() {
        platform::SetNetInterfaceSource("");
        platform::SetRouteTableSource("");
        platform::SetLineChoice(platform::LineChoice::Ppp);
    }
    // Type 512 is Linux's number for PPP and 1 for Ethernet; the two flag values differ only in
    // bit 0, IFF_UP. A second call for the same name rewrites its files, as mkdir's failure is
    // ignored.
    void Interface(const std::string& name, int index, bool ppp, bool up, uint64_t rx,
                   uint64_t tx) {
        const std::string base = dir + "/" + name;
        mkdir(base.c_str(), 0755);
        mkdir((base + "/statistics").c_str(), 0755);
        WriteText(base + "/type", ppp ? "512" : "1");
        WriteText(base + "/flags", up ? "0x1091" : "0x1090");
        WriteText(base + "/ifindex", std::to_string(index));
        Counts(name, rx, tx);
    }
    // Needs an earlier Interface call for `name`: without its directory the writes fail silently.
    void Counts(const std::string& name, uint64_t rx, uint64_t tx) {
        WriteText(dir + "/" + name + "/statistics/rx_bytes", std::to_string(rx));
        WriteText(dir + "/" + name + "/statistics/tx_bytes", std::to_string(tx));
    }
    // Appends, so the header and earlier routes stay. Destination and mask of zero make it a
    // default route.
    void DefaultRoute(const std::string& name) {
        std::ofstream(route, std::ios::app)
            << name << "\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\n";
    }

    std::string dir;
    std::string route;
};

/// Records the connection messages the monitor posts.
class ConnectionRecorder : public platform::Window {
  public:
    ConnectionRecorder() { Create("TW test connection window"); }
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message == CModemMonitor::kConnectionMessage &&
            wParam == CModemMonitor::kConnectionEvent)
            events.push_back(static_cast<int>(lParam));
        return 0;
    }
    // Posted messages reach WindowProc only when pumped, so the queue is drained first. The swap
    // empties `events`, and each call returns just what came since the last: {0} after a drop,
    // then {1} once the line is back.
    std::vector<int> Take() {
        while (platform::PumpMessages() > 0) {
        }
        std::vector<int> taken;
        taken.swap(events);
        return taken;
    }
    std::vector<int> events;
};

} // namespace monitor_test
