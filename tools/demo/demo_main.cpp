// twdemo: the whole chain as separate processes. The demo site is served on 127.0.0.1
// through a simulated dial-up line; iexplore plays a user who reads each page for a while and
// then clicks a link. The same session runs twice, without the program and with its engine
// (the Internet Explorer prefetcher), and the clicks are compared.
#include "app/options.h"
#include "browser/helper_install.h"
#include "tools/demo/demo_run.h"
#include "tools/demo/site_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

/// A 56 kbit/s modem moves about 7000 bytes a second; each request waits for the round trip.
constexpr unsigned kLineBytesPerSecond = 7000;
constexpr unsigned kLatencyMs = 300;
constexpr unsigned kReadingMs = 6000;
constexpr double kGoal = 0.8;
/// Netscape's prefetcher starts loading only "Wait for browser before prefetching" seconds
/// after the last page; the demo sets the shortest wait and lets its user read at least this
/// long, so that a compressed run still leaves room to prefetch.
constexpr int kNavigatorWaitSeconds = 1;
constexpr unsigned kNavigatorMinReadingMs = 3000;

struct Arguments {
    unsigned speed = 1;
    std::string browser = "iexplore";
    std::string siteDir = TW_SOURCE_DIR "/tools/demo/site";
};

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: twdemo [--speed N] [--site DIRECTORY] [--browser NAME]\n"
                 "  Runs a scripted browsing session twice against the site (default: the demo\n"
                 "  site of the source tree) on a simulated 56 kbit/s line: once without the\n"
                 "  program, once with its prefetcher, and compares the clicks.\n"
                 "  --speed N   compresses time N-fold (1..50): the line is N times faster and\n"
                 "              the user reads N times shorter; 5 keeps the run under a minute.\n"
                 "  --browser   who plays the user: iexplore (the Internet Explorer stand-in,\n"
                 "              the default), navigator (the Netscape Navigator stand-in), or\n"
                 "              chromium or firefox (headless, with the Tarnwick extension and\n"
                 "              its bridge)\n"
                 "  TARNWICK_HOME is a fresh temporary directory unless it is set.\n");
}

bool ParseArguments(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(0);
        }
        if (i + 1 >= argc)
            return false;
        if (arg == "--speed") {
            char* end = nullptr;
            unsigned long value = std::strtoul(argv[++i], &end, 10);
            if (!end || *end || value == 0 || value > 50)
                return false;
            args.speed = static_cast<unsigned>(value);
        } else if (arg == "--browser") {
            args.browser = argv[++i];
            if (args.browser != "iexplore" && args.browser != "navigator" &&
                args.browser != "chromium" && args.browser != "firefox")
                return false;
        } else if (arg == "--site") {
            args.siteDir = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

/// A fresh TARNWICK_HOME unless one is given; the fresh one goes when the demo ends.
class DemoHome {
  public:
    bool Prepare() {
        const char* given = std::getenv("TARNWICK_HOME");
        if (given && *given) {
            path = given;
            return true;
        }
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "twdemo-XXXXXX").string();
        if (ec || !mkdtemp(pattern.data()))
            return false;
        path = pattern;
        owned = true;
        return setenv("TARNWICK_HOME", path.c_str(), 1) == 0;
    }
    /// Empties the Internet cache, so that each run starts as a browser that never saw the site.
    void ClearCache() const {
        std::error_code ec;
        std::filesystem::remove_all(path + "/cache", ec);
        std::filesystem::remove_all(path + "/navigator", ec); // Navigator's own cache too
    }
    ~DemoHome() {
        if (!owned)
            return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
    bool owned = false;
};

int Fail(const std::string& text) {
    std::fprintf(stderr, "twdemo: %s\n", text.c_str());
    return 1;
}

void PrintComparison(const CDemoFigures& without, const CDemoFigures& with) {
    auto share = [](const CDemoFigures& f) {
        return std::to_string(f.ClicksFromCache()) + " of " + std::to_string(f.Clicks());
    };
    std::printf("\n%-30s %18s %18s\n", "", "without Tarnwick", "with Tarnwick");
    std::printf("%-30s %18s %18s\n", "clicks served from the cache", share(without).c_str(),
                share(with).c_str());
    std::printf("%-30s %15.0f ms %15.0f ms\n", "mean time per click", without.MeanClickMs(),
                with.MeanClickMs());
    std::printf("%-30s %15u ms %15u ms\n", "90th percentile per click",
                without.Percentile90ClickMs(), with.Percentile90ClickMs());
    std::printf("%-30s %18s %18u\n", "pages the program prefetched", "-", with.prefetchedPages);
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        Usage(stderr);
        return 2;
    }
    DemoHome home;
    if (!home.Prepare())
        return Fail(std::string("cannot make a temporary TARNWICK_HOME: ") + std::strerror(errno));
    // The helper libraries lie in the build's lib folder; the browser looks there too.
    setenv("TARNWICK_HELPER_DIR", TW_HELPER_DIR, 0);
    const unsigned rate = kLineBytesPerSecond * args.speed;
    const unsigned latency = kLatencyMs / args.speed;
    unsigned reading = kReadingMs / args.speed;
    const bool standIn = args.browser == "iexplore" || args.browser == "navigator";
    const DemoBrowser standInKind =
        args.browser == "navigator" ? DemoBrowser::Navigator : DemoBrowser::Iexplore;
    if (standInKind == DemoBrowser::Navigator && standIn) {
        TheOptions().waitForBrowser = kNavigatorWaitSeconds;
        reading = std::max(reading, kNavigatorMinReadingMs);
    }
    std::printf("TARNWICK_HOME=%s\n", home.path.c_str());

    // A real browser keeps a page without asking again only when the server says how long
    // it stays fresh, as real sites do; the stand-in keeps whatever it loaded.
    std::vector<std::string> serverArgs = {"--line-rate", std::to_string(rate), "--latency",
                                           std::to_string(latency)};
    if (!standIn)
        serverArgs.insert(serverArgs.end(), {"--max-age", "3600"});
    CSiteServer server;
    if (!server.Start(TW_SOURCE_DIR "/tests/fixtures/http_server.py", args.siteDir, serverArgs))
        return Fail("cannot start the web server: " + server.GetError());
    std::printf("Serving %s at %s: %u bytes/s, %u ms a request, %u ms reading a page\n",
                args.siteDir.c_str(), server.BaseUrl().c_str(), rate, latency, reading);

    const std::string program = standInKind == DemoBrowser::Navigator ? TW_NAVIGATOR : TW_IEXPLORE;
    const CBrowserDemoSetup real{args.browser, TW_BRIDGE, TW_SOURCE_DIR "/extension",
                                 home.path + "/browser"};
    auto run = [&](bool withProgram, CDemoFigures& figures, std::string& error) {
        if (!standIn)
            return RunBrowserSession(real, server.BaseUrl(), reading, withProgram, figures, error);
        return RunDemoSession(standInKind, program, HelperLibraryDir(), server.BaseUrl(), reading,
                              withProgram, figures, error);
    };

    CDemoFigures without, with;
    std::string error;
    std::printf("\nWithout Tarnwick:\n");
    std::fflush(stdout);
    if (!run(false, without, error))
        return Fail(error);
    home.ClearCache();
    std::printf("\nWith Tarnwick prefetching:\n");
    std::fflush(stdout);
    if (!run(true, with, error))
        return Fail(error);
    PrintComparison(without, with);
    double served = with.Clicks() ? double(with.ClicksFromCache()) / with.Clicks() : 0;
    std::printf("\n%.0f %% of the clicks came from the cache with Tarnwick (goal: %.0f %%).\n",
                served * 100, kGoal * 100);
    if (with.ClicksFromCache() <= without.ClicksFromCache())
        return Fail("prefetching served no more clicks from the cache than the browser alone");
    return 0;
}
