#include "platform/ipc/ipc_connection.h"

#include "platform/ipc/ipc.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

std::string SafeCall(const IpcConnection::Handler& handler, const std::string& frame) {
    try {
        return handler(frame);
    } catch (...) {
        return {}; // a failing handler answers nothing; the server keeps serving
    }
}

} // namespace

const std::string& IpcCloseConnection() {
    // Longer than any frame may be, so no real answer can look like it.
    static const std::string* marker = new std::string(kIpcMaxFrame + 1, '\xff');
    return *marker;
}

IpcConnection::IpcConnection(int fd, size_t maxBytes, uint32_t now)
    : fd_(fd), maxBytes_(maxBytes), decoder_(kIpcMaxFrame), lastActive_(now) {}

IpcConnection::~IpcConnection() {
    Close();
}

short IpcConnection::WantedEvents() const {
    return static_cast<short>(POLLIN | (replies_.Waiting() > 0 ? POLLOUT : 0));
}

void IpcConnection::ReadFrames(const Handler& handler, IpcDropCounters& dropped, uint32_t now) {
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
                ++dropped.frames;
            Close();
            return;
        }
        lastActive_ = now;
        bool wellFormed = decoder_.Feed(chunk, static_cast<size_t>(got));
        std::string frame;
        bool finished = false;
        while (decoder_.Next(frame)) {
            finished = true;
            std::string reply = SafeCall(handler, frame);
            if (reply == IpcCloseConnection()) {
                ++dropped.frames;
                Close();
                return;
            }
            if (reply.size() > kIpcMaxFrame)
                return Drop(dropped); // no peer can take it
            Reply(reply);
        }
        if (!wellFormed || decoder_.Failed()) {
            ++dropped.frames;
            Close();
            return;
        }
        if (finished || !partial_)
            partialSince_ = now;
        partial_ = decoder_.HasPartial();
        if (HeldBytes() > maxBytes_)
            return Drop(dropped);
    }
}

void IpcConnection::Reply(const std::string& payload) {
    if (payload.empty() || !IsOpen())
        return;
    replies_.Append(EncodeFrame(payload));
    Flush();
}

void IpcConnection::Flush() {
    if (IsOpen() && !replies_.WriteTo(fd_))
        Close();
}

bool IpcConnection::PartialSince(uint32_t& since) const {
    since = partialSince_;
    return IsOpen() && partial_;
}

void IpcConnection::Expire(IpcDropCounters& dropped) {
    if (!IsOpen())
        return;
    ++dropped.frames;
    Close();
}

void IpcConnection::Drop(IpcDropCounters& dropped) {
    if (!IsOpen())
        return;
    ++dropped.connections;
    Close();
}

// Lets go of the socket and of what was held for it at once, so that a connection dropped
// for its memory frees that memory before the next is weighed.
void IpcConnection::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    partial_ = false;
    decoder_.Reset();
    replies_.Clear();
}

} // namespace platform
