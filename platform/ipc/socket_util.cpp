#include "platform/ipc/socket_util.h"

#include "platform/base/error.h"

#include <cerrno>
#include <sys/socket.h>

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

} // namespace platform::ipc_detail
