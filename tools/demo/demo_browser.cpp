// The demo's session in a real Chromium or Firefox, headless, driven over its remote
// protocol. With the program, the extension and its bridge are loaded and the prefetcher of
// these browsers runs here on its timer rounds; without, the browser runs alone. The
// browser's own navigation timing tells how long each page took.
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

/// The first page of a real site may bring a few hundred kilobytes of scripts: over a minute on
/// the 56k line.
constexpr auto kPageTimeout = 180s;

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
            " return location.href + ' ' +"
            " Math.round(e.loadEventEnd - e.startTime); })()";
        char url[4096];
        unsigned ms = 0;
        // A page being replaced may answer anything: only a whole report counts.
        bool loaded = RunUntil(
            [&] {
                report = browser.Evaluate(expression);
                return std::sscanf(report.c_str(), "%4095s %u", url, &ms) == 2;
            },
            kPageTimeout);
        if (!loaded)
            return false;
        page.url = url;
        page.ms = ms;
        return true;
    }

  private:
    RemoteBrowser& browser;
    CPrefetcherExt* prefetcher;
    std::chrono::steady_clock::time_point nextRound = std::chrono::steady_clock::now();
    int rounds = 0;
};

/// JavaScript's text for a string.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            quoted += c;
    }
    return quoted + "'";
}

class CRealBrowser : public CSessionBrowser {
  public:
    CRealBrowser(const CBrowserDemoSetup& setup, bool withProgram)
        : setup(setup), withProgram(withProgram) {}

    bool Start(std::string& error) override {
        std::error_code ec;
        const std::string dir = setup.workDir + (withProgram ? "/with" : "/without");
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir, ec);
        tw::cdp::RemoteBrowserParts parts;
        if (withProgram) {
            prefetcher = std::make_unique<CPrefetcherExt>();
            if (!prefetcher->Start(0)) {
                error = "the prefetcher could not start: " + prefetcher->GetError();
                return false;
            }
            parts = {setup.bridge, setup.extensionDir};
        }
        browser = tw::cdp::MakeRemoteBrowser(setup.browser, parts);
        if (std::string missing = browser->Missing(); !missing.empty()) {
            error = missing;
            return false;
        }
        demo = std::make_unique<CBrowserDemo>(*browser, prefetcher.get());
        if (!browser->Start(dir, error) || !browser->OpenTab(false, error)) {
            error = setup.browser + " could not be started: " + error;
            return false;
        }
        if (prefetcher && !demo->RunUntil([&] { return prefetcher->IsBrowserConnected(); }, 20s)) {
            error = "the extension did not reach the program through its bridge";
            return false;
        }
        return true;
    }

    bool Take(bool click, const std::string& url, CDemoPage& page, std::string& error) override {
        demo->MarkPage();
        if (!click) {
            browser->Navigate(url);
        } else if (browser->Evaluate(ClickScript(url)) != "clicked") {
            error = "the page shown has no link to " + url;
            return false;
        }
        if (demo->WaitForPage(page))
            return true;
        error = "no page came within " + std::to_string(kPageTimeout.count()) + " s";
        return false;
    }

    void Read(uint32_t ms) override {
        demo->RunUntil([] { return false; }, std::chrono::milliseconds(ms));
    }

    void Finish(CDemoFigures& figures) override {
        if (prefetcher) {
            figures.prefetchedPages = prefetcher->GetPagesLoadedByProgram();
            figures.prefetchedHits = prefetcher->GetPrefetchedHits();
            figures.userPages = prefetcher->GetPagesLoadedByUser();
        }
        demo.reset();
        browser.reset();
        prefetcher.reset();
    }

  private:
    /// Clicks the page's link to `url` as the user would: the one to that very address, else
    /// one to another place in the same document. "clicked", or "nolink" when there is none.
    static std::string ClickScript(const std::string& url) {
        return "(() => { const want = " + Quoted(url) +
               "; const doc = want.split('#')[0]; const links = Array.from(document.links);"
               " const a = links.find(l => l.href === want) ||"
               " links.find(l => l.href.split('#')[0] === doc);"
               " if (!a) return 'nolink'; a.click(); return 'clicked'; })()";
    }

    const CBrowserDemoSetup& setup;
    bool withProgram;
    std::unique_ptr<CPrefetcherExt> prefetcher;
    std::unique_ptr<RemoteBrowser> browser;
    std::unique_ptr<CBrowserDemo> demo;
};

} // namespace

std::unique_ptr<CSessionBrowser> MakeRealBrowser(const CBrowserDemoSetup& setup, bool withProgram) {
    return std::make_unique<CRealBrowser>(setup, withProgram);
}
