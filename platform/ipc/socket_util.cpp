/*
 * Connects to endpoints and does the small socket jobs around that. ConnectEndpoint checks the
 * name and the path before it makes a socket, and hands out the descriptor only after PeerUid has
 * shown that the server runs as this user; each failure after that point closes it.
 */
#include "platform/ipc/socket_util.h"

#include "platform/base/error.h"
#include "platform/ipc/ipc.h"
#include "platform/ipc/socket_address.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::ipc_detail {

bool PeerUid(int fd, uid_t& uid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    uid = credentials.uid;
    return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        // EAGAIN ends up here too, possibly with part of the data sent, hence the need for a
        // blocking socket.
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void SetLastErrorFromErrno() {
    SetLastError(ErrorFromErrno(errno));
}

int ConnectEndpoint(const std::string& endpoint, int typeFlags, int& connectErr) {
    connectErr = 0;
    if (!IsValidEndpointName(endpoint)) {
        SetLastError(ERROR_INVALID_NAME);
        return -1;
    }
    SocketAddress address(IpcEndpointPath(endpoint));
    if (!address.IsValid()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | typeFlags, 0);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return -1;
    }
    if (connect(fd, address.Get(), address.Size()) != 0) {
        // Taken before close can change errno; IpcOutbox tells a full backlog (EAGAIN) from an
        // absent receiver by it.
        connectErr = errno;
        SetLastErrorFromErrno();
        close(fd);
        return -1;
    }
    // A server of another user is not one of ours: nothing we send is meant for it.
    uid_t peer = 0;
    if (!PeerUid(fd, peer) || peer != getuid()) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return fd;
}

} // namespace platform::ipc_detail
