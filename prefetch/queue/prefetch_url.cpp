/*
 * Holds the loading state of one queued address and its links to others, and picks from that graph
 * what to load next. Collect goes down the page links with a level that shrinks at each step, and
 * skips what the root's current pass has already covered. IsEligible decides whether a URL may
 * become a candidate; PassesFilter leaves behind verdicts that IsEligible uses later. The links
 * are plain pointers that own nothing, so a URL must be unlinked everywhere before it is deleted.
 */
#include "prefetch/queue/prefetch_url.h"

#include "app/options.h"
#include "prefetch/filters/filter.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url_cache.h"
#include "prefetch/prefetcher.h"

#include <algorithm>
#include <cstdint>
#include <limits>

CPrefetchUrl::CPrefetchUrl(CPrefetcher*, std::string_view text, bool isPage)
    : url(text), isPage(isPage ? 1 : 0) {}

bool CPrefetchUrl::AddLink(CPrefetchUrl* child, bool childIsPage) {
    if (!child || child == this)
        return false;
    return childIsPage ? pageLinks.AddUnique(child) : imageLinks.AddUnique(child);
}

void CPrefetchUrl::CompactLinks() {
    pageLinks.ShrinkToFit();
    imageLinks.ShrinkToFit();
}

void CPrefetchUrl::MarkLoaded(std::string_view newTitle, bool frames, bool page, uint32_t newBytes,
                              uint32_t newLoadMs) {
    title = newTitle;
    hasFrames = frames ? 1 : 0;
    // What arrived overrules what the link was taken for when the URL was created.
    isPage = page ? 1 : 0;
    bytes = newBytes;
    loadMs = newLoadMs;
    failed = 0;
    state = UrlState::Done;
}

// A failure counts as Done too, which keeps the URL from being picked again until RetryIfFailed or
// Reset returns it to NotLoaded.
void CPrefetchUrl::MarkFailed() {
    failed = 1;
    state = UrlState::Done;
}

void CPrefetchUrl::CancelLoading() {
    // Only a load under way is taken back; a result already recorded as Done stays.
    if (state == UrlState::Loading)
        state = UrlState::NotLoaded;
}

void CPrefetchUrl::CountStop() {
    // The count holds at 255 instead of wrapping round to 0.
    if (stops < UINT8_MAX)
        ++stops;
}

void CPrefetchUrl::RetryIfFailed() {
    if (state != UrlState::Done || !failed)
        return;
    state = UrlState::NotLoaded;
    failed = 0;
}

void CPrefetchUrl::Reset() {
    if (state != UrlState::Done)
        return;
    state = UrlState::NotLoaded;
    failed = 0;
    bytes = 0;
    loadMs = 0;
    // With the epoch at 0, any change counter above 0 makes IsEligible ask the filter rules
    // afresh.
    filterEpoch = 0;
    pageLinks.RemoveAll();
    imageLinks.RemoveAll();
}

// Adds the load times as if the files came one after another: a page of 400 ms with images of 150
// and 50 ms gives 600.
int CPrefetchUrl::TimeSavedMs() const {
    uint32_t total = loadMs;
    for (const CPrefetchUrl* image : imageLinks)
        total += image->loadMs;
    return static_cast<int>(total);
}

bool CPrefetchUrl::References(const CPrefetchUrl* other) const {
    if (!other)
        return false;
    // The type only says which list to try first. MarkLoaded can change isPage after the link was
    // filed, so the other list is searched as well.
    const CPrefetchUrlArray& first = other->isPage ? pageLinks : imageLinks;
    const CPrefetchUrlArray& second = other->isPage ? imageLinks : pageLinks;
    return first.Contains(other) || second.Contains(other);
}

void CPrefetchUrl::MarkImagesSeen() {
    for (CPrefetchUrl* image : imageLinks)
        image->MarkSeen();
}

bool CPrefetchUrl::PrefetchImages(const CPrefetchRoot& root) {
    return !root.owner || root.owner->GetPrefetchImages();
}

bool CPrefetchUrl::IsEligible(CPrefetchRoot& root) {
    if (state != UrlState::NotLoaded)
        return false;
    if (CFilter* filter = GetTheFilter()) {
        uint32_t counter = TheOptions().GetChangeCounter();
        // The rules are asked once per change of the options: with epoch 3 and counter 4 the
        // verdict is renewed and stamped 4, and later calls reuse it until the counter reaches 5.
        if (counter > filterEpoch) {
            filterEpoch = counter;
            // Only the lasting verdict is kept: a bad server's block runs out with time,
            // and the filter is asked again right before each load anyway.
            allowed = filter->IsBlockedByRules(url, isPage) ? 0 : 1;
        }
        if (!allowed)
            return false;
        if (serverBlocked) {
            // Asked only of the URLs found blocked before a load, so a fill stays cheap.
            if (filter->IsServerBad(url))
                return false;
            serverBlocked = 0;
        }
    }
    // This depends on the root asking, so it is tested on every call and not kept in `allowed`,
    // which all roots share.
    if (root.sameServerOnly && !url.View().starts_with(root.serverPrefix))
        return false;
    return true;
}

bool CPrefetchUrl::PassesFilter(CFilter& filter) {
    if (filter.IsBlockedByRules(url, isPage)) {
        // Stamping the verdict with the current counter lets IsEligible turn the URL down without
        // asking the rules again. A bad server gets a flag of its own below, because that block
        // can end without any change of options.
        allowed = 0;
        filterEpoch = TheOptions().GetChangeCounter();
        return false;
    }
    if (filter.IsServerBad(url)) {
        serverBlocked = 1;
        return false;
    }
    return true;
}

bool CPrefetchUrl::Collect(CPrefetchRoot& root, CPrefetchUrlCache& batch, int level) {
    if (batch.Contains(this))
        return true;
    // Reached at level 2 and met again in the same pass at level 1, the URL adds nothing new; met
    // at level 3 it is walked again, since its links now reach one level further. The mark is set
    // only after a full walk, so one cut short by a full batch does not count as done.
    if (collectPass == root.collectPass && collectLevel >= level)
        return true;
    if (!CollectLinks(root, batch, level))
        return false;
    collectPass = root.collectPass;
    // A deeper level than fits is kept as the deepest that fits: at worst collected again.
    collectLevel = static_cast<int8_t>(std::clamp<int>(level, std::numeric_limits<int8_t>::min(),
                                                       std::numeric_limits<int8_t>::max()));
    return true;
}

// False means the batch is full and ends the whole walk. At level 0 only images are taken. Both
// orders offer the page's direct links before going deeper, so near pages fill the batch ahead of
// distant ones; the option only decides whether images come after or before those direct page
// links.
bool CPrefetchUrl::CollectLinks(CPrefetchRoot& root, CPrefetchUrlCache& batch, int level) {
    const bool images = PrefetchImages(root);
    if (TheOptions().prefetchHtmlBeforeImages) {
        if (level > 0 && !pageLinks.CollectEligible(root, batch))
            return false;
        if (images && !imageLinks.CollectEligible(root, batch))
            return false;
        return level <= 0 || pageLinks.CollectDeep(root, batch, level - 1);
    }
    if (images && !imageLinks.CollectEligible(root, batch))
        return false;
    if (level <= 0)
        return true;
    return pageLinks.CollectEligible(root, batch) && pageLinks.CollectDeep(root, batch, level - 1);
}
