// CPrefetcher: what the user does in the browser, and Accelerate Now.
#include "prefetch/prefetcher.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "app/url_helpers.h"
#include "platform/base/clock.h"
#include "prefetch/browser_event.h"
#include "prefetch/filters/filter.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"

#include <exception>
#include <new>

namespace {
constexpr unsigned kBadUrlString = 242;
constexpr unsigned kNoMemoryString = 321;
} // namespace

// Prefetching for the page being left ends here. The stops are counted before StopAllLoaders runs,
// because the test below looks for loaders that are still in the Loading state.
void CPrefetcher::OnNavigateBegin(const CBrowserEvent&) {
    ShareLessIfNothingArrived();
    // Only a load that had its chance to arrive tells that its page is too long for the
    // time between clicks; one started just before the click tells nothing.
    for (int i = 0; i < loaders.GetSize(); ++i) {
        CBaseLoader* loader = loaders[i];
        if (loader->GetState() == LoaderState::Loading && loader->GetUrl() &&
            loader->GetElapsedSinceStart() >= kStalledLoadMs)
            loader->GetUrl()->CountStop();
    }
    navigationBeginTick = platform::TickCount();
    navigationBegun = true;
    StopAllLoaders();
    batch.RemoveAll();
    waitAfterBegin = 1;
    beginTick = platform::TickCount();
}

void CPrefetcher::OnNavigateComplete(const CBrowserEvent& record) {
    waitAfterComplete = 1;
    completeTick = platform::TickCount();
    // The flag pairs each completion with one begin. Begun at tick 10000 and completed at 12500,
    // the page took 2500 ms; a second completion without a new begin gives 0 instead of a span
    // measured from the old tick.
    shownPageMs = navigationBegun ? completeTick - navigationBeginTick : 0;
    navigationBegun = false;
    std::string url = record.url;
    if (!IsHttpUrl(url))
        return;
    ++pagesLoadedByUser;
    if (CPrefetchUrl* known = urlMap.Lookup(url))
        known->RetryIfFailed();
    if (CFilter* filter = GetTheFilter())
        filter->ReportServer(url, false);
    // The empty title lets AddNavigatedPage fall back on the one stored when the page was
    // prefetched.
    AddNavigatedPage(url, {});
    batch.RemoveAll();
    // The emptied batch may have held candidates of roots already marked visited, so the marks are
    // cleared along with it.
    roots.ClearVisited();
}

bool CPrefetcher::AddNavigatedPage(std::string url, std::string title) {
    if (!IsHttpUrl(url))
        return false;
    // The fragment goes first: in "docs/#top" the slash is at the end only once "#top" is cut.
    CutFragment(url);
    CutTrailingSlash(url);
    shownPage = url;
    CPrefetchUrl* page = urlMap.Lookup(url);
    // An address the map already holds counts as a hit, and the time saved is read from that
    // entry. Otherwise an entry is made, since a root needs a page to point to.
    if (page) {
        ++prefetchedHits;
        RecordTimeSaved(page->TimeSavedMs());
        if (title.empty())
            title = page->title.View();
    } else if (!(page = FindOrAddUrl(url, true))) {
        return false;
    }
    PostUi(ui_code::UserNavigated, nullptr, url, title);

    CPrefetchRoot* root = roots.FindRoot(url);
    if (root) {
        // Going back to an earlier page makes its root the most recent navigated one again,
        // without a second root for the same address.
        roots.MoveRoot(root);
        SendUi(ui_code::RootMoved, root);
    } else {
        const COptions& options = TheOptions();
        root = NewRoot(page, options.maxLevelDeep, options.sameServerOnly != 0);
        if (!root)
            return false;
        SendUi(ui_code::RootAdded, root);
        BoundRoots(root);
    }
    RequestRobots(*root);
    return true;
}

bool CPrefetcher::AccelerateNow(const std::string& url, int depth, bool sameServerOnly) {
    try {
        // No exception of these two families gets past this call: it becomes a stored error and a
        // false result. bad_alloc is caught first because it derives from std::exception, whose
        // handler would otherwise take it.
        return AccelerateNowUnguarded(url, depth, sameServerOnly);
    } catch (const std::bad_alloc&) {
        return SetErrorFromResource(kNoMemoryString);
    } catch (const std::exception& error) {
        return SetErrorFromException(error);
    }
}

bool CPrefetcher::AccelerateNowUnguarded(const std::string& url, int depth, bool sameServerOnly) {
    std::string text = url;
    if (!MakeHttpUrl(text))
        return SetErrorFromResource(kBadUrlString);
    CutFragment(text);
    CPrefetchUrl* page = FindOrAddUrl(text, true);
    if (!page)
        return SetErrorFromResource(kNoMemoryString);

    CPrefetchRoot* root = roots.FindRoot(text);
    if (root) {
        // A root already listed keeps the depth and server limit it was created with; the
        // arguments shape only a root made below.
        root->MarkAccelerateNow();
        roots.MoveRoot(root);
        SendUi(ui_code::RootMoved, root);
    } else {
        auto created = std::make_unique<CPrefetchRoot>(this, page, depth, sameServerOnly);
        created->MarkAccelerateNow();
        // The raw pointer is taken before the move, which leaves `created` empty. It stays valid
        // afterwards because the list now owns the root.
        root = created.get();
        if (!roots.InsertRoot(std::move(created)))
            return SetErrorFromResource(kNoMemoryString);
        SendUi(ui_code::RootAdded, root);
        BoundRoots(root);
    }
    // Running loads and waiting candidates are cleared before the robots request, so that clearing
    // them cannot undo it.
    StopAllLoaders();
    batch.RemoveAll();
    RequestRobots(*root);
    return true;
}
