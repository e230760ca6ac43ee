/*
 * Gives one browser window its automation face: property reads arrive through Invoke, and events
 * leave through two connection points, one for each generation of the event interface. The event
 * methods list their arguments in declared order and a shared helper reverses them for the call.
 * Close must still find the frame and the sinks in place, since it announces the quit before it
 * lets go of them.
 */
#include "peers/ie/browser_object.h"

#include "platform/com/web_browser.h"

using namespace platform;

namespace {

/// A reference argument as the browser passes it: the callee may change the value.
VARIANT RefTo(VARIANT& value) {
    // The result only points at `value`, which must therefore outlive the event call.
    VARIANT ref;
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &value;
    return ref;
}

// Takes no reference of its own; the pointer is lent to the sinks for the length of the call.
VARIANT DispatchArg(IDispatch* object) {
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

void Fire(CConnectionPoint& point, DISPID member, std::vector<VARIANT>& declared) {
    // Automation calls carry their arguments last first: declared {object, url} is sent as {url,
    // object}.
    std::vector<VARIANT> reversed(declared.rbegin(), declared.rend());
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = static_cast<uint32_t>(reversed.size());
    point.Fire(member, params);
}

} // namespace

CIeBrowserObject::CIeBrowserObject()
    : events2(static_cast<IDispatch&>(*this), DIID_DWebBrowserEvents2),
      events(static_cast<IDispatch&>(*this), DIID_DWebBrowserEvents) {}

CIeBrowserObject::~CIeBrowserObject() {
    // A window released without an explicit Close still sends its quit events here.
    Close();
}

bool CIeBrowserObject::Open(HWND parent) {
    return frame.Create("about:blank - Microsoft Internet Explorer", parent, parent == 0);
}

void CIeBrowserObject::Close() {
    // Without a frame, as after a failed Open, there is nothing to announce.
    if (frame.Handle() == 0)
        return;
    std::vector<VARIANT> none;
    // The order matters: sinks must hear the quit before they are unadvised, and the frame goes
    // last because a sink may still ask for its handle while handling the event.
    Fire(events2, DISPID_ONQUIT, none);
    Fire(events, DISPID_QUIT, none);
    events2.UnadviseAll();
    events.UnadviseAll();
    helpers.clear();
    frame.Destroy();
}

void CIeBrowserObject::SetLocation(const std::string& url) {
    location = url;
    SetWindowText(frame.Handle(), url + " - Microsoft Internet Explorer");
}

void CIeBrowserObject::Hold(IUnknown* helper) {
    helpers.emplace_back(helper);
}

bool CIeBrowserObject::FireBeforeNavigate(const std::string& url, bool topLevel) {
    CComVariant target(url), flags(0), frameName{std::string()}, postData, headers;
    // One flag serves both events, so a sink of either interface can cancel. It is read only after
    // the last event has returned.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT cancelRef;
    cancelRef.vt = VT_BYREF | VT_BOOL;
    cancelRef.pboolVal = &cancel;
    std::vector<VARIANT> args2 = {DispatchArg(this), RefTo(target),  RefTo(flags), RefTo(frameName),
                                  RefTo(postData),   RefTo(headers), cancelRef};
    // Sinks may change the referenced values, but those are local variants: only the cancel flag
    // reaches the caller.
    Fire(events2, DISPID_BEFORENAVIGATE2, args2);
    if (!topLevel)
        return cancel == VARIANT_FALSE;
    // The older interface takes the same values directly.
    CComVariant url1(url);
    // The URL comes from a fresh variant, because a sink of the first event may have changed
    // `target` through its reference.
    std::vector<VARIANT> args1 = {url1, flags, frameName, postData, headers, cancelRef};
    Fire(events, DISPID_BEFORENAVIGATE, args1);
    return cancel == VARIANT_FALSE;
}

void CIeBrowserObject::FireNavigateComplete(const std::string& url, bool topLevel) {
    CComVariant target(url);
    std::vector<VARIANT> args2 = {DispatchArg(this), RefTo(target)};
    Fire(events2, DISPID_NAVIGATECOMPLETE2, args2);
    if (!topLevel)
        return;
    std::vector<VARIANT> args1 = {target};
    Fire(events, DISPID_NAVIGATECOMPLETE, args1);
}

void CIeBrowserObject::FireDocumentComplete(const std::string& url) {
    CComVariant target(url);
    std::vector<VARIANT> args = {DispatchArg(this), RefTo(target)};
    // The older event interface has no such event, so only the newer one is fired, for subframes
    // and the top document alike.
    Fire(events2, DISPID_DOCUMENTCOMPLETE, args);
}

HRESULT CIeBrowserObject::QueryInterface(REFIID iid, void** object) {
    // The browser interfaces are all answered with this one IDispatch pointer, so clients read the
    // properties through Invoke. IUnknown has to give the same pointer each time, as COM compares
    // objects by it.
    IDispatch* automation = this;
    return QueryInterfaceTable(
        iid, object,
        {{IID_IUnknown, automation},
         {IID_IDispatch, automation},
         {IID_IWebBrowserApp, automation},
         {IID_IWebBrowser2, automation},
         {IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(this)},
         {IID_IServiceProvider, static_cast<IServiceProvider*>(this)},
         {IID_IOleClientSite, static_cast<IOleClientSite*>(this)}});
}

HRESULT CIeBrowserObject::GetTypeInfoCount(uint32_t* typeInfos) {
    if (typeInfos)
        *typeInfos = 0;
    return S_OK;
}

HRESULT CIeBrowserObject::GetIDsOfNames(const char16_t*, DISPID*) {
    return E_NOTIMPL;
}

// Looks at the member number alone and ignores flags and arguments, so each supported member acts
// as a property read.
HRESULT CIeBrowserObject::Invoke(DISPID member, REFIID, LCID, uint16_t, DISPPARAMS*,
                                 VARIANT* result, void*, uint32_t*) {
    if (!result)
        return E_POINTER;
    // Clearing frees whatever the variant held, so the caller must pass an initialised one. It is
    // left empty when the member is unknown.
    VariantClear(result);
    switch (member) {
    case DISPID_BUSY:
        result->vt = VT_BOOL;
        result->boolVal = busy ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case DISPID_HWND:
        result->vt = VT_I4;
        result->lVal = static_cast<int32_t>(frame.Handle());
        return S_OK;
    case DISPID_APPLICATION:
        result->vt = VT_DISPATCH;
        result->pdispVal = this;
        // The result carries a reference of its own, which the caller gives up by clearing the
        // variant.
        AddRef();
        return S_OK;
    case DISPID_LOCATIONURL:
        result->vt = VT_BSTR;
        result->bstrVal = BstrFromUtf8(location);
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CIeBrowserObject::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    CConnectionPoint* found = iid == DIID_DWebBrowserEvents2  ? &events2
                              : iid == DIID_DWebBrowserEvents ? &events
                                                              : nullptr;
    if (!found)
        return CONNECT_E_NOCONNECTION;
    // Going through QueryInterface gives the caller its own reference to the connection point.
    return found->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(point));
}

HRESULT CIeBrowserObject::QueryService(REFIID service, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The service only has to name the browser; `iid` may then be any interface of this object,
    // such as IConnectionPointContainer for a document that wants the events.
    if (service != IID_IWebBrowserApp && service != IID_IWebBrowser2)
        return E_NOINTERFACE;
    return QueryInterface(iid, object);
}
