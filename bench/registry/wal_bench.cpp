// Size of the registry's write-ahead log under concurrent writers. Each run starts in a
// fresh home; every thread writes values of its own the way independent callers do (open,
// set, read back, close), and the largest size the WAL file reaches is reported.
// With several threads the library's own time column is the run's wall time divided by the
// iterations of all threads together, which is a throughput, not what one operation takes:
// op_us is each thread's own time per operation (averaged over the threads) and ops_per_s
// counts the operations of all threads per second of the run.
#include "platform/registry/registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

using namespace platform;

namespace {

std::string runHome;
std::atomic<off_t> walMax{0};

void FreshHome(const benchmark::State&) {
    runHome = (std::filesystem::temp_directory_path() / "tw-wal-bench-XXXXXX").string();
    if (!mkdtemp(runHome.data()))
        std::abort();
    setenv("TARNWICK_HOME", runHome.c_str(), 1);
    walMax = 0;
}

void RemoveHome(const benchmark::State&) {
    std::error_code ec;
    std::filesystem::remove_all(runHome, ec);
}

void SampleWal() {
    struct stat info {};
    if (stat((runHome + "/registry.db-wal").c_str(), &info) != 0)
        return;
    off_t seen = walMax.load();
    while (info.st_size > seen && !walMax.compare_exchange_weak(seen, info.st_size)) {
    }
}

void ConcurrentWriters(benchmark::State& state) {
    std::string prefix = "t" + std::to_string(state.thread_index()) + "-";
    int64_t i = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HKEY key = 0;
        RegCreateKey(HKEY_CURRENT_USER, "Software\\WalBench", &key);
        DWORD back = 0;
        std::string name = prefix + std::to_string(i % 20000);
        RegSetDword(key, name, static_cast<DWORD>(i));
        RegGetDword(key, name, back);
        RegCloseKey(key);
        benchmark::DoNotOptimize(back);
        if (++i % 50 == 0)
            SampleWal();
    }
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - started;
    SampleWal();
    const double ops = static_cast<double>(state.iterations());
    state.counters["op_us"] = benchmark::Counter(spent.count() / ops, benchmark::Counter::kAvgThreads);
    state.counters["ops_per_s"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
    if (state.thread_index() == 0)
        state.counters["wal_max_MB"] = static_cast<double>(walMax.load()) / 1e6;
}
BENCHMARK(ConcurrentWriters)
    ->Setup(FreshHome)
    ->Teardown(RemoveHome)
    ->Iterations(20000)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
