#pragma once

#include "platform/base/error.h"

#include <cerrno>

namespace platform::detail {

/// Sets the thread's last error from an errno value. Opening a directory as a file is
/// access denied, as the program's callers expect.
inline void SetLastErrorFromErrno(int err) {
    SetLastError(err == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(err));
}

/// Returns false after setting the last error from errno, for one-line failure exits.
inline bool FailWithErrno() {
    SetLastErrorFromErrno(errno);
    return false;
}

} // namespace platform::detail
