#include "monitor/disconnect_stopper.h"

#include "app/options.h"
#include "monitor/modem_monitor.h"
#include "platform/base/clock.h"
#include "platform/net/socket.h"

namespace {

constexpr uint32_t kMinuteMs = 60000;
constexpr int kServers = 3;

} // namespace

// The clock starts at construction, so the first keep-alive comes a full interval later. The
// default connector captures this, so the object must stay at its address.
CDisconnectStopper::CDisconnectStopper(const CModemMonitor* watched)
    : monitor(watched), lastKeepAlive(platform::TickCount()),
      connector([this](const std::string& host, uint16_t port) {
          return ConnectInBackground(host, port);
      }) {}

void CDisconnectStopper::Tick() {
    const COptions& options = TheOptions();
    if (!options.disconnectStopperEnabled)
        return;
    const uint32_t interval = static_cast<uint32_t>(options.disconnectStopperInterval) * kMinuteMs;
    const uint32_t now = platform::TickCount();
    // For example, from 0xFFFFFF00 to 0x00000100 the difference is 512 ms, not a negative number.
    if (now - lastKeepAlive < interval) // unsigned: allows for the counter's wrap-around
        return;
    // Set before the line is checked, so a keep-alive skipped because the line is down is not
    // retried until another interval has passed.
    lastKeepAlive = now;
    KeepAlive();
}

void CDisconnectStopper::KeepAlive() {
    const COptions& options = TheOptions();
    // Only a dial-up line is dropped when idle: a broadband or mobile line watched as the
    // default route's interface, or no line at all, gets no traffic from here.
    const bool dialupUp = options.monitoredConnection == COptions::kMonitorPpp && monitor &&
                          monitor->IsConnected();
    if (!dialupUp)
        return;
    const std::string* servers[kServers] = {&options.stopperServer1, &options.stopperServer2,
                                            &options.stopperServer3};
    const std::string host = *servers[rotation];
    rotation = (rotation + 1) % kServers;
    if (!host.empty())
        connector(host, kPort);
}

int CDisconnectStopper::ConnectOnce(const std::string& host, uint16_t port) {
    const platform::SOCKET s = platform::SocketCreate();
    if (s == platform::INVALID_SOCKET)
        return -2;
    uint32_t address = 0;
    const bool connected =
        platform::ResolveIPv4(host, address) && platform::SocketConnect(s, address, port);
    platform::SocketClose(s);
    return connected ? 0 : 1;
}

int CDisconnectStopper::ConnectInBackground(const std::string& host, uint16_t port) {
    if (worker.IsRunning())
        return 1;
    // Host and port are captured by value because the caller's string may be gone before the
    // thread reads it.
    return worker.Create([host, port] {
        ConnectOnce(host, port);
        return platform::DWORD{0};
    })
               ? 0
               : -2;
}

CDisconnectStopper& TheDisconnectStopper() {
    static CDisconnectStopper* stopper = new CDisconnectStopper(&TheModemMonitor());
    return *stopper;
}
