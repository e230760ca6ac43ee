#pragma once

#include "platform/base/types.h"
#include "platform/registry/registry.h"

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
    std::mutex lock_;
    std::unordered_map<HKEY, KeyRef> open_;
    HKEY next_ = 1;
};

} // namespace platform::registry
