#include "tools/demo/demo_run.h"

#include "browser/helper_install.h"
#include "browser/ns/prefetcher_ns.h"
#include "browser/prefetcher_ie.h"
#include "peers/ie/iexplore_process.h"
#include "platform/base/clock.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>

namespace {

constexpr platform::UINT kTimerId = 1;
constexpr platform::UINT kTickMs = 300;
/// How long one page may take, on the slowest line the demo offers.
constexpr unsigned kPageTimeoutMs = 60000;

/// The part of the main dialog the prefetcher needs: its timer rounds.
class CEngineDriver : public platform::Window {
  public:
    explicit CEngineDriver(CPrefetcher& prefetcher) : prefetcher(prefetcher) {}
    // Destroys the window while this object is still whole, so that no timer message meets a
    // half-destroyed driver.
    ~CEngineDriver() override { Destroy(); }

    // The timer belongs to the window, so it is set only once the window exists.
    bool Start() {
        return Create("Tarnwick demo engine") && platform::SetTimer(Handle(), kTimerId, kTickMs);
    }

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message == platform::WM_TIMER && wParam == kTimerId)
            OnTimer();
        return Window::WindowProc(message, wParam, lParam);
    }

  private:
    void OnTimer() {
        prefetcher.OnTick();
        uint32_t now = platform::TickCount();
        // The unsigned difference stays right when the tick count wraps: from 4294967000 to 704 it
        // is 1000. With ticks of 300 ms the test passes at about every fourth one, near 1200 ms.
        if (now - lastSecond >= 1000) {
            lastSecond = now;
            prefetcher.OnSecondTick();
        }
    }

    CPrefetcher& prefetcher;
    uint32_t lastSecond = 0;
};

/// "page URL cache|network|failed MS ms" as iexplore reports it.
bool ParseReport(const std::string& line, CDemoPage& page) {
    char url[4096];
    char source[16];
    unsigned ms = 0;
    // "page URL cache 85 ms" fills three fields: the URL, "cache" and 85. The widths leave room
    // for the closing zero in both buffers.
    if (std::sscanf(line.c_str(), "page %4095s %15s %u ms", url, source, &ms) != 3)
        return false;
    page.url = url;
    page.fromCache = std::string(source) == "cache";
    page.ms = ms;
    // A "failed" line is well formed and fills `page`, yet it is refused, so the session stops
    // there.
    return std::string(source) != "failed";
}

// Each command is followed by its reading pause: with 6000 ms, "click 1" becomes the lines "click
// 1" and "wait 6000". The closing "quit" follows the last pause.
std::string Script(const std::vector<CDemoStep>& steps, uint32_t readingMs) {
    std::string script;
    for (const CDemoStep& step : steps)
        script += step.command + "\nwait " + std::to_string(readingMs) + "\n";
    return script + "quit";
}

} // namespace

int CDemoFigures::Clicks() const {
    return static_cast<int>(
        std::count_if(pages.begin(), pages.end(), [](auto& p) { return p.click; }));
}

int CDemoFigures::ClicksFromCache() const {
    return static_cast<int>(
        std::count_if(pages.begin(), pages.end(), [](auto& p) { return p.click && p.fromCache; }));
}

// Pages opened by address add nothing to the sum: clicks of 100 and 300 ms with an opened page of
// 900 ms give 200. Without clicks the result is 0, not a division by zero.
double CDemoFigures::MeanClickMs() const {
    double total = 0;
    for (const CDemoPage& page : pages)
        total += page.click ? page.ms : 0;
    return Clicks() ? total / Clicks() : 0;
}

uint32_t CDemoFigures::Percentile90ClickMs() const {
    std::vector<uint32_t> times;
    for (const CDemoPage& page : pages) {
        if (page.click)
            times.push_back(page.ms);
    }
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    // Rounds nine tenths of the count up: 8 clicks give 81 / 10 = 8, the slowest one, and 11 give
    // 108 / 10 = 10, the tenth fastest. One click gives rank 1, so the index below never drops
    // under 0.
    size_t rank = (times.size() * 9 + 9) / 10; // nearest rank
    return times[std::min(rank, times.size()) - 1];
}

std::vector<CDemoStep> DemoSteps(const std::string& baseUrl) {
    const std::string home = "navigate " + baseUrl + "/index.html";
    return {
        {home, false},     {"click 1", true}, // News
        {"click 1", true},                    // the flood
        {"click 1", true},                    // the archive
        {home, false},     {"click 2", true}, // Products
        {"click 2", true},                    // oars
        {home, false},     {"click 3", true}, // About
        {"click 1", true},                    // home again
        {"click 4", true},                    // the tour (frames)
    };
}

namespace {

/// Makes the browser known to the program, the way its installation does.
bool InstallBrowser(const std::string& program, std::string& error) {
    if (RunIexplore(program, {"--register"}) == 0)
        return true;
    error = program + " could not register itself";
    return false;
}

/// The program's engine for the browser: its prefetcher, started.
std::unique_ptr<CPrefetcher> StartPrefetcher(DemoBrowser kind, const std::string& helperDir,
                                             std::string& error) {
    std::unique_ptr<CPrefetcher> prefetcher;
    if (kind == DemoBrowser::Iexplore) {
        // Only Internet Explorer needs helpers installed; a nonzero message means that one failed,
        // and `file` names it.
        CHelperInstallResult installed = InstallIeHelpers(helperDir);
        if (installed.message != 0) {
            error = "the helper " + installed.file + " could not be installed";
            return nullptr;
        }
        prefetcher = std::make_unique<CPrefetcherIe>();
    } else {
        prefetcher = std::make_unique<CPrefetcherNs>();
    }
    if (!prefetcher->Start(0)) {
        error = "the prefetcher could not start: " + prefetcher->GetError();
        return nullptr;
    }
    return prefetcher;
}

/// Navigator is found by its window and registered with through DDE before the user starts.
bool WaitForNavigator(CIexploreProcess& browser, CPrefetcher* prefetcher, std::string& error) {
    std::string line;
    if (!browser.WaitForLine("ready", line)) {
        error = "navigator did not start";
        return false;
    }
    // Without the program the pointer is null, the cast gives null as well, and the "ready" line
    // is enough.
    auto* ns = dynamic_cast<CPrefetcherNs*>(prefetcher);
    if (!ns)
        return true;
    // Messages must be pumped during the wait, since the DDE registration runs through them; it
    // gives up after 20 seconds.
    if (platform::PumpUntil([&] { return ns->Tracker().IsRegistered(); }, 20000))
        return true;
    error = "the program could not register with navigator";
    return false;
}

} // namespace

// The order of the locals matters: the browser goes first at the end, then the driver, then the
// prefetcher which the driver refers to. On failure `figures` keeps the pages read so far.
bool RunDemoSession(DemoBrowser kind, const std::string& program, const std::string& helperDir,
                    const std::string& baseUrl, uint32_t readingMs, bool withProgram,
                    CDemoFigures& figures, std::string& error) {
    if (!InstallBrowser(program, error))
        return false;
    std::unique_ptr<CPrefetcher> prefetcher;
    std::unique_ptr<CEngineDriver> driver;
    if (withProgram) {
        prefetcher = StartPrefetcher(kind, helperDir, error);
        if (!prefetcher)
            return false;
        driver = std::make_unique<CEngineDriver>(*prefetcher);
        if (!driver->Start()) {
            error = "the engine's timer could not start";
            return false;
        }
    }
    std::vector<CDemoStep> steps = DemoSteps(baseUrl);
    CIexploreProcess browser;
    if (!browser.Start(program, {})) {
        error = program + " could not be started";
        return false;
    }
    // Sent ahead of the script, so that Navigator can be found and registered with before the
    // first page is asked for.
    browser.Send("open");
    if (kind == DemoBrowser::Navigator && !WaitForNavigator(browser, prefetcher.get(), error))
        return false;
    // The whole session goes out at once; from here on the browser keeps the reading pauses
    // itself.
    browser.Send(Script(steps, readingMs));
    for (const CDemoStep& step : steps) {
        std::string line;
        CDemoPage page;
        // The pause after the previous page runs before the next report, so it is added to the
        // limit: 60000 + 6000 ms at the normal reading time. The line is parsed only if one
        // arrived.
        if (!browser.WaitForLine("page ", line, kPageTimeoutMs + readingMs) ||
            !ParseReport(line, page)) {
            error = "no page for \"" + step.command + "\": " + line;
            return false;
        }
        page.click = step.click;
        std::printf("  %-6s %-48s %-7s %5u ms\n", step.click ? "click" : "open", page.url.c_str(),
                    page.fromCache ? "cache" : "network", page.ms);
        std::fflush(stdout);
        figures.pages.push_back(page);
    }
    browser.Finish();
    // Read after the last page, so the counters cover the whole session; without the program these
    // two figures stay as the caller passed them.
    if (prefetcher) {
        figures.prefetchedPages = prefetcher->GetPagesLoadedByProgram();
        figures.prefetchedHits = prefetcher->GetPrefetchedHits();
    }
    return true;
}
