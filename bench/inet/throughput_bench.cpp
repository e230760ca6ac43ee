// Time of one GET through the Internet transfer service, as the loaders make it: HTTP/1.1 with
// keep-alive, a URL of its own for every sample, the body read to the end in pieces of 4 KB (what
// the loaders read) or 64 KB, the request handle closed. Every sample is one transfer
// (Iterations(1)); all samples of a process share one session, so connections are reused as they
// are in a prefetch session. Run by throughput.sh, which serves files on 127.0.0.1, gives the URL
// in TW_BENCH_URL, asks for repetitions and compares the medians with the curl command line tool.
#include "platform/base/error.h"
#include "platform/inet/internet.h"
#include "platform/inet/url/url.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform;

// One session for the whole process, like a prefetch session that loads many pages.
HINTERNET Session() {
    static HINTERNET session = InternetOpen("");
    return session;
}

// state.range(1): 1 asks the service not to write the cache (INTERNET_FLAG_NO_CACHE_WRITE).
void BM_Transfer(benchmark::State& state) {
    const char* url = std::getenv("TW_BENCH_URL");
    UrlComponents parts;
    if (!url || !CrackUrl(url, parts)) {
        state.SkipWithError("set TW_BENCH_URL to an http:// URL");
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    HINTERNET connection =
        InternetConnect(Session(), parts.hostName, parts.port, "", "", INTERNET_SERVICE_HTTP);
    int64_t total = 0;
    // Every sample asks for a page of its own, as prefetching does (the server ignores the
    // query): each response is a new cache entry, as each of curl's is a new file.
    static int sample = 0;
    for (auto _ : state) {
        std::string target =
            parts.urlPath + "?s=" + std::to_string(getpid()) + "-" + std::to_string(++sample);
        HINTERNET request =
            HttpOpenRequest(connection, "", target, "HTTP/1.1", "", {"Accept: */* \r"},
                            INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI |
                                (state.range(1) ? INTERNET_FLAG_NO_CACHE_WRITE : 0));
        if (!HttpSendRequest(request)) {
            state.SkipWithError(("request failed: " + std::to_string(GetLastError())).c_str());
            break;
        }
        DWORD read = 0;
        while (InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), read) &&
               read > 0)
            total += read;
        InternetCloseHandle(request);
    }
    InternetCloseHandle(connection);
    state.SetBytesProcessed(total);
}
BENCHMARK(BM_Transfer)
    ->Args({4096, 0})
    ->Args({65536, 0})
    ->Args({4096, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
