#pragma once

#include "platform/base/types.h"

// Remote-access connections: the lines of platform/registry/net_lines.h (the PPP
// interfaces that are up, or the default route's interface), each a connection in the
// connected state whose handle is its interface index.
namespace platform {

constexpr DWORD RASCS_Connected = 0x2000;
constexpr DWORD RASCS_Disconnected = 0x2001;
constexpr DWORD kRasBufferTooSmall = 603;
constexpr DWORD kRasInvalidSize = 632;

/// One connection as enumerated; `size` must be sizeof(RasConnection) (412).
struct RasConnection {
    DWORD size;
    DWORD handle;
    char entryName[257];
    char deviceType[17];
    char deviceName[129];
};
static_assert(sizeof(RasConnection) == 412);

/// A connection's state; `size` must be sizeof(RasConnectionStatus) (160).
struct RasConnectionStatus {
    DWORD size;
    DWORD state;
    DWORD error;
    char deviceType[17];
    char deviceName[129];
};
static_assert(sizeof(RasConnectionStatus) == 160);

/// True where remote access can be watched: the kernel offers PPP, or the line is the
/// default route's interface.
bool RasAvailable();
/// Fills `buffer` (`*size` bytes, its first record's size field set) with the connections.
/// kRasBufferTooSmall with the size needed in `*size`; kRasInvalidSize for a wrong record
/// size. 0 on success, with the count.
DWORD RasEnumConnections(RasConnection* buffer, DWORD* size, DWORD* count);
/// The state of the connection (RASCS_Disconnected once its line is gone).
DWORD RasGetConnectStatus(DWORD handle, RasConnectionStatus* status);

} // namespace platform
