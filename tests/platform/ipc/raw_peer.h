#pragma once

// Helpers for tests that talk to a server as a misbehaving peer would.
#include "platform/ipc/ipc.h"

#include <chrono>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tw::test {

/// A raw blocking connection to an endpoint; -1 when it cannot be made.
inline int RawConnect(const std::string& endpoint) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = platform::IpcEndpointPath(endpoint);
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

/// True when the server closes the connection within `ms` (a reset when it left our bytes
/// unread, an end of stream otherwise).
inline bool ClosedByServer(int fd, int ms = 5000) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, ms) <= 0)
        return false;
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

/// Sends the header of a frame of `length` bytes and `bytes` of its payload, as far as the
/// server takes them; how many payload bytes went.
inline size_t SendPartOfFrame(int fd, uint32_t length, size_t bytes) {
    unsigned char header[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    if (send(fd, header, sizeof header, MSG_NOSIGNAL) != sizeof header)
        return 0;
    std::string payload(bytes, 'p');
    size_t sent = 0;
    while (sent < bytes) {
        ssize_t n = send(fd, payload.data() + sent, bytes - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    return sent;
}

/// Waits until `done` holds, looking again every millisecond, for at most `ms` real time.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tw::test
