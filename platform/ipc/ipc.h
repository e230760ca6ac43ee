#pragma once

#include "platform/base/types.h"
#include "platform/ipc/frame_decoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The one transport between the processes of a home: each process that accepts calls
// listens on a Unix-domain socket "TARNWICK_HOME/run/<endpoint>.sock" (directory 0700).
// Frames are a 32-bit little-endian length followed by that many bytes. A peer of another
// user is refused; a malformed or oversized frame closes its connection.
namespace platform {

constexpr uint32_t kIpcMaxFrame = 1 << 20;

/// What one server holds at most. A new peer beyond the count takes the place of the
/// connection quiet the longest when that one has been quiet for the frame deadline, and is
/// closed as soon as it is accepted otherwise; a connection that makes the server hold more
/// than its share of memory, or the one holding the most when all together hold more than
/// the total, is dropped. A frame left unfinished for the deadline closes its connection.
struct IpcServerLimits {
    size_t maxConnections = 128;
    /// How long a peer may take to finish a frame it has begun (from the last frame it
    /// finished), in milliseconds of the platform clock.
    uint32_t frameDeadlineMs = 10000;
    /// Unfinished input and unsent replies of one connection (reserved room included):
    /// room for a frame of the largest size coming in and four going out.
    size_t maxConnectionBytes = 6 * static_cast<size_t>(kIpcMaxFrame);
    size_t maxTotalBytes = 32 * static_cast<size_t>(kIpcMaxFrame);
    /// How long the server stops accepting after running out of file descriptors, in
    /// milliseconds of the platform clock.
    uint32_t acceptPauseMs = 500;
};

/// What a server has done, for tests and diagnostics.
struct IpcServerStats {
    uint64_t droppedFrames = 0;      ///< malformed, oversized or from another user
    uint64_t droppedConnections = 0; ///< over a limit
    uint64_t acceptPauses = 0;       ///< times accepting stopped for want of descriptors
    uint64_t wakeups = 0;            ///< returns from the server's wait for events
    size_t connections = 0;
    size_t heldBytes = 0;
};

/// A handler's answer that closes the connection its frame came on: the frame was well framed
/// but made no sense to the service above. Other connections are not touched.
const std::string& IpcCloseConnection();

/// Accepts connections on an endpoint and hands each received frame to a handler on the
/// server's own thread. The handler's return, when not empty, is sent back as a frame;
/// IpcCloseConnection() closes the connection instead.
class IpcServer {
  public:
    using Handler = std::function<std::string(const std::string& frame)>;

    explicit IpcServer(IpcServerLimits limits = {});
    ~IpcServer(); ///< stops
    IpcServer(const IpcServer&) = delete;
    IpcServer& operator=(const IpcServer&) = delete;

    /// Starts listening on `endpoint` (a file name without directory) in its own thread.
    /// False (last error set) for a bad name, an endpoint another live server holds, or a
    /// socket that cannot be made. A socket file left by a dead server is replaced.
    bool Start(const std::string& endpoint, Handler handler);
    void Stop();
    /// Frames dropped for being malformed, oversized or from another user (for tests).
    uint64_t DroppedFrames() const;
    IpcServerStats Stats() const;
    /// The user whose peers are accepted; the user running this process unless changed
    /// (tests set another to see a peer refused). Call before Start.
    void SetAllowedUid(uint32_t uid);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// A connection to a server's endpoint.
class IpcClient {
  public:
    IpcClient();
    ~IpcClient();
    IpcClient(const IpcClient&) = delete;
    IpcClient& operator=(const IpcClient&) = delete;

    /// Connects to a server of this home; refuses a server that runs as another user.
    bool Connect(const std::string& endpoint);
    void Close();
    bool IsConnected() const { return fd_ >= 0; }
    /// Sends one frame (the payload; the length prefix is added). False (last error set)
    /// when the payload exceeds kIpcMaxFrame or the connection is gone.
    bool Send(const std::string& frame);
    /// Waits up to `ms` real milliseconds for the next frame.
    bool Receive(std::string& frame, DWORD ms);

  private:
    bool ReadSome();

    int fd_ = -1;
    FrameDecoder decoder_{kIpcMaxFrame};
};

/// True for a name an endpoint may have: not empty, at most 64 characters of letters,
/// digits, '-', '_' and '.', and not starting with '.'.
bool IsValidEndpointName(const std::string& endpoint);

/// The path of an endpoint's socket.
std::string IpcEndpointPath(const std::string& endpoint);

} // namespace platform
