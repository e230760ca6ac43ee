// CPrefetcher: looking after running loaders, taking in their results, and keeping the queue
// bounded.
#include "prefetch/prefetcher.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "app/url_helpers.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/filters/filter.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr size_t kTitleLength = 80;

/// The bytes of the character that starts the text: a UTF-8 lead byte with the continuation
/// bytes it announces, when they are there; any other byte alone (a title in a single-byte
/// code page is cut by bytes).
size_t CharacterBytes(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                                                         : 1;
    if (length > text.size())
        return 1;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

/// The first `count` characters of the text, never part of one.
std::string_view FirstCharacters(std::string_view text, size_t count) {
    size_t bytes = 0;
    for (size_t taken = 0; taken < count && bytes < text.size(); ++taken)
        bytes += CharacterBytes(text.substr(bytes));
    return text.substr(0, bytes);
}

/// The title as the user interface shows it: no leading white space, at most 80
/// characters, control characters as spaces.
std::string CleanTitle(const std::string& title) {
    size_t first = title.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    std::string clean(FirstCharacters(std::string_view(title).substr(first), kTitleLength));
    for (char& c : clean) {
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    }
    return clean;
}

/// The page's links, each once (the first text of each address), those the page repeats
/// most first: its navigation bars name the pages a reader goes to next. A link into a place
/// of a page (a contents list of its sections) is not counted, so a long chapter does not
/// outrank the next one. Equal counts keep the page's order. An address is counted as
/// AddLinks will store it.
std::vector<std::string> LinksByRepeats(const std::vector<std::string>& texts) {
    std::vector<std::pair<std::string, std::string>> order; // address, first text
    std::unordered_map<std::string, size_t> counts;
    for (const std::string& text : texts) {
        std::string address = text;
        IsHttpUrl(address);
        const bool place = CutFragment(address);
        auto [entry, added] = counts.try_emplace(address, 0);
        if (!place)
            ++entry->second;
        if (added)
            order.emplace_back(std::move(address), text);
    }
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return counts[a.first] > counts[b.first];
    });
    std::vector<std::string> links;
    links.reserve(order.size());
    for (auto& entry : order)
        links.push_back(std::move(entry.second));
    return links;
}

} // namespace

void CPrefetcher::ServiceLoaders() {
    for (int i = 0; i < loaders.GetSize();) {
        if (ServiceLoader(*loaders[i]))
            ++i;
    }
}

// False when the loader was removed from the list.
bool CPrefetcher::ServiceLoader(CBaseLoader& loader) {
    CPrefetchUrl* url = loader.GetUrl();
    switch (loader.GetState()) {
    case LoaderState::Loading: {
        const uint32_t timeoutMs = static_cast<uint32_t>(TheOptions().prefetchTaskTimeout) * 60000u;
        if (loader.GetElapsedSinceStart() < timeoutMs)
            return true;
        PostUi(ui_code::LoaderEnded, nullptr, loader.GetUrlText());
        if (url)
            PostUi(ui_code::UrlFailed, url);
        loader.Abort(true);
        RequeueAborted();
        return true;
    }
    case LoaderState::Stopping:
        if (loader.GetElapsedSinceStop() < kStuckLoaderMs)
            return true;
        loader.ForgetUrl();
        loader.Kill();
        loaders.Delete(&loader);
        return false;
    case LoaderState::Finished:
        PostUi(ui_code::LoaderEnded, nullptr, loader.GetUrlText());
        MeasureLine(loader);
        OnLoaderFinished(loader);
        loader.ForgetUrl();
        loader.SetIdle();
        return true;
    case LoaderState::Exited:
        PostUi(ui_code::LoaderEnded, nullptr, loader.GetUrlText());
        if (url) {
            PostUi(ui_code::UrlFailed, url);
            // Nobody loads it any more: it failed, and is retried like any failed URL.
            if (url->state == UrlState::Loading)
                url->MarkFailed();
        }
        loader.ForgetUrl();
        loaders.Delete(&loader);
        return false;
    case LoaderState::Idle:
        return true;
    }
    return true;
}

void CPrefetcher::OnLoaderFinished(CBaseLoader& loader) {
    CPrefetchUrl* url = loader.GetUrl();
    if (!url)
        return;
    if (loader.IsRobots()) {
        OnRobotsLoaded(loader, *url);
        return;
    }
    if (loader.IsSuccess()) {
        OnLoadSucceeded(loader, *url);
        return;
    }
    if (loader.WasStopped())
        return;
    url->MarkFailed();
    if (loader.GetErrorKind() == loader_error::NoConnection) {
        if (CFilter* filter = GetTheFilter())
            filter->ReportServer(url->url, true);
    }
    PostUi(ui_code::UrlFailed, url);
}

void CPrefetcher::OnRobotsLoaded(CBaseLoader& loader, CPrefetchUrl& url) {
    CFilter* filter = GetTheFilter();
    std::string server;
    if (!loader.IsSuccess()) {
        // A server that answered without the file (404 and the like) has no rules, and is
        // not asked again at every navigation. A transfer that failed tells nothing and is
        // tried again; one that broke off leaves part of the file, which must not become
        // the server's rules for the rest of the run.
        const uint32_t status = loader.GetStatusCode();
        const bool answered = status != 0 && (status < 200 || status > 299);
        if (!answered) {
            url.CancelLoading();
            return;
        }
        url.MarkFailed();
        if (filter && GetServerName(loader.GetUrlText(), server))
            filter->AddRobots(server, {});
        return;
    }
    url.MarkLoaded({}, false, false, loader.GetBytes(), loader.GetElapsedMs());
    if (!filter || !GetServerName(loader.GetUrlText(), server))
        return;
    std::string text;
    loader.ReadFile(text); // an empty file: no rules either
    filter->AddRobots(server, text);
}

void CPrefetcher::OnLoadSucceeded(CBaseLoader& loader, CPrefetchUrl& url) {
    if (url.isPage)
        ++pagesLoadedByProgram;
    if (CFilter* filter = GetTheFilter())
        filter->ReportServer(url.url, false);
    if (!loader.GetTitle().empty())
        PostUi(ui_code::PageTitleFound, nullptr, url.url, CleanTitle(loader.GetTitle()));
    url.MarkLoaded(loader.GetTitle(), !loader.GetFrames().empty(), loader.IsPage(),
                   loader.GetBytes(), loader.GetElapsedMs());
    if (loader.IsPage())
        AddPageLinks(loader, url);
    PostUi(ui_code::UrlLoaded, &url);
}

void CPrefetcher::AddPageLinks(CBaseLoader& loader, CPrefetchUrl& page) {
    // Sets of the links already recorded keep a page with thousands of links linear.
    std::unordered_set<const CPrefetchUrl*> pages(page.pageLinks.begin(), page.pageLinks.end());
    std::unordered_set<const CPrefetchUrl*> images(page.imageLinks.begin(), page.imageLinks.end());
    page.pageLinks.Reserve(pages.size() + loader.GetFrames().size() + loader.GetLinks().size());
    page.imageLinks.Reserve(images.size() + loader.GetImages().size());
    int added = AddLinks(page, loader.GetFrames(), true, pages);
    added += AddLinks(page, loader.GetImages(), false, images);
    added += AddLinks(page, loader.GetNextPages(), true, pages);
    added += AddLinks(page, LinksByRepeats(loader.GetLinks()), true, pages);
    PutNextPagesFirst(page, loader.GetNextPages());
    page.CompactLinks();
    if (added > 0)
        roots.ClearVisited();
}

void CPrefetcher::PutNextPagesFirst(CPrefetchUrl& page, const std::vector<std::string>& texts) {
    int index = 0;
    for (std::string text : texts) {
        if (!IsHttpUrl(text))
            continue;
        CutFragment(text);
        const CPrefetchUrl* next = urlMap.Lookup(text);
        if (next && page.pageLinks.MoveTo(next, index))
            ++index;
    }
}

int CPrefetcher::AddLinks(CPrefetchUrl& page, const std::vector<std::string>& texts, bool isPage,
                          std::unordered_set<const CPrefetchUrl*>& known) {
    int added = 0;
    for (std::string text : texts) {
        if (!IsHttpUrl(text))
            continue;
        CutFragment(text);
        CPrefetchUrl* child = FindOrAddUrl(text, isPage);
        if (!child || child == &page || !known.insert(child).second)
            continue;
        (isPage ? page.pageLinks : page.imageLinks).Add(child);
        ++added;
    }
    return added;
}

void CPrefetcher::PurgeQueue() {
    if (urls.GetSize() < kPurgeThreshold)
        return;
    std::unordered_set<const CPrefetchUrl*> rootPages;
    for (const auto& root : roots)
        rootPages.insert(root->page);
    // A purge that could take nothing away stops nothing and tells nobody: every root keeps
    // its page.
    if (static_cast<size_t>(urls.GetSize()) <= rootPages.size())
        return;
    StopAllLoaders();
    batch.RemoveAll();
    std::vector<CPrefetchUrl*> removed;
    removed.reserve(kPurgeCount); // nothing below may throw half-way through the list
    urls.RemoveIf([&](CPrefetchUrl* url) {
        if (removed.size() >= static_cast<size_t>(kPurgeCount) || rootPages.count(url))
            return false;
        url->purged = 1;
        removed.push_back(url);
        return true;
    });

    // The mark on the URL itself: a look at a link costs no search.
    auto isGone = [](const CPrefetchUrl* link) { return link->purged != 0; };
    for (CPrefetchUrl* url : urls) {
        if (std::none_of(url->pageLinks.begin(), url->pageLinks.end(), isGone) &&
            std::none_of(url->imageLinks.begin(), url->imageLinks.end(), isGone))
            continue;
        if (url->isPage && url->state == UrlState::Done) {
            url->Reset(); // loaded and parsed again if still wanted
            continue;
        }
        // Not reset (never the case for a parsed page): drop the links that would dangle.
        url->pageLinks.RemoveIf(isGone);
        url->imageLinks.RemoveIf(isGone);
    }
    for (CPrefetchUrl* url : removed)
        urlMap.Remove(url->url);
    roots.ClearComplete();
    roots.ClearVisited();
    PostUi(ui_code::QueuePurged, nullptr);
}
