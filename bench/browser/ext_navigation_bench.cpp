// The user's page in a real browser while the Chromium and Firefox prefetcher is loading the
// links of the page before, on a simulated 56 kbit/s line (7000 bytes a second shared, 300 ms
// before each answer): how long the page takes, against the same page with the prefetcher
// paused. Each round uses pages of its own, so nothing comes from the cache.
//
//   tw_ext_navigation_bench [--browser chromium|firefox] [--rounds N] [--extension DIR]
#include "app/options.h"
#include "browser/prefetcher_ext.h"
#include "platform/window/window.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/filters/filter.h"
#include "tests/fixtures/fixture_server.h"
#include "tools/remote_browser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Measures how long a page takes in a real browser over a slowed line, once with the prefetcher
// paused and once while it loads links. Main prepares a temporary home, starts the server,
// prefetcher and browser in that order, then runs pairs of rounds and prints the medians. Each
// round writes its pages as server scripts, opens the page with the links and then times the next
// page. Waiting goes through RunUntil, which keeps the prefetcher's messages and ticks running on
// this thread.
constexpr unsigned kLineBytesPerSecond = 7000;
constexpr unsigned kLatencyMs = 300;
constexpr int kLinks = 4;
// Four links of 40000 bytes need about 23 s of the 7000 bytes a second line, so they are still
// loading when the next page is opened.
constexpr int kLinkBytes = 40000;
// One second of line time plus 300 ms of latency, so about 1.3 s is the least this page can take
// alone.
constexpr int kPageBytes = 7000;

// Members are destroyed in reverse order, so the prefetcher goes before the server and the
// browser.
struct Bench {
    std::unique_ptr<tw::cdp::RemoteBrowser> browser;
    tw::test::FixtureServer server;
    CPrefetcherExt prefetcher;
    std::string scripts;

    // Drives the prefetcher until `done` is true or the limit passes. A plain sleep in its place
    // would stop the messages and ticks that the prefetcher gets from here.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        auto nextRound = Clock::now();
        while (Clock::now() < deadline) {
            platform::PumpMessages();
            if (done())
                return true;
            if (Clock::now() >= nextRound) {
                prefetcher.OnTick();
                prefetcher.OnSecondTick();
                // Advances from the planned time, not from now, so late ticks are made up one per
                // pass: if `done` blocks from 0 to 950 ms, the next three passes each tick.
                nextRound += 300ms;
            }
            std::this_thread::sleep_for(10ms);
        }
        // One last look, so a condition that came true during the final sleep still counts.
        return done();
    }

    void Script(const std::string& name, const std::string& directives, const std::string& body) {
        tw::test::FixtureServer::WriteScript(scripts, name,
                                             directives +
                                                 "REPLY\nHTTP/1.1 200 OK\nContent-Type: text/html\n"
                                                 "Cache-Control: max-age=3600\n\n" +
                                                 body);
    }

    int LoadingCount() const {
        int count = 0;
        const CBaseLoaderArray& loaders = prefetcher.GetLoaders();
        for (int i = 0; i < loaders.GetSize(); ++i)
            count += loaders[i]->GetState() == LoaderState::Loading;
        return count;
    }

    /// The time of the page from the browser's own navigation timing; -1 when it failed.
    int OpenAndTime(const std::string& url) {
        browser->Navigate(url);
        // Gives an empty string until the browser shows this very URL, fully loaded, so the timing
        // of the page before is not taken by mistake. loadEventEnd stays 0 until the load event
        // has finished. The URL is placed inside single quotes and must not contain one.
        const std::string expression =
            "(() => { const e = performance.getEntriesByType('navigation')[0];"
            " if (location.href !== '" +
            url +
            "' || document.readyState !== 'complete' ||"
            " !e || e.loadEventEnd <= 0) return '';"
            " return String(Math.round(e.loadEventEnd - e.startTime)); })()";
        std::string report;
        if (!RunUntil([&] { return !(report = browser->Evaluate(expression)).empty(); }, 120s))
            return -1;
        return std::atoi(report.c_str());
    }

    /// One round: the page before, whose links are being prefetched (or not), then the
    /// user's page; its time.
    int Round(int round, bool prefetching) {
        // Round 0 gives "0q" paused and "0p" prefetching, so the two runs and all rounds have
        // separate file names.
        const std::string tag = std::to_string(round) + (prefetching ? "p" : "q");
        std::string links;
        for (int i = 0; i < kLinks; ++i) {
            const std::string name = "link" + tag + "_" + std::to_string(i) + ".html";
            Script(name, "BODY_SIZE " + std::to_string(kLinkBytes) + "\n", "");
            links += "<a href=" + name + ">" + name + "</a> ";
        }
        Script("before" + tag + ".html", "", links);
        // No link leads to this page, so its time shows the competition for the line and not a
        // prefetched copy.
        Script("next" + tag + ".html", "BODY_SIZE " + std::to_string(kPageBytes) + "\n", "");
        if (prefetching)
            prefetcher.Resume();
        else
            prefetcher.Pause();
        if (OpenAndTime(server.BaseUrl() + "/before" + tag + ".html") < 0)
            return -1;
        // The user clicks while the prefetches run on the line.
        if (prefetching && !RunUntil([&] { return LoadingCount() >= 2; }, 60s))
            return -1;
        // The condition is never true, so this is a one-second pause that keeps the prefetcher
        // running. Both kinds of round have it, which keeps them comparable.
        RunUntil([] { return false; }, 1s);
        return OpenAndTime(server.BaseUrl() + "/next" + tag + ".html");
    }
};

// Sorts its own copy. With an even count it takes the upper middle value: 1300 and 1500 give 1500.
int Median(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    std::string name = "chromium";
    std::string extension = TW_EXTENSION_DIR;
    int rounds = 3;
    // Arguments are read in pairs, so a last name without a value is ignored, and an unknown name
    // is skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--browser")
            name = argv[i + 1];
        else if (arg == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--extension")
            extension = argv[i + 1];
    }
    std::string home = (std::filesystem::temp_directory_path() / "tw-bench-XXXXXX").string();
    // mkdtemp creates the folder and writes its real name over the X characters in `home`.
    if (!mkdtemp(home.data()))
        return 2;
    // Set before Bench is built, so code reading these variables from then on gets the temporary
    // folder.
    setenv("TARNWICK_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    Bench bench;
    bench.browser = tw::cdp::MakeRemoteBrowser(name, {TW_BRIDGE, extension});
    // A browser that is not installed counts as a skipped run and exits with 0, unlike a failed
    // start, which exits with 1.
    if (std::string missing = bench.browser->Missing(); !missing.empty()) {
        std::printf("%s is not here: %s\n", name.c_str(), missing.c_str());
        return 0;
    }
    TheOptions().AssignFrom(COptions());
    SetTheFilter(nullptr);
    bench.scripts = home + "/scripts";
    std::filesystem::create_directories(bench.scripts);
    bench.server.SetLine(kLineBytesPerSecond, kLatencyMs);
    std::string error;
    // The chain stops at the first failure. The tab is opened only after the browser has connected
    // to the prefetcher, for which it gets 30 s.
    if (!bench.server.StartHttp(bench.scripts) || !bench.prefetcher.Start(0) ||
        !bench.browser->Start(home + "/browser", error) ||
        !bench.RunUntil([&] { return bench.prefetcher.IsBrowserConnected(); }, 30s) ||
        !bench.browser->OpenTab(false, error)) {
        std::printf("cannot start: %s\n", error.c_str());
        return 1;
    }
    std::vector<int> alone, beside;
    for (int round = 0; round < rounds; ++round) {
        const int quiet = bench.Round(round, false);
        const int busy = bench.Round(round, true);
        // One failed page ends the whole run, so the medians cover complete pairs only.
        if (quiet < 0 || busy < 0) {
            std::printf("round %d failed\n", round + 1);
            return 1;
        }
        alone.push_back(quiet);
        beside.push_back(busy);
        std::printf("round %d: the page alone %d ms, while prefetching %d ms\n", round + 1, quiet,
                    busy);
    }
    std::printf("%s: median of %d rounds: alone %d ms, while prefetching %d ms\n", name.c_str(),
                rounds, Median(alone), Median(beside));
    // With an error code argument remove_all reports failure without throwing, so leftover files
    // do not change the exit code.
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
