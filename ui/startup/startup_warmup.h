#pragma once

#include "platform/registry/registry.h"

#include <functional>
#include <thread>

/// Start-up work that needs no window, done on a second thread while the toolkit connects to
/// the display on the first: the font configuration is read (the first text drawn would
/// otherwise wait for it) and the caller's work runs (the settings are read). Wait() joins;
/// the results of the work may be used after it, and the registry connection the work
/// opened becomes the waiting thread's.
class CStartupWarmup {
  public:
    CStartupWarmup() = default;
    CStartupWarmup(const CStartupWarmup&) = delete;
    CStartupWarmup& operator=(const CStartupWarmup&) = delete;
    ~CStartupWarmup() { Wait(); }

    /// Starts the thread; without a thread the work runs here, at once.
    void Start(std::function<void()> work);
    void Wait();

  private:
    std::thread thread_;
    platform::RegConnection connection_;
};
