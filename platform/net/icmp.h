#pragma once

#include "platform/base/types.h"

#include <cstdint>

// ICMP echo with a time-to-live option: raw sockets where the process may open them, ping
// sockets where net.ipv4.ping_group_range admits its group. A reply counts only when it
// answers this handle's request: an echo reply from the address asked, with the request's
// identifier and sequence number, or an error message (unreachable, time exceeded ...) that
// quotes that very request. Everything else (truncated packets, other hosts, other
// processes' pings) is read and dropped until the time-out.
namespace platform {

/// IP status numbers of an echo (the 11000 range).
constexpr DWORD IP_SUCCESS = 0;
constexpr DWORD IP_STATUS_BASE = 11000;
constexpr DWORD IP_BUF_TOO_SMALL = 11001;
constexpr DWORD IP_DEST_NET_UNREACHABLE = 11002;
constexpr DWORD IP_DEST_HOST_UNREACHABLE = 11003;
constexpr DWORD IP_DEST_PROT_UNREACHABLE = 11004;
constexpr DWORD IP_DEST_PORT_UNREACHABLE = 11005;
constexpr DWORD IP_NO_RESOURCES = 11006;
constexpr DWORD IP_BAD_OPTION = 11007;
constexpr DWORD IP_HW_ERROR = 11008;
constexpr DWORD IP_PACKET_TOO_BIG = 11009;
constexpr DWORD IP_REQ_TIMED_OUT = 11010;
constexpr DWORD IP_BAD_REQ = 11011;
constexpr DWORD IP_BAD_ROUTE = 11012;
constexpr DWORD IP_TTL_EXPIRED_TRANSIT = 11013;
constexpr DWORD IP_TTL_EXPIRED_REASSEM = 11014;
constexpr DWORD IP_PARAM_PROBLEM = 11015;
constexpr DWORD IP_SOURCE_QUENCH = 11016;
constexpr DWORD IP_OPTION_TOO_BIG = 11017;
constexpr DWORD IP_BAD_DESTINATION = 11018;
constexpr DWORD IP_GENERAL_FAILURE = 11050;

/// Options of the request: its time to live (0: the system's default).
struct IpOptionInformation {
    uint8_t ttl = 0;
    uint8_t tos = 0;
    uint8_t flags = 0;
    uint8_t optionsSize = 0;
    uint8_t* optionsData = nullptr;
};

/// The reply, at the start of the caller's reply buffer; the echoed data follows it.
struct IcmpEchoReply {
    uint32_t address;    ///< who answered (network byte order)
    DWORD status;        ///< IP_SUCCESS or an IP status number
    DWORD roundTripTime; ///< milliseconds
    uint16_t dataSize;
    uint16_t reserved;
    void* data;                  ///< the echoed data, inside the reply buffer
    IpOptionInformation options; ///< ttl: the time to live the answer arrived with
};

using IcmpHandle = struct IcmpPort*;

/// A new echo handle; nullptr when neither socket kind may be opened (last error set).
IcmpHandle IcmpCreateFile();
/// True when the handle was open.
bool IcmpCloseHandle(IcmpHandle handle);
/// Sends one echo request to `address` and waits up to `timeoutMs` for its answer. Returns
/// 1 when an answer arrived (an echo reply or an error message about the request; the
/// reply's status tells which), 0 otherwise: the reply buffer then holds the status
/// (IP_REQ_TIMED_OUT after the time-out), which is also the last error. A request that
/// could not be sent at all gives IP_GENERAL_FAILURE, with the socket error (WSAENETUNREACH
/// ...) as the last error.
DWORD IcmpSendEcho(IcmpHandle handle, uint32_t address, const void* data, uint16_t size,
                   const IpOptionInformation* options, void* reply, DWORD replySize,
                   DWORD timeoutMs);

/// Makes the echo that waits on `handle` (and every later one) end at once, as timed out.
/// Thread-safe; the handle must stay open meanwhile.
void IcmpCancel(IcmpHandle handle);

/// The status of an ICMP error message (type and code) as an IP status number.
DWORD IcmpStatusOf(uint8_t type, uint8_t code);

} // namespace platform
