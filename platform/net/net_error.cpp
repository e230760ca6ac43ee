/*
 * Translates errno values into Winsock-style error numbers and supplies texts for them. A failing
 * socket call converts its errno with SocketErrorFromErrno and hands the result to SetSocketError,
 * which makes sure the texts are registered before it stores the thread's last error. The same
 * table serves direct lookups through SocketErrorText and the process-wide registration, which
 * differ only in how they treat a number that has no entry.
 */
#include "platform/net/net_error.h"

#include "platform/base/error.h"

#include <cerrno>
#include <mutex>

namespace platform {
namespace {

struct SocketErrorEntry {
    DWORD code;
    const char* text;
};

// Searched from front to back, so the order of entries does not matter, but of two entries with
// the same code only the first would be found.
constexpr SocketErrorEntry kTexts[] = {
    {WSAEACCES, "Permission denied."},
    {WSAEADDRINUSE, "Address already in use."},
    {WSAEADDRNOTAVAIL, "Cannot assign requested address."},
    {WSAEAFNOSUPPORT, "Address family not supported by protocol family."},
    {WSAEALREADY, "Operation already in progress."},
    {WSAECONNABORTED, "Software caused connection abort."},
    {WSAECONNREFUSED, "Connection refused"},
    {WSAECONNRESET, "Connection reset by peer"},
    {WSAEDESTADDRREQ, "Destination address required"},
    {WSAEFAULT, "Bad address"},
    {WSAEHOSTDOWN, "Host is down"},
    {WSAEHOSTUNREACH, "No route to host"},
    {WSAEINPROGRESS, "Operation now in progress"},
    {WSAEISCONN, "Socket is already connected"},
    {WSAEMFILE, "Too many open sockets"},
    {WSAEMSGSIZE, "Message too long"},
    {WSAENETDOWN, "Network is down"},
    {WSAENETRESET, "Network dropped connection on reset"},
    {WSAENETUNREACH, "Network is unreachable"},
    {WSAENOBUFS, "No buffer space available"},
    {WSAENOPROTOOPT, "Bad protocol option"},
    {WSAENOTCONN, "Socket is not connected"},
    {WSAENOTSOCK, "Socket operation on non-socket"},
    {WSAEOPNOTSUPP, "Operation not supported"},
    {WSAEPFNOSUPPORT, "Protocol family not supported"},
    {WSAEPROCLIM, "Too many processes"},
    {WSAEPROTONOSUPPORT, "Protocol not supported"},
    {WSAEPROTOTYPE, "Protocol wrong type for socket"},
    {WSAESHUTDOWN, "Cannot send after socket shutdown"},
    {WSAESOCKTNOSUPPORT, "Socket type not supported"},
    {WSAETIMEDOUT, "Connection timed out"},
    {WSAEWOULDBLOCK, "Resource temporarily unavailable"},
    {WSAHOST_NOT_FOUND, "Host not found"},
    {WSANOTINITIALISED, "Successful WSAStartup not yet performed"},
    {WSANO_DATA, "Valid name, no data record of requested type"},
    {WSANO_RECOVERY, "This is a non-recoverable error"},
    {WSASYSNOTREADY, "Network subsystem is unavailable"},
    {WSATRY_AGAIN, "Non-authoritative host not found"},
    {WSAVERNOTSUPPORTED, "WINSOCK.DLL version out of range"},
    {WSAEDISCON, "Graceful shutdown in progress"},
};

// Returns nullptr for a number without an entry, which lets a caller tell a missing text from a
// real one. The pointers refer to string literals and stay valid for the whole run.
const char* KnownText(DWORD code) {
    for (const SocketErrorEntry& entry : kTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return nullptr;
}

} // namespace

const char* SocketErrorText(DWORD code) {
    const char* text = KnownText(code);
    return text != nullptr ? text : "Unknown Error";
}

// Several errno values can share one number, so the mapping cannot be reversed: EACCES and EPERM
// both become 10013, EMFILE and ENFILE both 10024. Pass errno as saved right after the failing
// call, before another call can change it.
DWORD SocketErrorFromErrno(int err) {
    switch (err) {
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAENOTSOCK;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    // EWOULDBLOCK has the same value on Linux and needs no case; adding one would be a duplicate
    // label.
    case EAGAIN:
        return WSAEWOULDBLOCK;
    case EINPROGRESS:
        return WSAEINPROGRESS;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EDESTADDRREQ:
        return WSAEDESTADDRREQ;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case ENOPROTOOPT:
        return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
        return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    // Writing to a connection the peer has closed is reported like a reset by the peer.
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    // An errno without a case is reported as 10091, so the result is never 0 and cannot be
    // mistaken for success.
    default:
        return WSASYSNOTREADY;
    }
}

void RegisterSocketErrorTexts() {
    static std::once_flag once;
    // Runs the registration once per process even when several threads make their first socket
    // call together; the others wait until it is done.
    std::call_once(once, [] {
        RegisterErrorTexts(WSAEINTR, WSAEDISCON, &KnownText);
        // These numbers are also used by the IP status constants in icmp.h: 11002 is WSATRY_AGAIN
        // here and IP_DEST_NET_UNREACHABLE there. Which one a last error means depends on the call
        // that set it.
        RegisterErrorTexts(WSAHOST_NOT_FOUND, WSANO_DATA, &KnownText);
    });
}

// The code is stored last, so nothing the registration does can replace it. The constant false
// lets a bool function fail with a single return statement.
bool SetSocketError(DWORD code) {
    RegisterSocketErrorTexts();
    SetLastError(code);
    return false;
}

} // namespace platform
