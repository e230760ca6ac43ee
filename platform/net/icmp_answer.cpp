/*
 * Decides whether a received packet answers a given echo request and, if so, extracts its status,
 * sender and data. ParseIcmpAnswer strips the IP header if there is one, then matches an echo
 * reply directly or an error message through the request it quotes. Lengths are checked before the
 * bytes they cover are read, and `answer` is written only on success.
 */
#include "platform/net/icmp_answer.h"

#include "platform/net/icmp.h"

#include <cstring>

namespace platform {
namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kIcmpProtocol = 1;
constexpr size_t kIcmpHeader = 8;
constexpr size_t kMinIpHeader = 20;

uint16_t Read16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// Copies the bytes unchanged, so the result stays in network byte order like
// IcmpRequest::destination.
uint32_t ReadAddress(const uint8_t* at) {
    uint32_t address = 0;
    std::memcpy(&address, at, sizeof address);
    return address;
}

// The length of a well-formed IPv4 header at `at` with `length` bytes, or 0.
size_t IpHeaderLength(const uint8_t* at, size_t length) {
    if (length < kMinIpHeader || (at[0] >> 4) != 4)
        return 0;
    // The low four bits count 32-bit words: 0x45 means 5 * 4 = 20 bytes, 0x46 means 24 with
    // options.
    const size_t header = static_cast<size_t>(at[0] & 0x0F) * 4;
    return header >= kMinIpHeader && header <= length ? header : 0;
}

bool IdentifierMatches(uint16_t identifier, const IcmpRequest& request) {
    return request.anyIdentifier || identifier == request.identifier;
}

// An error message quotes the IP header and the first 8 bytes of the request it is about.
bool QuotesRequest(const uint8_t* quoted, size_t length, const IcmpRequest& request) {
    const size_t header = IpHeaderLength(quoted, length);
    // The length test comes first, since the reads after it rely on it: with a plain header at
    // least 20 + 8 = 28 quoted bytes must be there.
    if (header == 0 || length < header + kIcmpHeader || quoted[9] != kIcmpProtocol ||
        ReadAddress(quoted + 16) != request.destination)
        return false;
    const uint8_t* icmp = quoted + header;
    return icmp[0] == kEchoRequest && IdentifierMatches(Read16(icmp + 4), request) &&
           Read16(icmp + 6) == request.sequence;
}

} // namespace

bool ParseIcmpAnswer(const uint8_t* packet, size_t length, bool withIpHeader, uint32_t from,
                     uint8_t ttl, const IcmpRequest& request, IcmpAnswer& answer) {
    if (packet == nullptr)
        return false;
    const uint8_t* icmp = packet;
    size_t icmpLength = length;
    if (withIpHeader) {
        const size_t header = IpHeaderLength(packet, length);
        if (header == 0 || packet[9] != kIcmpProtocol)
            return false;
        // A raw socket's caller passes no useful sender or time to live; both are taken from the
        // IP header instead.
        from = ReadAddress(packet + 12);
        ttl = packet[8];
        icmp = packet + header;
        icmpLength = length - header;
    }
    if (icmpLength < kIcmpHeader)
        return false;
    const uint8_t type = icmp[0];
    if (type == kEchoReply) {
        if (from != request.destination || !IdentifierMatches(Read16(icmp + 4), request) ||
            Read16(icmp + 6) != request.sequence)
            return false;
        // The data is not copied: it points into `packet` and is valid only as long as that buffer
        // is left alone.
        answer = {IP_SUCCESS, from, ttl, icmp + kIcmpHeader, icmpLength - kIcmpHeader};
        return true;
    }
    const DWORD status = IcmpStatusOf(type, icmp[1]);
    // General failure here means the type is no error message, for example another host's echo
    // request, so the packet is ignored.
    if (status == IP_GENERAL_FAILURE ||
        !QuotesRequest(icmp + kIcmpHeader, icmpLength - kIcmpHeader, request))
        return false;
    answer = {status, from, ttl, nullptr, 0};
    return true;
}

// Maps type first and code second, so type 3 with code 3 gives IP_DEST_PORT_UNREACHABLE. Both
// callers treat IP_GENERAL_FAILURE as no answer, so a type added here also becomes one that can
// end an echo.
DWORD IcmpStatusOf(uint8_t type, uint8_t code) {
    switch (type) {
    case 3: // destination unreachable
        switch (code) {
        case 0:
        case 6:
        case 9:
        case 11:
            return IP_DEST_NET_UNREACHABLE;
        case 2:
            return IP_DEST_PROT_UNREACHABLE;
        case 3:
            return IP_DEST_PORT_UNREACHABLE;
        case 4:
            return IP_PACKET_TOO_BIG;
        case 5:
            return IP_BAD_ROUTE;
        // Codes without a case of their own, such as 1 for an unreachable host, count as host
        // unreachable.
        default:
            return IP_DEST_HOST_UNREACHABLE;
        }
    case 4:
        return IP_SOURCE_QUENCH;
    case 11:
        return code == 0 ? IP_TTL_EXPIRED_TRANSIT : IP_TTL_EXPIRED_REASSEM;
    case 12:
        return IP_PARAM_PROBLEM;
    default:
        return IP_GENERAL_FAILURE;
    }
}

} // namespace platform
