/*
 * Keeps the sinks of one event interface and delivers events to them. Advise stores a counted
 * IDispatch pointer under a new cookie; Unadvise, UnadviseAll and the destructor give that
 * reference back. mutex_ guards the list and the next cookie, and is free whenever a sink's Invoke
 * or Release runs, since either may call back into this point.
 */
#include "platform/com/connection_point.h"

namespace platform {

HRESULT QueryInterfaceTable(REFIID iid, void** object, std::initializer_list<CInterfaceEntry> entries) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The first entry that matches wins; without a match `*object` stays null.
    for (const CInterfaceEntry& entry : entries) {
        if (entry.iid == iid) {
            *object = entry.pointer;
            entry.pointer->AddRef();
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

CConnectionPoint::~CConnectionPoint() {
    UnadviseAll();
}

HRESULT CConnectionPoint::QueryInterface(REFIID iid, void** object) {
    return QueryInterfaceTable(iid, object, {{IID_IUnknown, this}, {IID_IConnectionPoint, this}});
}

HRESULT CConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid)
        return E_POINTER;
    *iid = events_;
    return S_OK;
}

HRESULT CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    IDispatch* dispatch = nullptr;
    // A sink answers the event interface itself or at least IDispatch, through which the
    // events are delivered by number.
    if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return CONNECT_E_CANNOTCONNECT;
    // Cookies count up from 1, while a failed call leaves 0. A sink advised twice gets two cookies
    // and each event twice.
    std::lock_guard lock(mutex_);
    *cookie = nextCookie_++;
    sinks_.push_back({*cookie, dispatch});
    return S_OK;
}

HRESULT CConnectionPoint::Unadvise(DWORD cookie) {
    IDispatch* dispatch = nullptr;
    {
        std::lock_guard lock(mutex_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->cookie == cookie) {
                dispatch = it->dispatch;
                sinks_.erase(it);
                break;
            }
        }
    }
    if (!dispatch)
        return CONNECT_E_NOCONNECTION;
    dispatch->Release();
    return S_OK;
}

size_t CConnectionPoint::SinkCount() const {
    std::lock_guard lock(mutex_);
    return sinks_.size();
}

void CConnectionPoint::Fire(DISPID member, DISPPARAMS& params) {
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(mutex_);
        // Each copied pointer gets a reference of its own, so a sink that is unadvised during the
        // loop stays valid and still gets this event. One added meanwhile waits for the next.
        sinks = sinks_;
        for (const Sink& sink : sinks)
            sink.dispatch->AddRef();
    }
    // Called without the lock: a sink may advise or unadvise from inside its event.
    for (const Sink& sink : sinks) {
        HRESULT hr = sink.dispatch->Invoke(member, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                           nullptr, nullptr);
        // Unadvise drops the list's reference; the one taken for this loop is released below.
        if (hr == RPC_E_DISCONNECTED)
            Unadvise(sink.cookie);
        sink.dispatch->Release();
    }
}

void CConnectionPoint::UnadviseAll() {
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(mutex_);
        sinks.swap(sinks_);
    }
    for (const Sink& sink : sinks)
        sink.dispatch->Release();
}

} // namespace platform
