// The session in a browser stand-in: iexplore or navigator as a process of its own, fed one
// step at a time; with the program, the browser's prefetcher runs here on the timer rounds
// of the main dialog.
#include "tools/demo/demo_run.h"

#include "browser/helper_install.h"
#include "browser/ns/prefetcher_ns.h"
#include "browser/prefetcher_ie.h"
#include "peers/ie/iexplore_process.h"
#include "platform/base/clock.h"
#include "platform/window/window.h"

#include <memory>

namespace {

constexpr platform::UINT kTimerId = 1;
constexpr platform::UINT kTickMs = 300;
/// How long one page may take, on the slowest line the demo offers.
constexpr unsigned kPageTimeoutMs = 60000;

/// What the prefetcher needs of the main dialog: its timer rounds.
class CEngineDriver : public platform::Window {
  public:
    explicit CEngineDriver(CPrefetcher& prefetcher) : prefetcher(prefetcher) {}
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
        // Unsigned subtraction stays right when the tick count wraps past zero. With rounds 300 ms
        // apart, the second tick comes on the fourth round after the last one, at about 1200 ms.
        if (now - lastSecond >= 1000) {
            lastSecond = now;
            prefetcher.OnSecondTick();
        }
    }

    // Not owned: the prefetcher has to outlive this window, whose timer calls into it.
    CPrefetcher& prefetcher;
    uint32_t lastSecond = 0;
};

/// "page URL cache|network|failed MS ms" as the stand-in reports it.
bool ParseReport(const std::string& line, CDemoPage& page) {
    char url[4096];
    char source[16];
    unsigned ms = 0;
    if (std::sscanf(line.c_str(), "page %4095s %15s %u ms", url, source, &ms) != 3)
        return false;
    page.url = url;
    page.ms = ms;
    return std::string(source) != "failed";
}

// Start comes first, then Take and Read for the steps, and Finish last. Without the program,
// prefetcher and driver stay null, which Finish and WaitForNavigator check for.
class CStandInBrowser : public CSessionBrowser {
  public:
    CStandInBrowser(DemoBrowser kind, std::string program, std::string helperDir, bool withProgram)
        : kind(kind), program(std::move(program)), helperDir(std::move(helperDir)),
          withProgram(withProgram) {}

    bool Start(std::string& error) override {
        if (!InstallBrowser(error))
            return false;
        // The engine comes up before the browser process, so Iexplore's helpers are already
        // installed when it opens. A later failure leaves the engine running until this object
        // goes.
        if (withProgram && !StartEngine(error))
            return false;
        if (!browser.Start(program, {})) {
            error = program + " could not be started";
            return false;
        }
        browser.Send("open");
        return kind != DemoBrowser::Navigator || WaitForNavigator(error);
    }

    bool Take(bool click, const std::string& url, CDemoPage& page, std::string& error) override {
        browser.Send((click ? "click " : "navigate ") + url);
        std::string line;
        while (browser.WaitForLine("", line, kPageTimeoutMs)) {
            // rfind with position 0 tests the start of the line only, so "page " further along
            // does not count. A "nolink" or "page" line ends the step; other lines are skipped.
            if (line.rfind("nolink ", 0) == 0) {
                error = "the page shown has no link to " + url;
                return false;
            }
            if (line.rfind("page ", 0) != 0)
                continue;
            if (ParseReport(line, page))
                return true;
            error = "the page did not load: " + line;
            return false;
        }
        error = "no page came within " + std::to_string(kPageTimeoutMs / 1000) + " s";
        return false;
    }

    void Read(uint32_t ms) override {
        // The condition is never met, so the pump runs for the whole time. A plain sleep would
        // hold back the timer messages, and the prefetcher would do nothing while the user reads.
        platform::PumpUntil([] { return false; }, ms);
    }

    // The browser is ended before the counters are read. Without the program the figures are left
    // as the caller passed them.
    void Finish(CDemoFigures& figures) override {
        browser.Send("quit");
        browser.Finish();
        if (prefetcher) {
            figures.prefetchedPages = prefetcher->GetPagesLoadedByProgram();
            figures.prefetchedHits = prefetcher->GetPrefetchedHits();
            figures.userPages = prefetcher->GetPagesLoadedByUser();
        }
    }

  private:
    /// Makes the browser known to the program, the way its installation does.
    bool InstallBrowser(std::string& error) {
        if (RunIexplore(program, {"--register"}) == 0)
            return true;
        error = program + " could not register itself";
        return false;
    }

    /// The program's engine for the browser: its prefetcher, started, and its timer.
    bool StartEngine(std::string& error) {
        // Only Iexplore needs the helpers from helperDir; a message of 0 from their installation
        // means success.
        if (kind == DemoBrowser::Iexplore) {
            CHelperInstallResult installed = InstallIeHelpers(helperDir);
            if (installed.message != 0) {
                error = "the helper " + installed.file + " could not be installed";
                return false;
            }
            prefetcher = std::make_unique<CPrefetcherIe>();
        } else {
            prefetcher = std::make_unique<CPrefetcherNs>();
        }
        if (!prefetcher->Start(0)) {
            error = "the prefetcher could not start: " + prefetcher->GetError();
            return false;
        }
        // The timer is created only after the prefetcher has started, so no round reaches one that
        // has not.
        driver = std::make_unique<CEngineDriver>(*prefetcher);
        if (driver->Start())
            return true;
        error = "the engine's timer could not start";
        return false;
    }

    /// Navigator is found by its window and registered with through DDE before the user
    /// starts.
    bool WaitForNavigator(std::string& error) {
        std::string line;
        if (!browser.WaitForLine("ready", line)) {
            error = "navigator did not start";
            return false;
        }
        // The cast gives null when the session runs without the program; there is nobody to
        // register then, and "ready" is enough.
        auto* ns = dynamic_cast<CPrefetcherNs*>(prefetcher.get());
        if (!ns)
            return true;
        // Pumping keeps the engine's timer rounds going during the wait, which gives up after 20
        // seconds.
        if (platform::PumpUntil([&] { return ns->Tracker().IsRegistered(); }, 20000))
            return true;
        error = "the program could not register with navigator";
        return false;
    }

    DemoBrowser kind;
    std::string program;
    std::string helperDir;
    bool withProgram;
    // Members are destroyed in reverse order: the browser, then the driver, then the prefetcher
    // the driver refers to. Moving the driver above the prefetcher would leave its reference
    // dangling while it is torn down.
    std::unique_ptr<CPrefetcher> prefetcher;
    std::unique_ptr<CEngineDriver> driver;
    CIexploreProcess browser;
};

} // namespace

std::unique_ptr<CSessionBrowser> MakeStandInBrowser(DemoBrowser kind, const std::string& program,
                                                    const std::string& helperDir,
                                                    bool withProgram) {
    return std::make_unique<CStandInBrowser>(kind, program, helperDir, withProgram);
}
