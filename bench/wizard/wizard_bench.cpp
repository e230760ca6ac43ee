// The wizard's work on a page far larger than real ones: a 50 MB page with 100 000 links
// (the rest long text between them), and a page of 100 000 links to the same file name.
// Reports the time to collect the links, the time to name them all, and the process's peak
// resident memory after the run (maxrss), which must stay a small multiple of the page.
#include "download/wizard/dm_wiz_loader.h"
#include "download/wizard/dm_wiz_namer.h"
#include "platform/kernel/file.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kLinks = 100000;

/// A page of `links` anchors spread over `bytes` bytes; `sameName` makes every link end in
/// "index.html".
std::string WritePage(size_t bytes, int links, bool sameName) {
    const std::string path = platform::CreateTempFile("twbench");
    std::ofstream out(path, std::ios::binary);
    const size_t filler = bytes / static_cast<size_t>(links);
    const std::string text(filler > 80 ? filler - 80 : 1, 'x');
    for (int i = 0; i < links; ++i) {
        out << "<p>" << text << "</p><a href=\"/d" << i << "/"
            << (sameName ? std::string("index.html") : "file" + std::to_string(i) + ".zip")
            << "\">link " << i << "</a>\n";
    }
    return path;
}

double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_CollectLinks50Mb(benchmark::State& state) {
    const std::string path = WritePage(50u * 1024 * 1024, kLinks, false);
    std::atomic<bool> stop{false};
    size_t found = 0;
    for (auto _ : state) {
        CDmWizItems items;
        std::string error;
        CollectPageLinks(path, "http://example.org/", items, CDmWizLoader::kMaxItems, stop, error);
        found = items.size();
    }
    ::unlink(path.c_str());
    state.counters["links"] = static_cast<double>(found);
    state.counters["peak_rss_mb"] = PeakResidentMb();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 50 * 1024 * 1024);
}
BENCHMARK(BM_CollectLinks50Mb)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NameSameFileNames(benchmark::State& state) {
    CDmWizItems items;
    for (int i = 0; i < kLinks; ++i) {
        CDmWizItem item;
        item.URL = "http://example.org/d" + std::to_string(i) + "/index.html";
        items.Add(item);
    }
    for (auto _ : state) {
        CDmWizNamer namer;
        for (const CDmWizItem& item : items)
            benchmark::DoNotOptimize(namer.Assign(item, false));
    }
    state.counters["names"] = kLinks;
}
BENCHMARK(BM_NameSameFileNames)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
