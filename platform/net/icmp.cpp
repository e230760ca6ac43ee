#include "platform/net/icmp.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/net/icmp_answer.h"
#include "platform/net/net_error.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {

// State behind a handle, created by IcmpCreateFile and deleted by IcmpCloseHandle. Only the flag
// is atomic, because IcmpCancel sets it while another thread waits; nothing clears it again, so a
// cancelled handle stays cancelled.
struct IcmpPort {
    std::atomic<bool> cancelled{false};
    int fd = -1;
    bool raw = false;
    uint16_t identifier = 0;
    uint16_t sequence = 0;
};

namespace {

constexpr size_t kIcmpHeader = 8;
constexpr size_t kPacketBuffer = 65536;
constexpr uint8_t kDefaultTtl = 64;
/// The wait is cut in slices so that a clock a test moves by hand ends it too.
constexpr uint32_t kWaitSliceMs = 50;

// Starts from the process id so that processes pinging at the same time tend to use different
// identifiers; each new handle takes the next value, wrapping after 65535.
std::atomic<uint16_t> g_nextIdentifier{static_cast<uint16_t>(getpid() * 31)};

// The Internet checksum: the one's complement of the one's complement sum of big-endian 16-bit
// words, an odd last byte counting as the high half of a word. The bytes 08 00 00 00 00 01 00 02
// add up to 0x0803, which gives 0xF7FC.
uint16_t Checksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2)
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    // Folds the carries back into the low 16 bits; a second round is needed when the first one
    // carries again.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Builds header and payload in network byte order. With a null `data` the payload keeps its `size`
// but consists of zeros.
std::vector<uint8_t> EchoRequest(const IcmpPort& port, const void* data, uint16_t size) {
    std::vector<uint8_t> packet(kIcmpHeader + size, 0);
    packet[0] = 8; // echo request
    packet[4] = static_cast<uint8_t>(port.identifier >> 8);
    packet[5] = static_cast<uint8_t>(port.identifier);
    packet[6] = static_cast<uint8_t>(port.sequence >> 8);
    packet[7] = static_cast<uint8_t>(port.sequence);
    if (size && data)
        std::memcpy(packet.data() + kIcmpHeader, data, size);
    // Computed while bytes 2 and 3 are still zero, as the checksum covers its own field; it must
    // follow every other write to the packet.
    const uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);
    return packet;
}

// Tries a raw socket first and falls back to a ping socket, telling the caller through `raw` which
// one it got. Returns -1 with errno from the second attempt when both fail.
int OpenSocket(bool& raw) {
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = fd >= 0;
    // A raw socket sees every ICMP packet of the host: room for a burst of foreign ones.
    const int room = 1 << 20;
    if (fd >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        return fd;
    }
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return -1;
    const int on = 1;
    // These two options feed the ping path: the first attaches the time to live that ReceivePing
    // looks for, the second makes the kernel queue ICMP errors for ReadPingError.
    setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    return fd;
}

// Reads one packet of a ping socket, with the sender and the time to live it came with.
ssize_t ReceivePing(int fd, uint8_t* buffer, size_t size, uint32_t& from, uint8_t& ttl) {
    sockaddr_in source{};
    char control[256];
    iovec io{buffer, size};
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT);
    from = source.sin_addr.s_addr;
    // Stays 0 when the kernel attached no time to live.
    ttl = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); got >= 0 && c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
            int value = 0;
            std::memcpy(&value, CMSG_DATA(c), sizeof value);
            ttl = static_cast<uint8_t>(value);
        }
    }
    return got;
}

// An error a ping socket queued for its request: an ICMP message from a router or host.
bool ReadPingError(int fd, const IcmpRequest& request, IcmpAnswer& answer) {
    uint8_t quoted[576];
    sockaddr_in target{};
    char control[512];
    iovec io{quoted, sizeof quoted};
    msghdr message{};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The error queue returns the packet that was sent, starting at its ICMP header, and names its
    // original destination as the address, not the router that complained.
    const ssize_t got = recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (got < static_cast<ssize_t>(kIcmpHeader) || target.sin_addr.s_addr != request.destination)
        return false;
    // A late error about an earlier echo of this handle carries an older sequence number and is
    // dropped here. The identifier is not compared, since the kernel chose it.
    const uint16_t sequence = static_cast<uint16_t>(quoted[6] << 8 | quoted[7]);
    if (quoted[0] != 8 || sequence != request.sequence)
        return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
            continue;
        sock_extended_err error{};
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        // Errors raised locally by the host are not answers from the network.
        if (error.ee_origin != SO_EE_ORIGIN_ICMP)
            return false;
        sockaddr_in offender{};
        // The address of the router or host that sent the error lies directly behind the error
        // record.
        std::memcpy(&offender, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))),
                    sizeof offender);
        answer = {IcmpStatusOf(error.ee_type, error.ee_code), offender.sin_addr.s_addr, 0, nullptr,
                  0};
        return answer.status != IP_GENERAL_FAILURE;
    }
    return false;
}

// Reads what is waiting on the socket; true once the answer to `request` was among it.
bool ReadAnswers(IcmpPort& port, const IcmpRequest& request, std::vector<uint8_t>& buffer,
                 IcmpAnswer& answer, short events) {
    // Takes one queued error per call. If it does not match, the caller's next poll reports any
    // further one.
    if (!port.raw && (events & POLLERR))
        return ReadPingError(port.fd, request, answer);
    // Drains the socket without blocking until a packet matches or none is left. It stops at the
    // match at once, because the answer's data points into `buffer` and another read would
    // overwrite it.
    for (;;) {
        uint32_t from = 0;
        uint8_t ttl = 0;
        ssize_t got = 0;
        if (port.raw) {
            sockaddr_in source{};
            socklen_t length = sizeof source;
            got = recvfrom(port.fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&source), &length);
        } else {
            got = ReceivePing(port.fd, buffer.data(), buffer.size(), from, ttl);
        }
        if (got < 0)
            return false;
        if (ParseIcmpAnswer(buffer.data(), static_cast<size_t>(got), port.raw, from, ttl, request,
                            answer))
            return true;
    }
}

// Reports a failure both in the reply and as last error. The caller must have checked that the
// reply holds at least an IcmpEchoReply, as that much is cleared.
DWORD Fail(void* reply, DWORD status) {
    auto* out = static_cast<IcmpEchoReply*>(reply);
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->status = status;
    SetLastError(status);
    return 0;
}

} // namespace

IcmpHandle IcmpCreateFile() {
    bool raw = false;
    const int fd = OpenSocket(raw);
    if (fd < 0) {
        SetSocketError(SocketErrorFromErrno(errno));
        return nullptr;
    }
    auto* port = new IcmpPort;
    port->fd = fd;
    port->raw = raw;
    port->identifier = g_nextIdentifier.fetch_add(1);
    return port;
}

bool IcmpCloseHandle(IcmpHandle handle) {
    if (handle == nullptr)
        return false;
    close(handle->fd);
    delete handle;
    return true;
}

void IcmpCancel(IcmpHandle handle) {
    if (handle != nullptr)
        handle->cancelled = true;
}

DWORD IcmpSendEcho(IcmpHandle handle, uint32_t address, const void* data, uint16_t size,
                   const IpOptionInformation* options, void* reply, DWORD replySize,
                   DWORD timeoutMs) {
    if (handle == nullptr || reply == nullptr || replySize < sizeof(IcmpEchoReply)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (replySize < sizeof(IcmpEchoReply) + size + kIcmpHeader)
        return Fail(reply, IP_BUF_TOO_SMALL);
    IcmpPort& port = *handle;
    ++port.sequence;
    const int ttl = options && options->ttl ? options->ttl : kDefaultTtl;
    setsockopt(port.fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    const std::vector<uint8_t> packet = EchoRequest(port, data, size);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    const uint32_t start = TickCount();
    if (sendto(port.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&target),
               sizeof target) < 0) {
        // The request never left this machine (no route, no neighbour, a local filter): no
        // router said anything, so no router's status is given.
        const DWORD error = SocketErrorFromErrno(errno);
        Fail(reply, IP_GENERAL_FAILURE);
        SetLastError(error);
        return 0;
    }
    // A ping socket's kernel picks the identifier and filters replies by it.
    const IcmpRequest request{address, port.identifier, port.sequence, !port.raw};
    std::vector<uint8_t> buffer(kPacketBuffer);
    IcmpAnswer answer;
    for (;;) {
        const uint32_t elapsed = TickCount() - start;
        if (elapsed >= timeoutMs || port.cancelled)
            return Fail(reply, IP_REQ_TIMED_OUT);
        pollfd wait{port.fd, POLLIN, 0};
        const uint32_t slice = std::min<uint32_t>(timeoutMs - elapsed, kWaitSliceMs);
        if (poll(&wait, 1, static_cast<int>(slice)) <= 0)
            continue;
        if (ReadAnswers(port, request, buffer, answer, wait.revents))
            break;
    }
    auto* out = static_cast<IcmpEchoReply*>(reply);
    std::memset(static_cast<void*>(out), 0, replySize);
    out->address = answer.from;
    out->status = answer.status;
    out->roundTripTime = TickCount() - start;
    out->options.ttl = answer.ttl;
    const size_t room = replySize - sizeof(IcmpEchoReply);
    out->dataSize = static_cast<uint16_t>(std::min(answer.dataSize, room));
    out->data = reinterpret_cast<uint8_t*>(out + 1);
    if (out->dataSize)
        std::memcpy(out->data, answer.data, out->dataSize);
    SetLastError(answer.status);
    return 1;
}

} // namespace platform
