/*
 * Wraps an inner OLE document object and forwards IOleObject calls to it, stepping in only when a
 * client site arrives. CreateInner must succeed before the object is of use, because without the
 * inner object the forwarding methods return E_FAIL. SetClientSite looks for a web browser behind
 * the site, checks that its window is top-level, announces it and then hands the site on. The
 * constructor and destructor keep the global object count that tells the library whether it may be
 * unloaded.
 */
#include "ie3helper/ie3_helper.h"

#include "browser/exchange/ie_exchange.h"
#include "platform/com/class_registry.h"
#include "platform/com/web_browser.h"
#include "platform/window/window.h"

using namespace platform;

std::atomic<long> g_ie3Objects{0};
std::atomic<long> g_ie3Locks{0};

CIE3Hlpr::CIE3Hlpr() : CComObject(1) {
    ++g_ie3Objects;
}

CIE3Hlpr::~CIE3Hlpr() {
    --g_ie3Objects;
}

bool CIE3Hlpr::CreateInner() {
    // The wrapper's own class is treated as the HTML document class: this yields the real one.
    return SUCCEEDED(CoCreateInstance(CLSID_IE3Helper, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IOleObject, inner.ReceiveVoid()));
}

HRESULT CIE3Hlpr::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // These two must be answered with the wrapper itself: a caller given the inner IOleObject
    // would call its SetClientSite directly and the browser would not be announced.
    if (iid == IID_IUnknown || iid == IID_IOleObject) {
        *object = static_cast<IOleObject*>(this);
        AddRef();
        return S_OK;
    }
    // Every other interface is the real document's own.
    return inner ? inner->QueryInterface(iid, object) : E_NOINTERFACE;
}

HRESULT CIE3Hlpr::SetClientSite(IOleClientSite* site) {
    if (!inner)
        return E_FAIL;
    // Each lookup that fails below still passes the site on, so a host that is no browser, or a
    // null site that clears the old one, is served as usual.
    ComPtr<IServiceProvider> services;
    if (!site || FAILED(site->QueryInterface(IID_IServiceProvider, services.ReceiveVoid())))
        return inner->SetClientSite(site);
    ComPtr<IDispatch> browser;
    ComPtr<IDispatch> app;
    CComVariant hwnd;
    if (FAILED(services->QueryService(IID_IWebBrowserApp, IID_IDispatch, browser.ReceiveVoid())) ||
        FAILED(browser.As(IID_IWebBrowserApp, app)) ||
        FAILED(GetDispatchProperty(app.Get(), DISPID_HWND, &hwnd)) || hwnd.vt != VT_I4)
        return inner->SetClientSite(site);
    browserWindow = static_cast<HWND>(hwnd.lVal);
    // A document hosted inside another application's window is no browser of ours.
    if (GetParent(browserWindow) != 0)
        return inner->SetClientSite(site);
    // Only E_FAIL withholds the site from the document; another failure code would still let it
    // through.
    if (AnnounceBrowser(browser.Get(), browserWindow) == E_FAIL)
        return E_FAIL;
    return inner->SetClientSite(site);
}

HRESULT CIE3Hlpr::GetClientSite(IOleClientSite** site) {
    return inner ? inner->GetClientSite(site) : E_FAIL;
}

HRESULT CIE3Hlpr::SetHostNames(const char16_t* app, const char16_t* object) {
    return inner ? inner->SetHostNames(app, object) : E_FAIL;
}

HRESULT CIE3Hlpr::Close(DWORD saveOption) {
    return inner ? inner->Close(saveOption) : E_FAIL;
}

HRESULT CIE3Hlpr::DoVerb(int32_t verb, IOleClientSite* site) {
    return inner ? inner->DoVerb(verb, site) : E_FAIL;
}

HRESULT CIE3Hlpr::GetUserClassID(CLSID* clsid) {
    return inner ? inner->GetUserClassID(clsid) : E_FAIL;
}
