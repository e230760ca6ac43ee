// Proxies: the objects of another process as this one sees them. Only dispatch interfaces
// and connection points travel between processes; a proxy answers any other interface the
// remote object has as IDispatch, through which such interfaces are called by number.
#include "platform/com/com_runtime.h"
#include "platform/com/connection_point.h"
#include "platform/com/ole_interfaces.h"

#include <map>
#include <mutex>
#include <tuple>

namespace platform {

namespace {

using comrt::ProcessKey;

class CRemoteObject;

// One entry for each remote object with a proxy here. The pointers carry no reference: Release
// takes the entry out under `mutex` before it deletes the proxy.
struct ProxyTable {
    std::mutex mutex;
    std::map<std::tuple<uint32_t, uint64_t, uint32_t>, CRemoteObject*> proxies;
};

// Allocated once and never freed, so a proxy released while static objects are being destroyed
// still finds the table.
ProxyTable& Proxies() {
    static ProxyTable* table = new ProxyTable;
    return *table;
}

auto KeyOf(const ObjectRef& ref) {
    return std::make_tuple(ref.pid, ref.start, ref.id);
}

/// Interfaces whose methods are not dispatch calls: a proxy cannot stand for them.
bool IsLocalOnly(REFIID iid) {
    for (const IID& other :
         {IID_IClassFactory, IID_IConnectionPoint, IID_IObjectWithSite, IID_IOleObject,
          IID_IOleClientSite, IID_IServiceProvider, IID_IPersistMoniker}) {
        if (iid == other)
            return true;
    }
    return false;
}

/// One call to the process that owns `target`: the callee's result code (or why the call
/// failed), with `in` reading what follows it in the answer held by `reply`.
HRESULT Ask(const ObjectRef& target, const CWireWriter& request, std::string& reply,
            CWireReader& in) {
    HRESULT hr = comrt::Call(comrt::OwnerOf(target), request.Data(), reply);
    if (FAILED(hr))
        return hr;
    in = CWireReader(reply);
    // The reader is only a view into `reply`, so callers must keep `reply` alive and unchanged for
    // as long as they read from `in`.
    hr = in.I32();
    // Missing bytes read as 0, so an empty answer would pass for S_OK without this check.
    return in.Ok() ? hr : RPC_E_INVALID_DATA;
}

// Keeps two separate counts: count_ for the references within this process, and remoteRefs_ for
// the holds this proxy has on the remote export. AddRef and Release stay local until count_
// reaches zero; then one kRelease gives back all the holds.
class CRemoteObject final : public IDispatch, public IConnectionPointContainer {
  public:
    explicit CRemoteObject(const ObjectRef& ref) : ref_(ref) { comrt::NoteProxyCreated(); }
    ~CRemoteObject() { comrt::NoteProxyDestroyed(); }

    const ObjectRef& Ref() const { return ref_; }
    void AddRemoteRef() { ++remoteRefs_; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Answered without a call. IUnknown goes through the IDispatch base, as in Import, so that
        // pointers to the same proxy compare equal.
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
        } else if (IsLocalOnly(iid)) {
            return E_NOINTERFACE;
        } else {
            HRESULT hr = RemoteQuery(iid);
            if (FAILED(hr))
                return hr;
            // The container base has its own address within the object, and a void pointer cannot
            // be adjusted later, so it needs its own cast.
            if (iid == IID_IConnectionPointContainer)
                *object = static_cast<IConnectionPointContainer*>(this);
            else
                *object = static_cast<IDispatch*>(this);
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return count_.Up(); }
    ULONG Release() override {
        ULONG left = count_.Down();
        if (left != 0)
            return left;
        {
            // Import looks up a proxy and adds its reference under this same lock, so once the
            // entry is erased no new caller can reach this object.
            std::lock_guard lock(Proxies().mutex);
            if (count_.Get() != 0)
                return count_.Get(); // found again in the table meanwhile
            Proxies().proxies.erase(KeyOf(ref_));
        }
        // Sent after the lock is dropped: while it waits, this thread runs arriving calls, and
        // those may need the table. An Import in between makes a new proxy with holds of its own,
        // which this release does not count.
        SendRelease();
        delete this;
        return 0;
    }

    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetIDsOfNames(const char16_t*, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   void*, uint32_t*) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    /// One call on the remote object (see Ask).
    HRESULT Request(const CWireWriter& request, std::string& reply, CWireReader& in) {
        return Ask(ref_, request, reply, in);
    }

  private:
    // Asks the remote object about an interface and remembers the answer in answers_ under the
    // GUID's text, so that repeated queries cost no call.
    HRESULT RemoteQuery(REFIID iid) {
        {
            std::lock_guard lock(mutex_);
            auto it = answers_.find(FormatGuid(iid));
            if (it != answers_.end())
                return it->second;
        }
        // mutex_ is not held during the call, because an arriving call run by the waiting thread
        // may query this proxy again. Two threads may thus both ask; the later answer replaces the
        // earlier.
        CWireWriter out;
        comrt::WriteHeader(out, comrt::kQueryInterface, ref_.id);
        out.Guid(iid);
        std::string reply;
        CWireReader in({});
        HRESULT hr = Request(out, reply, in);
        // A refusal by the object is kept just as a success is. A lost process or an unreadable
        // answer says nothing about the interface and is not kept.
        if (hr != RPC_E_DISCONNECTED && hr != RPC_E_INVALID_DATA) {
            std::lock_guard lock(mutex_);
            answers_[FormatGuid(iid)] = hr;
        }
        return hr;
    }

    void SendRelease() {
        CWireWriter out;
        comrt::WriteHeader(out, comrt::kRelease, ref_.id);
        // If three references to the same object were imported, the one proxy has 3 here and gives
        // them back in a single call.
        out.U32(remoteRefs_);
        std::string reply;
        CWireReader in({});
        Request(out, reply, in); // a process that is gone holds nothing any more
    }

    ObjectRef ref_;
    // Starts at zero; Import adds the first reference before it lets go of the table lock.
    CRefCount count_{0};
    std::atomic<uint32_t> remoteRefs_{0};
    std::mutex mutex_;
    std::map<std::string, HRESULT> answers_;
};

// Has no number of its own on the wire: each request names the remote object's export and the
// event interface.
class CRemoteConnectionPoint final : public CComObject<IConnectionPoint> {
  public:
    CRemoteConnectionPoint(CRemoteObject* object, const IID& iid) : object_(object), iid_(iid) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceTable(iid, object,
                                   {{IID_IUnknown, this}, {IID_IConnectionPoint, this}});
    }
    HRESULT GetConnectionInterface(IID* iid) override {
        if (!iid)
            return E_POINTER;
        *iid = iid_;
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = 0;
        ObjectRef sinkRef;
        // The sink is exported for the process that owns the object, so that it can call the sink
        // back through `sinkRef`.
        HRESULT hr = comrt::Export(sink, comrt::OwnerOf(object_->Ref()), sinkRef);
        if (FAILED(hr))
            return hr;
        CWireWriter out;
        comrt::WriteHeader(out, comrt::kAdvise, object_->Ref().id);
        out.Guid(iid_);
        out.Ref(sinkRef);
        std::string reply;
        CWireReader in({});
        hr = object_->Request(out, reply, in);
        if (FAILED(hr))
            return hr;
        *cookie = in.U32();
        // The answer must be exactly the result code and a four-byte cookie. A shorter one fails
        // the reader, and leftover bytes make AtEnd false.
        return in.AtEnd() ? hr : RPC_E_INVALID_DATA;
    }
    HRESULT Unadvise(DWORD cookie) override {
        CWireWriter out;
        comrt::WriteHeader(out, comrt::kUnadvise, object_->Ref().id);
        out.Guid(iid_);
        out.U32(cookie);
        std::string reply;
        CWireReader in({});
        return object_->Request(out, reply, in);
    }

  private:
    // Keeps the proxy, and with it the hold on the remote export, while the point is in use.
    ComPtr<CRemoteObject> object_;
    IID iid_;
};

// Sends the header, member, flags, argument count and arguments in rgvarg order. The answer is
// read as the result code, the result, then one value for each VT_BYREF argument.
HRESULT CRemoteObject::Invoke(DISPID member, REFIID, LCID, uint16_t flags, DISPPARAMS* params,
                              VARIANT* result, void*, uint32_t*) {
    uint32_t count = params ? params->cArgs : 0;
    CWireWriter out;
    comrt::WriteHeader(out, comrt::kInvoke, ref_.id);
    out.I32(member);
    out.U16(flags);
    out.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!comrt::WriteVariant(out, params->rgvarg[i], comrt::OwnerOf(ref_)))
            return DISP_E_TYPEMISMATCH;
    }
    std::string reply;
    CWireReader in({});
    HRESULT hr = Request(out, reply, in);
    // A failure code from the callee does not stop here when an answer came with it: the result
    // and the referenced values are still read, and `hr` is returned at the end.
    if (reply.empty() || hr == RPC_E_INVALID_DATA)
        return hr; // no answer to read results from
    std::deque<VARIANT> storage;
    VARIANT answer;
    if (!comrt::ReadVariant(in, answer, storage))
        return RPC_E_INVALID_DATA;
    // The plain assignment hands the value's string or reference to the caller, so `answer` is
    // cleared only when nobody takes it.
    if (result) {
        VariantClear(result);
        *result = answer;
    } else {
        VariantClear(&answer);
    }
    // What the callee wrote through references comes back in argument order.
    for (uint32_t i = 0; i < count; ++i) {
        VARIANT& arg = params->rgvarg[i];
        // By-value arguments have no entry in the answer, so nothing may be read for them. For
        // VT_I4, VT_BYREF | VT_BOOL, VT_BSTR, one value is read, for index 1.
        if (!(arg.vt & VT_BYREF))
            continue;
        VARIANT back;
        if (!comrt::ReadVariant(in, back, storage))
            return RPC_E_INVALID_DATA;
        if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal) {
            VariantClear(arg.pvarVal);
            // The value comes back as a reference into `storage`, which is freed below:
            // the caller's variant gets a copy of the value itself.
            if (back.vt == (VT_BYREF | VT_VARIANT) && back.pvarVal)
                VariantCopy(arg.pvarVal, back.pvarVal);
            else
                *arg.pvarVal = back;
            continue;
        }
        if (arg.vt == (VT_BYREF | VT_BOOL) && arg.pboolVal && back.vt == VT_BOOL)
            *arg.pboolVal = back.boolVal;
        VariantClear(&back);
    }
    for (VARIANT& v : storage)
        VariantClear(&v);
    return hr;
}

HRESULT CRemoteObject::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    CWireWriter out;
    comrt::WriteHeader(out, comrt::kFindConnectionPoint, ref_.id);
    out.Guid(iid);
    std::string reply;
    CWireReader in({});
    HRESULT hr = Request(out, reply, in);
    // Only the result code matters here; the point itself is built locally from this proxy and
    // `iid`.
    if (FAILED(hr))
        return hr;
    *point = new CRemoteConnectionPoint(this, iid);
    (*point)->AddRef();
    return S_OK;
}

// Takes one hold on the remote export, which the proxy later gives back as part of its kRelease
// count.
HRESULT AddRemoteReference(const ObjectRef& ref) {
    CWireWriter out;
    comrt::WriteHeader(out, comrt::kAddRef, ref.id);
    std::string reply;
    CWireReader in({});
    return Ask(ref, out, reply, in);
}

} // namespace

namespace comrt {

HRESULT Import(const ObjectRef& ref, bool owned, IUnknown** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (OwnerOf(ref) == Self()) {
        *object = LocalObject(ref.id);
        // Comes after LocalObject has added its reference; the other way round, dropping the last
        // hold could destroy the object first.
        if (owned)
            ReleaseExport(ref.id, Self(), 1);
        return *object ? S_OK : RPC_E_DISCONNECTED;
    }
    if (!owned) {
        // Done before the table is locked, because the waiting thread may run calls that import or
        // release proxies themselves.
        HRESULT hr = AddRemoteReference(ref);
        if (FAILED(hr))
            return hr;
    }
    std::lock_guard lock(Proxies().mutex);
    CRemoteObject*& proxy = Proxies().proxies[KeyOf(ref)];
    if (!proxy)
        proxy = new CRemoteObject(ref);
    proxy->AddRef();
    // Counted even when the proxy already existed: whether owned or just taken, every imported
    // reference brings one more hold to give back.
    proxy->AddRemoteRef();
    *object = static_cast<IDispatch*>(proxy);
    return S_OK;
}

// Writes the type as 16 bits and then the value. On false the type is already in `out`, so the
// caller must discard what was written.
bool WriteVariant(CWireWriter& out, const VARIANT& v, const ProcessKey& holder) {
    out.U16(v.vt);
    switch (v.vt) {
    case VT_EMPTY:
        return true;
    case VT_I4:
        out.I32(v.lVal);
        return true;
    case VT_BOOL:
        out.U16(static_cast<uint16_t>(v.boolVal));
        return true;
    case VT_BSTR:
        // The count is in bytes, not characters: "abc" goes out as 6 followed by six bytes. Zero
        // characters inside the string survive.
        out.Bytes(std::string_view(reinterpret_cast<const char*>(v.bstrVal),
                                   SysStringLen(v.bstrVal) * sizeof(char16_t)));
        return true;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        ObjectRef ref;
        // A null pointer and an object that cannot be exported both travel as 0 and arrive as
        // null, without failing the call.
        bool present = v.punkVal && SUCCEEDED(Export(v.punkVal, holder, ref));
        out.U8(present ? 1 : 0);
        if (present)
            out.Ref(ref);
        return true;
    }
    case VT_BYREF | VT_VARIANT:
        // The inner variant follows with its own type, so a reference to the VT_I4 value 5 takes 2
        // + 2 + 4 = 8 bytes. A reference to another reference is refused.
        return v.pvarVal && !(v.pvarVal->vt & VT_BYREF) && WriteVariant(out, *v.pvarVal, holder);
    case VT_BYREF | VT_BOOL:
        out.U16(v.pboolVal ? static_cast<uint16_t>(*v.pboolVal) : 0);
        return true;
    default:
        return false;
    }
}

bool ReadVariant(CWireReader& in, VARIANT& v, std::deque<VARIANT>& storage) {
    VariantInit(&v);
    VARTYPE vt = in.U16();
    switch (vt) {
    case VT_EMPTY:
        break;
    case VT_I4:
        v.lVal = in.I32();
        break;
    case VT_BOOL:
        v.boolVal = static_cast<VARIANT_BOOL>(in.U16());
        break;
    case VT_BSTR: {
        std::string bytes = in.Bytes(kMaxWireString);
        // An odd number of bytes cannot be whole char16_t units.
        if (!in.Ok() || bytes.size() % 2)
            return false;
        v.bstrVal = SysAllocStringLen(reinterpret_cast<const char16_t*>(bytes.data()),
                                      static_cast<uint32_t>(bytes.size() / 2));
        if (!v.bstrVal)
            return false;
        break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        uint8_t present = in.U8();
        if (!in.Ok() || present > 1)
            return false;
        v.punkVal = nullptr;
        if (present) {
            ObjectRef ref = in.Ref();
            if (!in.Ok())
                return false;
            ComPtr<IUnknown> object;
            // Passed as owned, because the sender's Export already took the hold that this
            // reference carries. If the import fails, the pointer stays null and the variant still
            // counts as read.
            if (SUCCEEDED(Import(ref, true, object.Receive()))) {
                // Detach hands Import's reference to the variant. QueryInterface adds one for the
                // variant instead, and `object` drops Import's.
                if (vt == VT_UNKNOWN)
                    v.punkVal = object.Detach();
                else
                    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&v.pdispVal));
            }
        }
        break;
    }
    case VT_BYREF | VT_VARIANT: {
        // Growing a deque at the end leaves its elements where they are, so `inner` and pointers
        // handed out earlier stay valid as more values are added.
        storage.emplace_back();
        VARIANT& inner = storage.back();
        if (!ReadVariant(in, inner, storage) || (inner.vt & VT_BYREF))
            return false;
        v.pvarVal = &inner;
        break;
    }
    case VT_BYREF | VT_BOOL: {
        storage.emplace_back();
        storage.back().vt = VT_BOOL;
        storage.back().boolVal = static_cast<VARIANT_BOOL>(in.U16());
        v.pboolVal = &storage.back().boolVal;
        break;
    }
    default:
        return false;
    }
    // One check covers the number cases above, which get zeros when the data runs out.
    if (!in.Ok())
        return false;
    // Set last, so that after a failed read `v` is still VT_EMPTY and clearing it frees nothing.
    v.vt = vt;
    return true;
}

} // namespace comrt

} // namespace platform
