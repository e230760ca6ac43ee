/*
 * Searches a list of borrowed URL pointers and feeds a batch from it. CollectEligible offers the
 * entries themselves, while CollectDeep descends through each entry's Collect; a false from either
 * stops the walk early.
 */
#include "prefetch/prefetch_url_array.h"

#include "prefetch/prefetch_root.h"
#include "prefetch/prefetch_url.h"
#include "prefetch/prefetch_url_cache.h"

#include <algorithm>

bool CPrefetchUrlArray::AddUnique(CPrefetchUrl* url) {
    if (Contains(url))
        return false;
    items.push_back(url);
    return true;
}

int CPrefetchUrlArray::Find(const CPrefetchUrl* url) const {
    // Compares addresses, not URL text, in linear time.
    auto it = std::find(items.begin(), items.end(), url);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

bool CPrefetchUrlArray::CollectEligible(CPrefetchRoot& root, CPrefetchUrlCache& batch) const {
    for (CPrefetchUrl* url : items) {
        // Comes before the eligibility test, so a skipped entry still keeps the root incomplete.
        if (url->state == UrlState::NotLoaded)
            root.complete = 0;
        if (!url->IsEligible(root) || batch.Contains(url))
            continue;
        if (!batch.Add(url))
            return false;
    }
    return true;
}

bool CPrefetchUrlArray::CollectDeep(CPrefetchRoot& root, CPrefetchUrlCache& batch,
                                    int level) const {
    for (CPrefetchUrl* url : items) {
        if (!url->Collect(root, batch, level))
            return false;
    }
    return true;
}
