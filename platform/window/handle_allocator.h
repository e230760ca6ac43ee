#pragma once

#include "platform/base/types.h"

namespace platform {

/// Hands out window handles unique within the home. The counter lives in run/hwnd.counter,
/// shared by every process under an exclusive file lock; each process takes a block of
/// handles at a time so that creating a window rarely touches the file.
class HandleAllocator {
  public:
    /// A fresh nonzero handle; 0 (last error set) when the counter file cannot be used.
    static HWND Next();
    /// Takes a block ahead of the first Next(), so that it touches no file; false (last
    /// error set) when the counter file cannot be used.
    static bool Reserve();
};

} // namespace platform
