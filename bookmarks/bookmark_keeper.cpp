/*
 * Keeps the bookmark tree in step with what the user browses and with the hosts worker. LoadData
 * fills the tree, drops idle items when the option asks for it and passes the URLs on. OnUiEvent
 * updates visit dates and history and may add a bookmark, while RefreshOne handles at most one old
 * bookmark per call and then saves the tree. The set of tried items holds plain node addresses, so
 * a caller has to call Forget before it deletes a node.
 */
#include "bookmarks/bookmark_keeper.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "bookmarks/bookmark_errors.h"
#include "optimize/hosts_thread.h"
#include "platform/base/clock.h"
#include "prefetch/modem_status.h"
#include "resources/string_table.h"

#include <memory>

namespace {

constexpr uint32_t kHitsChanged = 1024;

} // namespace

CBookmarkKeeper::CBookmarkKeeper(std::string dataDirectory)
    : root(nullptr, resources::LoadString(320)), store(std::move(dataDirectory)) {
    hooks.sync = [](std::vector<std::string> urls) {
        TheHostsThread().SyncWithBookmarks(std::move(urls));
    };
    hooks.queue = [](const std::string& url) { TheHostsThread().QueueUrl(url); };
}

CBookmarkKeeper::~CBookmarkKeeper() = default;

bool CBookmarkKeeper::LoadData() {
    loadMessage.clear();
    history.Load();
    const CBookmarkStore::LoadResult result = store.Load(root);
    if (result == CBookmarkStore::LoadResult::Failed ||
        result == CBookmarkStore::LoadResult::Damaged)
        loadMessage = store.GetError();
    // Runs before the URLs are collected, so that the items removed here are not among those
    // handed to the hosts hook.
    if (TheOptions().autoMoveFromBookmarks)
        root.RemoveIdle(TheOptions().idleDaysToMoveFromBookmarks, platform::Now());
    std::vector<CBookmark*> items;
    root.CollectItems(items);
    std::vector<std::string> urls;
    urls.reserve(items.size());
    for (const CBookmark* item : items) {
        if (!item->IsSeparator())
            urls.push_back(item->Url());
    }
    // After a failed load the tree is not the user's: the hosts file is left as it is rather
    // than pruned of every bookmarked site.
    if (hooks.sync && loadMessage.empty())
        hooks.sync(std::move(urls));
    return loadMessage.empty();
}

// Both saves are tried even when the first fails; if both fail, the store's message replaces the
// one from the history.
bool CBookmarkKeeper::SaveData() {
    saveMessage.clear();
    if (!history.Save(TheOptions().saveNavigatedHistory))
        saveMessage = history.GetError();
    if (!store.Save(root))
        saveMessage = store.GetError();
    return saveMessage.empty();
}

bool CBookmarkKeeper::OnUiEvent(uint32_t code, const std::string& url, const std::string& title,
                                uint32_t hits) {
    // With tracking off nothing below runs, the automatic move to the bookmarks included.
    if (!TheOptions().trackNavigatedHistory)
        return false;
    switch (code) {
    case ui_code::UserNavigated:
        root.MarkVisited(url, platform::Now());
        history.OnNavigated(url, title);
        return false;
    case ui_code::PageTitleFound:
        history.OnTitle(url, title);
        return false;
    case kHitsChanged:
        return AutoMoveToBookmarks(url, title, hits);
    default:
        return false;
    }
}

bool CBookmarkKeeper::AutoMoveToBookmarks(const std::string& url, const std::string& title,
                                          uint32_t hits) {
    const COptions& options = TheOptions();
    // Hits equal to the limit are enough: with a limit of 5, 4 hits return here and 5 go on.
    if (!options.autoMoveToBookmarks || url.empty() ||
        static_cast<int64_t>(hits) < options.hitsToMoveToBookmarks)
        return false;
    // Comes before the search, so that the host of a page already bookmarked is queued as well.
    QueueHost(url);
    if (root.FindByUrl(url) != nullptr)
        return false;
    auto item = std::make_unique<CBookmark>(nullptr, title, url);
    if (root.AddChild(item.get()) != bookmark_error::kOk)
        return false;
    item.release()->autoAdded = true;
    return true;
}

CBookmark* CBookmarkKeeper::RefreshOne(IBookmarkRefresher* refresher, const IModemStatus* modem) {
    const COptions& options = TheOptions();
    if (!options.refreshBookmarks)
        return nullptr;
    if (options.modemCheckingEnabled && modem != nullptr && !modem->IsConnected())
        return nullptr;
    const std::time_t now = platform::Now();
    CBookmark* item = root.FindRefreshCandidate(options.bookmarkRefreshDays, now);
    if (item == nullptr || tried.count(item) != 0)
        return nullptr;
    // A missing or busy refresher leaves the item out of the tried set, so a later call can still
    // take it.
    if (refresher == nullptr || !refresher->IsIdle())
        return nullptr;
    // The dates move only when the prefetcher took the page; the item counts as tried either way.
    if (refresher->Accelerate(item->Url()))
        item->visited = item->refreshed = now;
    tried.insert(item);
    QueueHost(item->Url());
    if (!store.Save(root))
        saveMessage = store.GetError();
    return item;
}

void CBookmarkKeeper::QueueHost(const std::string& url) {
    if (TheOptions().useHostsOptimizer && hooks.queue)
        hooks.queue(url);
}

void CBookmarkKeeper::Forget(const CBookmark& node) {
    // The set compares addresses, so an entry left behind would make a new node at the same
    // address count as tried.
    tried.erase(&node);
    if (!node.IsFolder())
        return;
    std::vector<CBookmark*> items;
    const_cast<CBookmark&>(node).CollectItems(items);
    for (const CBookmark* item : items)
        tried.erase(item);
}
