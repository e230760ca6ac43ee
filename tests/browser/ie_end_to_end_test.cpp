// The whole road with the browser as a process of its own: iexplore loads tw3ie4, whose
// event keys and 3027s reach the tracker here; the prefetcher fills the cache from which
// iexplore then serves the next click. And a browser killed in the middle of a page.
#include "browser/helper_install.h"
#include "browser/prefetcher_ie.h"
#include "peers/ie/iexplore_process.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/com/running_object_table.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "prefetch/queue/prefetch_url.h"
#include "tests/browser/prefetch_rounds.h"
#include "tests/browser/test_site.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class IeEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tw::test::ResetPrefetchSettings();
        std::string scripts = tw::test::MakeTempDir("scripts");
        tw::test::FixtureServer::WriteScript(scripts, "/slow.html",
                                             "DELAY 3000\nREPLY\nHTTP/1.1 200 OK\n\nslow");
        ASSERT_TRUE(tw::test::ServeSmallSite(server, scripts));
    }

    /// An installed browser, then the program's start-up: the registration of the helper
    /// that fits it, and (unless told otherwise) the tracker.
    void Install(const std::vector<std::string>& mode, bool startTracker = true) {
        std::vector<std::string> arguments = mode;
        arguments.push_back("--register");
        ASSERT_EQ(RunIexplore(TW_IEXPLORE, arguments), 0);
        CHelperInstallResult installed = InstallIeHelpers(TW_HELPER_DIR);
        ASSERT_EQ(installed.message, 0u) << installed.file;
        if (startTracker) {
            ASSERT_TRUE(tracker.Start(0)) << tracker.GetError();
        }
    }

    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

    bool PrefetchUntilLoaded(const std::vector<std::string>& paths) {
        return tw::test::PrefetchUntilLoaded(tracker, *clock, server.BaseUrl(), paths);
    }

    /// Requests for `path` that would bring its whole body: no condition, no range.
    size_t UnconditionalGets(const std::string& path) const {
        const std::string log = server.RequestLog();
        size_t count = 0;
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find("\r\n\r\n", at);
            const std::string head = log.substr(at, end == std::string::npos ? end : end - at);
            at = end == std::string::npos ? log.size() : end + 4;
            if (head.rfind("GET " + path + " ", 0) == 0 &&
                head.find("If-Modified-Since:") == std::string::npos &&
                head.find("Range:") == std::string::npos)
                ++count;
        }
        return count;
    }

    bool WaitForEvents(DWORD code, uint32_t count) {
        return PumpUntil([&] { return tracker.TakenEventCount(code) >= count; }, 20000);
    }

    ScopedManualClock clock;
    tw::test::FixtureServer server;
    CPrefetcherIe tracker;
    CIexploreProcess browser;
};

TEST_F(IeEndToEndTest, TheNextClickComesFromTheCacheThePrefetcherFilled) {
    Install({});
    ASSERT_TRUE(browser.Start(TW_IEXPLORE, {}));
    ASSERT_TRUE(browser.Send("open"));
    ASSERT_TRUE(browser.Send("navigate " + Url("/index.html")));
    std::string report;
    ASSERT_TRUE(browser.WaitForLine("page ", report)) << report;
    EXPECT_NE(report.find(" network "), std::string::npos) << report;
    ASSERT_TRUE(WaitForEvents(kIeDocumentComplete, 1));
    EXPECT_EQ(tracker.TakenEventCount(kIeBeforeNavigate), 1u);
    EXPECT_EQ(tracker.TakenEventCount(kIeNavigateComplete), 1u);
    ASSERT_EQ(tracker.EventBrowsers().size(), 1u);
    // Every event had its key below the window's, which stays until the next start.
    char window[16];
    std::snprintf(window, sizeof window, "%08x", tracker.EventBrowsers()[0]->browserWindow);
    HKEY key = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, std::string(kIeEventsBranch) + "\\" + window,
                         RegAccess::Read, &key),
              ERROR_SUCCESS);
    std::vector<std::string> left;
    RegListKeys(key, left);
    RegCloseKey(key);
    EXPECT_TRUE(left.empty());

    ASSERT_TRUE(PrefetchUntilLoaded({"/a.html", "/b.html"})) << server.RequestLog();
    // The page the user has just loaded is read from the cache for its links: asked about
    // at most (it states no freshness), never sent again.
    EXPECT_EQ(UnconditionalGets("/index.html"), 1u) << server.RequestLog();
    ASSERT_TRUE(browser.Send("click 1"));
    ASSERT_TRUE(browser.WaitForLine("page ", report));
    EXPECT_EQ(report.rfind("page " + Url("/a.html") + " cache ", 0), 0u) << report;
    ASSERT_TRUE(WaitForEvents(kIeDocumentComplete, 2));
    EXPECT_EQ(tracker.GetPrefetchedHits(), 1u);

    ASSERT_TRUE(browser.Send("quit"));
    EXPECT_EQ(browser.Finish(), 0);
    ASSERT_TRUE(WaitForEvents(kIeQuit, 1));
    EXPECT_TRUE(tracker.EventBrowsers().empty());
}

TEST_F(IeEndToEndTest, WithoutTheProgramTheBrowserBrowsesAndLeavesNoEvents) {
    Install({}, false);
    ASSERT_TRUE(browser.Start(TW_IEXPLORE, {}));
    ASSERT_TRUE(browser.Send("navigate " + Url("/index.html")));
    ASSERT_TRUE(browser.Send("click 2"));
    std::string report;
    ASSERT_TRUE(browser.WaitForLine("page ", report));
    ASSERT_TRUE(browser.WaitForLine("page " + Url("/b.html") + " network", report)) << report;
    ASSERT_TRUE(browser.Send("quit"));
    EXPECT_EQ(browser.Finish(), 0);
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, kIeEventsBranch, RegAccess::Read, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(IeEndToEndTest, ABrowserKilledInTheMiddleOfAPageIsDropped) {
    Install({});
    ASSERT_TRUE(browser.Start(TW_IEXPLORE, {}));
    ASSERT_TRUE(browser.Send("open"));
    ASSERT_TRUE(browser.Send("navigate " + Url("/slow.html")));
    ASSERT_TRUE(WaitForEvents(kIeBeforeNavigate, 1));
    EXPECT_TRUE(tracker.IsBrowserBusy());
    browser.Kill();
    EXPECT_FALSE(tracker.IsBrowserBusy());
    EXPECT_TRUE(tracker.EventBrowsers().empty());
    // The program goes on: a new browser is heard as before.
    CIexploreProcess next;
    ASSERT_TRUE(next.Start(TW_IEXPLORE, {}));
    ASSERT_TRUE(next.Send("navigate " + Url("/index.html")));
    ASSERT_TRUE(WaitForEvents(kIeDocumentComplete, 1));
    EXPECT_EQ(tracker.GetRoots().GetCount(), 1u);
}

size_t RunningObjects() {
    ComPtr<IRunningObjectTable> table;
    ComPtr<IEnumMoniker> names;
    if (FAILED(GetRunningObjectTable(0, table.Receive())) ||
        FAILED(table->EnumRunning(names.Receive())))
        return 0;
    size_t count = 0;
    for (ComPtr<IMoniker> name; names->Next(1, name.Receive(), nullptr) == S_OK;)
        ++count;
    return count;
}

TEST_F(IeEndToEndTest, AnInternetExplorer3BrowserIsFollowedThroughTheRunningObjectTable) {
    Install({"--ie3"});
    ASSERT_TRUE(browser.Start(TW_IEXPLORE, {"--ie3"}));
    ASSERT_TRUE(browser.Send("navigate " + Url("/index.html")));
    std::string report;
    ASSERT_TRUE(browser.WaitForLine("page ", report)) << report;
    // Showing the page created the wrapper, which announced the browser; the tracker claimed
    // it, revoked its registration and connected its sink.
    ASSERT_TRUE(PumpUntil([&] { return tracker.AutomationBrowserCount() == 1; }, 20000));
    EXPECT_FALSE(tracker.IsBrowserBusy());
    // Its NavigateComplete came before the sink: the page shown is the first root.
    ASSERT_TRUE(PumpUntil([&] { return tracker.GetPagesLoadedByUser() == 1; }, 20000));
    EXPECT_NE(tracker.GetRoots().FindRoot(Url("/index.html")), nullptr);

    // The next page announces the same browser again: it stays one browser.
    ASSERT_TRUE(browser.Send("navigate " + Url("/b.html")));
    ASSERT_TRUE(browser.WaitForLine("page ", report));
    ASSERT_TRUE(PumpUntil([&] { return tracker.GetPagesLoadedByUser() == 2; }, 20000));
    EXPECT_NE(tracker.GetUrlMap().Lookup(Url("/b.html")), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return RunningObjects() == 0; }, 20000));
    EXPECT_EQ(tracker.AutomationBrowserCount(), 1u);

    // Killed, the browser fails its next Busy call and is dropped at the check after.
    ASSERT_TRUE(browser.Send("navigate " + Url("/a.html")));
    ASSERT_TRUE(browser.WaitForLine("page ", report));
    browser.Kill();
    EXPECT_FALSE(tracker.IsBrowserBusy());
    EXPECT_FALSE(tracker.IsBrowserBusy());
    EXPECT_EQ(tracker.AutomationBrowserCount(), 0u);
    EXPECT_EQ(RunningObjects(), 0u);
}

} // namespace
