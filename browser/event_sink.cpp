#include "browser/event_sink.h"

#include "browser/ie_browser.h"
#include "platform/com/web_browser.h"
#include "prefetch/browser_event.h"

using namespace platform;

HRESULT CEventSink::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID_DWebBrowserEvents)
        return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG CEventSink::Release() {
    ULONG left = count.Down();
    if (left == 0)
        delete this;
    return left;
}

HRESULT CEventSink::GetTypeInfoCount(uint32_t* typeInfos) {
    if (typeInfos)
        *typeInfos = 0;
    return S_OK;
}

HRESULT CEventSink::GetIDsOfNames(const char16_t*, DISPID*) {
    return S_OK;
}

HRESULT CEventSink::Invoke(DISPID member, REFIID, LCID, uint16_t, DISPPARAMS* params, VARIANT*,
                           void*, uint32_t*) {
    if (!owner || !params || params->cArgs == 0 || !params->rgvarg)
        return S_OK;
    // The URL is the first argument, which is the last of the array.
    std::string url = ArgumentText(params->rgvarg[params->cArgs - 1]);
    if (member == DISPID_BEFORENAVIGATE)
        owner->PostEvent(CBrowserEvent::NavigateBegin, url);
    else if (member == DISPID_NAVIGATECOMPLETE)
        owner->PostEvent(CBrowserEvent::NavigateComplete, url);
    return S_OK;
}
