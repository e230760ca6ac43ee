#pragma once

#include "platform/ipc/frame_decoder.h"
#include "platform/ipc/send_buffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

/// What a server counts of the connections it drops.
struct IpcDropCounters {
    std::atomic<uint64_t> frames{0};      // malformed, oversized, cut off or from another user
    std::atomic<uint64_t> connections{0}; // over a limit
};

/// One accepted peer of an IpcServer: a non-blocking socket, the frames it is sending us
/// and the replies not yet written. Lives on the server's thread only.
class IpcConnection {
  public:
    using Handler = std::function<std::string(const std::string& frame)>;

    /// `maxBytes` bounds what the connection holds: unfinished input and unsent replies.
    /// `now` is the platform clock's tick count at the accept.
    IpcConnection(int fd, size_t maxBytes, uint32_t now);
    ~IpcConnection();
    IpcConnection(const IpcConnection&) = delete;
    IpcConnection& operator=(const IpcConnection&) = delete;

    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    /// POLLIN, plus POLLOUT while replies wait to be written.
    short WantedEvents() const;
    /// The memory held for this peer, reserved room included.
    size_t HeldBytes() const { return decoder_.HeldBytes() + replies_.HeldBytes(); }

    /// Reads what arrived and hands each complete frame to `handler`, queueing its replies.
    /// A malformed stream, or a frame cut off by the peer, counts a dropped frame and
    /// closes the connection; so does the peer's end of stream (without counting). Going
    /// over the connection's bound, or a reply too large to send, counts a dropped
    /// connection and closes it.
    void ReadFrames(const Handler& handler, IpcDropCounters& dropped, uint32_t now);
    /// Since when an unfinished frame has waited for its rest (counted from the last
    /// frame the peer finished); false when none waits.
    bool PartialSince(uint32_t& since) const;
    /// When the peer last sent anything (or connected).
    uint32_t LastActive() const { return lastActive_; }
    /// Closes the connection for leaving a frame unfinished too long (a dropped frame).
    void Expire(IpcDropCounters& dropped);
    /// Writes queued replies as far as the socket takes them.
    void Flush();
    /// Closes the connection for going over a limit of the server.
    void Drop(IpcDropCounters& dropped);

  private:
    void Reply(const std::string& payload);
    void Close();

    int fd_;
    size_t maxBytes_;
    FrameDecoder decoder_;
    SendBuffer replies_;
    uint32_t lastActive_;
    uint32_t partialSince_ = 0;
    bool partial_ = false;
};

} // namespace platform
