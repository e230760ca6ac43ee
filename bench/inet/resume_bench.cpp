// What a page costs the line when its load is broken off again and again before it ends,
// as a prefetch is stopped at every click of the user: each attempt reads the page for
// TW_BENCH_CUT_MS milliseconds, then closes the request, until one attempt gets to its end
// (at most TW_BENCH_ATTEMPTS). With the cache (range 0 = 1) an attempt asks only for the
// rest of the body; with INTERNET_FLAG_RELOAD (0) every attempt starts from zero, as the
// transfer service did before it resumed. Run by resume.sh, which serves the page on a
// simulated line and counts the bytes the server wrote.
#include "platform/inet/internet.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace platform;

uint64_t Setting(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text ? std::strtoull(text, nullptr, 10) : fallback;
}

// One attempt: true when the body came to its end.
bool Attempt(HINTERNET session, const std::string& url, DWORD flags, uint64_t cutMs) {
    const auto cut = std::chrono::steady_clock::now() + std::chrono::milliseconds(cutMs);
    HINTERNET request = InternetOpenUrl(session, url, {}, flags);
    if (!request)
        return false;
    std::vector<char> buffer(4096);
    bool ended = false;
    DWORD read = 0;
    while (std::chrono::steady_clock::now() < cut &&
           InternetReadFile(request, buffer.data(), 4096, read)) {
        if (read == 0) {
            ended = true;
            break;
        }
    }
    InternetCloseHandle(request);
    return ended;
}

void BM_InterruptedPage(benchmark::State& state) {
    const char* url = std::getenv("TW_BENCH_URL");
    if (!url) {
        state.SkipWithError("set TW_BENCH_URL to the page");
        return;
    }
    const uint64_t cut = Setting("TW_BENCH_CUT_MS", 600);
    const uint64_t attempts = Setting("TW_BENCH_ATTEMPTS", 12);
    const DWORD flags = state.range(0) ? 0 : INTERNET_FLAG_RELOAD;
    HINTERNET session = InternetOpen("");
    uint64_t made = 0;
    bool loaded = false;
    for (auto _ : state) {
        while (!loaded && made < attempts) {
            ++made;
            loaded = Attempt(session, url, flags, cut);
        }
    }
    InternetCloseHandle(session);
    state.counters["attempts"] = static_cast<double>(made);
    state.counters["loaded"] = loaded ? 1 : 0;
}
BENCHMARK(BM_InterruptedPage)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The page the browser has just shown, read again by the Internet Explorer prefetcher for its
// links: with the cache (1) it is served from there (or asked about, when it states no
// freshness); with INTERNET_FLAG_RELOAD (0) it crosses the line a second time, as before.
void BM_PageJustShown(benchmark::State& state) {
    const char* url = std::getenv("TW_BENCH_URL");
    if (!url) {
        state.SkipWithError("set TW_BENCH_URL to the page");
        return;
    }
    HINTERNET session = InternetOpen("");
    bool loaded = false;
    for (auto _ : state)
        loaded = Attempt(session, url, 0, 600000) &&
                 Attempt(session, url, state.range(0) ? 0 : INTERNET_FLAG_RELOAD, 600000);
    InternetCloseHandle(session);
    state.counters["loaded"] = loaded ? 1 : 0;
}
BENCHMARK(BM_PageJustShown)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
