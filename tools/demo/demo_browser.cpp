// The demo's session in a real Chromium or Firefox, headless, driven over its remote
// protocol. With the program, the extension and its bridge are loaded and the prefetcher of
// these browsers runs here on its timer rounds; without, the browser runs alone. The browser's own
// navigation timing tells how long each page took and whether it came over the line at all.
#include "tools/demo/demo_run.h"

#include "browser/prefetcher_ext.h"
#include "platform/window/window.h"
#include "tools/remote_browser.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tw::cdp::RemoteBrowser;

constexpr auto kPageTimeout = 60s;

/// The prefetcher's timer rounds and messages, while waiting for something in the browser.
class CBrowserDemo {
  public:
    CBrowserDemo(RemoteBrowser& browser, CPrefetcherExt* prefetcher)
        : browser(browser), prefetcher(prefetcher) {}

    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            platform::PumpMessages();
            if (done())
                return true;
            if (prefetcher && std::chrono::steady_clock::now() >= nextRound) {
                prefetcher->OnTick();
                if (++rounds % 3 == 0)
                    prefetcher->OnSecondTick();
                nextRound = std::chrono::steady_clock::now() + 300ms;
            }
            std::this_thread::sleep_for(20ms);
        }
        return done();
    }

    /// Marks the page shown now, so that WaitForPage waits for the next one.
    void MarkPage() { browser.Evaluate("window.twSeen = true"); }

    /// Waits for the next page to have loaded whole; its figures in `page`.
    bool WaitForPage(CDemoPage& page) {
        std::string report;
        const std::string expression =
            "(() => { const e = performance.getEntriesByType('navigation')[0];"
            " if (window.twSeen || document.readyState !== 'complete' || !e || e.loadEventEnd <= 0)"
            " return '';"
            " return location.href + ' ' + e.transferSize + ' ' +"
            " Math.round(e.loadEventEnd - e.startTime); })()";
        char url[4096];
        unsigned long transferred = 0;
        unsigned ms = 0;
        // A page being replaced may answer anything: only a whole report counts.
        bool loaded = RunUntil(
            [&] {
                report = browser.Evaluate(expression);
                return std::sscanf(report.c_str(), "%4095s %lu %u", url, &transferred, &ms) == 3;
            },
            kPageTimeout);
        if (!loaded)
            return false;
        page.url = url;
        page.fromCache = transferred == 0;
        page.ms = ms;
        return true;
    }

  private:
    RemoteBrowser& browser;
    CPrefetcherExt* prefetcher;
    std::chrono::steady_clock::time_point nextRound = std::chrono::steady_clock::now();
    int rounds = 0;
};

} // namespace

bool RunBrowserSession(const CBrowserDemoSetup& setup, const std::string& baseUrl,
                       uint32_t readingMs, bool withProgram, CDemoFigures& figures,
                       std::string& error) {
    std::error_code ec;
    const std::string dir = setup.workDir + (withProgram ? "/with" : "/without");
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    std::unique_ptr<CPrefetcherExt> prefetcher;
    tw::cdp::RemoteBrowserParts parts;
    if (withProgram) {
        prefetcher = std::make_unique<CPrefetcherExt>();
        if (!prefetcher->Start(0)) {
            error = "the prefetcher could not start: " + prefetcher->GetError();
            return false;
        }
        parts = {setup.bridge, setup.extensionDir};
    }
    std::unique_ptr<RemoteBrowser> browser = tw::cdp::MakeRemoteBrowser(setup.browser, parts);
    if (std::string missing = browser->Missing(); !missing.empty()) {
        error = missing;
        return false;
    }
    CBrowserDemo demo(*browser, prefetcher.get());
    if (!browser->Start(dir, error) || !browser->OpenTab(false, error)) {
        error = setup.browser + " could not be started: " + error;
        return false;
    }
    if (prefetcher && !demo.RunUntil([&] { return prefetcher->IsBrowserConnected(); }, 20s)) {
        error = "the extension did not reach the program through its bridge";
        return false;
    }
    for (const CDemoStep& step : DemoSteps(baseUrl)) {
        demo.MarkPage();
        if (step.click)
            browser->Evaluate("document.links[" + step.command.substr(step.command.find(' ') + 1) +
                              " - 1].click()");
        else
            browser->Navigate(step.command.substr(step.command.find(' ') + 1));
        CDemoPage page;
        if (!demo.WaitForPage(page)) {
            error = "no page for \"" + step.command + "\"";
            return false;
        }
        page.click = step.click;
        std::printf("  %-6s %-48s %-7s %5u ms\n", step.click ? "click" : "open", page.url.c_str(),
                    page.fromCache ? "cache" : "network", page.ms);
        std::fflush(stdout);
        figures.pages.push_back(page);
        demo.RunUntil([] { return false; }, std::chrono::milliseconds(readingMs));
    }
    if (prefetcher) {
        figures.prefetchedPages = prefetcher->GetPagesLoadedByProgram();
        figures.prefetchedHits = prefetcher->GetPrefetchedHits();
    }
    return true;
}
