// The prefetcher's per-round work on a large queue: one OnTick, one FillBatch over 10000 URLs
// under 100 roots, one purge, and the memory a URL costs.
#include "app/options.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"
#include "prefetch/prefetcher.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>
#include <string>

namespace {

constexpr int kRoots = 100;
constexpr int kLinksPerRoot = 99; // 100 roots + 9900 links = 10000 URLs
constexpr int kLinksPerPage = 10;

std::string LinkName(int root, int link) {
    return "http://server" + std::to_string(root) + "/page" + std::to_string(link) + ".html";
}

/// A loader whose downloads end at once; each page links to pages not seen before, like an
/// endless site.
class InstantLoader : public CBaseLoader {
  protected:
    void LoadStep() override {}
    void WakeWorker() override {
        if (control == EndThread) {
            state = LoaderState::Exited;
            return;
        }
        success = 1;
        elapsedMs = 50;
        links.clear();
        for (int i = 0; i < kLinksPerPage; ++i)
            links.push_back(urlText + "/n" + std::to_string(i) + ".html");
        state = LoaderState::Finished;
    }
};

class BenchPrefetcher : public CPrefetcher {
  public:
    std::unique_ptr<CBaseLoader> CreateLoader() override {
        return std::make_unique<InstantLoader>();
    }
    bool IsBrowserBusy() override { return false; }

    /// 100 roots, each page linking to 99 pages of its server (and to 10 of its siblings).
    void Build(bool linksLoaded) {
        for (int r = 0; r < kRoots; ++r) {
            std::string rootUrl = "http://server" + std::to_string(r);
            AddNavigatedPage(rootUrl, {});
            CPrefetchUrl* page = urlMap.Lookup(rootUrl);
            page->MarkLoaded("", false, true, 0, 10);
            for (int l = 0; l < kLinksPerRoot; ++l)
                page->AddLink(FindOrAddUrl(LinkName(r, l), true), true);
            page->CompactLinks(); // as after a load
            for (int l = 0; linksLoaded && l < kLinksPerRoot; ++l) {
                CPrefetchUrl* child = urlMap.Lookup(LinkName(r, l));
                child->MarkLoaded("", false, true, 0, 10);
                for (int k = 1; k <= kLinksPerPage; ++k)
                    child->AddLink(urlMap.Lookup(LinkName(r, (l + k) % kLinksPerRoot)), true);
                child->CompactLinks();
            }
        }
    }
    void NewPass() {
        roots.ClearComplete();
        roots.ClearVisited();
    }
    void Purge() { PurgeQueue(); }
};

void UseDefaults() {
    TheOptions().AssignFrom(COptions());
    TheOptions().modemCheckingEnabled = 0;
}

// A fill that finds 40 candidates in the first root.
void BM_FillBatch_Fresh(benchmark::State& state) {
    UseDefaults();
    BenchPrefetcher prefetcher;
    prefetcher.Build(false);
    for (auto _ : state) {
        prefetcher.NewPass();
        benchmark::DoNotOptimize(prefetcher.FillBatch());
    }
}
BENCHMARK(BM_FillBatch_Fresh);

// The costly fill: every page is loaded, so three roots are walked "Max level deep" levels
// (the argument) and nothing is found.
void BM_FillBatch_AllLoaded(benchmark::State& state) {
    UseDefaults();
    TheOptions().maxLevelDeep = static_cast<int32_t>(state.range(0));
    BenchPrefetcher prefetcher;
    prefetcher.Build(true);
    for (auto _ : state) {
        prefetcher.NewPass();
        benchmark::DoNotOptimize(prefetcher.FillBatch());
    }
}
BENCHMARK(BM_FillBatch_AllLoaded)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

// Rounds of a running crawl: each services a finished load (10 new links), starts the next,
// and purges whenever the queue reaches 10000 URLs (amortized here).
void BM_OnTick(benchmark::State& state) {
    UseDefaults();
    BenchPrefetcher prefetcher;
    prefetcher.Build(false);
    for (auto _ : state)
        prefetcher.OnTick();
    state.counters["urls"] = static_cast<double>(prefetcher.GetUrls().GetSize());
}
BENCHMARK(BM_OnTick)->Iterations(20000);

// One purge of 1000 URLs out of 10000 under 100 loaded roots.
void BM_Purge(benchmark::State& state) {
    UseDefaults();
    for (auto _ : state) {
        state.PauseTiming();
        auto prefetcher = std::make_unique<BenchPrefetcher>();
        prefetcher->Build(true);
        state.ResumeTiming();
        prefetcher->Purge();
        state.PauseTiming();
        prefetcher.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Purge)->Unit(benchmark::kMillisecond)->Iterations(20);

// Heap bytes per URL: 10000 URLs of about 27 characters, each loaded page with 10 links (the
// roots with 99). "bytes_per_url" counts everything the queue holds on the heap, the text of
// the URLs included; "besides_text" is what remains after taking off the URL's characters
// (with their terminating zero), the figure that has to stay at or below 250.
void BM_MemoryPerUrl(benchmark::State& state) {
    UseDefaults();
    // Every block on the heap, where mallinfo2 counts it: large ones (the URL map's table)
    // would otherwise be mapped apart and left out.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    for (auto _ : state) {
        size_t before = mallinfo2().uordblks;
        auto prefetcher = std::make_unique<BenchPrefetcher>();
        prefetcher->Build(true);
        size_t after = mallinfo2().uordblks;
        const CPrefetchUrlArray& urls = prefetcher->GetUrls();
        double text = 0;
        for (const CPrefetchUrl* url : urls)
            text += static_cast<double>(url->url.size() + 1);
        const double count = urls.GetSize();
        const double perUrl = static_cast<double>(after - before) / count;
        state.counters["bytes_per_url"] = perUrl;
        state.counters["text_per_url"] = text / count;
        state.counters["besides_text"] = perUrl - text / count;
    }
}
BENCHMARK(BM_MemoryPerUrl)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
