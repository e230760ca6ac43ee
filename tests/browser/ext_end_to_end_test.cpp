// Chromium and Firefox with the Tarnwick extension and the real bridge, headless and driven
// over their remote protocols, against the scripted server on 127.0.0.1. The prefetcher runs
// in the test on the real clock (the browser works in real time). Each case skips where its
// browser is missing or cannot start.
#include "app/options.h"
#include "browser/prefetcher_ext.h"
#include "platform/window/window.h"
#include "prefetch/filters/filter.h"
#include "prefetch/queue/prefetch_url.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"
#include "tools/remote_browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

const char* const kCacheable =
    "HTTP/1.1 200 OK\nContent-Type: text/html\nCache-Control: max-age=3600\n\n";

class ExtEndToEndTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        browser = tw::cdp::MakeRemoteBrowser(GetParam(), {TW_BRIDGE, TW_EXTENSION_DIR});
        if (std::string missing = browser->Missing(); !missing.empty())
            GTEST_SKIP() << missing;
        TheOptions().AssignFrom(COptions());
        SetTheFilter(nullptr);
        const std::string scripts = tw::test::MakeTempDir("scripts");
        ASSERT_TRUE(server.StartHttp(scripts));
        const std::string base = server.BaseUrl();
        other = "http://localhost:" + base.substr(base.rfind(':') + 1);
        Page(scripts, "a.html",
             "<title>A</title><a id=b href=b.html>b</a> <a id=c href=\"" + other +
                 "/c.html\">c</a> <a href=\"" + other +
                 "/r.html\">r</a>"
                 "<script>addEventListener('load', () => document.body.insertAdjacentHTML("
                 "'beforeend', '<a href=s.html>s</a>'))</script>");
        Page(scripts, "s.html", "<title>S</title>made by a script");
        Page(scripts, "actions.html",
             "<title>Actions</title><a href=account/logout>log out</a> <a "
             "href=items/delete.html>delete</a> <a href=b.html>b</a>");
        Page(scripts, "account/logout", "<title>Bye</title>logged out");
        Page(scripts, "items/delete.html", "<title>Gone</title>deleted");
        Page(scripts, "b.html", "<title>B</title>page b");
        Page(scripts, "c.html", "<title>C</title>page c");
        ASSERT_TRUE(tw::test::FixtureServer::WriteScript(
            scripts, "r.html", "REPLY\nHTTP/1.1 302 Found\nLocation: /b.html\n\n"));
        ASSERT_TRUE(prefetcher.Start(0)) << prefetcher.GetError();
    }

    static void Page(const std::string& dir, const std::string& name, const std::string& body) {
        ASSERT_TRUE(tw::test::FixtureServer::WriteScript(
            dir, name, std::string("REPLY\n") + kCacheable + body));
    }

    /// Starts the browser with the extension; the reason when the browser cannot run here.
    /// A browser that runs but whose extension never reaches the prefetcher fails the test.
    std::string StartBrowser() {
        std::string error;
        if (!browser->Start(tw::test::MakeTempDir("browser"), error))
            return error;
        // The extension's bridge reports as soon as the extension's background runs.
        EXPECT_TRUE(RunUntil([&] { return prefetcher.IsBrowserConnected(); }, 20s))
            << "the extension did not reach the program through the bridge";
        return {};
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

    bool Open(const std::string& url) {
        browser->Navigate(url);
        return WaitForPage(url);
    }

    bool Click(const std::string& id, const std::string& url) {
        browser->Evaluate("document.getElementById('" + id + "').click()");
        return WaitForPage(url);
    }

    bool WaitForPage(const std::string& url) {
        return RunUntil(
            [&] {
                return browser->Evaluate("location.href + ' ' + document.readyState") ==
                       url + " complete";
            },
            15s);
    }

    size_t Requests(const std::string& path) const {
        const std::string log = server.RequestLog();
        const std::string line = "GET " + path + " HTTP/1.1";
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }

    const CPrefetchUrl* Url(const std::string& url) const {
        return prefetcher.GetUrlMap().Lookup(url);
    }

    bool Loaded(const std::string& url) const {
        const CPrefetchUrl* found = Url(url);
        return found && found->state == UrlState::Done;
    }

    /// What the prefetcher knows, for a failure's message.
    std::string Describe() const {
        std::string text = "user pages " + std::to_string(prefetcher.GetPagesLoadedByUser()) +
                           ", loads answered " + std::to_string(prefetcher.GetExtensionLoads()) +
                           "\n";
        const CPrefetchUrlArray& urls = prefetcher.GetUrls();
        for (int i = 0; i < urls.GetSize(); ++i)
            text += std::string(urls[i]->url.View()) + " state " +
                    std::to_string(static_cast<int>(urls[i]->state)) + " failed " +
                    std::to_string(urls[i]->failed) + "\n";
        return text + server.RequestLog();
    }

    std::unique_ptr<tw::cdp::RemoteBrowser> browser;
    tw::test::FixtureServer server;
    std::string other;
    CPrefetcherExt prefetcher;
};

TEST_P(ExtEndToEndTest, APrefetchedSameSiteLinkIsClickedWithoutARequest) {
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    std::string error;
    ASSERT_TRUE(browser->OpenTab(false, error)) << error;
    ASSERT_TRUE(Open(server.BaseUrl() + "/a.html"));
    // The link the page's script added on load counts too: the page came from the browser.
    ASSERT_TRUE(RunUntil(
        [&] {
            return Loaded(server.BaseUrl() + "/b.html") && Loaded(server.BaseUrl() + "/s.html");
        },
        20s))
        << Describe();
    EXPECT_EQ(Requests("/b.html"), 1u);
    // With background tabs off the other site is never loaded.
    EXPECT_EQ(Requests("/c.html"), 0u);

    ASSERT_TRUE(Click("b", server.BaseUrl() + "/b.html"));
    EXPECT_EQ(Requests("/b.html"), 1u) << server.RequestLog();
    // The click itself is reported, and counted as a hit.
    EXPECT_TRUE(RunUntil([&] { return prefetcher.GetPrefetchedHits() >= 1; }, 5s));
}

// A page that sends the background tab elsewhere is a failed load.
TEST_P(ExtEndToEndTest, WithBackgroundTabsAnotherSiteIsPrefetchedAndTheTabCloses) {
    TheOptions().prefetchInBackgroundTabs = 1;
    TheOptions().sameServerOnly = 0;
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    std::string error;
    ASSERT_TRUE(browser->OpenTab(false, error)) << error;
    const size_t tabs = browser->TabCount();
    ASSERT_TRUE(Open(server.BaseUrl() + "/a.html"));
    auto failed = [&] { return Url(other + "/r.html") && Url(other + "/r.html")->failed; };
    ASSERT_TRUE(RunUntil([&] { return Loaded(other + "/c.html") && failed(); }, 30s)) << Describe();
    EXPECT_TRUE(RunUntil([&] { return browser->TabCount() == tabs; }, 5s));
    // The replay is the program's own: its tab reports nothing.
    EXPECT_EQ(prefetcher.GetPagesLoadedByUser(), 1u);
    EXPECT_EQ(Requests("/c.html"), 1u);

    ASSERT_TRUE(Click("c", other + "/c.html"));
    EXPECT_EQ(Requests("/c.html"), 1u) << server.RequestLog();
}

TEST_P(ExtEndToEndTest, APrivateWindowProducesNoEvent) {
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    std::string error;
    ASSERT_TRUE(browser->OpenTab(true, error)) << error;
    ASSERT_TRUE(Open(server.BaseUrl() + "/a.html"));
    ASSERT_TRUE(Click("b", server.BaseUrl() + "/b.html"));
    // Time for any report to arrive: the bridge forwards within a poll.
    RunUntil([] { return false; }, 1500ms);
    EXPECT_EQ(prefetcher.GetPagesLoadedByUser(), 0u);
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), 0u);
    EXPECT_TRUE(prefetcher.IsBrowserConnected());
}

// The loads carry the user's cookies: a link that logs out or deletes is never requested,
// while the page's other links are.
TEST_P(ExtEndToEndTest, ALinkThatNamesAnActionIsNeverRequested) {
    CFilter filter;
    SetTheFilter(&filter);
    struct Unset {
        ~Unset() { SetTheFilter(nullptr); }
    } unset;
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    std::string error;
    ASSERT_TRUE(browser->OpenTab(false, error)) << error;
    ASSERT_TRUE(Open(server.BaseUrl() + "/actions.html"));
    ASSERT_TRUE(RunUntil([&] { return Loaded(server.BaseUrl() + "/b.html"); }, 20s)) << Describe();
    // Time for a further load to go out, were one started.
    RunUntil([] { return false; }, 1500ms);
    EXPECT_EQ(Requests("/account/logout"), 0u) << server.RequestLog();
    EXPECT_EQ(Requests("/items/delete.html"), 0u) << server.RequestLog();
    EXPECT_EQ(Requests("/b.html"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Browsers, ExtEndToEndTest, ::testing::Values("chromium", "firefox"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
