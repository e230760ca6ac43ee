#pragma once

#include "platform/window/window.h"

#include <string>

namespace platform {

/// Carries posted messages between the processes of a home. Each process with top-level
/// windows listens on the endpoint "wnd-<pid>"; a frame holds the handle, the message and
/// its two parameters (24 bytes, little-endian) and nothing else, so no pointer of one
/// process is ever used in another.
class RemoteMessenger {
  public:
    /// Starts this process's endpoint once; later calls return at once.
    static bool EnsureListening();
    /// Sends a message to a window of process `pid`.
    static bool Post(int pid, const MSG& msg);

    static std::string Encode(const MSG& msg);
    static bool Decode(const std::string& frame, MSG& msg);
    /// Frames received that were not for one of our windows or not well-formed (for tests).
    static uint64_t RefusedFrames();
};

} // namespace platform
