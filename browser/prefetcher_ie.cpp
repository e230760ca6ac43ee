/*
 * Follows Internet Explorer windows in two lists and turns what they report into navigation events
 * and a busy state for the base prefetcher. Browsers with an automation object come from the
 * start-up scan or an announcement message, both passing through TrackBrowser, and post their own
 * events. The others are known only by window handle: each message names an event key, which is
 * read, acted on and then deleted. Start must succeed in the base class first, since the exchange
 * area and the tracked browsers are given its window handle.
 */
#include "browser/prefetcher_ie.h"

#include "app/ui_msg.h"
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/running_object_table.h"
#include "platform/com/web_browser.h"
#include "prefetch/browser_event.h"
#include "prefetch/loaders/ie_loader.h"

using namespace platform;

CPrefetcherIe::CPrefetcherIe() {
    windowTitle = kWindowTitle;
    PurgeIeEvents();
}

// The browser records are cleared by hand because members are destroyed only after this body,
// which would be after CoUninitialize, and COM objects must be released before that.
CPrefetcherIe::~CPrefetcherIe() {
    exchangeArea.Withdraw();
    automationBrowsers.clear();
    eventBrowsers.clear();
    if (comStarted)
        CoUninitialize();
}

bool CPrefetcherIe::Start(HWND notify) {
    // S_FALSE (COM already initialised on this thread) also passes SUCCEEDED and needs its own
    // CoUninitialize. The flag keeps a repeated Start from adding a second initialisation that the
    // destructor would not balance.
    if (!comStarted)
        comStarted = SUCCEEDED(CoInitialize());
    if (!CPrefetcher::Start(notify))
        return false;
    exchangeArea.Publish(Handle()); // without it the browsers simply are not heard
    ScanRunningObjectTable();
    return true;
}

std::unique_ptr<CBaseLoader> CPrefetcherIe::CreateLoader() {
    auto loader = std::make_unique<CIeLoader>();
    // A loader whose worker is not ready is destroyed here, so callers must expect a null result.
    if (!loader->IsWorkerReady())
        return nullptr;
    return loader;
}

HRESULT CPrefetcherIe::ScanRunningObjectTable() {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID("InternetExplorer.Application", &clsid);
    if (FAILED(hr))
        return hr;
    ComPtr<IRunningObjectTable> table;
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(hr = GetRunningObjectTable(0, table.Receive())) ||
        FAILED(hr = table->EnumRunning(monikers.Receive())))
        return hr;
    monikers->Reset();
    // The limit counts table entries of every kind, not browsers found, so a huge table cannot
    // hold up the start.
    for (int i = 0; i < kMaxScannedEntries; ++i) {
        ComPtr<IMoniker> moniker;
        ULONG fetched = 0;
        if (monikers->Next(1, moniker.Receive(), &fetched) != S_OK || fetched != 1)
            break;
        ComPtr<IUnknown> object;
        if (FAILED(table->GetObject(moniker.Get(), object.Receive())))
            continue;
        ComPtr<IDispatch> app;
        ComPtr<IDispatch> dispatch;
        // IWebBrowserApp serves only to recognise a browser; the IDispatch pointer is what gets
        // tracked, as TrackBrowser compares those to spot duplicates.
        if (SUCCEEDED(object.As(IID_IWebBrowserApp, app)) &&
            SUCCEEDED(object.As(IID_IDispatch, dispatch)))
            TrackBrowser(dispatch.Get());
    }
    return S_OK;
}

bool CPrefetcherIe::TrackBrowser(IDispatch* browser) {
    if (!browser)
        return false;
    for (const auto& known : automationBrowsers) {
        if (known->Dispatch() == browser)
            return true;
    }
    // The record joins the list only after Attach succeeds, so a failed attach leaves no trace and
    // a later call may try again.
    auto tracked = std::make_unique<CIeBrowser>(Handle());
    if (!tracked->Attach(browser))
        return false;
    automationBrowsers.push_back(std::move(tracked));
    return true;
}

LRESULT CPrefetcherIe::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TW_IE3_BROWSER) {
        OnIe3Browser(static_cast<HWND>(wParam), static_cast<DWORD>(lParam));
        return 0;
    }
    if (message == WM_TW_IE4_EVENT) {
        OnIe4Event(static_cast<HWND>(wParam), static_cast<DWORD>(lParam));
        return 0;
    }
    return CPrefetcher::WindowProc(message, wParam, lParam);
}

void CPrefetcherIe::OnIe3Browser(HWND window, DWORD cookie) {
    ComPtr<IDispatch> browser = ClaimBrowser(window, cookie);
    if (!browser)
        return;
    // TrackBrowser returns true for a known browser too; only a grown list shows that back() is
    // the new one. Without this check a repeated announcement would post its page again.
    const size_t before = automationBrowsers.size();
    if (!TrackBrowser(browser.Get()) || automationBrowsers.size() == before)
        return;
    // The browser announces itself when it shows its first document, after that page's
    // NavigateComplete, which no sink heard: the page it shows is that navigation, whether
    // its images are still loading or the next page has begun (the location changes only
    // when a navigation completes, and the sink reports the next one).
    CIeBrowser& added = *automationBrowsers.back();
    std::string shown;
    if (added.GetLocation(shown) && !shown.empty())
        added.PostEvent(CBrowserEvent::NavigateComplete, shown);
}

void CPrefetcherIe::OnIe4Event(HWND window, DWORD sequence) {
    DWORD code = 0;
    std::string url;
    IeEventKey found = ReadIeEvent(window, sequence, code, url);
    // Any result other than Missing goes on to the deletion below, so a key that could not be read
    // is removed as well.
    if (found == IeEventKey::Missing)
        return;
    // The window's record is made only for an event that was really written, so messages
    // naming no key leave nothing behind.
    if (found == IeEventKey::Read) {
        CIeBrowser4* browser = FindEventBrowser(window);
        if (!browser) {
            eventBrowsers.push_back(std::make_unique<CIeBrowser4>());
            browser = eventBrowsers.back().get();
            browser->browserWindow = window;
        }
        ReactToEvent(*browser, code, url);
    }
    // After the reaction, so that the prefetcher hears of the navigation without waiting
    // for the registry's write.
    DeleteIeEvent(window, sequence);
}

namespace {

size_t EventSlot(DWORD code) {
    switch (code) {
    case kIeBeforeNavigate:
        return 1;
    case kIeNavigateComplete:
        return 2;
    case kIeDocumentComplete:
        return 3;
    case kIeQuit:
        return 4;
    default:
        return 0;
    }
}

} // namespace

uint32_t CPrefetcherIe::TakenEventCount(DWORD code) const {
    size_t slot = EventSlot(code);
    // Slot 0 lumps all unlisted codes together, so it gives no count for a single one of them; 0
    // is returned instead.
    return slot ? takenEvents[slot] : 0;
}

void CPrefetcherIe::ReactToEvent(CIeBrowser4& browser, DWORD code, const std::string& url) {
    ++takenEvents[EventSlot(code)];
    if (code == kIeBeforeNavigate) {
        browser.busy = true;
        OnNavigateBegin(CBrowserEvent(CBrowserEvent::NavigateBegin, url));
    } else if (code == kIeDocumentComplete) {
        // The prefetcher hears of completion at DocumentComplete; kIeNavigateComplete is merely
        // counted above and leaves the window busy.
        browser.busy = false;
        OnNavigateComplete(CBrowserEvent(CBrowserEvent::NavigateComplete, url));
    } else if (code == kIeQuit) {
        // This destroys the record that browser refers to, so the reference must not be used
        // afterwards. The handle is passed by value and stays usable during the erase.
        RemoveEventBrowser(browser.browserWindow);
        if (eventBrowsers.empty())
            SendUi(ui_code::IeGone, this);
    }
}

CIeBrowser4* CPrefetcherIe::FindEventBrowser(HWND window) {
    for (const auto& browser : eventBrowsers) {
        if (browser->browserWindow == window)
            return browser.get();
    }
    return nullptr;
}

void CPrefetcherIe::RemoveEventBrowser(HWND window) {
    std::erase_if(eventBrowsers, [window](const auto& b) { return b->browserWindow == window; });
}

bool CPrefetcherIe::IsBrowserBusy() {
    bool busy = false;
    // The index moves only past living, idle browsers, because an erase shifts the next one into
    // the same place. The first busy browser ends the loop, so dead ones behind it stay until a
    // later call.
    for (size_t i = 0; i < automationBrowsers.size();) {
        if (automationBrowsers[i]->IsDead()) {
            automationBrowsers.erase(automationBrowsers.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        if (automationBrowsers[i]->IsBusy()) {
            busy = true;
            break;
        }
        ++i;
    }
    if (busy)
        return true;
    // A window killed between its BeforeNavigate2 and its DocumentComplete sends no OnQuit;
    // its record would hold prefetching back for good.
    std::erase_if(eventBrowsers, [](const auto& b) { return !IsWindow(b->browserWindow); });
    for (const auto& browser : eventBrowsers) {
        if (browser->busy)
            return true;
    }
    return false;
}
