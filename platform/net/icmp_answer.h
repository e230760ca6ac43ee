#pragma once

#include "platform/base/types.h"

#include <cstddef>
#include <cstdint>

namespace platform {

/// The request an answer must belong to.
struct IcmpRequest {
    uint32_t destination = 0; ///< network byte order
    uint16_t identifier = 0;  ///< host byte order
    uint16_t sequence = 0;
    /// A ping socket's kernel sets the identifier and filters echo replies itself.
    bool anyIdentifier = false;
};

/// What an accepted answer says.
struct IcmpAnswer {
    DWORD status = 0;
    uint32_t from = 0;
    uint8_t ttl = 0;
    const uint8_t* data = nullptr; ///< echoed data of a reply, inside the packet
    size_t dataSize = 0;
};

/// Reads one received ICMP packet: `packet` starts with the IP header (raw sockets) or with
/// the ICMP header (ping sockets: `from` and `ttl` then come from the socket). True only for
/// an echo reply to `request` from its destination, or an error message quoting `request`.
bool ParseIcmpAnswer(const uint8_t* packet, size_t length, bool withIpHeader, uint32_t from,
                     uint8_t ttl, const IcmpRequest& request, IcmpAnswer& answer);

} // namespace platform
