/*
 * Wraps one Internet Explorer's automation object. Attach stores the object and connects the event
 * sink, IsBusy and GetLocation read its dispatch properties, and PostEvent sends a heap record to
 * the notification window. The cookie that Advise fills in links the connection to the Unadvise in
 * the destructor.
 */
#include "browser/ie_browser.h"

#include "browser/event_sink.h"
#include "platform/com/web_browser.h"
#include "platform/window/window.h"
#include "prefetch/browser_event.h"

#include <memory>

using namespace platform;

CIeBrowser::CIeBrowser(HWND notificationWindow) : notificationWindow(notificationWindow) {
    sink = ComPtr<CEventSink>(new CEventSink(this));
}

CIeBrowser::~CIeBrowser() {
    if (automation && cookie != 0) {
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(EventPoint(point)))
            point->Unadvise(cookie); // a browser that is gone cannot be told; that is fine
    }
    // The sink was built with a pointer to this object, and a browser that could not be told may
    // still hold a reference to the sink.
    sink->Forget();
}

HRESULT CIeBrowser::EventPoint(ComPtr<IConnectionPoint>& point) {
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = automation.As(IID_IConnectionPointContainer, container);
    if (FAILED(hr))
        return hr;
    return container->FindConnectionPoint(DIID_DWebBrowserEvents, point.Receive());
}

bool CIeBrowser::Attach(IDispatch* browser) {
    if (!browser)
        return false;
    automation = browser;
    ComPtr<IConnectionPoint> point;
    // Without the event interface the cookie stays 0, which makes the destructor skip Unadvise.
    if (FAILED(EventPoint(point)))
        return true; // still tracked, for the busy check
    return SUCCEEDED(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie));
}

bool CIeBrowser::IsBusy() {
    if (!automation)
        return false;
    CComVariant busy;
    if (FAILED(GetDispatchProperty(automation.Get(), DISPID_BUSY, &busy))) {
        // Nothing here clears the mark again; a null object or a value that is not VT_BOOL reads
        // as not busy without setting it.
        dead = true;
        return false;
    }
    return busy.vt == VT_BOOL && busy.boolVal != VARIANT_FALSE;
}

bool CIeBrowser::GetLocation(std::string& url) {
    if (!automation)
        return false;
    CComVariant location;
    if (FAILED(GetDispatchProperty(automation.Get(), DISPID_LOCATIONURL, &location)) ||
        location.vt != VT_BSTR)
        return false;
    url = Utf8FromBstr(location.bstrVal);
    return true;
}

bool CIeBrowser::PostEvent(int kind, const std::string& url) {
    if (!notificationWindow)
        return false;
    auto record = std::make_unique<CBrowserEvent>(kind, url);
    // Until the post succeeds the unique_ptr still owns the record, so a failed post frees it.
    if (!PostMessage(notificationWindow, WM_TW_BROWSER_EVENT, static_cast<WPARAM>(kind),
                     reinterpret_cast<LPARAM>(record.get())))
        return false;
    record.release(); // the prefetcher deletes it
    return true;
}
