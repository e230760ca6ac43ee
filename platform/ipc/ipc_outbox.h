#pragma once

#include "platform/ipc/send_buffer.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <string>

namespace platform {

/// The frames on their way to one endpoint, for IpcPoster. A frame is written at once when
/// the socket takes it and queued behind the others otherwise, up to a bound, so that the
/// caller never waits for the peer; the poster's writer thread sends the queue on as the
/// peer reads. Frames keep their order. Thread-safe.
class IpcOutbox {
  public:
    enum class Result { Posted, Failed, Retired };

    IpcOutbox(std::string endpoint, size_t maxQueuedBytes);
    ~IpcOutbox();
    IpcOutbox(const IpcOutbox&) = delete;
    IpcOutbox& operator=(const IpcOutbox&) = delete;

    /// Sends or queues one frame without blocking. Failed sets the last error; Retired
    /// means the poster took this outbox out of service and a new one must be asked for.
    /// `wakeWriter` is set when bytes have begun to wait, which the writer must be told.
    Result Post(const std::string& payload, bool& wakeWriter);

    /// For the writer: what to wait for on the connection (POLLOUT while bytes wait; hang-ups
    /// are always reported), with the connection's generation; fd -1 when there is none.
    pollfd PollEntry(uint64_t& generation);
    /// For the writer: writes on or closes the connection after poll reported `revents`
    /// for the connection of `generation` (ignored when it has been replaced since).
    void OnReady(short revents, uint64_t generation);
    /// Takes an outbox without a connection out of service; false when it has one.
    bool Retire();

    size_t QueuedBytes();

  private:
    bool ConnectLocked();
    void CloseLocked();

    std::mutex lock_;
    const std::string endpoint_;
    const size_t maxQueued_;
    int fd_ = -1;
    uint64_t generation_ = 0; // counts connections, so a stale poll result is told apart
    SendBuffer queue_;        // encoded frames
    bool retired_ = false;
};

} // namespace platform
