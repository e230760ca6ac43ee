#pragma once

#include "platform/base/types.h"
#include "prefetch/modem_status.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

class CPerfBase;
class CRasApi;

/// Which counter reader fits the system.
enum class SystemFamily { Nt, Win95 };

/// The program's view of the line: once a second it checks whether a connection is up,
/// samples the byte counters, and keeps the throughput, an adaptive estimate of the line's
/// capacity, the utilization and its history over the last hour. It tells the main dialog
/// when the connection comes and goes, and the prefetcher, the download queue and the hosts
/// worker how busy the line has been in the last seconds.
///
/// Runs on the user-interface thread; other threads read the connected flag, the history
/// and the recent load only (atomics).
class CModemMonitor : public IModemStatus {
  public:
    static constexpr platform::UINT kConnectionMessage = platform::WM_USER + 2007;
    static constexpr platform::WPARAM kConnectionEvent = 62;
    static constexpr int kHistorySize = 3600;
    static constexpr uint32_t kSampleMs = 1000;

    /// `counters` and `ras` replace the reader of the family and the program's remote-access
    /// functions (tests); the monitor owns the counters and takes the state once.
    explicit CModemMonitor(SystemFamily family = SystemFamily::Nt,
                           std::unique_ptr<CPerfBase> counters = nullptr, CRasApi* ras = nullptr);
    ~CModemMonitor() override;
    CModemMonitor(const CModemMonitor&) = delete;
    CModemMonitor& operator=(const CModemMonitor&) = delete;

    /// Keeps the window for message 3031 and reads the connection anew (the window hears of
    /// a change); on the 95 family offers to turn modem logging on.
    void Start(platform::HWND window);
    /// Called more often than once a second: the connection check, and a sample once a
    /// second has passed since the last (speeds are per second of the sample's own span).
    void Tick();
    /// Looks for the remote-access functions again (after the monitored line changed) and
    /// reads the connection of the line now watched.
    void Reload();

    bool IsConnected() const override { return connected.load(); }
    /// The connected flag when "Modem checking enabled" is on; otherwise always true.
    bool IsLineUp() const;
    int RecentLoad() const override;

    uint32_t KilobytesTransferred() const { return static_cast<uint32_t>(transferred / 1024); }
    uint64_t BytesTransferred() const { return transferred; }
    uint32_t MaxSpeed() const { return capacity; }
    uint32_t CurrentSpeed() const { return current; }
    uint32_t AverageSpeed() const { return averageSpeed; }
    uint32_t Utilization() const { return utilization.load(); }
    uint32_t AverageUtilization() const { return averageUtilization; }
    /// Seconds since the connection came up.
    long ConnectionTime() const;
    int HistoryPosition() const { return historyPos.load(); }
    /// Samples recorded since the monitor was made (the history keeps the last hour).
    uint64_t SampleCount() const { return sampleCount.load(); }
    uint8_t HistoryAt(int index) const { return history[static_cast<size_t>(index)].load(); }

  private:
    void CheckConnection();
    bool AnyConnected(std::vector<platform::DWORD>& handles) const;
    void Sample(uint32_t now);
    void UpdateCapacity(uint32_t rate);
    void Record();
    void Notify(bool up) const;

    SystemFamily family;
    CRasApi* ras;
    std::unique_ptr<CPerfBase> counters;
    platform::HWND window = 0;
    std::atomic<bool> connected{false};
    std::vector<platform::DWORD> lineHandles;
    bool baselinePending = true;
    uint32_t lastSampleTick = 0;
    uint32_t lastLoadTick = 0;
    uint32_t previousTotal = 0;
    uint32_t previousTick = 0; ///< when previousTotal was read
    uint64_t transferred = 0;
    uint32_t capacity = 0;
    uint32_t current = 0;
    std::atomic<uint32_t> utilization{0};
    uint32_t averageUtilization = 0;
    uint32_t utilizationSamples = 0;
    uint32_t averageSpeed = 0;
    uint32_t speedSamples = 0;
    std::time_t connectTime = 0;
    std::array<uint32_t, 3> rises{};
    int risePos = 0;
    uint32_t belowCount = 0;
    std::array<std::atomic<uint8_t>, kHistorySize> history{};
    std::atomic<int> historyPos{0};
    std::atomic<uint64_t> sampleCount{0};
};

/// The program-wide monitor (the NT family's reader over the platform's counters).
CModemMonitor& TheModemMonitor();
