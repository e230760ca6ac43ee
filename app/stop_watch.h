#pragma once

#include <cstdint>
#include <ctime>

/// Measures the elapsed seconds and milliseconds of a transfer. The values change only on
/// Update, so a caller reads a consistent pair.
class CStopWatch {
  public:
    CStopWatch();
    virtual ~CStopWatch() = default;

    /// Both values back to 0, then Start.
    void Reset();
    /// Takes the current calendar time and tick count as the start.
    void Start();
    /// Measures the time since Start.
    void Update();

    uint32_t GetSeconds() const { return elapsedSeconds; }
    uint32_t GetMs() const { return elapsedMs; }

  private:
    uint32_t elapsedSeconds = 0;
    uint32_t elapsedMs = 0;
    std::time_t startTime = 0;
    uint32_t startTick = 0;
};
