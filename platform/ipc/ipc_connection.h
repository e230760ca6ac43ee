#pragma once

#include "platform/ipc/frame_decoder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

/// One accepted peer of an IpcServer: a non-blocking socket, the frames it is sending us
/// and the replies not yet written. Lives on the server's thread only.
class IpcConnection {
  public:
    using Handler = std::function<std::string(const std::string& frame)>;

    explicit IpcConnection(int fd);
    ~IpcConnection();
    IpcConnection(const IpcConnection&) = delete;
    IpcConnection& operator=(const IpcConnection&) = delete;

    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    /// POLLIN, plus POLLOUT while replies wait to be written.
    short WantedEvents() const;

    /// Reads what arrived and hands each complete frame to `handler`, queueing its replies.
    /// A malformed stream, or a frame cut off by the peer, counts one in `dropped` and
    /// closes the connection; so does the peer's end of stream (without counting).
    void ReadFrames(const Handler& handler, std::atomic<uint64_t>& dropped);
    /// Writes queued replies as far as the socket takes them.
    void Flush();

  private:
    void Reply(const std::string& payload);
    void Close();

    int fd_;
    FrameDecoder decoder_;
    std::string pending_; // replies not yet written
    size_t written_ = 0;
};

} // namespace platform
