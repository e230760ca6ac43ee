#pragma once

#include "platform/window/window.h"

#include <cstddef>
#include <string>

namespace platform {

/// Carries posted messages between the processes of a home. Each process with top-level
/// windows listens on the endpoint "wnd-<pid>"; a frame holds the handle, the message and
/// its two parameters (24 bytes, little-endian) and nothing else, so no pointer of one
/// process is ever used in another.
class RemoteMessenger {
  public:
    /// Posts never wait for the receiver: each receiving process has a queue of its own,
    /// and one that stops reading fails only the posts to it, once this many wait for it.
    static constexpr size_t kMaxQueued = 10000;

    /// Starts this process's endpoint once; later calls return at once.
    static bool EnsureListening();
    /// Sends a message to a window of process `pid` without waiting for that process.
    /// False with the last error set: ERROR_NOT_ENOUGH_QUOTA when the process is not
    /// taking its messages and kMaxQueued already wait for it, ERROR_PIPE_NOT_CONNECTED when it
    /// no longer listens.
    static bool Post(int pid, const MSG& msg);

    static std::string Encode(const MSG& msg);
    static bool Decode(const std::string& frame, MSG& msg);
    /// Frames received that were not for one of our windows or not well-formed (for tests).
    static uint64_t RefusedFrames();
};

} // namespace platform
