/*
 * Writes a plain text report on an Internet Explorer prefetcher to an open stream. Print runs the
 * four sections in a fixed order, and each reads its figures afresh, so they share only the
 * prefetcher reference. The cache section alone asks the platform's URL cache instead of the
 * prefetcher.
 */
#include "tools/demo/demo_report.h"

#include "browser/prefetcher_ie.h"
#include "platform/inet/url_cache.h"
#include "prefetch/prefetch_root.h"
#include "prefetch/prefetch_url.h"

namespace {

// A failed load also ends in the Done state, so only the `failed` flag tells the two apart. The
// longest name, "not loaded", just fills the ten columns of the queue listing.
const char* StateName(const CPrefetchUrl& url) {
    switch (url.state) {
    case UrlState::NotLoaded:
        return "not loaded";
    case UrlState::Loading:
        return "loading";
    case UrlState::Done:
        return url.failed ? "failed" : "done";
    }
    return "?";
}

} // namespace

void CDemoReport::Print(std::FILE* out) const {
    PrintQueue(out);
    PrintLoadedPages(out);
    PrintCache(out);
    PrintStatistics(out);
}

void CDemoReport::PrintQueue(std::FILE* out) const {
    std::fprintf(out, "\nQueue: %zu roots, %d URLs\n", prefetcher.GetRoots().GetCount(),
                 prefetcher.GetUrls().GetSize());
    for (const auto& root : prefetcher.GetRoots())
        std::fprintf(out, "  root  %s  (depth %d%s)\n", root->page->url.c_str(), root->depth,
                     root->complete ? ", complete" : "");
    for (const CPrefetchUrl* url : prefetcher.GetUrls())
        std::fprintf(out, "  %-10s  %-5s  %s\n", StateName(*url), url->isPage ? "page" : "image",
                     url->url.c_str());
}

void CDemoReport::PrintLoadedPages(std::FILE* out) const {
    std::fprintf(out, "\nPages loaded by the prefetcher: %u\n",
                 prefetcher.GetPagesLoadedByProgram());
    // The count above is the prefetcher's own counter, while these lines come from its URL list:
    // pages that finished without failing, images left out.
    for (const CPrefetchUrl* url : prefetcher.GetUrls()) {
        if (url->state != UrlState::Done || url->failed || !url->isPage)
            continue;
        std::fprintf(out, "  %-44s  %6u bytes  %5u ms  \"%s\"\n", url->url.c_str(), url->bytes,
                     url->loadMs, url->title.c_str());
    }
}

void CDemoReport::PrintCache(std::FILE* out) const {
    const std::vector<platform::UrlCacheEntry> entries = platform::UrlCache().Enumerate();
    std::fprintf(out, "\nInternet cache: %zu entries\n", entries.size());
    // The cast matches the size to %llu, whatever integer type the entry uses.
    for (const auto& entry : entries)
        std::fprintf(out, "  %6llu bytes  %s\n", static_cast<unsigned long long>(entry.bodySize),
                     entry.url.c_str());
}

void CDemoReport::PrintStatistics(std::FILE* out) const {
    std::fprintf(out, "\nPages opened by the user: %u\n", prefetcher.GetPagesLoadedByUser());
    std::fprintf(out, "Prefetched hits: %u\n", prefetcher.GetPrefetchedHits());
    std::fprintf(out, "Time saved: %.3f s per hit (mean of the last hits)\n",
                 prefetcher.GetPageSpeedIncrease());
}
