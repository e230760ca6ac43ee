#pragma once

#include "prefetch/prefetch_url_array.h"

#include <cstdint>
#include <string>

class CFilter;
class CPrefetcher;
class CPrefetchRoot;
class CPrefetchUrlCache;

enum class UrlState : uint32_t { NotLoaded = 0, Loading = 1, Done = 2 };

/// One URL a prefetcher has met, with the pages and images it links to. The prefetcher's URL
/// map owns it; the link arrays only point at other URLs of the same map.
class CPrefetchUrl {
  public:
    CPrefetchUrl(CPrefetcher* owner, std::string url, bool isPage);
    virtual ~CPrefetchUrl() = default;
    CPrefetchUrl(const CPrefetchUrl&) = delete;
    CPrefetchUrl& operator=(const CPrefetchUrl&) = delete;

    /// Records a child link; false for null, for this URL itself and for a duplicate.
    bool AddLink(CPrefetchUrl* child, bool childIsPage);
    void MarkLoading() { state = UrlState::Loading; }
    void MarkLoaded(const std::string& newTitle, bool frames, bool page, uint32_t newBytes,
                    uint32_t newLoadMs);
    void MarkFailed();
    /// An aborted load: Loading goes back to NotLoaded, any other state stays.
    void CancelLoading();
    /// Done without a load (images the browser has already shown).
    void MarkSeen() { state = UrlState::Done; }
    void RetryIfFailed();
    /// Forgets a finished load and its links so the page is loaded and parsed again.
    void Reset();
    /// The load time of this URL and of its images: what a hit on it saved the user.
    int TimeSavedMs() const;
    bool References(const CPrefetchUrl* other) const;
    void MarkImagesSeen();

    bool IsEligible(CPrefetchRoot& root);
    /// Asks the filter again right before a load. A URL it now blocks is kept out of the
    /// batch for as long as the block lasts: for good when a lasting rule blocks it (robots.txt
    /// rules that came after the cached verdict), while its server is bad otherwise.
    bool PassesFilter(CFilter& filter);
    /// Adds the eligible URLs below this one to the batch; false once the batch is full.
    bool Collect(CPrefetchRoot& root, CPrefetchUrlCache& batch, int level);

    CPrefetcher* owner;
    CPrefetchUrlArray pageLinks;
    CPrefetchUrlArray imageLinks;
    UrlState state = UrlState::NotLoaded;
    std::string url;
    std::string title;
    uint8_t hasFrames = 0;
    uint8_t failed = 0;
    uint8_t isPage;
    uint8_t allowed = 0;
    uint32_t bytes = 0;
    uint32_t loadMs = 0;
    uint32_t filterEpoch = 0;
    uint8_t serverBlocked = 0; ///< its server was bad at the last check before a load

  private:
    bool PrefetchImages() const;
    bool CollectLinks(CPrefetchRoot& root, CPrefetchUrlCache& batch, int level);

    // The last expansion that collected below this URL, and how deep: collecting again at
    // that depth or less within the same expansion adds nothing, so it is skipped. This
    // keeps a fill linear in the links instead of in the paths through them.
    uint32_t collectPass = 0;
    int32_t collectLevel = 0;
};
