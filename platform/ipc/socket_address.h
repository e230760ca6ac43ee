#pragma once

#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform {

/// The address of a Unix socket file. A path longer than a socket address holds (about 108
/// bytes, easily reached by a deep TARNWICK_HOME) is reached through an open descriptor of
/// its directory, "/proc/self/fd/<n>/<name>", kept open for the life of the object.
class SocketAddress {
  public:
    explicit SocketAddress(const std::string& path);
    ~SocketAddress();
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool IsValid() const { return valid_; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t Size() const { return sizeof address_; }

  private:
    bool Fill(const std::string& path);

    sockaddr_un address_{};
    int directoryFd_ = -1;
    bool valid_ = false;
};

} // namespace platform
