#include "tools/demo/demo_run.h"

#include "browser/helper_install.h"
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
    explicit CEngineDriver(CPrefetcherIe& prefetcher) : prefetcher(prefetcher) {}
    ~CEngineDriver() override { Destroy(); }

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
        if (now - lastSecond >= 1000) {
            lastSecond = now;
            prefetcher.OnSecondTick();
        }
    }

    CPrefetcherIe& prefetcher;
    uint32_t lastSecond = 0;
};

/// "page URL cache|network|failed MS ms" as iexplore reports it.
bool ParseReport(const std::string& line, CDemoPage& page) {
    char url[4096];
    char source[16];
    unsigned ms = 0;
    if (std::sscanf(line.c_str(), "page %4095s %15s %u ms", url, source, &ms) != 3)
        return false;
    page.url = url;
    page.fromCache = std::string(source) == "cache";
    page.ms = ms;
    return std::string(source) != "failed";
}

std::string Script(const std::vector<CDemoStep>& steps, uint32_t readingMs) {
    std::string script = "open\n";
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

bool RunDemoSession(const std::string& iexplore, const std::string& helperDir,
                    const std::string& baseUrl, uint32_t readingMs, bool withProgram,
                    CDemoFigures& figures, std::string& error) {
    if (RunIexplore(iexplore, {"--register"}) != 0) {
        error = "iexplore could not register itself";
        return false;
    }
    std::unique_ptr<CPrefetcherIe> prefetcher;
    std::unique_ptr<CEngineDriver> driver;
    if (withProgram) {
        CHelperInstallResult installed = InstallIeHelpers(helperDir);
        if (installed.message != 0) {
            error = "the helper " + installed.file + " could not be installed";
            return false;
        }
        prefetcher = std::make_unique<CPrefetcherIe>();
        driver = std::make_unique<CEngineDriver>(*prefetcher);
        if (!prefetcher->Start(0) || !driver->Start()) {
            error = "the prefetcher could not start: " + prefetcher->GetError();
            return false;
        }
    }
    std::vector<CDemoStep> steps = DemoSteps(baseUrl);
    CIexploreProcess browser;
    if (!browser.Start(iexplore, {})) {
        error = "iexplore could not be started";
        return false;
    }
    browser.Send(Script(steps, readingMs));
    for (const CDemoStep& step : steps) {
        std::string line;
        CDemoPage page;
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
    if (prefetcher) {
        figures.prefetchedPages = prefetcher->GetPagesLoadedByProgram();
        figures.prefetchedHits = prefetcher->GetPrefetchedHits();
    }
    return true;
}
