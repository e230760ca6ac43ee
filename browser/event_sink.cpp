/*
 * Turns the browser's navigation events into records for the owning browser object. The browser
 * calls Invoke, which takes the URL from the arguments and passes it to the owner's PostEvent;
 * other events are acknowledged and dropped.
 */
#include "browser/event_sink.h"

#include "browser/ie_browser.h"
#include "platform/com/web_browser.h"
#include "prefetch/browser_event.h"

using namespace platform;

HRESULT CEventSink::QueryInterface(REFIID iid, void** object) {
    return QueryInterfaceTable(iid, object,
                               {{IID_IUnknown, this}, {IID_IDispatch, this}, {DIID_DWebBrowserEvents, this}});
}

// Zero tells callers that no type information is offered.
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
    // After Forget the owner is null, and events that still arrive are answered with success and
    // ignored.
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
