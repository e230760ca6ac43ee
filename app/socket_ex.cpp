/*
 * Wraps one blocking TCP socket whose calls report failure by false or -1 and keep the error
 * number for GetErrorText. Create must come first, then either Connect or Listen with Accept.
 * Receive and Accept pass through WaitReadable, which applies the idle limit before the blocking
 * call. The handle is atomic because Abort may run on another thread while one of these calls is
 * blocked.
 */
#include "app/socket_ex.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/net/net_error.h"
#include "platform/net/socket.h"

CSocketEx::~CSocketEx() {
    Close();
}

bool CSocketEx::Fail() {
    lastError = platform::GetLastError();
    return false;
}

bool CSocketEx::Create() {
    Close();
    const platform::SOCKET s = platform::SocketCreate();
    if (s == platform::INVALID_SOCKET)
        return Fail();
    handle = s;
    return true;
}

bool CSocketEx::Connect(const std::string& host, uint16_t port) {
    uint32_t address = 0;
    if (!platform::ResolveIPv4(host, address))
        return Fail();
    return ConnectAddress(address, port);
}

bool CSocketEx::ConnectAddress(uint32_t address, uint16_t port) {
    if (!platform::SocketConnect(handle, address, port))
        return Fail();
    return true;
}

bool CSocketEx::SetReceiveBuffer(int bytes) {
    // Fail runs only when the call on the left failed, and its false becomes the result.
    return platform::SocketSetReceiveBuffer(handle, bytes) || Fail();
}

bool CSocketEx::Listen(uint16_t port, int backlog) {
    if (!platform::SocketListen(handle, platform::kAnyAddress, port, backlog))
        return Fail();
    return true;
}

bool CSocketEx::GetLocalAddress(uint32_t& address, uint16_t& port) {
    return platform::SocketLocalAddress(handle, address, port) || Fail();
}

bool CSocketEx::GetPeerAddress(uint32_t& address, uint16_t& port) {
    return platform::SocketPeerAddress(handle, address, port) || Fail();
}

bool CSocketEx::WaitReadable() {
    if (idleLimitMs == 0)
        return true;
    // Waits in short slices so that the limit follows the platform clock, which tests move.
    constexpr int kSliceMs = 200;
    const uint32_t start = platform::TickCount();
    while (!platform::SocketWaitReadable(handle.load(), kSliceMs)) {
        // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFF00 to 0x100 gives 512
        // ms. The limit is checked only between slices, so 500 ms is noticed after about 600.
        if (platform::TickCount() - start >= idleLimitMs) {
            lastError = platform::WSAETIMEDOUT;
            platform::SetLastError(lastError);
            return false;
        }
    }
    return true;
}

bool CSocketEx::Accept(CSocketEx& other, uint32_t* peerAddress) {
    if (!WaitReadable())
        return false;
    uint32_t address = 0;
    uint16_t port = 0;
    const platform::SOCKET s = platform::SocketAccept(handle, address, port);
    if (s == platform::INVALID_SOCKET)
        return Fail();
    // Closed only once a connection has been accepted, so a failure leaves the old connection of
    // `other` alone.
    other.Close();
    other.handle = s;
    if (peerAddress != nullptr)
        *peerAddress = address;
    return true;
}

void CSocketEx::Close() {
    // The exchange lets just one caller obtain the handle, so repeated or simultaneous calls close
    // it once.
    const int s = handle.exchange(-1);
    if (s >= 0) {
        platform::SocketShutdown(s);
        platform::SocketClose(s);
    }
}

void CSocketEx::Abort() {
    platform::SocketShutdown(handle.load());
}

long CSocketEx::Receive(void* buffer, size_t size) {
    if (!WaitReadable())
        return -1;
    const long count = platform::SocketReceive(handle, buffer, size);
    if (count < 0)
        Fail();
    return count;
}

long CSocketEx::Send(const void* data, size_t length) {
    const long count = platform::SocketSend(handle, data, length);
    if (count < 0)
        Fail();
    return count;
}

std::string CSocketEx::GetErrorText() const {
    return platform::SocketErrorText(lastError);
}
