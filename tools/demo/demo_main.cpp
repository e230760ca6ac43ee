// twdemo: the whole chain as separate processes. A site is served on 127.0.0.1 through a
// simulated dial-up line; a browser plays a user who follows a path through it, reading
// each page for a while before the next click. The same session runs twice, without the
// program and with its engine (the browser's prefetcher, default settings and filter), and
// the clicks are compared: their times, and whether they reached the server at all.
#include "app/options.h"
#include "browser/helper_install.h"
#include "prefetch/filters/filter.h"
#include "tools/demo/browsing_path.h"
#include "tools/demo/demo_run.h"
#include "tools/demo/server_log.h"
#include "tools/demo/site_pages.h"
#include "tools/demo/site_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

/// A line of the demo: its bytes a second and each request's wait for the round trip.
struct CLine {
    const char* name;
    unsigned bytesPerSecond;
    unsigned latencyMs;
};
/// A 56 kbit/s modem moves about 7000 bytes a second; the faster line keeps its round trip.
constexpr CLine kLines[] = {{"56k", 7000, 300}, {"35k", 35000, 300}};
constexpr unsigned kReadingMs = 6000;
constexpr double kGoal = 0.8;
/// A click slower than this with the program than without it counts against the program.
constexpr uint32_t kSlowerToleranceMs = 100;
/// Netscape's prefetcher starts loading only "Wait for browser before prefetching" seconds
/// after the last page; the demo sets the shortest wait and lets its user read at least this
/// long, so that a compressed run still leaves room to prefetch.
constexpr int kNavigatorWaitSeconds = 1;
constexpr unsigned kNavigatorMinReadingMs = 3000;

struct Arguments {
    unsigned speed = 1;
    std::string browser = "iexplore";
    std::string siteDir = TW_SOURCE_DIR "/tools/demo/site";
    std::string pathFile;
    CLine line = kLines[0];
};

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: twdemo [--speed N] [--site DIRECTORY --path FILE] [--browser NAME]\n"
                 "              [--line 56k|35k]\n"
                 "  Runs a scripted browsing session twice against the site (default: the demo\n"
                 "  site of the source tree and its path) on a simulated line: once without\n"
                 "  the program, once with its prefetcher, and compares the clicks.\n"
                 "  --path FILE names the pages in order, one step a line: \"open PATH\" (typed\n"
                 "              into the address bar) or \"click PATH\" (the shown page's link\n"
                 "              to PATH is clicked); PATH is relative to the site's root\n"
                 "  --line      56k (7000 bytes/s, the default) or 35k (35000 bytes/s); each\n"
                 "              request waits 300 ms for its round trip on both\n"
                 "  --speed N   compresses time N-fold (1..50): the line is N times faster and\n"
                 "              the user reads N times shorter; 5 keeps the run under a minute.\n"
                 "  --browser   who plays the user: iexplore (the Internet Explorer stand-in,\n"
                 "              the default), navigator (the Netscape Navigator stand-in), or\n"
                 "              chromium or firefox (headless, with the Tarnwick extension and\n"
                 "              its bridge)\n"
                 "  A page comes from the cache when no request for it, its frames or its\n"
                 "  images reached the server while it loaded.\n"
                 "  TARNWICK_HOME is a fresh temporary directory unless it is set.\n");
}

bool ParseLine(const std::string& name, CLine& line) {
    for (const CLine& known : kLines) {
        if (name == known.name) {
            line = known;
            return true;
        }
    }
    return false;
}

bool ParseArguments(int argc, char** argv, Arguments& args) {
    bool siteGiven = false;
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
            siteGiven = true;
        } else if (arg == "--path") {
            args.pathFile = argv[++i];
        } else if (arg == "--line") {
            if (!ParseLine(argv[++i], args.line))
                return false;
        } else {
            return false;
        }
    }
    if (args.pathFile.empty() && siteGiven) {
        std::fprintf(stderr, "twdemo: --site needs --path, the pages to visit on it\n");
        return false;
    }
    if (args.pathFile.empty())
        args.pathFile = TW_SOURCE_DIR "/tools/demo/demo.path";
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
    std::printf("%-30s %16llu B %16llu B\n", "bytes over the line",
                static_cast<unsigned long long>(without.bytes),
                static_cast<unsigned long long>(with.bytes));
    std::printf("%-30s %18u %18u\n", "requests to the server", without.requests, with.requests);
    std::printf("%-30s %18s %18u\n", "pages the program prefetched", "-", with.prefetchedPages);
    std::printf("%-30s %18s %18u\n", "pages the program saw opened", "-", with.userPages);
    std::printf("%-30s %18s %18u\n", "hits the program counted", "-", with.prefetchedHits);
}

/// The clicks that took longer with the program than without, and by how much.
void PrintSlowerClicks(const CDemoFigures& without, const CDemoFigures& with) {
    std::vector<uint32_t> before = without.ClickTimes(), after = with.ClickTimes();
    std::vector<const CDemoPage*> clicks;
    for (const CDemoPage& page : with.pages) {
        if (page.click)
            clicks.push_back(&page);
    }
    int slower = 0, beyond = 0;
    uint32_t worst = 0;
    std::string lines;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (after[i] <= before[i])
            continue;
        uint32_t by = after[i] - before[i];
        ++slower;
        beyond += by > kSlowerToleranceMs;
        worst = std::max(worst, by);
        char line[4200];
        std::snprintf(line, sizeof line, "  click %2zu %-54s %6u -> %6u ms (+%u ms)\n", i + 1,
                      clicks[i]->url.c_str(), before[i], after[i], by);
        lines += line;
    }
    std::printf("%-30s %18s %18d\n", "clicks slower with Tarnwick", "-", slower);
    std::printf("%-30s %18s %15u ms\n", "  the slowest by", "-", worst);
    std::printf("%-30s %18s %18d\n", "  by more than 100 ms", "-", beyond);
    std::fputs(lines.c_str(), stdout);
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        Usage(stderr);
        return 2;
    }
    CBrowsingPath path;
    if (!path.Load(args.pathFile))
        return Fail(path.GetError());
    DemoHome home;
    if (!home.Prepare())
        return Fail(std::string("cannot make a temporary TARNWICK_HOME: ") + std::strerror(errno));
    // The helper libraries lie in the build's lib folder; the browser looks there too.
    setenv("TARNWICK_HELPER_DIR", TW_HELPER_DIR, 0);
    // The program as a new user has it: its default settings, and its filter.
    TheOptions().SetDefaults();
    CFilter filter;
    SetTheFilter(&filter);
    const unsigned rate = args.line.bytesPerSecond * args.speed;
    const unsigned latency = args.line.latencyMs / args.speed;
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
    // it stays fresh, as real sites do; the stand-in keeps whatever it loaded. For the real
    // browsers the server also answers as a web server does by default: it follows symbolic
    // links (a documentation tree's scripts often are links to the system's copies, which a
    // refusing server answers with a 404 that every page asks again), and it sends Date and
    // ETag, with which a browser resumes a stopped transfer from its cache.
    const std::string accessLog = home.path + "/server-access.log";
    std::vector<std::string> serverArgs = {"--line-rate",  std::to_string(rate),
                                           "--latency",    std::to_string(latency),
                                           "--access-log", accessLog};
    if (!standIn)
        serverArgs.insert(serverArgs.end(), {"--max-age", "3600", "--as-web-server"});
    CSiteServer server;
    if (!server.Start(TW_SOURCE_DIR "/tests/fixtures/http_server.py", args.siteDir, serverArgs))
        return Fail("cannot start the web server: " + server.GetError());
    const CSitePages site(args.siteDir, server.BaseUrl());
    std::string error;
    if (!site.Check(path.Steps(), error))
        return Fail(args.pathFile + ": " + error);
    std::printf("Serving %s at %s: %u bytes/s, %u ms a request, %u ms reading a page\n",
                args.siteDir.c_str(), server.BaseUrl().c_str(), rate, latency, reading);
    std::printf("Path %s: %zu steps\n", args.pathFile.c_str(), path.Steps().size());

    const std::string program = standInKind == DemoBrowser::Navigator ? TW_NAVIGATOR : TW_IEXPLORE;
    const CBrowserDemoSetup real{args.browser, TW_BRIDGE, TW_SOURCE_DIR "/extension",
                                 home.path + "/browser"};
    CServerLog log(accessLog);
    const CSessionSetup setup{&path.Steps(), &site, &log, reading};
    auto run = [&](bool withProgram, CDemoFigures& figures) {
        std::unique_ptr<CSessionBrowser> browser =
            standIn ? MakeStandInBrowser(standInKind, program, HelperLibraryDir(), withProgram)
                    : MakeRealBrowser(real, withProgram);
        return RunSession(*browser, setup, figures, error);
    };

    CDemoFigures without, with;
    std::printf("\nWithout Tarnwick:\n");
    std::fflush(stdout);
    if (!run(false, without))
        return Fail(error);
    home.ClearCache();
    std::printf("\nWith Tarnwick prefetching:\n");
    std::fflush(stdout);
    if (!run(true, with))
        return Fail(error);
    SetTheFilter(nullptr);
    PrintComparison(without, with);
    PrintSlowerClicks(without, with);
    double served = with.Clicks() ? double(with.ClicksFromCache()) / with.Clicks() : 0;
    std::printf("\n%.0f %% of the clicks came from the cache with Tarnwick (goal: %.0f %%).\n",
                served * 100, kGoal * 100);
    if (with.ClicksFromCache() <= without.ClicksFromCache())
        return Fail("prefetching served no more clicks from the cache than the browser alone");
    return 0;
}
