#pragma once

#include <cstdint>
#include <string>

/// A download task's claim: the one process that runs a task holds an exclusive lock on the
/// task's lock file in the home's run directory for as long as the run lasts. The lock
/// belongs to the open file, so a process that dies, however it dies, holds it no more.
class CDmClaim {
  public:
    CDmClaim() = default;
    ~CDmClaim();
    CDmClaim(const CDmClaim&) = delete;
    CDmClaim& operator=(const CDmClaim&) = delete;

    /// Takes the claim on task `id` without waiting; false when another process (or
    /// another claim of this one) holds it, or the lock file cannot be opened.
    bool TryTake(int32_t id);
    void Release();
    bool IsHeld() const { return fd >= 0; }

    /// True when some claim on task `id` is held now (by any process).
    static bool IsTaken(int32_t id);
    static std::string LockPath(int32_t id);

  private:
    int fd = -1;
};
