#pragma once

#include "platform/base/types.h"

#include <string>

/// One echo attempt that failed, and what its status says about where the fault lies.
struct CDiagTraceRec {
    platform::DWORD hops = 0;    ///< 255 minus the time to live of the reply
    platform::DWORD status = 0;  ///< the reply's IP status
    platform::DWORD replies = 0; ///< what the echo call returned
    platform::DWORD elapsed = 0; ///< milliseconds around the echo call
    std::string address;         ///< the reply's source, dotted

    /// 4 answered, 3 the destination refuses, 2 no route, 1 no answer in time, 0 other.
    int Class() const;
};
