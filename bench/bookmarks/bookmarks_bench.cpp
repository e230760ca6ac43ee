// A bookmark tree of 50 000 items and a navigated history of 100 000 entries: how long the
// program takes to load and save them, and to update them as the user browses.
//   tw_bench_bookmarks [--benchmark_filter=...]
// It runs in a temporary TARNWICK_HOME of its own (the history lives in the registry).
#include "app/lib_registry.h"
#include "app/options.h"
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_file.h"
#include "bookmarks/bookmark_store.h"
#include "bookmarks/exchange_report.h"
#include "bookmarks/navigated_history.h"
#include "bookmarks/netscape_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kItems = 50000;
constexpr int kHistory = 100000;

// The first call creates the folder and points TARNWICK_HOME at it; later calls return the same
// path.
std::string Dir() {
    static const std::string dir = [] {
        std::string path = std::filesystem::temp_directory_path() / "tw-bench-bookmarks-XXXXXX";
        // mkdtemp fills in the X's inside `path` and returns a pointer into it, so the result is
        // copied before `path` goes.
        char* made = mkdtemp(path.data());
        setenv("TARNWICK_HOME", made, 1);
        return std::string(made);
    }();
    return dir;
}

/// 50 000 items in 500 folders of 100, two levels deep (50 groups of 10 folders).
std::unique_ptr<CBookmark> MakeTree() {
    // Below the root come 50 groups, 500 folders and 50 000 pages, 50 550 nodes in all.
    auto root = std::make_unique<CBookmark>(nullptr, "root");
    for (int g = 0; g < 50; ++g) {
        auto* group = new CBookmark(nullptr, "Group " + std::to_string(g));
        root->AddChild(group);
        for (int f = 0; f < 10; ++f) {
            auto* folder = new CBookmark(nullptr, "Folder " + std::to_string(f));
            group->AddChild(folder);
            for (int i = 0; i < kItems / 500; ++i) {
                // Numbers the pages 0 to 49999 without a gap: the last is (49 * 10 + 9) * 100 +
                // 99. The factor 100 has to equal kItems / 500, or numbers would repeat or be
                // skipped.
                const std::string n = std::to_string((g * 10 + f) * 100 + i);
                folder->AddChild(new CBookmark(nullptr, "Page number " + n,
                                               "http://site" + n + ".example/path/page.html"));
            }
        }
    }
    return root;
}

void SaveTree(benchmark::State& state) {
    // Built outside the loop, so the time is that of Save alone.
    auto root = MakeTree();
    CBookmarkStore store(Dir());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Save(*root));
}

void LoadTree(benchmark::State& state) {
    auto root = MakeTree();
    CBookmarkStore store(Dir());
    // Gives the loop a file to load; this save is not timed.
    store.Save(*root);
    CBookmark loaded(nullptr, "root");
    for (auto _ : state) {
        store.Load(loaded);
        // The count is taken inside the loop, so its cost is part of the reported time.
        benchmark::DoNotOptimize(loaded.CountDescendants());
    }
    state.counters["items"] = static_cast<double>(loaded.CountDescendants());
}

/// What one navigation costs the tree: stamping the visit dates and looking the URL up.
void UpdateTreeOnNavigation(benchmark::State& state) {
    auto root = MakeTree();
    int n = 0;
    for (auto _ : state) {
        // Goes through the page URLs in turn and starts again after 50 000. The text must match
        // the one MakeTree builds, or the lookups would search for pages that are not there.
        const std::string url =
            "http://site" + std::to_string(n++ % kItems) + ".example/path/page.html";
        root->MarkVisited(url, 1700000000);
        benchmark::DoNotOptimize(root->FindByUrl(url));
    }
}

void ExportImportNetscape(benchmark::State& state) {
    auto root = MakeTree();
    for (auto _ : state) {
        // A new tree for each round keeps one import from landing on top of another. Writing and
        // parsing are timed together.
        CBookmark back(nullptr, "root");
        CExchangeReport report;
        std::string error;
        CNetscapeFile::Parse(CNetscapeFile::Write(*root), back, report, error);
        benchmark::DoNotOptimize(back.CountDescendants());
    }
}

/// 100 000 stored entries, written once as a saved history leaves them.
void SeedHistory() {
    // The library may call a benchmark function several times and two benchmarks need these
    // entries, so they are written once per process.
    static bool seeded = false;
    if (seeded)
        return;
    seeded = true;
    // Sets TARNWICK_HOME before the registry is opened below.
    Dir();
    CLibRegistry key;
    key.Open(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main\\Navigated", true,
             false);
    char name[16];
    for (int i = 0; i < kHistory; ++i) {
        std::snprintf(name, sizeof name, "%08d", i);
        key.WriteText(name, std::to_string(i % 7 + 1) + ";http://visited" + std::to_string(i) +
                                ".example/;Title " + std::to_string(i) + ";");
    }
    key.WriteNumber("count", static_cast<uint32_t>(kHistory));
}

void LoadHistory(benchmark::State& state) {
    SeedHistory();
    for (auto _ : state) {
        // Created inside the loop so that each load starts from an empty history; its destruction
        // is timed too.
        CNavigatedHistory history;
        history.Load();
        state.counters["entries"] = static_cast<double>(history.Entries().Size());
    }
}

void SaveHistory(benchmark::State& state) {
    SeedHistory();
    CNavigatedHistory history;
    // Loaded once beforehand, so the loop times saving only.
    history.Load();
    for (auto _ : state)
        benchmark::DoNotOptimize(history.Save(true));
    state.counters["entries"] = static_cast<double>(history.Entries().Size());
}

void UpdateHistory(benchmark::State& state) {
    CNavigatedHistory history;
    for (int i = 0; i < 499; ++i)
        history.OnNavigated("http://visited" + std::to_string(i) + ".example/", "t");
    int n = 0;
    // On the first pass over the 1000 URLs the first 499 repeat those entered above and the other
    // 501 are new, so both kinds of update are measured.
    for (auto _ : state)
        history.OnNavigated("http://visited" + std::to_string(n++ % 1000) + ".example/", "t");
}

} // namespace

BENCHMARK(SaveTree)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTree)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateTreeOnNavigation)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExportImportNetscape)->Unit(benchmark::kMillisecond);
// Fixes the number of rounds at two instead of letting the library choose it.
BENCHMARK(LoadHistory)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(SaveHistory)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(UpdateHistory)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
