#pragma once

#include "platform/base/types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Blocking IPv4 stream sockets. Every call that fails leaves a socket error number
// (net_error.h) as the thread's last error. Addresses are in network byte order, ports in
// host byte order.
namespace platform {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr uint32_t kAnyAddress = 0;

/// The first IPv4 address of a dotted address or a host name. A name that does not resolve
/// fails with 11001 (WSAHOST_NOT_FOUND).
bool ResolveIPv4(const std::string& name, uint32_t& address);
/// The dotted form of an address ("127.0.0.1").
std::string FormatIPv4(uint32_t address);
/// True when `address` belongs to this machine: the loopback network or an address of one
/// of its interfaces.
bool IsOwnAddress(uint32_t address);

/// A new stream socket of the Internet family (closed on exec).
SOCKET SocketCreate();
bool SocketConnect(SOCKET s, uint32_t address, uint16_t port);
/// SocketConnect that gives up after `ms` milliseconds of the program's clock with
/// WSAETIMEDOUT (a peer that drops the handshake would otherwise hold it for minutes), or as
/// soon as `cancelled` turns true. The socket is blocking again afterwards.
bool SocketConnectWithin(SOCKET s, uint32_t address, uint16_t port, DWORD ms,
                         const std::atomic<bool>* cancelled = nullptr);
/// Sets the socket's receive buffer (SO_RCVBUF) to about `bytes`. Before the connect (or
/// the listen) it also bounds the window the peer may fill, which the system would
/// otherwise let grow to megabytes.
bool SocketSetReceiveBuffer(SOCKET s, int bytes);
/// Binds to the address and port (0: one chosen by the system) and listens.
bool SocketListen(SOCKET s, uint32_t address, uint16_t port, int backlog);
/// Waits for a connection; the peer's address and port come back with it.
SOCKET SocketAccept(SOCKET s, uint32_t& peerAddress, uint16_t& peerPort);
bool SocketLocalAddress(SOCKET s, uint32_t& address, uint16_t& port);
bool SocketPeerAddress(SOCKET s, uint32_t& address, uint16_t& port);
/// Bytes received (0 when the peer closed), or -1.
long SocketReceive(SOCKET s, void* buffer, size_t size);
/// Waits at most `ms` milliseconds for `s` to have something to read (data, a connection to
/// accept, the end or an error). True when it has; false when the time passed.
bool SocketWaitReadable(SOCKET s, int ms);
/// Sends everything unless the connection fails: the bytes sent, or -1.
long SocketSend(SOCKET s, const void* data, size_t length);
/// Ends both directions, waking a thread blocked on the socket; the handle stays valid.
void SocketShutdown(SOCKET s);
bool SocketClose(SOCKET s);

} // namespace platform
