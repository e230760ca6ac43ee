#include "browser/prefetcher_ext.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "bridge/bridge_message.h"
#include "platform/inet/url/url.h"
#include "prefetch/browser_event.h"

#include <algorithm>
#include <cctype>

using namespace platform;

std::string SiteOf(const std::string& url) {
    if (!IsWebUrl(url))
        return {};
    UrlComponents parts;
    if (!CrackUrl(url, parts) || parts.hostName.empty())
        return {};
    std::string host = parts.hostName;
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool https = parts.scheme == INTERNET_SCHEME_HTTPS;
    const bool address =
        host.find_first_not_of("0123456789.") == std::string::npos || host.front() == '[';
    size_t last = host.rfind('.');
    if (!address && last != std::string::npos && last > 0) {
        size_t before = host.rfind('.', last - 1);
        if (before != std::string::npos)
            host = host.substr(before + 1);
    }
    return (https ? "https://" : "http://") + host;
}

CPrefetcherExt::CPrefetcherExt() {
    windowTitle = kWindowTitle;
}

CPrefetcherExt::~CPrefetcherExt() {
    // The link posts to the hidden window: it stops first. The loaders outlive the tracker
    // but touch it only when a job starts.
    tracker.Stop();
}

bool CPrefetcherExt::Start(HWND notify) {
    if (!CPrefetcher::Start(notify))
        return false;
    std::string error;
    if (!tracker.Start(Handle(), error))
        return SetError(error.c_str());
    return true;
}

void CPrefetcherExt::OnTick() {
    // A browser that went away answers nothing: its loads fail instead of waiting minutes.
    tracker.DropQueuedOfGone();
    for (int i = 0; i < loaders.GetSize(); ++i) {
        auto* loader = dynamic_cast<CExtLoader*>(loaders[i]);
        if (!loader || loader->GetState() != LoaderState::Loading || loader->GetJobId() == 0)
            continue;
        if (!tracker.IsConnected(loader->GetBrowser()))
            loader->Fail(loader_error::NoConnection);
        else if (loader->GetElapsedSinceStart() >= kAnswerTimeoutMs)
            loader->Fail(loader_error::TimedOut);
    }
    CPrefetcher::OnTick();
    // Once no browser is in touch any more, the pages it opened will not be visited again
    // from it: their queue goes, as when the other browsers close their last window.
    const bool connected = tracker.IsConnected();
    if (wasConnected && !connected)
        SendUi(ui_code::ExtGone, this);
    wasConnected = connected;
}

void CPrefetcherExt::OnBrowserEvent(const CBrowserEvent& record) {
    if (record.kind == CBrowserEvent::NavigateComplete &&
        record.browser == CExtTracker::kBrowserNumber) {
        lastTab = {record.extra, record.windowId};
        tabPages[lastTab] = record.url;
        if (tabPages.size() > kKeptTabs)
            tabPages.erase(tabPages.begin() == tabPages.find(lastTab) ? std::next(tabPages.begin())
                                                                      : tabPages.begin());
    }
    CPrefetcher::OnBrowserEvent(record);
}

std::unique_ptr<CBaseLoader> CPrefetcherExt::CreateLoader() {
    return std::make_unique<CExtLoader>(tracker, &CPrefetcherExt::Route, this);
}

bool CPrefetcherExt::IsBrowserBusy() {
    return tracker.IsBusy();
}

LRESULT CPrefetcherExt::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TW_EXT_PAGE) {
        std::unique_ptr<CExtPage> page(reinterpret_cast<CExtPage*>(lParam));
        if (page)
            OnPage(*page);
        return 0;
    }
    if (message == WM_TW_EXT_RESULT) {
        std::unique_ptr<CExtResult> result(reinterpret_cast<CExtResult*>(lParam));
        if (result)
            OnResult(*result);
        return 0;
    }
    return CPrefetcher::WindowProc(message, wParam, lParam);
}

void CPrefetcherExt::OnPage(const CExtPage& page) {
    std::erase_if(keptPages, [&](const CExtPage& kept) { return kept.url == page.url; });
    keptPages.push_front(page);
    if (keptPages.size() > kKeptPages)
        keptPages.pop_back();
    // A loader already asking for this page takes the text the user sees.
    for (int i = 0; i < loaders.GetSize(); ++i) {
        auto* loader = dynamic_cast<CExtLoader*>(loaders[i]);
        if (loader && loader->GetState() == LoaderState::Loading && loader->IsPage() &&
            loader->GetUrlText() == page.url)
            loader->CompleteWithPage(page.html);
    }
}

void CPrefetcherExt::OnResult(const CExtResult& result) {
    for (int i = 0; i < loaders.GetSize(); ++i) {
        auto* loader = dynamic_cast<CExtLoader*>(loaders[i]);
        if (loader && loader->Complete(result)) {
            ++extensionLoads;
            return;
        }
    }
}

const std::string* CPrefetcherExt::KeptPage(const std::string& url) const {
    for (const CExtPage& page : keptPages) {
        if (page.url == url)
            return &page.html;
    }
    return nullptr;
}

CExtLoadRoute CPrefetcherExt::Route(void* self, const std::string& url) {
    return static_cast<CPrefetcherExt*>(self)->RouteFor(url);
}

CExtLoadRoute CPrefetcherExt::RouteFor(const std::string& url) const {
    CExtLoadRoute route;
    route.page = KeptPage(url);
    const std::string site = SiteOf(url);
    if (site.empty())
        return route;
    auto fetchIn = [&route](const TabKey& tab) {
        route.mode = CExtLoadRoute::Mode::Fetch;
        route.browser = tab.first;
        route.tab = tab.second;
        return route;
    };
    auto last = tabPages.find(lastTab);
    if (last != tabPages.end() && SiteOf(last->second) == site)
        return fetchIn(lastTab);
    for (const auto& [tab, page] : tabPages) {
        if (SiteOf(page) == site)
            return fetchIn(tab);
    }
    if (TheOptions().prefetchInBackgroundTabs && last != tabPages.end()) {
        fetchIn(lastTab);
        route.mode = CExtLoadRoute::Mode::Tab;
        route.referrer = last->second;
    }
    return route;
}
