#pragma once

#include "platform/base/types.h"

#include <string>

namespace platform {

/// The reply text a server sent with the calling thread's last failure, kept per thread.
class LastResponse {
  public:
    static void Set(DWORD error, const std::string& text);
    static void Clear();
    static bool Get(DWORD& error, std::string& text);
};

} // namespace platform
