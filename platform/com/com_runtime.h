#pragma once

#include "platform/com/com_wire.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <deque>
#include <string>

// The machinery behind objects that cross processes: the table of this process's objects
// that others hold, the calls that arrive for them, and the calls made to other processes.
namespace platform::comrt {

/// A process as the other side knows it.
struct ProcessKey {
    uint32_t pid = 0;
    uint64_t start = 0;
    friend auto operator<=>(const ProcessKey&, const ProcessKey&) = default;
};

ProcessKey Self();
inline ProcessKey OwnerOf(const ObjectRef& ref) {
    return {ref.pid, ref.start};
}

enum Op : uint8_t {
    kQueryInterface = 1,
    kInvoke = 2,
    kFindConnectionPoint = 3,
    kAdvise = 4,
    kUnadvise = 5,
    kAddRef = 6,
    kRelease = 7,
};

/// Puts an object of this process in the export table for `holder`, which then holds one
/// reference to it until it sends kRelease. The calling thread must be initialised.
HRESULT Export(IUnknown* object, const ProcessKey& holder, ObjectRef& ref);
/// A reference held by this process itself (the running object table's registration).
HRESULT ExportForSelf(IUnknown* object, ObjectRef& ref);
/// Drops `count` references `holder` has on export `id`.
void ReleaseExport(uint32_t id, const ProcessKey& holder, uint32_t count);
/// Our own object under `id` (a reference added); null when it is not exported.
IUnknown* LocalObject(uint32_t id);

/// The object a reference names: our own object, or a proxy for another process's (one
/// proxy per object; `owned` says the reference already carries a hold on the remote
/// export, otherwise one is taken).
HRESULT Import(const ObjectRef& ref, bool owned, IUnknown** object);

/// One call to another process and its answer; RPC_E_DISCONNECTED at once when the process
/// is gone or goes while the call runs, RPC_E_TIMEOUT when it does not answer in time.
/// While it waits, the calling thread runs the calls that arrive for its own objects.
HRESULT Call(const ProcessKey& target, const std::string& request, std::string& reply);
/// Lets go of the references held by processes that are gone.
void SweepDeadHolders();

/// Variants on the wire. Objects are exported for `holder`; references (VT_BYREF) travel by
/// value and come back in the reply.
bool WriteVariant(CWireWriter& out, const VARIANT& v, const ProcessKey& holder);
/// `storage` keeps the values that VT_BYREF variants point at.
bool ReadVariant(CWireReader& in, VARIANT& v, std::deque<VARIANT>& storage);
/// Frees a variant read by ReadVariant (its referenced values stay in the storage).
void ClearReadVariant(VARIANT& v);

/// The request header every call begins with.
void WriteHeader(CWireWriter& out, Op op, uint32_t objectId);

/// Largest string a call may carry.
constexpr size_t kMaxWireString = 4 << 20;

void NoteProxyCreated();
void NoteProxyDestroyed();

} // namespace platform::comrt
