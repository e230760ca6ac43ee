// twdemo: a self-contained browsing session. A local web site is served on 127.0.0.1, the
// Internet Explorer prefetcher follows a user who opens its home page, prefetches the site
// down to "Max level deep", and counts the hit when the user then clicks a prefetched page.
#include "app/options.h"
#include "browser/prefetcher_ie.h"
#include "tools/demo/demo_report.h"
#include "tools/demo/demo_session.h"
#include "tools/demo/site_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr unsigned kDefaultTimeLimitS = 60;

struct Arguments {
    unsigned timeLimitS = kDefaultTimeLimitS;
    std::string siteDir = TW_SOURCE_DIR "/tools/demo/site";
};

void Usage(std::FILE* out) {
    std::fprintf(out, "usage: twdemo [--time-limit SECONDS] [--site DIRECTORY]\n"
                      "  Serves the site (default: the demo site of the source tree) on\n"
                      "  127.0.0.1, prefetches it after a navigation to its index.html and\n"
                      "  prints the queue, the loaded pages, the cache and the hits.\n"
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
        if (arg == "--time-limit") {
            char* end = nullptr;
            unsigned long value = std::strtoul(argv[++i], &end, 10);
            if (!end || *end || value == 0 || value > 3600)
                return false;
            args.timeLimitS = static_cast<unsigned>(value);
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

int RunDemo(const Arguments& args, const std::string& baseUrl) {
    std::printf("\"Max level deep\" is %d, \"Max concurrent threads\" %d\n",
                TheOptions().maxLevelDeep, TheOptions().maxConcurrentThreads);
    CPrefetcherIe prefetcher;
    bool ok = false;
    std::string error;
    {
        CDemoSession session(prefetcher, baseUrl + "/index.html", args.timeLimitS * 1000);
        ok = session.Run();
        error = session.GetError();
    }
    CDemoReport(prefetcher).Print(stdout);
    std::fflush(stdout);
    if (!ok)
        return Fail(error);
    if (prefetcher.GetPrefetchedHits() < 1)
        return Fail("the click on a prefetched page was not counted as a hit");
    std::printf("\nDemo finished: %u prefetched hit(s).\n", prefetcher.GetPrefetchedHits());
    return 0;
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
    std::printf("TARNWICK_HOME=%s\n", home.path.c_str());

    CSiteServer server;
    if (!server.Start(TW_SOURCE_DIR "/tests/fixtures/http_server.py", args.siteDir))
        return Fail("cannot start the web server: " + server.GetError());
    std::printf("Serving %s at %s\n", args.siteDir.c_str(), server.BaseUrl().c_str());
    std::fflush(stdout);
    return RunDemo(args, server.BaseUrl());
}
