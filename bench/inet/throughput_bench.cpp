// Download speed of the Internet transfer service: one GET of TW_BENCH_URL read to the end
// in pieces of 4 KB (what the loaders read) and 64 KB. Run by throughput.sh, which serves a
// large file on 127.0.0.1 and compares the result with the curl command line tool.
#include "platform/inet/internet.h"
#include "platform/inet/url.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace platform;

void BM_ServiceDownload(benchmark::State& state) {
    const char* url = std::getenv("TW_BENCH_URL");
    UrlComponents parts;
    if (!url || !CrackUrl(url, parts)) {
        state.SkipWithError("set TW_BENCH_URL to an http:// URL");
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    HINTERNET session = InternetOpen("");
    int64_t total = 0;
    for (auto _ : state) {
        HINTERNET connection =
            InternetConnect(session, parts.hostName, parts.port, "", "", INTERNET_SERVICE_HTTP);
        HINTERNET request = HttpOpenRequest(connection, "", parts.urlPath, "HTTP/1.0", "",
                                            {"Accept: */* \r"}, INTERNET_FLAG_KEEP_CONNECTION);
        if (!HttpSendRequest(request)) {
            state.SkipWithError("request failed");
            break;
        }
        DWORD read = 0;
        while (InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), read) &&
               read > 0)
            total += read;
        InternetCloseHandle(connection);
    }
    state.SetBytesProcessed(total);
    InternetCloseHandle(session);
}
BENCHMARK(BM_ServiceDownload)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
