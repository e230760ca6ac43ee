#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// Small helpers shared by the server and the client side of the transport.
namespace platform::ipc_detail {

/// The user id of the process at the other end of a connected Unix socket; false when the
/// kernel does not tell.
bool PeerUid(int fd, uid_t& uid);
/// Writes all bytes to a blocking socket, without SIGPIPE; false on a broken connection.
bool WriteAll(int fd, const char* data, size_t size);
/// Reads the calling thread's errno into the last error.
void SetLastErrorFromErrno();

} // namespace platform::ipc_detail
