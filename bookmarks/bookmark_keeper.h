#pragma once

#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_store.h"
#include "bookmarks/navigated_history.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

class IModemStatus;

/// What the refresh needs of the default browser's prefetcher.
class IBookmarkRefresher {
  public:
    virtual ~IBookmarkRefresher() = default;
    /// The prefetcher exists and is idle.
    virtual bool IsIdle() const = 0;
    /// Loads the page itself into the browser's cache; whether the prefetcher took it.
    virtual bool Accelerate(const std::string& url) = 0;
};

/// The engine behind the Favorites tab: the bookmark tree and its file, the navigated
/// history and the rules that tie them together (visit dates, automatic moves into and out
/// of the bookmarks, the refresh of old bookmarks). The tab shows it; tests drive it alone.
class CBookmarkKeeper {
  public:
    struct HostsHooks {
        /// After loading: every bookmark URL, so the hosts file follows the bookmarks.
        std::function<void(std::vector<std::string>)> sync;
        /// A URL whose host name should be resolved into the hosts file.
        std::function<void(const std::string&)> queue;
    };

    /// `dataDirectory` empty: the option "DM data directory". Without hooks the program's
    /// hosts worker is used.
    explicit CBookmarkKeeper(std::string dataDirectory = {});
    ~CBookmarkKeeper();

    CBookmark& Root() { return root; }
    CNavigatedHistory& History() { return history; }
    CBookmarkStore& Store() { return store; }
    void SetHostsHooks(HostsHooks hooks) { this->hooks = std::move(hooks); }

    /// History, then bookmarks, then the idle automatic items go and the hosts file is
    /// reconciled. False when the bookmark file was damaged or unreadable: LoadMessage()
    /// says so (a missing file is no failure).
    bool LoadData();
    /// History, then bookmarks; false with SaveMessage().
    bool SaveData();
    const std::string& LoadMessage() const { return loadMessage; }
    std::string SaveMessage() const { return saveMessage; }

    /// The notifications 1021 (navigated), 1022 (title) and 1024 (hits changed); true when
    /// the tree changed (an item was added).
    bool OnUiEvent(uint32_t code, const std::string& url, const std::string& title, uint32_t hits);
    /// A page visited often enough becomes a bookmark in the root; true when one was added.
    bool AutoMoveToBookmarks(const std::string& url, const std::string& title, uint32_t hits);
    /// The minute's refresh of one old bookmark; the item refreshed or tried, or null.
    CBookmark* RefreshOne(IBookmarkRefresher* refresher, const IModemStatus* modem);

    /// Queues the URL to the hosts worker when "Use Hosts Optimizer" is on.
    void QueueHost(const std::string& url);
    /// Forgets that the node (or anything below it) was tried by the refresh (the node is
    /// about to be deleted).
    void Forget(const CBookmark& node);

  private:
    CBookmark root;
    CNavigatedHistory history;
    CBookmarkStore store;
    HostsHooks hooks;
    std::set<const CBookmark*> tried;
    std::string loadMessage;
    std::string saveMessage;
};
