#pragma once

#include "platform/base/types.h"
#include "platform/registry/registry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::registry {

/// What a key handle stands for.
struct KeyRef {
    int64_t id = 0;
    bool readOnly = false;
    std::string path; ///< absolute, with a short root name ("HKLM\Software\Classes\...")
};

/// The open key handles of the process (shared by all its threads) and the predefined roots.
class CRegistryHandles {
  public:
    static CRegistryHandles& Instance();

    /// ERROR_INVALID_HANDLE for a handle that is neither a root nor open.
    DWORD Resolve(HKEY key, KeyRef& ref);
    HKEY Add(KeyRef ref);
    DWORD Close(HKEY key);

  private:
    // Handles are spread over shards with a lock each, so that threads opening and
    // closing keys at once seldom wait for one another.
    static constexpr size_t kShards = 16;
    struct Shard {
        std::mutex lock;
        std::unordered_map<HKEY, KeyRef> open;
    };
    Shard& ShardOf(HKEY key) { return shards_[key % kShards]; }

    std::array<Shard, kShards> shards_;
    std::atomic<HKEY> next_{0};
};

} // namespace platform::registry
