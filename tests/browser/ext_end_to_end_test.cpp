// Chromium with the Tarnwick extension and the real bridge, headless and driven over its
// remote-debugging pipe, against the scripted server on 127.0.0.1. The prefetcher runs in the
// test on the real clock (the browser works in real time). Skips where Chromium is missing
// or cannot start.
#include "app/options.h"
#include "browser/bridge_install.h"
#include "browser/prefetcher_ext.h"
#include "platform/window/window.h"
#include "prefetch/filter.h"
#include "prefetch/prefetch_url.h"
#include "tools/cdp_browser.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tw::cdp::CdpBrowser;
using tw::cdp::JsonObject;

const char* const kCacheable = "HTTP/1.1 200 OK\nContent-Type: text/html\nCache-Control: max-age=3600\n\n";

class ExtEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chromium = CdpBrowser::FindChromium();
        if (chromium.empty())
            GTEST_SKIP() << "Chromium is not installed (scripts/deps installs it)";
        TheOptions().AssignFrom(COptions());
        SetTheFilter(nullptr);
        std::string scripts = tw::test::MakeTempDir("scripts");
        ASSERT_TRUE(server.StartHttp(scripts));
        const std::string other = "http://localhost:" + server.BaseUrl().substr(server.BaseUrl().rfind(':') + 1);
        Page(scripts, "a.html", "<title>A</title><a id=b href=b.html>b</a> <a id=c href=\"" +
                                    other + "/c.html\">c</a> <a href=\"" + other + "/r.html\">r</a>");
        ASSERT_TRUE(tw::test::FixtureServer::WriteScript(
            scripts, "r.html", "REPLY\nHTTP/1.1 302 Found\nLocation: /b.html\n\n"));
        Page(scripts, "b.html", "<title>B</title>page b");
        Page(scripts, "c.html", "<title>C</title>page c");
        ASSERT_TRUE(prefetcher.Start(0)) << prefetcher.GetError();
    }

    void Page(const std::string& dir, const std::string& name, const std::string& body) {
        ASSERT_TRUE(tw::test::FixtureServer::WriteScript(dir, name, std::string("REPLY\n") + kCacheable + body));
    }

    /// Starts Chromium with the extension and the bridge registered in its profile; false
    /// (the test skipped) when the browser does not come up.
    bool StartBrowser() {
        const std::string profile = tw::test::MakeTempDir("profile");
        std::string error;
        EXPECT_TRUE(CBridgeInstall::Install(CBridgeInstall::Browser::Chromium,
                                            profile + "/NativeMessagingHosts", TW_BRIDGE, error))
            << error;
        if (!browser.Launch(chromium, {"--headless=new", "--no-sandbox", "--remote-debugging-pipe",
                                       "--user-data-dir=" + profile, "--no-first-run",
                                       "--no-default-browser-check", "--disable-gpu",
                                       "--disable-background-networking",
                                       "--load-extension=" TW_EXTENSION_DIR, "about:blank"})) {
            return false;
        }
        CJsonValue result;
        if (!browser.Call("Target.getTargets", CJsonValue::Object(), result, {}, 30000))
            return false;
        // The extension's bridge reports as soon as its service worker runs.
        return RunUntil([&] { return prefetcher.IsBrowserConnected(); }, 20s);
    }

    /// Pumps the prefetcher's messages and timer rounds until the condition holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        auto nextRound = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            platform::PumpMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= nextRound) {
                prefetcher.OnTick();
                prefetcher.OnSecondTick();
                nextRound += 300ms;
            }
            std::this_thread::sleep_for(10ms);
        }
        return done();
    }

    /// A new tab (in a fresh private context when asked) attached for commands.
    std::string OpenTab(bool privateWindow) {
        CJsonValue result;
        CJsonValue params = JsonObject({{"url", CJsonValue::String("about:blank")}});
        if (privateWindow) {
            EXPECT_TRUE(browser.Call("Target.createBrowserContext", CJsonValue::Object(), result))
                << browser.LastError();
            std::string context;
            result.GetString("browserContextId", context);
            params.Set("browserContextId", CJsonValue::String(context));
        }
        EXPECT_TRUE(browser.Call("Target.createTarget", params, result)) << browser.LastError();
        std::string target;
        result.GetString("targetId", target);
        EXPECT_TRUE(browser.Call("Target.attachToTarget",
                                 JsonObject({{"targetId", CJsonValue::String(target)},
                                             {"flatten", CJsonValue::Bool(true)}}),
                                 result))
            << browser.LastError();
        std::string session;
        result.GetString("sessionId", session);
        return session;
    }

    bool Navigate(const std::string& session, const std::string& url) {
        CJsonValue result;
        if (!browser.Call("Page.navigate", JsonObject({{"url", CJsonValue::String(url)}}), result, session))
            return false;
        return WaitForPage(session, url);
    }

    bool WaitForPage(const std::string& session, const std::string& url) {
        return RunUntil([&] {
            return browser.Evaluate(session, "location.href + ' ' + document.readyState") == url + " complete";
        }, 15s);
    }

    size_t Requests(const std::string& path) const {
        const std::string log = server.RequestLog();
        const std::string line = "GET " + path + " HTTP/1.1";
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }

    bool Loaded(const std::string& url) const {
        const CPrefetchUrl* found = prefetcher.GetUrlMap().Lookup(url);
        return found && found->state == UrlState::Done;
    }

    size_t PageTargets() {
        CJsonValue result;
        browser.Call("Target.getTargets", CJsonValue::Object(), result);
        size_t pages = 0;
        if (const CJsonValue* infos = result.Find("targetInfos")) {
            for (const CJsonValue& info : infos->items) {
                std::string type;
                if (info.GetString("type", type) && type == "page")
                    ++pages;
            }
        }
        return pages;
    }

    /// What the prefetcher knows, for a failure's message.
    std::string Describe() const {
        std::string text = "user pages " + std::to_string(prefetcher.GetPagesLoadedByUser()) +
                           ", roots " + std::to_string(prefetcher.GetRoots().GetCount()) +
                           ", loads answered " + std::to_string(prefetcher.GetExtensionLoads()) +
                           ", connected " + std::to_string(prefetcher.IsBrowserConnected()) + "\n";
        const CPrefetchUrlArray& urls = prefetcher.GetUrls();
        for (int i = 0; i < urls.GetSize(); ++i)
            text += std::string(urls[i]->url.View()) + " state " +
                    std::to_string(static_cast<int>(urls[i]->state)) + " failed " +
                    std::to_string(urls[i]->failed) + " links " +
                    std::to_string(urls[i]->pageLinks.GetSize()) + "\n";
        return text;
    }

    std::string chromium;
    tw::test::FixtureServer server;
    CPrefetcherExt prefetcher;
    CdpBrowser browser;
};

TEST_F(ExtEndToEndTest, APrefetchedSameSiteLinkIsClickedWithoutARequest) {
    if (!StartBrowser())
        GTEST_SKIP() << "Chromium did not start with the extension: " << browser.LastError();
    const std::string session = OpenTab(false);
    ASSERT_TRUE(Navigate(session, server.BaseUrl() + "/a.html"));
    ASSERT_TRUE(RunUntil([&] { return Loaded(server.BaseUrl() + "/b.html"); }, 20s))
        << Describe();
    const size_t before = Requests("/b.html");
    EXPECT_EQ(before, 1u);
    // With background tabs off the other site is never loaded.
    EXPECT_EQ(Requests("/c.html"), 0u);

    browser.Evaluate(session, "document.getElementById('b').click()");
    ASSERT_TRUE(WaitForPage(session, server.BaseUrl() + "/b.html"));
    EXPECT_EQ(Requests("/b.html"), before) << server.RequestLog();
    // The click itself is reported, and counted as a hit.
    EXPECT_TRUE(RunUntil([&] { return prefetcher.GetPrefetchedHits() >= 1; }, 5s));
}

// A page that sends the background tab elsewhere is a failed load.
TEST_F(ExtEndToEndTest, WithBackgroundTabsAnotherSiteIsPrefetchedAndTheTabCloses) {
    TheOptions().prefetchInBackgroundTabs = 1;
    TheOptions().sameServerOnly = 0;
    if (!StartBrowser())
        GTEST_SKIP() << "Chromium did not start with the extension: " << browser.LastError();
    const std::string session = OpenTab(false);
    const size_t tabs = PageTargets();
    const std::string port = server.BaseUrl().substr(server.BaseUrl().rfind(':') + 1);
    const std::string other = "http://localhost:" + port + "/c.html";
    ASSERT_TRUE(Navigate(session, server.BaseUrl() + "/a.html"));
    const std::string redirected = "http://localhost:" + port + "/r.html";
    auto failed = [&] {
        const CPrefetchUrl* found = prefetcher.GetUrlMap().Lookup(redirected);
        return found && found->failed;
    };
    ASSERT_TRUE(RunUntil([&] { return Loaded(other) && failed(); }, 30s)) << Describe();
    EXPECT_TRUE(RunUntil([&] { return PageTargets() == tabs; }, 5s));
    // The replay is the program's own: its tab reports nothing.
    EXPECT_EQ(prefetcher.GetPagesLoadedByUser(), 1u);
    const size_t before = Requests("/c.html");
    EXPECT_EQ(before, 1u);

    browser.Evaluate(session, "document.getElementById('c').click()");
    ASSERT_TRUE(WaitForPage(session, other));
    EXPECT_EQ(Requests("/c.html"), before) << server.RequestLog();
}

TEST_F(ExtEndToEndTest, APrivateWindowProducesNoEvent) {
    if (!StartBrowser())
        GTEST_SKIP() << "Chromium did not start with the extension: " << browser.LastError();
    const std::string session = OpenTab(true);
    ASSERT_TRUE(Navigate(session, server.BaseUrl() + "/a.html"));
    browser.Evaluate(session, "document.getElementById('b').click()");
    ASSERT_TRUE(WaitForPage(session, server.BaseUrl() + "/b.html"));
    // Time for any report to arrive: the bridge forwards within a poll.
    RunUntil([] { return false; }, 1500ms);
    EXPECT_EQ(prefetcher.GetPagesLoadedByUser(), 0u);
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), 0u);
    EXPECT_TRUE(prefetcher.IsBrowserConnected());
}

} // namespace
