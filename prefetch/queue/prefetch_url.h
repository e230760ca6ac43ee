#pragma once

#include "prefetch/html/compact_text.h"
#include "prefetch/queue/prefetch_url_array.h"

#include <cstdint>
#include <string>

class CFilter;
class CPrefetcher;
class CPrefetchRoot;
class CPrefetchUrlCache;

enum class UrlState : uint8_t { NotLoaded = 0, Loading = 1, Done = 2 };

/// One URL a prefetcher has met, with the pages and images it links to. The prefetcher's URL
/// map owns it; the link arrays only point at other URLs of the same map.
///
/// A prefetcher holds up to ten thousand of these, so they are kept small: no virtual
/// functions, the flags in single bits, each text in one pointer.
class CPrefetchUrl final {
  public:
    static constexpr uint8_t kDemotingStops = 2;

    /// `owner` is the prefetcher that makes the URL. It is not kept: the roots the URL is
    /// collected for serve the same prefetcher, and its wish for images is read from them.
    CPrefetchUrl(CPrefetcher* owner, std::string_view url, bool isPage);
    CPrefetchUrl(const CPrefetchUrl&) = delete;
    CPrefetchUrl& operator=(const CPrefetchUrl&) = delete;

    /// Records a child link; false for null, for this URL itself and for a duplicate.
    bool AddLink(CPrefetchUrl* child, bool childIsPage);
    /// Gives back the room the link arrays grew into, once a page's links are all recorded.
    void CompactLinks();
    void MarkLoading() { state = UrlState::Loading; }
    void MarkLoaded(std::string_view newTitle, bool frames, bool page, uint32_t newBytes,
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
    /// A navigation stopped its load, which had run long enough to arrive.
    void CountStop();
    /// Loaded after the other candidates of its root: its loads keep being stopped by the
    /// user's clicks (too long for the time between them).
    bool IsDemoted() const { return stops >= kDemotingStops; }

    bool IsEligible(CPrefetchRoot& root);
    /// Asks the filter again right before a load. A URL it now blocks is kept out of the
    /// batch for as long as the block lasts: for good when a lasting rule blocks it (robots.txt
    /// rules that came after the cached verdict), while its server is bad otherwise.
    bool PassesFilter(CFilter& filter);
    /// Adds the eligible URLs below this one to the batch; false once the batch is full.
    bool Collect(CPrefetchRoot& root, CPrefetchUrlCache& batch, int level);

    const CCompactText url; ///< also its key in the URL map, which is why it never changes
    CCompactText title;
    CPrefetchUrlArray pageLinks;
    CPrefetchUrlArray imageLinks;
    uint32_t bytes = 0;
    uint32_t loadMs = 0;
    uint32_t filterEpoch = 0;
    UrlState state = UrlState::NotLoaded;
    uint8_t hasFrames : 1 = 0;
    uint8_t failed : 1 = 0;
    uint8_t isPage : 1;
    uint8_t allowed : 1 = 0;
    uint8_t serverBlocked : 1 = 0; ///< its server was bad at the last check before a load
    uint8_t purged : 1 = 0;        ///< taken out by the running purge, deleted at its end
    uint8_t stops = 0; ///< long loads a navigation stopped, up to 255

  private:
    static bool PrefetchImages(const CPrefetchRoot& root);
    bool CollectLinks(CPrefetchRoot& root, CPrefetchUrlCache& batch, int level);

    // The last expansion that collected below this URL, and how deep: collecting again at
    // that depth or less within the same expansion adds nothing, so it is skipped. This
    // keeps a fill linear in the links instead of in the paths through them.
    int8_t collectLevel = 0;
    uint32_t collectPass = 0;
};
