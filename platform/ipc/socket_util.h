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
/// A new socket (close-on-exec, plus `typeFlags` such as SOCK_NONBLOCK) connected to an
/// endpoint of this home whose server runs as this user; -1 with the last error set
/// otherwise. `connectErr` is the errno of a failed connect, 0 for any other failure.
int ConnectEndpoint(const std::string& endpoint, int typeFlags, int& connectErr);

} // namespace platform::ipc_detail
