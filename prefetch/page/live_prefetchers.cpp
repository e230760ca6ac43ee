/*
 * Finds the current prefetchers through the main dialog and tells whether a kept address still
 * belongs to one of them. The array is read anew on each call, and without a main dialog it holds
 * three nulls, so every look-up then fails.
 */
#include "prefetch/page/live_prefetchers.h"

#include "prefetch/queue/prefetch_root.h"
#include "prefetch/prefetcher.h"
#include "pagekit/main_dialog_api.h"

std::array<CPrefetcher*, 3> ThePrefetchers() {
    CMainDialogApi* main = MainDialog();
    if (main == nullptr)
        return {nullptr, nullptr, nullptr};
    return {main->PrefetcherIe(), main->PrefetcherNs(), main->PrefetcherWeb()};
}

bool IsLivePrefetcher(const CPrefetcher* prefetcher) {
    if (prefetcher == nullptr)
        return false;
    for (CPrefetcher* live : ThePrefetchers())
        if (live == prefetcher)
            return true;
    return false;
}

CPrefetchRoot* FindLiveRoot(const void* root) {
    if (root == nullptr)
        return nullptr;
    // A look-up in each prefetcher's index: the tab asks for every row it refreshes.
    const auto* candidate = static_cast<const CPrefetchRoot*>(root);
    for (CPrefetcher* prefetcher : ThePrefetchers()) {
        // Constness is dropped only for an address that an index still holds, so the caller can
        // have that root changed or removed.
        if (prefetcher != nullptr && prefetcher->GetRoots().Contains(candidate))
            return const_cast<CPrefetchRoot*>(candidate);
    }
    return nullptr;
}
