/*
 * Builds a socket address from a path, directly when it fits and otherwise through a descriptor of
 * its directory, which the destructor closes.
 */
#include "platform/ipc/socket_address.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

SocketAddress::SocketAddress(const std::string& path) {
    address_.sun_family = AF_UNIX;
    if (path.empty())
        return;
    if (Fill(path)) {
        valid_ = true;
        return;
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    directoryFd_ = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd_ < 0)
        return;
    // The file name must still fit: with descriptor 7 the prefix takes 15 bytes of the 107 usable,
    // leaving 91 for the name after its slash.
    valid_ = Fill("/proc/self/fd/" + std::to_string(directoryFd_) + path.substr(slash));
}

SocketAddress::~SocketAddress() {
    if (directoryFd_ >= 0)
        close(directoryFd_);
}

bool SocketAddress::Fill(const std::string& path) {
    if (path.size() >= sizeof address_.sun_path)
        return false;
    std::memset(address_.sun_path, 0, sizeof address_.sun_path);
    std::memcpy(address_.sun_path, path.data(), path.size());
    return true;
}

} // namespace platform
