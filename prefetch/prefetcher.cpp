#include "prefetch/prefetcher.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "platform/base/clock.h"
#include "platform/inet/url/url.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/browser_event.h"
#include "prefetch/filters/filter.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"

#include <exception>

namespace {

/// The robots.txt of the server a page comes from: its scheme, host and port (a server on a
/// port of its own keeps its own rules there); plain HTTP when the page's scheme is another.
std::string RobotsUrlOf(const std::string& page) {
    platform::UrlComponents parts;
    if (!platform::CrackUrl(page, parts))
        return {};
    const bool https = parts.scheme == platform::INTERNET_SCHEME_HTTPS;
    std::string url = (https ? "https://" : "http://") + parts.hostName;
    if (parts.port != 0 && parts.port != platform::DefaultPort(parts.scheme))
        url.append(":").append(std::to_string(parts.port));
    return url + "/robots.txt";
}

} // namespace

CPrefetcher::CPrefetcher() : beginTick(platform::TickCount()), completeTick(beginTick) {
    urls.Reserve(100);
}

CPrefetcher::~CPrefetcher() = default;

bool CPrefetcher::Start(platform::HWND notify) {
    // Both messages carry a pointer to a record of this process: one arriving from another
    // process points at nothing of ours and must never be followed or deleted.
    // A record still queued when its window goes is freed with it.
    platform::RegisterPointerMessage(WM_TW_BROWSER_EVENT, [](platform::LPARAM record) {
        delete reinterpret_cast<CBrowserEvent*>(record);
    });
    platform::RegisterPointerMessage(
        WM_TW_UI_NOTIFY, [](platform::LPARAM record) { delete reinterpret_cast<CUiMsg*>(record); });
    notifyWindow = notify;
    if (Handle())
        return true;
    if (!Create(windowTitle))
        return SetErrorFromLastError();
    return true;
}

void CPrefetcher::Resume() {
    enabled = 1;
}

void CPrefetcher::Pause() {
    StopAllLoaders();
    enabled = 0;
}

platform::LRESULT CPrefetcher::WindowProc(platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam) {
    if (message != WM_TW_BROWSER_EVENT)
        return platform::Window::WindowProc(message, wParam, lParam);
    // The record was allocated by the sender for us: it is ours to delete, whatever it says.
    std::unique_ptr<CBrowserEvent> record(reinterpret_cast<CBrowserEvent*>(lParam));
    if (!record)
        return 0;
    try {
        OnBrowserEvent(*record);
    } catch (const std::exception& error) {
        SetErrorFromException(error);
    }
    return 0;
}

void CPrefetcher::OnBrowserEvent(const CBrowserEvent& record) {
    if (record.kind == CBrowserEvent::NavigateBegin)
        OnNavigateBegin(record);
    else if (record.kind == CBrowserEvent::NavigateComplete)
        OnNavigateComplete(record);
}

void CPrefetcher::OnSecondTick() {
    ExpireBrowserWaits();
}

void CPrefetcher::ExpireBrowserWaits() {
    const uint32_t waitMs = static_cast<uint32_t>(TheOptions().waitForBrowser) * 1000u;
    const uint32_t now = platform::TickCount();
    if (waitAfterBegin && now - beginTick >= waitMs)
        waitAfterBegin = 0;
    if (waitAfterComplete && now - completeTick >= waitMs)
        waitAfterComplete = 0;
}

void CPrefetcher::ClearQueue() {
    batch.RemoveAll();
    StopAllLoaders();
    roots.DeleteAll();
    urls.RemoveAll();
    urlMap.DeleteAll();
}

bool CPrefetcher::RemoveRoot(CPrefetchRoot* root) {
    if (!roots.Contains(root))
        return false;
    SendUi(ui_code::RootRemoving, root);
    return roots.Remove(root);
}

bool CPrefetcher::IsIdle() const {
    if (waitAfterBegin || waitAfterComplete)
        return false;
    for (const auto& root : roots) {
        if (root->depth != 0 && !root->complete)
            return false;
    }
    return true;
}

CPrefetchUrl* CPrefetcher::FindOrAddUrl(const std::string& url, bool isPage) {
    if (CPrefetchUrl* known = urlMap.Lookup(url))
        return known;
    CPrefetchUrl* added = urlMap.Add(std::make_unique<CPrefetchUrl>(this, url, isPage));
    if (added)
        urls.Add(added);
    return added;
}

CPrefetchRoot* CPrefetcher::NewRoot(CPrefetchUrl* page, int depth, bool sameServerOnly) {
    auto root = std::make_unique<CPrefetchRoot>(this, page, depth, sameServerOnly);
    CPrefetchRoot* raw = root.get();
    return roots.InsertRoot(std::move(root)) ? raw : nullptr;
}

// Without a bound a page that keeps navigating (or a long day of browsing) makes roots
// faster than anything takes them away, and a purge, which keeps every root's page, could
// then free nothing.
void CPrefetcher::BoundRoots(const CPrefetchRoot* added) {
    while (roots.GetCount() > kMaxRoots) {
        CPrefetchRoot* oldest = roots.Oldest(added);
        if (!oldest)
            return;
        RemoveRoot(oldest);
    }
}

void CPrefetcher::RequestRobots(const CPrefetchRoot& root) {
    const CFilter* filter = GetTheFilter();
    if (!TheOptions().useRobotsTxt || !filter)
        return;
    std::string server;
    root.GetServerName(server);
    if (server.empty() || filter->HasRobots(server))
        return;
    robotsUrl = RobotsUrlOf(root.page->url);
}

void CPrefetcher::PostUi(uint32_t code, const void* object, std::string text, std::string text2) {
    if (!notifyWindow)
        return;
    auto msg = std::make_unique<CUiMsg>(code, object, 0, std::move(text), std::move(text2));
    if (platform::PostMessage(notifyWindow, WM_TW_UI_NOTIFY, code,
                              reinterpret_cast<platform::LPARAM>(msg.get())))
        msg.release(); // the receiving window deletes it
}

void CPrefetcher::SendUi(uint32_t code, const void* object) {
    if (!notifyWindow || !platform::IsWindow(notifyWindow))
        return;
    // The receiving window has taken the record over when the call returns.
    auto* msg = new CUiMsg(code, object);
    platform::SendMessage(notifyWindow, WM_TW_UI_NOTIFY, code,
                          reinterpret_cast<platform::LPARAM>(msg));
}
