#include "browser/prefetcher_ext.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "bridge/bridge_message.h"
#include "browser/public_suffixes.h"
#include "platform/inet/url/url.h"
#include "prefetch/browser_event.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"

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
    if (!address)
        host = CPublicSuffixes::Builtin().SiteHost(host);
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
    // The window must exist before the tracker starts, because the tracker is given its handle.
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
        if (loader && loader->IsWaitingForStop() &&
            (!tracker.IsConnected(loader->GetBrowser()) ||
             loader->GetElapsedSinceStop() >= kAnswerTimeoutMs))
            loader->EndStop();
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
        tabPages[lastTab] = {record.url, SiteOf(record.url)};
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

bool CPrefetcherExt::CanLoadNow(const CPrefetchUrl& url) {
    const CExtLoadRoute route = RouteFor(std::string(url.url.View()));
    return route.mode != CExtLoadRoute::Mode::Refuse || (url.isPage && route.page);
}

LRESULT CPrefetcherExt::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TW_EXT_PAGE) {
        // The message carries a heap object in lParam and the receiver owns it. The unique_ptr
        // frees it after handling, so the sender must not touch it again once the message is
        // posted.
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
    // An older copy of the same URL is removed first, so each URL is kept once with its newest
    // text in front. The list then grows by at most one, and a single pop_back holds it to
    // kKeptPages.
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
        if (!loader || loader->GetJobId() != result.id)
            continue;
        const int browser = loader->GetBrowser();
        const std::string site = SiteOf(loader->GetUrlText());
        if (!loader->Complete(result))
            continue;
        ++extensionLoads;
        // The tabs the program thought showed that site show it no more (one went to a
        // page the extension does not report, or was closed): its URLs wait for it.
        if (result.noTab)
            std::erase_if(tabPages, [&](const auto& entry) {
                return entry.first.first == browser && entry.second.site == site;
            });
        if (result.aborted || result.noTab) {
            // A new pass over the roots finds the URL again.
            roots.ClearComplete();
            roots.ClearVisited();
        }
        return;
    }
}

// The returned pointer refers into keptPages, so it must be used before the next OnPage, which may
// remove that entry.
const std::string* CPrefetcherExt::KeptPage(const std::string& url) const {
    for (const CExtPage& page : keptPages) {
        if (page.url == url)
            return &page.html;
    }
    return nullptr;
}

// A static function with a void pointer, so that loaders can call back through a plain function
// pointer; self must be the CPrefetcherExt given in CreateLoader.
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
    if (last != tabPages.end() && last->second.site == site)
        return fetchIn(lastTab);
    for (const auto& [tab, page] : tabPages) {
        if (page.site == site)
            return fetchIn(tab);
    }
    if (RouteForAccelerated(url, site, route))
        return route;
    if (TheOptions().prefetchInBackgroundTabs && last != tabPages.end()) {
        fetchIn(lastTab);
        route.mode = CExtLoadRoute::Mode::Tab;
        route.referrer = last->second.url;
    }
    return route;
}

int CPrefetcherExt::BrowserForTabs() const {
    if (tabPages.count(lastTab) && tracker.IsConnected(lastTab.first))
        return lastTab.first;
    for (int browser = 0; browser < CExtTracker::kBrowsers; ++browser) {
        if (tracker.IsConnected(browser))
            return browser;
    }
    return -1;
}

// A page the user named is opened in a background tab as if typed; once it is loaded, each
// of its site's links is loaded by a navigation from it in a background tab, as a click on
// it would be.
bool CPrefetcherExt::RouteForAccelerated(const std::string& url, const std::string& site,
                                         CExtLoadRoute& route) const {
    const int browser = BrowserForTabs();
    if (browser < 0)
        return false;
    for (const auto& root : roots) {
        if (!root->accelerateNow)
            continue;
        const std::string page(root->page->url.View());
        const bool loaded = root->page->state == UrlState::Done && !root->page->failed;
        if (page != url && (!loaded || SiteOf(page) != site))
            continue;
        route.mode = CExtLoadRoute::Mode::Tab;
        route.browser = browser;
        route.tab = -1;
        route.referrer = page == url ? std::string() : page;
        return true;
    }
    return false;
}
