#pragma once

#include <cstdint>
#include <functional>

/// The program's clock: the work of the main dialog's 300 ms timer. Each pass runs the
/// round work when at least 300 ms passed since the last round ended, the second work once
/// a second and the minute work once a minute (on average: their stamps advance by whole
/// periods), all measured on the platform clock. A stamp above the current tick (the 32-bit
/// counter wrapped) is moved back to now, so the work goes on after a wrap.
class CTimerPass {
  public:
    static constexpr uint32_t kRoundMs = 300;
    static constexpr uint32_t kSecondMs = 1000;
    static constexpr uint32_t kMinuteMs = 60000;

    struct Work {
        std::function<void()> round;
        std::function<void()> second;
        std::function<void()> minute;
    };

    explicit CTimerPass(Work work);

    /// Sets the three stamps to the current tick (at start of the timer).
    void Reset();
    /// Passes do nothing while disabled (tray menu open, shutdown).
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    bool IsBusy() const { return busy_; }

    /// One timer event. True when the round work ran. Work that throws ends the pass; the
    /// busy flag is cleared whatever happens.
    bool Run();

  private:
    void RunDueWork(uint32_t now);

    Work work_;
    uint32_t roundStamp_ = 0;
    uint32_t secondStamp_ = 0;
    uint32_t minuteStamp_ = 0;
    bool busy_ = false;
    bool enabled_ = true;
};
