#pragma once

#include "app/errors/error_handler.h"
#include "platform/base/types.h"
#include "platform/window/window.h"
#include "prefetch/loaders/base_loader_array.h"
#include "prefetch/queue/prefetch_root_array.h"
#include "prefetch/queue/prefetch_url_array.h"
#include "prefetch/queue/prefetch_url_cache.h"
#include "prefetch/queue/prefetch_url_map.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>

class CBaseLoader;
class CPrefetchRoot;
class CPrefetchUrl;
class IModemStatus;
struct CBrowserEvent;

/// Learns from a browser which pages the user opens, makes each a root and loads what the
/// roots link to in the background, so that it is in the browser's cache before the user
/// clicks. Lives on the main thread as a hidden window (browser events arrive as message
/// 3037) and is driven by the main dialog's timer. One concrete prefetcher per browser
/// family supplies the loaders and the busy test.
class CPrefetcher : public platform::Window, public CErrorHandler {
  public:
    static constexpr int kPurgeThreshold = 10000;
    static constexpr int kPurgeCount = 1000;
    /// Roots kept at most; the oldest leave first. Well below the purge threshold, so a
    /// purge always finds URLs that no root holds.
    static constexpr size_t kMaxRoots = 1000;
    static constexpr uint32_t kStuckLoaderMs = 300000;
    static constexpr uint32_t kOptimizerStartGapMs = 1000;
    static constexpr size_t kRecentSavings = 10;
    /// The share of the line one load should have: on a line that gives the loads less than
    /// this for each, fewer run at once, so the first in line arrives before the user clicks.
    static constexpr uint32_t kBytesPerSecondPerLoad = 8000;
    /// A load tells the line's speed only when the line and not the round trip or a cache
    /// decided how long it took.
    static constexpr uint32_t kLineSampleMinBytes = 4096;
    static constexpr uint32_t kLineSampleMinMs = 500;
    /// A load running this long when the user clicks had its chance to arrive.
    static constexpr uint32_t kStalledLoadMs = 2000;

    CPrefetcher();
    ~CPrefetcher() override;

    /// Remembers the window that receives the notifications and creates the hidden window.
    virtual bool Start(platform::HWND notify);
    virtual void Resume();
    /// Stops every load and starts none until Resume.
    virtual void Pause();
    /// Prefetches a page the user names, ahead of the navigated pages. False with the
    /// reason in GetError() for a URL that is not HTTP or HTTPS.
    virtual bool AccelerateNow(const std::string& url, int depth, bool sameServerOnly);
    /// Every 300 ms: services finished loaders, purges, lets the wait-for-browser flags run
    /// out, starts at most one load.
    virtual void OnTick();
    /// Every second: lets the wait-for-browser flags run out.
    virtual void OnSecondTick();
    virtual void OnMinuteTick() {}
    virtual void OnBrowserEvent(const CBrowserEvent& record);
    /// A new loader of the browser's kind; null when it cannot be made.
    virtual std::unique_ptr<CBaseLoader> CreateLoader() = 0;
    virtual bool IsBrowserBusy() = 0;
    /// Whether the browser can load the URL now. One it cannot stays NotLoaded (neither
    /// failed nor loading) and is chosen again at a later pass over the roots.
    virtual bool CanLoadNow(const CPrefetchUrl&) { return true; }
    /// Whether the browser this prefetcher serves is there to load for it now.
    virtual bool IsBrowserInTouch() const { return true; }
    virtual void OnNavigateBegin(const CBrowserEvent& record);
    virtual void OnNavigateComplete(const CBrowserEvent& record);

    /// Makes the page a root at the head of the navigated roots, counting a hit when the URL
    /// was known; false for a URL that is not HTTP or HTTPS.
    bool AddNavigatedPage(std::string url, std::string title);
    /// Stops the loads and forgets every root and URL.
    void ClearQueue();
    /// Tells the user interface, then deletes the root; false when it is not one of ours.
    bool RemoveRoot(CPrefetchRoot* root);
    /// Nothing left to prefetch and the browser has been quiet for a while.
    bool IsIdle() const;

    /// Refills the candidate batch from at most three roots; the number of candidates.
    int FillBatch();
    /// The next candidate, refilling the batch once when it is empty; null when none.
    CPrefetchUrl* NextCandidate();

    uint32_t GetPrefetchedHits() const { return prefetchedHits; }
    uint32_t GetPagesLoadedByProgram() const { return pagesLoadedByProgram; }
    uint32_t GetPagesLoadedByUser() const { return pagesLoadedByUser; }
    /// Mean time saved by the last ten hits, in seconds.
    double GetPageSpeedIncrease() const;
    void ResetStatistics();
    /// Bytes a second the line gave the loads, from the last finished ones; 0 until measured
    /// (the user's own pages then tell how many loads may run).
    uint32_t GetLineRate() const { return lineRate; }
    /// How many loads may run at once: the setting, fewer on a line too slow to share.
    int LoadsAllowed() const;

    /// The line the load optimizer watches; null when there is no connection monitor.
    void SetModemStatus(const IModemStatus* status) { modem = status; }
    bool GetPrefetchImages() const { return prefetchImages != 0; }
    void SetPrefetchImages(bool on) { prefetchImages = on ? 1 : 0; }
    bool IsEnabled() const { return enabled != 0; }
    platform::HWND GetNotifyWindow() const { return notifyWindow; }
    const CPrefetchRootArray& GetRoots() const { return roots; }
    const CPrefetchUrlMap& GetUrlMap() const { return urlMap; }
    const CPrefetchUrlArray& GetUrls() const { return urls; }
    const CPrefetchUrlCache& GetBatch() const { return batch; }
    const CBaseLoaderArray& GetLoaders() const { return loaders; }
    const std::string& GetRobotsUrl() const { return robotsUrl; }

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

  protected:
    void ServiceLoaders();
    void PurgeQueue();
    void StartNextLoad();
    CBaseLoader* AcquireLoader();
    bool LoadGateOpen();
    void OnLoaderFinished(CBaseLoader& loader);
    void AddPageLinks(CBaseLoader& loader, CPrefetchUrl& page);
    /// Puts the pages the page names as its next ones first among its page links, in order.
    void PutNextPagesFirst(CPrefetchUrl& page, const std::vector<std::string>& texts);
    void StopAllLoaders();
    void RecordTimeSaved(int ms);
    /// The URL of this text, created (and counted in creation order) when new.
    CPrefetchUrl* FindOrAddUrl(const std::string& url, bool isPage);
    /// Notifies the main dialog and waits until it has handled the notification.
    void SendUi(uint32_t code, const void* object);

    std::string windowTitle;
    platform::HWND notifyWindow = 0;
    uint8_t enabled = 1;
    uint8_t prefetchImages = 1;
    uint8_t waitAfterBegin = 0;
    uint8_t waitAfterComplete = 0;
    uint32_t beginTick;
    uint32_t completeTick;
    CPrefetchUrlMap urlMap;
    CPrefetchUrlArray urls;
    CPrefetchRootArray roots;
    CPrefetchUrlCache batch;
    CBaseLoaderArray loaders; // after the URLs: destroyed first, while they still exist
    uint32_t lastStartTick = 0;
    std::string robotsUrl;
    uint32_t prefetchedHits = 0;
    uint32_t pagesLoadedByProgram = 0;
    uint32_t pagesLoadedByUser = 0;
    std::deque<int> recentSavings;

  private:
    CPrefetchRoot* NewRoot(CPrefetchUrl* page, int depth, bool sameServerOnly);
    void BoundRoots(const CPrefetchRoot* added);
    void RequestRobots(const CPrefetchRoot& root);
    bool HasFreeSlot() const;
    int CountRunningLoaders() const;
    void MeasureLine(const CBaseLoader& finished);
    /// The load of the page the user opened: its size over the time it took the browser.
    void MeasureShownPage(const CBaseLoader& finished);
    /// At a click: loads that shared the line and none of which arrived tell a line too slow
    /// for that many; half as many run from then on, until finished loads measure it.
    void ShareLessIfNothingArrived();
    bool AccelerateNowUnguarded(const std::string& url, int depth, bool sameServerOnly);
    CPrefetchUrl* TakeRobotsUrl();
    CPrefetchUrl* NextAllowedCandidate();
    bool ServiceLoader(CBaseLoader& loader);
    void OnRobotsLoaded(CBaseLoader& loader, CPrefetchUrl& url);
    void OnLoadSucceeded(CBaseLoader& loader, CPrefetchUrl& url);
    int AddLinks(CPrefetchUrl& page, const std::vector<std::string>& texts, bool isPage,
                 std::unordered_set<const CPrefetchUrl*>& known);
    void RequeueAborted();
    /// Clears the wait-for-browser flags whose "Wait for browser before prefetching" is over.
    void ExpireBrowserWaits();
    void PostUi(uint32_t code, const void* object, std::string text = {}, std::string text2 = {});

    const IModemStatus* modem = nullptr;
    uint32_t lineRate = 0;
    /// Until loads measure the line: the bytes a second the user's last page came at, from
    /// its size and the time from its navigation's start to its arrival; 0 when unknown.
    uint32_t shownPageRate = 0;
    uint32_t navigationBeginTick = 0;
    bool navigationBegun = false; ///< a navigation began and has not completed yet
    uint32_t shownPageMs = 0;     ///< how long the last page took to arrive; 0 when unknown
    bool arrivedSinceClick = false; ///< a load finished since the last navigation began
    std::string shownPage;          ///< the last page the user opened, as a root's URL
};
