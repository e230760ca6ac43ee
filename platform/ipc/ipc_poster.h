#pragma once

#include "platform/base/types.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

/// No process takes frames at the endpoint (it is gone, or its connection broke).
constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
/// The receiver is not reading and as much as may wait for it already does.
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

/// Posts one-way frames to endpoints of this home without ever blocking the caller. Each
/// endpoint has a connection and a queue of its own, bounded in bytes: a stopped or slow
/// receiver fills only its own queue, after which posts to it fail, and posts to the others
/// go on. One writer thread sends the queues on as their receivers read. Frames to one
/// endpoint arrive in the order they were posted; a receiver that goes away loses what was
/// queued for it. Thread-safe.
class IpcPoster {
  public:
    /// `maxQueuedBytes`: how much may wait for one receiver, frame headers included (a
    /// frame is taken while less than that waits).
    explicit IpcPoster(size_t maxQueuedBytes);
    ~IpcPoster(); ///< stops the writer; what is still queued is dropped
    IpcPoster(const IpcPoster&) = delete;
    IpcPoster& operator=(const IpcPoster&) = delete;

    /// Sends or queues one frame. False with the last error set: ERROR_NOT_ENOUGH_QUOTA
    /// when the receiver's queue is full (or it accepts no connection), ERROR_PIPE_NOT_CONNECTED
    /// when nobody listens there, ERROR_ACCESS_DENIED for a server of another user,
    /// ERROR_INVALID_NAME or ERROR_INVALID_PARAMETER for a bad endpoint or an oversized frame.
    bool Post(const std::string& endpoint, const std::string& payload);
    /// Bytes waiting for an endpoint (for tests).
    size_t QueuedBytes(const std::string& endpoint) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
