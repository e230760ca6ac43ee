#include "platform/ipc/send_buffer.h"

#include <cerrno>
#include <sys/socket.h>

namespace platform {
namespace {

// Room kept once everything is written; beyond it the buffer is given back.
constexpr size_t kKeptRoom = 64 * 1024;

} // namespace

bool SendBuffer::WriteTo(int fd) {
    while (written_ < bytes_.size()) {
        ssize_t sent = send(fd, bytes_.data() + written_, bytes_.size() - written_,
                            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (sent <= 0)
            return false;
        written_ += static_cast<size_t>(sent);
    }
    LetGoOfWritten();
    return true;
}

void SendBuffer::Clear() {
    std::string().swap(bytes_); // assigning an empty string would keep the room
    written_ = 0;
}

void SendBuffer::LetGoOfWritten() {
    if (written_ == bytes_.size()) {
        bytes_.clear();
        written_ = 0;
        if (bytes_.capacity() > kKeptRoom)
            Clear();
        return;
    }
    if (written_ >= bytes_.size() / 2) {
        bytes_.erase(0, written_);
        written_ = 0;
    }
}

} // namespace platform
