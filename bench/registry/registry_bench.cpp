// Cost of single registry operations on a database in a temporary home.
#include "platform/registry/registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace platform;

namespace {

// Times small groups of registry calls against a database in a throwaway home. The entry point
// names that home in the environment, runs the benchmarks and then deletes the directory. They
// share one key, which the helper here creates if needed and hands out as an open handle that its
// caller has to close.
HKEY BenchKey() {
    HKEY key = 0;
    RegCreateKey(HKEY_CURRENT_USER, "Software\\Bench", &key);
    return key;
}

// With two threads, each counts on its own but both write the same value, so the number read back
// may be the other thread's.
void WriteAndRead(benchmark::State& state) {
    HKEY key = BenchKey();
    DWORD i = 0;
    for (auto _ : state) {
        DWORD back = 0;
        RegSetDword(key, "Counter", ++i);
        RegGetDword(key, "Counter", back);
        benchmark::DoNotOptimize(back);
    }
    RegCloseKey(key);
}
BENCHMARK(WriteAndRead)->ThreadRange(1, 2)->UseRealTime();

void ReadString(benchmark::State& state) {
    HKEY key = BenchKey();
    // Written before the loop, so only the reads are timed.
    RegSetString(key, "Text", std::string(200, 'x'));
    std::string value;
    for (auto _ : state) {
        RegGetString(key, "Text", value);
        benchmark::DoNotOptimize(value);
    }
    RegCloseKey(key);
}
BENCHMARK(ReadString)->ThreadRange(1, 2)->UseRealTime();

// How the settings code reads: open the key by path, read, close.
void OpenReadClose(benchmark::State& state) {
    // Makes sure that the key and its value exist before the timed opens.
    HKEY key = BenchKey();
    RegSetDword(key, "Number", 1);
    RegCloseKey(key);
    for (auto _ : state) {
        DWORD value = 0;
        RegOpenKey(HKEY_CURRENT_USER, "Software\\Bench", RegAccess::Read, &key);
        RegGetDword(key, "Number", value);
        RegCloseKey(key);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(OpenReadClose);

} // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the X's in place, so afterwards the string holds the real path.
    std::string home = (std::filesystem::temp_directory_path() / "tw-bench-XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 1;
    setenv("TARNWICK_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
