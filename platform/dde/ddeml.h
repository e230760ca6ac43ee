#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <string>

// Dynamic data exchange between the processes of a home. An instance belongs to the thread
// that initialised it: its callback runs on that thread, from its message loop, or while the
// thread waits for a transaction of its own. A server registers service names; a client
// opens a conversation with a service and a topic and sends request, poke and execute
// transactions on it. Conversations travel over platform/ipc (each service name is an
// endpoint of its own), so a peer of another user is refused.
namespace platform {

using HSZ = uint32_t;       ///< a string handle; 0 is none
using HCONV = uint32_t;     ///< a conversation; 0 is none
using HDDEDATA = uintptr_t; ///< a data handle; 0 is none, 1 is the "true" of poke and execute

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2,
                                 HDDEDATA data, uintptr_t data1, uintptr_t data2);

// Transaction types.
inline constexpr UINT XTYP_EXECUTE = 0x4050;
inline constexpr UINT XTYP_CONNECT = 0x1062;
inline constexpr UINT XTYP_CONNECT_CONFIRM = 0x8072;
inline constexpr UINT XTYP_POKE = 0x4090;
inline constexpr UINT XTYP_REQUEST = 0x20B0;
inline constexpr UINT XTYP_DISCONNECT = 0x80C2;

// Acknowledgement flags of poke and execute.
inline constexpr HDDEDATA DDE_FACK = 0x8000;
inline constexpr HDDEDATA DDE_FBUSY = 0x4000;
inline constexpr HDDEDATA DDE_FNOTPROCESSED = 0;

inline constexpr UINT DNS_REGISTER = 1;
inline constexpr UINT DNS_UNREGISTER = 2;
inline constexpr int CP_WINANSI = 1004;
inline constexpr UINT CF_TEXT = 1;

// Error numbers (DdeGetLastError).
inline constexpr UINT DMLERR_NO_ERROR = 0;
inline constexpr UINT DMLERR_BUSY = 0x4001;
inline constexpr UINT DMLERR_DATAACKTIMEOUT = 0x4002;
inline constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
inline constexpr UINT DMLERR_EXECACKTIMEOUT = 0x4005;
inline constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
inline constexpr UINT DMLERR_MEMORY_ERROR = 0x4008;
inline constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
inline constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400a;
inline constexpr UINT DMLERR_POKEACKTIMEOUT = 0x400b;
inline constexpr UINT DMLERR_SYS_ERROR = 0x400f;

/// The largest data a transaction carries (the rest of the frame is its header).
inline constexpr size_t kDdeMaxData = (1u << 20) - 64 * 1024;
/// How long a connection attempt waits for the server's answer, in platform-clock ms.
inline constexpr DWORD kDdeConnectTimeoutMs = 10000;

/// Starts an instance on the calling thread; DMLERR_NO_ERROR with its id in `instance`.
UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD flags, DWORD reserved);
/// Ends the instance: its names are withdrawn, its conversations ended. Call it on the
/// instance's thread.
bool DdeUninitialize(DWORD instance);
UINT DdeGetLastError(DWORD instance);

/// String handles compare without regard to ASCII case and keep the case they were made
/// with; the same text gives the same handle until its last free.
HSZ DdeCreateStringHandle(DWORD instance, const std::string& text, int codePage);
bool DdeFreeStringHandle(DWORD instance, HSZ hsz);
bool DdeKeepStringHandle(DWORD instance, HSZ hsz);
/// The text of a handle ("" for none).
std::string DdeQueryString(DWORD instance, HSZ hsz);
/// 0 when both name the same text (ASCII case ignored), -1 or 1 otherwise.
int DdeCmpStringHandles(HSZ a, HSZ b);

/// A data handle holding a copy of `size` bytes; 0 when too large.
HDDEDATA DdeCreateDataHandle(DWORD instance, const void* data, DWORD size, DWORD offset, HSZ item,
                             UINT format, UINT flags);
/// Copies up to `max` bytes from `offset`; with `buffer` null, the size of the data.
DWORD DdeGetData(HDDEDATA data, void* buffer, DWORD max, DWORD offset);
bool DdeFreeDataHandle(HDDEDATA data);
/// The whole data of a handle ("" for none).
std::string DdeDataBytes(HDDEDATA data);

/// Registers (DNS_REGISTER) or withdraws (DNS_UNREGISTER) a service name of the instance.
/// Fails (DMLERR_SYS_ERROR) when a live server of the home holds the name already.
HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command);

/// Opens a conversation with the server of `service` on `topic`; 0 with
/// DMLERR_NO_CONV_ESTABLISHED when no server has the name, refuses the topic, runs as
/// another user, or does not answer in time.
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, const void* context);
bool DdeDisconnect(HCONV conv);

/// One synchronous transaction (XTYP_REQUEST, XTYP_POKE or XTYP_EXECUTE) waiting at most
/// `timeoutMs` of the platform clock. A request gives the reply's data handle (the caller
/// frees it); poke and execute give 1. 0 on failure with the error in DdeGetLastError:
/// the type's time-out error (DMLERR_DATAACKTIMEOUT, DMLERR_POKEACKTIMEOUT,
/// DMLERR_EXECACKTIMEOUT) when no answer came in time or the server went away,
/// DMLERR_NOTPROCESSED or DMLERR_BUSY when the server said so, DMLERR_INVALIDPARAMETER for a
/// bad handle, type or data size. `result` receives the acknowledgement flags.
HDDEDATA DdeClientTransaction(const void* data, DWORD size, HCONV conv, HSZ item, UINT format,
                              UINT type, DWORD timeoutMs, DWORD* result);

/// The user whose processes may open conversations with this process's services (the
/// running user unless changed; tests set another to see peers refused). Takes effect for
/// names registered afterwards.
void DdeSetAllowedPeerUid(uint32_t uid);
/// Runs the transactions from other processes that wait for the calling thread's instances;
/// how many ran (tests and loops that do not dispatch window messages).
int DdePumpIncoming();

} // namespace platform
