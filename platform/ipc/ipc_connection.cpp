#include "platform/ipc/ipc_connection.h"

#include "platform/ipc/ipc.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// A peer that does not read its replies is cut off rather than allowed to make the server
// hold an unbounded amount of memory.
constexpr size_t kMaxPendingReplies = 4 * static_cast<size_t>(kIpcMaxFrame);

std::string SafeCall(const IpcConnection::Handler& handler, const std::string& frame) {
    try {
        return handler(frame);
    } catch (...) {
        return {}; // a failing handler answers nothing; the server keeps serving
    }
}

} // namespace

IpcConnection::IpcConnection(int fd) : fd_(fd), decoder_(kIpcMaxFrame) {}

IpcConnection::~IpcConnection() {
    Close();
}

short IpcConnection::WantedEvents() const {
    return static_cast<short>(POLLIN | (written_ < pending_.size() ? POLLOUT : 0));
}

void IpcConnection::ReadFrames(const Handler& handler, std::atomic<uint64_t>& dropped) {
    char chunk[65536];
    // A bounded number of reads per round, so one busy peer cannot starve the others.
    for (int round = 0; round < 16; ++round) {
        ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            if (decoder_.HasPartial())
                ++dropped;
            Close();
            return;
        }
        bool wellFormed = decoder_.Feed(chunk, static_cast<size_t>(got));
        std::string frame;
        while (decoder_.Next(frame))
            Reply(SafeCall(handler, frame));
        if (!wellFormed || decoder_.Failed()) {
            ++dropped;
            Close();
            return;
        }
        if (!IsOpen())
            return;
    }
}

void IpcConnection::Reply(const std::string& payload) {
    if (payload.empty() || !IsOpen())
        return;
    if (payload.size() > kIpcMaxFrame || pending_.size() - written_ > kMaxPendingReplies) {
        Close();
        return;
    }
    pending_ += EncodeFrame(payload);
    Flush();
}

void IpcConnection::Flush() {
    while (IsOpen() && written_ < pending_.size()) {
        ssize_t sent = send(fd_, pending_.data() + written_, pending_.size() - written_,
                            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (sent <= 0) {
            Close();
            return;
        }
        written_ += static_cast<size_t>(sent);
    }
    pending_.clear();
    written_ = 0;
}

void IpcConnection::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

} // namespace platform
