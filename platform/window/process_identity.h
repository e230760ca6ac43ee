#pragma once

#include <cstdint>

namespace platform {

/// Tells a live process from a dead one whose id was given to another process since: the
/// pair of process id and the kernel's start time of that process.
class ProcessIdentity {
  public:
    /// The start time of a running process (clock ticks since boot); 0 when it is gone.
    static uint64_t StartTime(int pid);
    static uint64_t OwnStartTime();
    /// True when `pid` runs and is the process that started at `startTime`.
    static bool IsAlive(int pid, uint64_t startTime);
};

} // namespace platform
