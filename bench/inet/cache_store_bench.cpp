// Cost of one store of a 10 KB response into the Internet cache, by the number of entries
// the cache already holds (100, 10 000, 50 000): below its limit (BM_CacheStore, each store
// replaces one of the entries) and at its limit (BM_CacheStoreAtLimit, each store adds an
// entry and the least recently used ones leave, so trimming is part of the cost). Then a
// response read through the transfer service, which hands it to the cache's store thread:
// what the reader waits for (BM_HandOver) and how long after that the entry is in place for
// other processes (BM_HandedOverUntilInPlace). The cache lives in a fresh directory below
// $TMPDIR (default /tmp), filled once per entry count.
#include "platform/inet/cache/cache_store_queue.h"
#include "platform/inet/cache/cache_writer.h"
#include "platform/inet/cache/url_cache.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using platform::UrlCache;

const std::string kHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
const std::string kBody(10 * 1024, 'x');

std::string Url(int64_t number) {
    return "http://bench.test/page" + std::to_string(number) + ".html";
}

// A cache directory removed when the program ends.
class BenchDir {
  public:
    BenchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw-cache-bench-XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~BenchDir() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The directory of a cache filled with `entries` entries, made once per count and kind.
const std::string& FilledCache(int64_t entries, bool atLimit) {
    static std::map<std::pair<int64_t, bool>, std::unique_ptr<BenchDir>> dirs;
    auto& dir = dirs[{entries, atLimit}];
    if (!dir) {
        dir = std::make_unique<BenchDir>();
        UrlCache cache(dir->Path() + "/cache", UINT64_MAX / 2);
        for (int64_t i = 0; i < entries; ++i)
            cache.Store(Url(i), kHeaders, kBody);
    }
    return dir->Path();
}

uint64_t EntrySize() {
    return UrlCache::EncodeHead(UrlCache::CacheKey(Url(1000000)), kHeaders, 0).size() +
           kBody.size();
}

void BM_CacheStore(benchmark::State& state) {
    const int64_t entries = state.range(0);
    UrlCache cache(FilledCache(entries, false) + "/cache", UINT64_MAX / 2);
    int64_t next = 0;
    for (auto _ : state) {
        if (!cache.Store(Url(next++ % entries), kHeaders, kBody))
            state.SkipWithError("store failed");
    }
    state.counters["entries"] = static_cast<double>(cache.Enumerate().size());
}
BENCHMARK(BM_CacheStore)->Arg(100)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_CacheStoreAtLimit(benchmark::State& state) {
    const int64_t entries = state.range(0);
    UrlCache cache(FilledCache(entries, true) + "/cache", EntrySize() * entries);
    static int64_t next = 1000000;
    for (auto _ : state) {
        if (!cache.Store(Url(next++), kHeaders, kBody))
            state.SkipWithError("store failed");
    }
    state.counters["entries"] = static_cast<double>(cache.Enumerate().size());
}
// A trim takes the cache down to nine tenths of its limit, so one comes every tenth of the
// entries: the iterations cover two of them, and each figure is the cost of a store with
// its share of the trims.
BENCHMARK(BM_CacheStoreAtLimit)->Arg(100)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheStoreAtLimit)->Arg(10000)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheStoreAtLimit)->Arg(50000)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// The reader's side: the response collected and handed over, as the service does after the
// last byte; the entry before it is in place first, so each hand-over finds the thread free.
void BM_HandOver(benchmark::State& state) {
    const int64_t entries = state.range(0);
    auto cache =
        std::make_shared<const UrlCache>(FilledCache(entries, false) + "/cache", UINT64_MAX / 2);
    int64_t next = 0;
    for (auto _ : state) {
        platform::CacheWriter writer;
        if (!writer.Begin(cache, Url(next++ % entries), kHeaders))
            state.SkipWithError("begin failed");
        writer.Append(kBody.data(), kBody.size());
        writer.Commit();
        state.PauseTiming();
        platform::CacheStoreQueue::Flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HandOver)->Arg(10000)->Unit(benchmark::kMicrosecond);

// From the hand-over until the entry is in place: how much later another process finds it.
void BM_HandedOverUntilInPlace(benchmark::State& state) {
    const int64_t entries = state.range(0);
    auto cache =
        std::make_shared<const UrlCache>(FilledCache(entries, false) + "/cache", UINT64_MAX / 2);
    int64_t next = 0;
    for (auto _ : state) {
        platform::CacheWriter writer;
        writer.Begin(cache, Url(next++ % entries), kHeaders);
        writer.Append(kBody.data(), kBody.size());
        writer.Commit();
        const auto start = std::chrono::steady_clock::now();
        platform::CacheStoreQueue::Flush();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_HandedOverUntilInPlace)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
