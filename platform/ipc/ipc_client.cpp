/*
 * Client end of the frame transport: it connects to an endpoint's socket, writes length-prefixed
 * frames and waits for incoming ones. Receive drives the reading: it asks the decoder for a
 * complete frame and, while there is none, polls the socket and lets ReadSome feed the decoder.
 * Connect must succeed before Send or Receive, and a broken or malformed stream closes the
 * descriptor, so both then fail until the next Connect.
 */
#include "platform/ipc/ipc.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/ipc/socket_util.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

using namespace ipc_detail;

bool IsValidEndpointName(const std::string& endpoint) {
    if (endpoint.empty() || endpoint.size() > 64 || endpoint[0] == '.')
        return false;
    for (char c : endpoint) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Refusing '/' keeps the name a single file inside the run directory.
        if (!plain && c != '-' && c != '_' && c != '.')
            return false;
    }
    return true;
}

std::string IpcEndpointPath(const std::string& endpoint) {
    return HomeSubdir("run") + "/" + endpoint + ".sock";
}

IpcClient::IpcClient() = default;

IpcClient::~IpcClient() {
    Close();
}

bool IpcClient::Connect(const std::string& endpoint) {
    Close();
    int connectErr = 0;
    int fd = ConnectEndpoint(endpoint, 0, connectErr);
    if (fd < 0)
        return false;
    fd_ = fd;
    // Close leaves the decoder's bytes alone, so half a frame from the previous connection would
    // otherwise be joined to the new stream.
    decoder_.Reset();
    return true;
}

void IpcClient::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool IpcClient::Send(const std::string& frame) {
    if (frame.size() > kIpcMaxFrame) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (fd_ < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::string bytes = EncodeFrame(frame);
    if (WriteAll(fd_, bytes.data(), bytes.size()))
        return true;
    SetLastError(ERROR_BROKEN_PIPE);
    // Part of the frame may already be written, so another frame on this connection could start
    // off a boundary.
    Close();
    return false;
}

bool IpcClient::ReadSome() {
    char chunk[65536];
    for (;;) {
        ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            SetLastError(ERROR_BROKEN_PIPE);
            Close();
            return false;
        }
        decoder_.Feed(chunk, static_cast<size_t>(got));
        return true;
    }
}

bool IpcClient::Receive(std::string& frame, DWORD ms) {
    if (fd_ < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    SystemClock realTime; // the wait is in real time even under a test's manual clock
    uint32_t start = realTime.TickCount();
    // Frames already buffered are returned without touching the socket, even when ms is 0.
    while (!decoder_.Next(frame)) {
        if (decoder_.Failed()) {
            SetLastError(ERROR_INVALID_DATA);
            Close();
            return false;
        }
        uint32_t elapsed = realTime.TickCount() - start;
        // Clamped so a late pass gives 0 rather than wrapping: ms 1000 with 1200 elapsed leaves 0.
        uint32_t left = std::min<uint32_t>(ms - std::min(elapsed, ms), INT32_MAX);
        int timeout = ms == INFINITE ? -1 : static_cast<int>(left);
        pollfd waiting{fd_, POLLIN, 0};
        int ready = poll(&waiting, 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            SetLastErrorFromErrno();
            return false;
        }
        // A wait longer than INT32_MAX is polled in pieces, so a poll that ends before ms has
        // passed just loops.
        if (ready == 0 && timeout >= 0 && realTime.TickCount() - start >= ms) {
            SetLastError(WAIT_TIMEOUT);
            return false;
        }
        if (ready <= 0)
            continue;
        if (!ReadSome())
            return false;
    }
    return true;
}

} // namespace platform
