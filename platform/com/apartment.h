#pragma once

#include "platform/com/unknown.h"

// A thread that uses component objects initialises its apartment first. Objects of the
// thread that other processes call (through the running object table or as event sinks)
// are called on that thread, from its message loop, or while the thread itself waits for a
// call it made to another process.
namespace platform {

/// Prepares the calling thread (a hidden window for incoming calls) and, once per process,
/// the endpoint "com-<pid>" where other processes call this one's objects. S_FALSE when the
/// thread was initialised already (each call is matched by CoUninitialize).
HRESULT CoInitialize();
/// The last matching call ends the apartment: its exported objects are released, calls
/// still arriving for them fail as disconnected.
void CoUninitialize();
bool CoIsInitialized();

/// Runs the calls from other processes that wait for this thread (tests and loops that do
/// not dispatch window messages); how many ran.
int CoPumpIncomingCalls();

/// The user whose processes may call this process's objects (the running user unless
/// changed; tests set another to see calls refused). Takes effect for an endpoint started
/// afterwards.
void CoSetAllowedPeerUid(uint32_t uid);

/// What the cross-process layer has done, for tests and diagnostics.
struct CoStats {
    size_t exportedObjects = 0;
    size_t proxies = 0;
    uint64_t refusedFrames = 0; ///< malformed calls, whose connection was closed
};
CoStats CoGetStats();

} // namespace platform
