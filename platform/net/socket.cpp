#include "platform/net/socket.h"

#include "platform/base/clock.h"
#include "platform/net/name_resolver.h"
#include "platform/net/net_error.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <poll.h>
#include <atomic>
#include <fcntl.h>
#include <ifaddrs.h>
#include <unistd.h>

namespace platform {
namespace {

// Not owned. Null selects the system resolver; one that is installed must outlive the lookups that
// may still be using it.
std::atomic<INameResolver*> g_resolver{nullptr};

// Must run right after the failing call, before anything else can change errno.
bool FailFromErrno() {
    return SetSocketError(SocketErrorFromErrno(errno));
}

// The address is already in network order and is stored as it is; the port is the part that needs
// converting.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

DWORD ResolverError(int code) {
    switch (code) {
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
    case EAI_NODATA:
        return WSANO_DATA;
    default:
        return WSAHOST_NOT_FOUND;
    }
}

// getsockname and getpeername share one signature, so one body serves both. On failure the outputs
// are left untouched.
template <typename Call> bool AddressOf(SOCKET s, Call call, uint32_t& address, uint16_t& port) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (call(s, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return FailFromErrno();
    address = sa.sin_addr.s_addr;
    port = ntohs(sa.sin_port);
    return true;
}

} // namespace

bool ResolveIPv4(const std::string& name, uint32_t& address) {
    in_addr parsed{};
    // Dotted addresses are settled here, so an installed resolver is never asked about them.
    if (inet_pton(AF_INET, name.c_str(), &parsed) == 1) {
        address = parsed.s_addr;
        return true;
    }
    if (name.empty())
        return SetSocketError(WSAHOST_NOT_FOUND);
    static CSystemNameResolver system;
    INameResolver* resolver = g_resolver.load();
    DWORD error = 0;
    if (!(resolver ? resolver : &system)->Resolve(name, address, error))
        return SetSocketError(error ? error : WSAHOST_NOT_FOUND);
    return true;
}

void SetNameResolver(INameResolver* resolver) {
    g_resolver = resolver;
}

bool CSystemNameResolver::Resolve(const std::string& name, uint32_t& address, DWORD& error) {
    addrinfo hints{};
    // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (code != 0 || found == nullptr) {
        error = ResolverError(code);
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

std::string FormatIPv4(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = address;
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

bool IsOwnAddress(uint32_t address) {
    if ((ntohl(address) >> 24) == 127)
        return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool own = false;
    for (const ifaddrs* entry = list; entry && !own; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
            own = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == address;
    }
    freeifaddrs(list);
    return own;
}

SOCKET SocketCreate() {
    const SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    return s;
}

bool SocketConnect(SOCKET s, uint32_t address, uint16_t port) {
    const sockaddr_in sa = MakeAddress(address, port);
    int result;
    do {
        result = connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return FailFromErrno();
    // Turns off the delay that gathers small writes into larger segments. The result is ignored
    // because the connection works without the option.
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

namespace {

/// The wait is cut in slices so that a clock a test moves by hand, or a cancel, ends it.
constexpr int kConnectSliceMs = 50;

bool FinishConnect(SOCKET s, DWORD ms, const std::atomic<bool>* cancelled) {
    const uint32_t start = TickCount();
    for (;;) {
        if (cancelled && *cancelled)
            return SetSocketError(WSAETIMEDOUT);
        const uint32_t elapsed = TickCount() - start;
        if (elapsed >= ms)
            return SetSocketError(WSAETIMEDOUT);
        pollfd wait{s, POLLOUT, 0};
        const int slice = static_cast<int>(std::min<uint32_t>(ms - elapsed, kConnectSliceMs));
        const int ready = poll(&wait, 1, slice);
        if (ready < 0 && errno != EINTR)
            return FailFromErrno();
        if (ready <= 0)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0)
            return true;
        return SetSocketError(SocketErrorFromErrno(error));
    }
}

} // namespace

bool SocketConnectWithin(SOCKET s, uint32_t address, uint16_t port, DWORD ms,
                         const std::atomic<bool>* cancelled) {
    const int flags = fcntl(s, F_GETFL);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0)
        return FailFromErrno();
    const sockaddr_in sa = MakeAddress(address, port);
    bool connected = connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EINTR))
        connected = FinishConnect(s, ms, cancelled);
    else if (!connected)
        FailFromErrno();
    fcntl(s, F_SETFL, flags);
    if (connected) {
        const int on = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return connected;
}

bool SocketSetReceiveBuffer(SOCKET s, int bytes) {
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        return FailFromErrno();
    return true;
}

bool SocketListen(SOCKET s, uint32_t address, uint16_t port, int backlog) {
    const sockaddr_in sa = MakeAddress(address, port);
    if (bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        return FailFromErrno();
    if (listen(s, backlog) != 0)
        return FailFromErrno();
    return true;
}

SOCKET SocketAccept(SOCKET s, uint32_t& peerAddress, uint16_t& peerPort) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    SOCKET accepted;
    do {
        // An accepted socket does not inherit close-on-exec from the listening one, so the flag is
        // asked for again.
        accepted = accept4(s, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    peerAddress = sa.sin_addr.s_addr;
    peerPort = ntohs(sa.sin_port);
    return accepted;
}

bool SocketLocalAddress(SOCKET s, uint32_t& address, uint16_t& port) {
    return AddressOf(s, getsockname, address, port);
}

bool SocketPeerAddress(SOCKET s, uint32_t& address, uint16_t& port) {
    return AddressOf(s, getpeername, address, port);
}

bool SocketWaitReadable(SOCKET s, int ms) {
    pollfd wait{s, POLLIN, 0};
    // An error of poll itself is left for the receive that follows to report.
    return poll(&wait, 1, ms) != 0;
}

long SocketReceive(SOCKET s, void* buffer, size_t size) {
    ssize_t count;
    do {
        count = recv(s, buffer, size, 0);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        FailFromErrno();
        return -1;
    }
    return static_cast<long>(count);
}

long SocketSend(SOCKET s, const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    size_t sent = 0;
    // The kernel may take less than it is offered: if 4096 of 10000 bytes go out, the next round
    // offers 5904 from offset 4096. MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a
    // signal that would end the process. After a failure the bytes already sent are not reported.
    while (sent < length) {
        const ssize_t count = send(s, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            FailFromErrno();
            return -1;
        }
        sent += static_cast<size_t>(count);
    }
    return static_cast<long>(sent);
}

// The descriptor is not released here, so its number cannot be reused while another thread is
// still returning from a call on it. SocketClose is still needed afterwards.
void SocketShutdown(SOCKET s) {
    if (s != INVALID_SOCKET)
        shutdown(s, SHUT_RDWR);
}

bool SocketClose(SOCKET s) {
    if (s == INVALID_SOCKET)
        return SetSocketError(WSAENOTSOCK);
    if (close(s) != 0)
        return FailFromErrno();
    return true;
}

} // namespace platform
