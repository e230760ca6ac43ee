// Size of the registry's write-ahead log under concurrent writers. Each run starts in a
// fresh home; every thread writes values of its own the way independent callers do (open,
// set, read back, close), and the largest size the WAL file reaches is reported.
#include "platform/registry/registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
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
    SampleWal();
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
