#pragma once

#include "platform/registry/registry.h"

#include <functional>
#include <thread>

/// Start-up work that needs no window, done on two more threads while the toolkit connects
/// to the display on the first: one reads the font configuration (the first text drawn would
/// otherwise wait for it) and readies what the main window's creation needs (the message
/// endpoint, window handles); the other runs the caller's work (the settings are read, the
/// splash shown). Wait() joins both; the results of the work may be used after it, and the
/// registry connection the work opened becomes the waiting thread's.
class CStartupWarmup {
  public:
    CStartupWarmup() = default;
    CStartupWarmup(const CStartupWarmup&) = delete;
    CStartupWarmup& operator=(const CStartupWarmup&) = delete;
    ~CStartupWarmup() { Wait(); }

    /// Starts the threads; what no thread can be had for runs here, at once.
    void Start(std::function<void()> work);
    void Wait();

  private:
    std::thread system_;
    std::thread work_;
    platform::RegConnection connection_;
};
