#include "monitor/modem_monitor.h"

#include "app/options.h"
#include "monitor/modem_logging.h"
#include "monitor/perf_95.h"
#include "monitor/perf_nt.h"
#include "monitor/ras_api.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/window/window.h"

#include <algorithm>

namespace {

constexpr uint32_t kRisesForStep = 3;
constexpr uint32_t kQuietSamplesForDrop = 10;
constexpr double kMaxRiseFactor = 1.25;
constexpr int kRecentSamples = 5;

std::unique_ptr<CPerfBase> CountersFor(SystemFamily family) {
    if (family == SystemFamily::Win95)
        return std::make_unique<CPerf95>();
    return std::make_unique<CPerfNt>();
}

} // namespace

CModemMonitor::CModemMonitor(SystemFamily family, std::unique_ptr<CPerfBase> counterReader,
                             CRasApi* rasApi)
    : family(family), ras(rasApi ? rasApi : &TheRasApi()),
      counters(counterReader ? std::move(counterReader) : CountersFor(family)) {
    lastSampleTick = platform::TickCount();
    ras->Load();
    CheckConnection();
}

CModemMonitor::~CModemMonitor() = default;

void CModemMonitor::Start(platform::HWND notifyWindow) {
    window = notifyWindow;
    if (family == SystemFamily::Win95)
        CModemLogging().Check();
    // The flag was last read when the monitor was made, maybe long before, or in another
    // network namespace: the window starts from the line as it is now.
    CheckConnection();
}

void CModemMonitor::Reload() {
    ras->Load();
    // The flag belongs to the line watched until now.
    CheckConnection();
}

void CModemMonitor::Tick() {
    const uint32_t now = platform::TickCount();
    if (!ras->IsLoaded()) {
        // The kernel's PPP may come later (pppd loads it when it first dials), so the
        // remote-access functions are looked for again once a second.
        if (now - lastLoadTick < kSampleMs)
            return;
        lastLoadTick = now;
        ras->Load();
        if (!ras->IsLoaded())
            return;
    }
    CheckConnection();
    if (static_cast<int32_t>(now - lastSampleTick) < 0)
        lastSampleTick = now; // the clock went backwards
    if (now - lastSampleTick < kSampleMs)
        return;
    lastSampleTick = now;
    if (connected)
        Sample(now);
}

bool CModemMonitor::IsLineUp() const {
    // With checking switched off nothing is known about the line, and it is taken to be up.
    return !TheOptions().modemCheckingEnabled || connected.load();
}

bool CModemMonitor::AnyConnected(std::vector<platform::DWORD>& handles) const {
    std::vector<platform::RasConnection> records(1);
    records[0] = {};
    records[0].size = sizeof(platform::RasConnection);
    platform::DWORD size = sizeof(platform::RasConnection);
    platform::DWORD count = 0;
    platform::DWORD result = ras->Enumerate(records.data(), &size, &count);
    // The first call has room for one record. If more is needed, the size it reported sets the
    // second buffer: a size of three records allocates four, leaving room for a line that connects
    // between the calls.
    if (result == platform::kRasBufferTooSmall && size > sizeof(platform::RasConnection)) {
        records.assign(size / sizeof(platform::RasConnection) + 1, platform::RasConnection{});
        // RAS reads the structure size from the first record to learn its layout, so it must be
        // set again after the buffer is replaced.
        records[0].size = sizeof(platform::RasConnection);
        size = static_cast<platform::DWORD>(records.size() * sizeof(platform::RasConnection));
        result = ras->Enumerate(records.data(), &size, &count);
    }
    if (result != platform::ERROR_SUCCESS)
        return false;
    bool any = false;
    // The count comes from the call, so it is also held to the number of records really allocated.
    for (platform::DWORD i = 0; i < count && i < records.size(); ++i) {
        platform::RasConnectionStatus status{};
        status.size = sizeof status;
        if (ras->Status(records[i].handle, &status) == platform::ERROR_SUCCESS &&
            status.state == platform::RASCS_Connected) {
            any = true;
            handles.push_back(records[i].handle);
        }
    }
    return any;
}

void CModemMonitor::CheckConnection() {
    std::vector<platform::DWORD> handles;
    // Handles are compared as ordered lists, so the same lines in another order also start a new
    // baseline.
    const bool up = AnyConnected(handles);
    // Another set of lines (the default route moved) has counters of its own: the next
    // sample starts from them instead of reading their difference as traffic.
    if (up && connected && handles != lineHandles)
        baselinePending = true;
    lineHandles = handles;
    if (up == connected)
        return;
    connected = up;
    current = 0;
    baselinePending = true;
    // Only the figures of a single connection restart here. The capacity and the average speed
    // carry over, so a new connection begins with what earlier ones showed.
    if (up) {
        averageUtilization = 0;
        utilizationSamples = 0;
        transferred = 0;
        connectTime = platform::Now();
    }
    Notify(up);
}

void CModemMonitor::Notify(bool up) const {
    if (window != 0)
        platform::PostMessage(window, kConnectionMessage, kConnectionEvent, up ? 1 : 0);
}

void CModemMonitor::Sample(uint32_t now) {
    uint32_t received = 0, transmitted = 0, receivedRate = 0, transmittedRate = 0;
    if (!counters->Sample(received, transmitted, receivedRate, transmittedRate))
        return;
    const uint32_t total = received + transmitted;
    if (baselinePending) {
        // The first sample of a connection only finds where its counters stand.
        baselinePending = false;
        previousTotal = total;
        previousTick = now;
        return;
    }
    // Counters that went backwards (reset, or wrapped at 32 bits) carried no traffic this
    // second as far as we can tell; the next sample counts from where they stand now.
    const uint32_t delta = total >= previousTotal ? total - previousTotal : 0;
    // The timer that drives the monitor seldom lands on a whole second: a sample spans what
    // it spans, and the speed is its bytes over its own time.
    const uint32_t elapsed = std::max<uint32_t>(now - previousTick, 1);
    const uint32_t rate =
        static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, uint64_t(delta) * 1000 / elapsed));
    current = rate;
    transferred += delta;
    UpdateCapacity(rate);
    previousTotal = total;
    previousTick = now;
    utilization =
        capacity == 0
            ? 0
            : static_cast<uint32_t>(std::min<uint64_t>(100, uint64_t(rate) * 100 / capacity));
    Record();
}

void CModemMonitor::UpdateCapacity(uint32_t rate) {
    if (rate > capacity) {
        belowCount = 0;
        rises[static_cast<size_t>(risePos++)] = rate;
        if (risePos < static_cast<int>(kRisesForStep))
            return;
        risePos = 0;
        const uint32_t mean =
            static_cast<uint32_t>((uint64_t(rises[0]) + rises[1] + rises[2]) / kRisesForStep);
        if (mean <= capacity)
            return;
        if (capacity == 0)
            capacity = mean;
        else if (double(mean) / capacity > kMaxRiseFactor)
            capacity = static_cast<uint32_t>(capacity * kMaxRiseFactor);
        else
            capacity = mean;
        return;
    }
    if (rate == 0 || ++belowCount < kQuietSamplesForDrop)
        return;
    belowCount = 0;
    const uint32_t threeQuarters = static_cast<uint32_t>(uint64_t(capacity) * 3 / 4);
    if (threeQuarters > averageSpeed)
        capacity = threeQuarters;
}

void CModemMonitor::Record() {
    const uint32_t n = utilizationSamples;
    // A running mean that needs no stored samples: three samples averaging 40 followed by 80 give
    // (80 + 3 * 40) / 4 = 50. Fractions are cut off at each step.
    averageUtilization =
        static_cast<uint32_t>((utilization + uint64_t(n) * averageUtilization) / (n + 1));
    utilizationSamples = n + 1;
    const uint32_t m = speedSamples;
    averageSpeed = static_cast<uint32_t>((uint64_t(averageSpeed) * m + current) / (m + 1));
    speedSamples = m + 1;
    const int pos = historyPos.load();
    // The slot is filled before the position moves on, so RecentLoad, which reads only below the
    // position, does not pick up a slot still to be written.
    history[static_cast<size_t>(pos)] = static_cast<uint8_t>(utilization.load());
    historyPos = (pos + 1) % kHistorySize;
    ++sampleCount;
}

int CModemMonitor::RecentLoad() const {
    const int pos = historyPos.load();
    if (pos == 0)
        return 0;
    // Takes at most five samples before the position and divides by the number really used:
    // position 7 averages slots 2 to 6, position 3 just slots 0 to 2.
    const int first = std::max(0, pos - kRecentSamples);
    int sum = 0;
    for (int i = first; i < pos; ++i)
        sum += history[static_cast<size_t>(i)].load();
    return sum / (pos - first);
}

long CModemMonitor::ConnectionTime() const {
    return connected ? static_cast<long>(platform::Now() - connectTime) : 0;
}

CModemMonitor& TheModemMonitor() {
    static CModemMonitor* monitor = new CModemMonitor; // lives until the process ends
    return *monitor;
}
