// The demo's session in a real Chromium, headless, driven over its remote-debugging pipe.
// With the program, the extension and its bridge are loaded and the Chromium prefetcher runs
// here on its timer rounds; without, Chromium runs alone. The browser's own navigation
// timing tells how long each page took and whether it came over the line at all.
#include "tools/demo/demo_run.h"

#include "browser/bridge_install.h"
#include "browser/prefetcher_ext.h"
#include "platform/window/window.h"
#include "tools/cdp_browser.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tw::cdp::CdpBrowser;
using tw::cdp::JsonObject;

// The longest wait for one page; past it WaitForPage gives up and the session ends with an error.
constexpr auto kPageTimeout = 60s;

/// The prefetcher's timer rounds and messages, while waiting for something in the browser.
class CChromiumDemo {
  public:
    CChromiumDemo(CdpBrowser& browser, CPrefetcherExt* prefetcher)
        : browser(browser), prefetcher(prefetcher) {}

    // Pumping, testing and ticking all happen on the calling thread, so the prefetcher works only
    // while something waits here. The limit is checked between rounds, so a slow `done` or tick
    // can overrun it.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            platform::PumpMessages();
            if (done())
                return true;
            if (prefetcher && std::chrono::steady_clock::now() >= nextRound) {
                prefetcher->OnTick();
                // Three rounds of 300 ms make about one second. The count is a member, so the
                // rhythm carries on from one wait to the next.
                if (++rounds % 3 == 0)
                    prefetcher->OnSecondTick();
                // Counted from the end of the tick, so rounds do not pile up after a slow one.
                nextRound = std::chrono::steady_clock::now() + 300ms;
            }
            std::this_thread::sleep_for(20ms);
        }
        // A last test, for a condition that came true during the final sleep.
        return done();
    }

    /// Marks the page shown now, so that WaitForPage waits for the next one.
    void MarkPage(const std::string& session) { browser.Evaluate(session, "window.twSeen = true"); }

    /// Waits for the next page to have loaded whole; its figures in `page`.
    bool WaitForPage(const std::string& session, CDemoPage& page) {
        std::string report;
        // The mark lives on the window object of the old document, so a new document lacks it.
        // Until that one is complete and its load event has ended, the answer is an empty string.
        // A finished page answers its URL, the bytes transferred and the milliseconds from start
        // to load end, parted by spaces.
        const std::string expression =
            "(() => { const e = performance.getEntriesByType('navigation')[0];"
            " if (window.twSeen || document.readyState !== 'complete' || !e || e.loadEventEnd <= 0)"
            " return '';"
            " return location.href + ' ' + e.transferSize + ' ' +"
            " Math.round(e.loadEventEnd - e.startTime); })()";
        bool loaded = RunUntil([&] {
            report = browser.Evaluate(session, expression);
            return !report.empty();
        }, kPageTimeout);
        if (!loaded)
            return false;
        char url[4096];
        unsigned long transferred = 0;
        unsigned ms = 0;
        // The width 4095 leaves room for the closing zero in `url`. All three fields must be read,
        // otherwise `page` stays untouched.
        if (std::sscanf(report.c_str(), "%4095s %lu %u", url, &transferred, &ms) != 3)
            return false;
        page.url = url;
        // The browser reports a transfer size of zero for a page taken from its cache. One that
        // was only revalidated with the server still counts its header bytes, and so counts as
        // network.
        page.fromCache = transferred == 0;
        page.ms = ms;
        return true;
    }

  private:
    CdpBrowser& browser;
    // Not owned; null in the run without the program, which then only pumps messages and waits.
    CPrefetcherExt* prefetcher;
    std::chrono::steady_clock::time_point nextRound = std::chrono::steady_clock::now();
    int rounds = 0;
};

// Creating the target gives its id, and attaching to that id gives the session id which the later
// commands carry. With "flatten" the session shares the browser's one connection instead of
// wrapping its messages. An empty string means that a call failed.
std::string NewTab(CdpBrowser& browser) {
    CJsonValue result;
    if (!browser.Call("Target.createTarget", JsonObject({{"url", CJsonValue::String("about:blank")}}), result))
        return {};
    std::string target;
    result.GetString("targetId", target);
    if (!browser.Call("Target.attachToTarget",
                      JsonObject({{"targetId", CJsonValue::String(target)}, {"flatten", CJsonValue::Bool(true)}}),
                      result))
        return {};
    std::string session;
    result.GetString("sessionId", session);
    return session;
}

} // namespace

// The prefetcher is declared before the browser, so on every return the browser is ended first and
// the prefetcher destroyed after it. On a failure midway `figures` keeps the pages recorded so
// far.
bool RunChromiumSession(const CChromiumDemoSetup& setup, const std::string& baseUrl,
                        uint32_t readingMs, bool withProgram, CDemoFigures& figures,
                        std::string& error) {
    std::error_code ec;
    // Each run has its own emptied profile, so pages cached in the run without the program cannot
    // show up as hits in the other.
    const std::string profile = setup.profileDir + (withProgram ? "/with" : "/without");
    std::filesystem::remove_all(profile, ec);
    std::filesystem::create_directories(profile, ec);
    std::unique_ptr<CPrefetcherExt> prefetcher;
    // The pipe option makes Chromium talk on descriptors 3 and 4, which CdpBrowser relies on.
    std::vector<std::string> args = {"--headless=new", "--no-sandbox", "--remote-debugging-pipe",
                                     "--user-data-dir=" + profile, "--no-first-run",
                                     "--no-default-browser-check", "--disable-gpu",
                                     "--disable-background-networking"};
    if (withProgram) {
        prefetcher = std::make_unique<CPrefetcherExt>();
        if (!prefetcher->Start(0)) {
            error = "the prefetcher could not start: " + prefetcher->GetError();
            return false;
        }
        // Chromium looks for native messaging hosts inside its user data directory, so the bridge
        // is entered in this profile, before the launch.
        if (!CBridgeInstall::Install(CBridgeInstall::Browser::Chromium,
                                     profile + "/NativeMessagingHosts", setup.bridge, error))
            return false;
        args.push_back("--load-extension=" + setup.extensionDir);
    }
    args.push_back("about:blank");
    CdpBrowser browser;
    CChromiumDemo demo(browser, prefetcher.get());
    if (!browser.Launch(setup.chromium, args)) {
        error = "Chromium could not be started: " + browser.LastError();
        return false;
    }
    const std::string session = NewTab(browser);
    if (session.empty()) {
        error = "Chromium does not answer: " + browser.LastError();
        return false;
    }
    // The wait runs through the demo, because the prefetcher needs its messages and ticks to
    // notice the connection. No page is opened before it stands.
    if (prefetcher && !demo.RunUntil([&] { return prefetcher->IsBrowserConnected(); }, 20s)) {
        error = "the extension did not reach the program through its bridge";
        return false;
    }
    for (const CDemoStep& step : DemoSteps(baseUrl)) {
        CJsonValue result;
        // The mark must be set before the click or navigation. Without it WaitForPage could take
        // the old, already complete page for the new one.
        demo.MarkPage(session);
        if (step.click) {
            // Links are counted from 1 in the script: "click 2" gives "2", and so document.links[2
            // - 1], the second link.
            const std::string n = step.command.substr(step.command.find(' ') + 1);
            browser.Evaluate(session, "document.links[" + n + " - 1].click()");
        } else {
            // Nine is the length of "navigate " with its space, so the rest is the URL.
            browser.Call("Page.navigate",
                         JsonObject({{"url", CJsonValue::String(step.command.substr(9))}}), result, session);
        }
        CDemoPage page;
        if (!demo.WaitForPage(session, page)) {
            error = "no page for \"" + step.command + "\"";
            return false;
        }
        page.click = step.click;
        std::printf("  %-6s %-48s %-7s %5u ms\n", step.click ? "click" : "open", page.url.c_str(),
                    page.fromCache ? "cache" : "network", page.ms);
        std::fflush(stdout);
        figures.pages.push_back(page);
        // The condition is never true, so this spends the whole reading time while the prefetcher
        // keeps ticking and can load pages ahead of the next click.
        demo.RunUntil([] { return false; }, std::chrono::milliseconds(readingMs));
    }
    if (prefetcher) {
        figures.prefetchedPages = prefetcher->GetPagesLoadedByProgram();
        figures.prefetchedHits = prefetcher->GetPrefetchedHits();
    }
    return true;
}
