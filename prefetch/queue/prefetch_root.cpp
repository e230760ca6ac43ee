#include "prefetch/queue/prefetch_root.h"

#include "app/url_helpers.h"
#include "prefetch/queue/prefetch_url.h"
#include "prefetch/queue/prefetch_url_cache.h"

CPrefetchRoot::CPrefetchRoot(CPrefetcher* owner, CPrefetchUrl* page, int depth, bool sameServerOnly)
    : owner(owner), page(page), serverPrefix(), sameServerOnly(sameServerOnly ? 1 : 0),
      depth(depth) {
    if (!GetServerPrefix(page->url, serverPrefix))
        serverPrefix.clear();
}

namespace {
uint32_t expansionCount = 0; // main thread only
} // namespace

bool CPrefetchRoot::CollectPass(CPrefetchUrlCache& batch, bool demoted) {
    collectPass = ++expansionCount;
    if (collectPass == 0) // wrapped: 0 is what a new URL holds
        collectPass = ++expansionCount;
    takeDemoted = demoted ? 1 : 0;
    return page->Collect(*this, batch, depth);
}

bool CPrefetchRoot::Expand(CPrefetchUrlCache& batch) {
    if (page->state == UrlState::NotLoaded) {
        if (!batch.Contains(page) && page->IsEligible(*this) && !batch.Add(page))
            return false;
        visited = 1;
        return true;
    }
    if (!imagesSeen) {
        imagesSeen = 1;
        // The browser has shown the images of a page the user opened. Those of a page named
        // for Accelerate Now were never fetched: they stay candidates like any other link.
        if (!accelerateNow)
            page->MarkImagesSeen();
    }
    complete = 1;
    // The demoted URLs come after all the others of this root, in a second pass that runs
    // only when the first one left some out.
    skippedDemoted = 0;
    if (!CollectPass(batch, false))
        return false;
    if (skippedDemoted && !CollectPass(batch, true))
        return false;
    visited = 1;
    return true;
}

void CPrefetchRoot::GetServerName(std::string& name) const {
    if (!::GetServerName(page->url, name))
        name.clear();
}
