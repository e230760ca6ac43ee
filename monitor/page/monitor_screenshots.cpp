// The Modem tab for `./run screenshots`: a line that has been busy on and off for the last
// hour, and no line at all.
#include "monitor/modem_monitor.h"
#include "monitor/page/page_modem.h"
#include "monitor/perf_base.h"
#include "monitor/ras_api.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "pagekit/screenshot_list.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

bool g_up = true;

platform::DWORD OneLine(platform::RasConnection* buffer, platform::DWORD* size,
                        platform::DWORD* count) {
    *count = g_up ? 1 : 0;
    if (g_up) {
        buffer[0].handle = 1;
        std::strcpy(buffer[0].entryName, "ppp0");
    }
    *size = *count * sizeof(platform::RasConnection);
    return platform::ERROR_SUCCESS;
}

platform::DWORD LineState(platform::DWORD, platform::RasConnectionStatus* status) {
    status->state = g_up ? platform::RASCS_Connected : platform::RASCS_Disconnected;
    return platform::ERROR_SUCCESS;
}

/// A 56k line: browsing bursts, a download for some minutes, quiet stretches.
class SessionCounters : public CPerfBase {
  public:
    bool Sample(uint32_t& received, uint32_t& transmitted, uint32_t& receivedPerSec,
                uint32_t& transmittedPerSec) override {
        ++second;
        uint32_t bytes = 0;
        if (second > 600 && second < 1500)
            bytes = 6500 + (second * 37) % 600; // a download
        else if (second % 90 < 25)
            bytes = 2500 + (second * 53) % 3500; // pages and their images
        else if (second % 7 == 0)
            bytes = 200;
        total += bytes;
        received = total;
        transmitted = total / 20;
        receivedPerSec = transmittedPerSec = 0;
        return true;
    }

  private:
    uint32_t second = 0;
    uint32_t total = 0;
};

CRasApi& ScreenshotRas() {
    static CRasApi ras;
    ras.LoadFrom(&OneLine, &LineState);
    return ras;
}

/// A monitor that has watched the session for 55 minutes.
CModemMonitor& BusyMonitor() {
    static CModemMonitor* monitor = nullptr;
    if (monitor != nullptr)
        return *monitor;
    g_up = true;
    const std::time_t now = std::time(nullptr);
    platform::ScopedManualClock clock(1000, now - 3300);
    monitor =
        new CModemMonitor(SystemFamily::Nt, std::make_unique<SessionCounters>(), &ScreenshotRas());
    for (int second = 0; second < 3300; ++second) {
        clock->Advance(1001);
        monitor->Tick();
    }
    return *monitor;
}

CModemMonitor& IdleMonitor() {
    static CModemMonitor* monitor = nullptr;
    if (monitor == nullptr) {
        static CRasApi none; // no remote-access functions: nothing to watch
        monitor = new CModemMonitor(SystemFamily::Nt, std::make_unique<SessionCounters>(), &none);
    }
    return *monitor;
}

} // namespace

void AddMonitorScreenshots(CScreenshotList& list) {
    list.Add("page-modem", [] { return std::make_unique<CPageModem>(nullptr, &BusyMonitor()); });
    list.Add("page-modem-disconnected",
             [] { return std::make_unique<CPageModem>(nullptr, &IdleMonitor()); });
}
