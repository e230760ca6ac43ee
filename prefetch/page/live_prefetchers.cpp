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
    for (CPrefetcher* prefetcher : ThePrefetchers()) {
        if (prefetcher == nullptr)
            continue;
        for (const auto& held : prefetcher->GetRoots())
            if (held.get() == root)
                return held.get();
    }
    return nullptr;
}
