#pragma once

#include <cstdint>
#include <string>

/// The line a terminal shows for a running download: a bar, the percentage, the bytes,
/// the speed and the time left ("[#####-----]  50%  5.0 MB / 10.0 MB  2.5 MB/s  0:02 left").
namespace twdl {

/// "512 B", "1.5 KB", "12.3 MB", "1.20 GB".
std::string FormatBytes(uint64_t bytes);
/// "0:07", "12:34", "1:02:03"; "--:--" when unknown.
std::string FormatDuration(int64_t seconds);
/// `total` 0: the size is unknown, the bar shows only the bytes and the speed.
std::string ProgressLine(const std::string& name, uint64_t done, uint64_t total,
                         uint64_t bytesPerSecond, int width = 24);

/// Speed over the last few seconds from samples of the received byte count.
class CSpeedMeter {
  public:
    void Add(uint32_t tickMs, uint64_t bytes);
    uint64_t BytesPerSecond() const { return speed; }

  private:
    static constexpr int kSamples = 8;
    uint32_t ticks[kSamples] = {};
    uint64_t counts[kSamples] = {};
    int used = 0;
    int next = 0;
    uint64_t speed = 0;
};

} // namespace twdl
