#pragma once

#include "platform/base/types.h"
#include "platform/kernel/shared_memory.h"

/// The first-instance area: a 4-byte shared area that the running program holds for its
/// whole life, holding its main window's handle (0 while it is still starting). A second
/// start finds it and asks the running program to show itself.
class CFirstInstance {
  public:
    static constexpr const char* kAreaName =
        "Tarnwick 3.0 File Mapping object (first instance detection).";

    enum class Outcome {
        First,   ///< this process runs the program; the area is held until destruction
        Running, ///< another process runs it; RunningWindow() is its window (0: starting)
        Failed,  ///< the area could not be made; the program runs without the check
    };

    /// Creates the area or finds the one of the running program, in one atomic step, so
    /// that two programs started at once cannot both become the first.
    Outcome Acquire();
    platform::HWND RunningWindow() const { return running_; }
    /// Asks the running program to show its main window (message 3028, 0 = show). False
    /// when its window is not known yet or the message cannot be posted.
    bool ShowRunning() const;

    /// Publishes the main window's handle (the first instance).
    void SetWindow(platform::HWND window);

  private:
    platform::SharedMemory area_;
    platform::HWND running_ = 0;
};
