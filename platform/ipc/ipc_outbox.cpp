#include "platform/ipc/ipc_outbox.h"

#include "platform/base/error.h"
#include "platform/ipc/frame_decoder.h"
#include "platform/ipc/ipc_poster.h"
#include "platform/ipc/socket_util.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

using namespace ipc_detail;

IpcOutbox::IpcOutbox(std::string endpoint, size_t maxQueuedBytes)
    : endpoint_(std::move(endpoint)), maxQueued_(maxQueuedBytes) {}

IpcOutbox::~IpcOutbox() {
    CloseLocked();
}

IpcOutbox::Result IpcOutbox::Post(const std::string& payload, bool& wakeWriter) {
    std::lock_guard guard(lock_);
    wakeWriter = false;
    if (retired_)
        return Result::Retired;
    if (queue_.Waiting() >= maxQueued_) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return Result::Failed;
    }
    if (queue_.Waiting() > 0) { // behind others, which the writer already sends on
        queue_.Append(EncodeFrame(payload));
        return Result::Posted;
    }
    std::string frame = EncodeFrame(payload);
    // A connection found broken may have been closed by a receiver that restarted:
    // connect again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool reused = fd_ >= 0;
        if (!reused && !ConnectLocked())
            return Result::Failed;
        queue_.Append(frame);
        if (queue_.WriteTo(fd_)) {
            wakeWriter = queue_.Waiting() > 0;
            return Result::Posted;
        }
        CloseLocked();
        if (!reused)
            break;
    }
    SetLastError(ERROR_PIPE_NOT_CONNECTED);
    return Result::Failed;
}

pollfd IpcOutbox::PollEntry(uint64_t& generation) {
    std::lock_guard guard(lock_);
    generation = generation_;
    return {fd_, static_cast<short>(queue_.Waiting() > 0 ? POLLOUT : 0), 0};
}

void IpcOutbox::OnReady(short revents, uint64_t generation) {
    std::lock_guard guard(lock_);
    if (generation != generation_ || fd_ < 0 || revents == 0)
        return;
    // A hang-up or error means the receiver is gone, and what waited for it is lost with it.
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) || !queue_.WriteTo(fd_))
        CloseLocked();
}

bool IpcOutbox::Retire() {
    std::lock_guard guard(lock_);
    if (fd_ >= 0)
        return false;
    retired_ = true;
    return true;
}

size_t IpcOutbox::QueuedBytes() {
    std::lock_guard guard(lock_);
    return queue_.Waiting();
}

bool IpcOutbox::ConnectLocked() {
    int connectErr = 0;
    int fd = ConnectEndpoint(endpoint_, SOCK_NONBLOCK, connectErr);
    if (fd >= 0) {
        fd_ = fd;
        ++generation_;
        return true;
    }
    // A receiver whose backlog is full is alive but not accepting; one that refuses, or
    // whose socket file is gone, is not there at all.
    if (connectErr == EAGAIN)
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    else if (connectErr != 0)
        SetLastError(ERROR_PIPE_NOT_CONNECTED);
    return false;
}

void IpcOutbox::CloseLocked() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    queue_.Clear();
}

} // namespace platform
