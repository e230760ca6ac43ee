// Chromium and Firefox with the Tarnwick extension and the real bridge, headless and driven
// over their remote protocols, against the scripted server on 127.0.0.1. The prefetcher runs
// in the test on the real clock (the browser works in real time). Each case skips where its
// browser is missing or cannot start.
#include "app/options.h"
#include "browser/prefetcher_ext.h"
#include "platform/base/clock.h"
#include "platform/window/window.h"
#include "prefetch/filters/filter.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"
#include "tools/remote_browser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

const char* const kCacheable =
    "HTTP/1.1 200 OK\nContent-Type: text/html\nCache-Control: max-age=3600\n\n";

class ExtEndToEndTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        browser = tw::cdp::MakeRemoteBrowser(GetParam(), Parts());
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
        Page(scripts, "d.html", "<title>D</title>another page of the first site");
        Page(scripts, "slowlink.html", "<a id=slow href=slow.html>slow</a>");
        Page(scripts, "twoslow.html",
             "<a id=slow href=slow.html>slow</a> <a href=slow2.html>slow2</a>");
        Page(scripts, "slowelsewhere.html", "<a href=\"" + other + "/slow.html\">slow</a>");
        Page(scripts, "sizes.html", "<a href=big.html>big</a> <a href=nolength.html>nolength</a>");
        // Bodies that take many seconds to come, so that a stop shows in the server's log.
        Script(scripts, "slow.html", "TRICKLE 1024 100\nBODY_SIZE 90000\n",
               kCacheable); // under the size limit
        Script(scripts, "slow2.html", "TRICKLE 1024 100\nBODY_SIZE 90000\n", kCacheable);
        Script(scripts, "big.html", "TRICKLE 4096 50\nBODY_SIZE 200000\n", kCacheable);
        Script(scripts, "nolength.html", "TRICKLE 4096 50\nBODY_SIZE 200000\nNO_LENGTH\n",
               kCacheable);
        // The user's next page arrives late, and the log tells when it was sent.
        Script(scripts, "next.html", "DELAY 2500\nLOG_SENT\n",
               std::string(kCacheable) + "<title>Next</title>");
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

    virtual tw::cdp::RemoteBrowserParts Parts() const { return {TW_BRIDGE, TW_EXTENSION_DIR}; }

    static void Page(const std::string& dir, const std::string& name, const std::string& body) {
        Script(dir, name, "", kCacheable + body);
    }

    static void Script(const std::string& dir, const std::string& name,
                       const std::string& directives, const std::string& reply) {
        ASSERT_TRUE(
            tw::test::FixtureServer::WriteScript(dir, name, directives + "REPLY\n" + reply));
    }

    /// Starts the browser with the extension; the reason when the browser cannot run here.
    /// A browser that runs but whose extension never reaches the prefetcher fails the test.
    std::string StartBrowser() {
        std::string error;
        if (!browser->Start(BrowserDir(true), error))
            return error;
        // The extension's bridge reports as soon as the extension's background runs.
        EXPECT_TRUE(RunUntil([&] { return prefetcher.IsBrowserConnected(); }, 20s))
            << "the extension did not reach the program through the bridge";
        return {};
    }

    /// The browser's profile folder; `fresh` empties it.
    static std::string BrowserDir(bool fresh) {
        return fresh ? tw::test::MakeTempDir("browser") : tw::test::Home() + "/tmp/browser";
    }

    /// Pumps the prefetcher's messages and timer rounds until the condition holds; the limit
    /// only ends a test that would otherwise hang. Time is the platform's clock.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const uint32_t start = platform::TickCount();
        uint32_t lastRound = start - 300;
        while (platform::TickCount() - start < static_cast<uint32_t>(limit.count())) {
            if (platform::TickCount() - lastRound >= 300) {
                lastRound = platform::TickCount();
                prefetcher.OnTick();
                prefetcher.OnSecondTick();
            }
            // Waits on the message queue, not blindly: a browser's answer wakes it.
            if (platform::PumpUntil(done, 10))
                return true;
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

    /// Where a line starts in the server's log; npos when it is not there.
    size_t LogAt(const std::string& line) const { return server.RequestLog().find(line); }

    bool IsLoading(const std::string& url) const {
        const CPrefetchUrl* found = Url(url);
        return found && found->state == UrlState::Loading;
    }

    bool Failed(const std::string& url) const {
        const CPrefetchUrl* found = Url(url);
        return found && found->state == UrlState::Done && found->failed;
    }

    /// The prefetcher has nothing it could start: every root expanded, the batch empty and
    /// no loader busy.
    bool Settled() const {
        for (const auto& root : prefetcher.GetRoots()) {
            if (!root->visited)
                return false;
        }
        const CBaseLoaderArray& loaders = prefetcher.GetLoaders();
        for (int i = 0; i < loaders.GetSize(); ++i) {
            if (loaders[i]->GetState() != LoaderState::Idle)
                return false;
        }
        return prefetcher.GetBatch().IsEmpty();
    }

    /// Opens `page`, whose link leads to the slow page `slow`, waits until the prefetch of
    /// it runs, and opens the late page: the prefetch must have stopped in the browser before
    /// the user's page was even sent.
    void NavigationStopsTheLoadOf(const std::string& page, const std::string& slow) {
        std::string error;
        ASSERT_TRUE(browser->OpenTab(false, error)) << error;
        ASSERT_TRUE(Open(page));
        ASSERT_TRUE(RunUntil([&] { return IsLoading(slow) && Requests("/slow.html") == 1; }, 20s))
            << Describe();
        ASSERT_TRUE(Open(server.BaseUrl() + "/next.html"));
        ASSERT_TRUE(RunUntil([&] { return LogAt("CLOSED /slow.html") != std::string::npos; }, 10s))
            << "the prefetch was never stopped\n"
            << Describe();
        EXPECT_LT(LogAt("CLOSED /slow.html"), LogAt("SENT /next.html"))
            << "the prefetch went on while the user's page loaded\n"
            << Describe();
        EXPECT_FALSE(Failed(slow)) << Describe();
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

    /// Opens a page, waits for its links to be prefetched and clicks one: the click must be
    /// answered by the browser's cache, and counted as a hit.
    void PrefetchedClickComesFromTheCache();

    std::unique_ptr<tw::cdp::RemoteBrowser> browser;
    tw::test::FixtureServer server;
    std::string other;
    CPrefetcherExt prefetcher;
};

TEST_P(ExtEndToEndTest, APrefetchedSameSiteLinkIsClickedWithoutARequest) {
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    PrefetchedClickComesFromTheCache();
}

void ExtEndToEndTest::PrefetchedClickComesFromTheCache() {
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

TEST_P(ExtEndToEndTest, TheUsersNavigationStopsAPrefetchRunningInItsTab) {
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    NavigationStopsTheLoadOf(server.BaseUrl() + "/slowlink.html", server.BaseUrl() + "/slow.html");
}

TEST_P(ExtEndToEndTest, TheUsersNavigationStopsAPrefetchInABackgroundTab) {
    TheOptions().prefetchInBackgroundTabs = 1;
    TheOptions().sameServerOnly = 0;
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    NavigationStopsTheLoadOf(server.BaseUrl() + "/slowelsewhere.html", other + "/slow.html");
}

// A click on a page whose prefetch runs: the page's other prefetches stop, and the user's
// page comes whole (Chromium takes it from the transfer under way, Firefox asks again). A page that comes from the cache
// replaces the one left before the extension's word to stop could reach it, and Chromium
// keeps the page left (for going back) with its loads running: the page stops them itself.
TEST_P(ExtEndToEndTest, AClickOnAPageBeingPrefetchedStopsTheOtherPrefetches) {
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    std::string error;
    ASSERT_TRUE(browser->OpenTab(false, error)) << error;
    const std::string slow = server.BaseUrl() + "/slow.html";
    ASSERT_TRUE(Open(server.BaseUrl() + "/twoslow.html"));
    ASSERT_TRUE(RunUntil(
        [&] {
            return IsLoading(slow) && IsLoading(server.BaseUrl() + "/slow2.html") &&
                   Requests("/slow.html") == 1 && Requests("/slow2.html") == 1;
        },
        20s))
        << Describe();
    browser->Evaluate("document.getElementById('slow').click()");
    EXPECT_TRUE(RunUntil([&] { return LogAt("CLOSED /slow2.html") != std::string::npos; }, 4s))
        << "the other prefetch went on after the click\n"
        << Describe();
    ASSERT_TRUE(WaitForPage(slow));
    EXPECT_EQ(browser->Evaluate("String(document.body.textContent.length > 89000)"), "true");
    if (std::string("chromium") == GetParam()) {
        EXPECT_EQ(Requests("/slow.html"), 1u) << server.RequestLog();
    }
}

// A body over "Max file size to prefetch" is refused by its announced length before it is
// read, and one of unknown length is cut off once the limit is passed.
TEST_P(ExtEndToEndTest, TheSizeLimitStopsTheTransfer) {
    TheOptions().maxFileSizeKb = 20;
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    std::string error;
    ASSERT_TRUE(browser->OpenTab(false, error)) << error;
    ASSERT_TRUE(Open(server.BaseUrl() + "/sizes.html"));
    const std::string big = server.BaseUrl() + "/big.html";
    const std::string unknown = server.BaseUrl() + "/nolength.html";
    ASSERT_TRUE(RunUntil(
        [&] {
            return Failed(big) && Failed(unknown) &&
                   LogAt("CLOSED /big.html") != std::string::npos &&
                   LogAt("CLOSED /nolength.html") != std::string::npos;
        },
        20s))
        << Describe();
    // Refused on its head: the transfer stopped long before its end.
    const std::string log = server.RequestLog();
    const size_t at = log.find("CLOSED /big.html ") + std::string("CLOSED /big.html ").size();
    EXPECT_LT(std::stoul(log.substr(at)), 100000u) << log;
}

// Links of a page whose site no tab shows any more wait, not fail, and are loaded once a tab
// of the site is back. The tab leaves for another site, or for a page that is not reported
// at all (the program learns of it only from the extension's answer).
TEST_P(ExtEndToEndTest, LinksOfASiteTheUserLeftWaitForItsReturn) {
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    std::string error;
    ASSERT_TRUE(browser->OpenTab(false, error)) << error;
    const std::string b = server.BaseUrl() + "/b.html";
    for (const std::string& away : {other + "/d.html", std::string("about:blank")}) {
        SCOPED_TRACE(away);
        prefetcher.Pause();
        ASSERT_TRUE(Open(server.BaseUrl() + "/a.html"));
        // The page's text is in: its links are found as soon as loads may start.
        ASSERT_TRUE(
            RunUntil([&] { return prefetcher.RouteFor(server.BaseUrl() + "/a.html").page; }, 10s));
        browser->Navigate(away);
        ASSERT_TRUE(RunUntil([&] { return browser->Evaluate("location.href") == away; }, 10s));
        ASSERT_TRUE(RunUntil([&] { return !prefetcher.IsBrowserBusy(); }, 10s));
        prefetcher.Resume();
        ASSERT_TRUE(RunUntil([&] { return Failed(b) || Loaded(b) || Settled(); }, 10s))
            << Describe();
        EXPECT_FALSE(Failed(b)) << Describe();
        EXPECT_FALSE(Loaded(b)) << Describe();
        EXPECT_EQ(Requests("/b.html"), 0u);
        prefetcher.ClearQueue();
    }

    ASSERT_TRUE(Open(server.BaseUrl() + "/d.html"));
    ASSERT_TRUE(Open(server.BaseUrl() + "/a.html"));
    ASSERT_TRUE(RunUntil([&] { return Loaded(b); }, 20s)) << Describe();
    ASSERT_TRUE(Click("b", b));
    EXPECT_EQ(Requests("/b.html"), 1u) << server.RequestLog();
}

// Accelerate Now on a page of a site no tab shows: the page and its links are loaded through
// background tabs, and the user's later visit and click need no request.
TEST_P(ExtEndToEndTest, AccelerateNowLoadsAPageAndItsLinksForALaterVisit) {
    if (std::string reason = StartBrowser(); !reason.empty())
        GTEST_SKIP() << GetParam() << " cannot run here: " << reason;
    std::string error;
    ASSERT_TRUE(browser->OpenTab(false, error)) << error;
    const std::string a = server.BaseUrl() + "/a.html";
    const std::string b = server.BaseUrl() + "/b.html";
    ASSERT_TRUE(prefetcher.AccelerateNow(a, 1, true)) << prefetcher.GetError();
    ASSERT_TRUE(RunUntil([&] { return Loaded(a) && Loaded(b); }, 30s)) << Describe();
    ASSERT_EQ(Requests("/a.html"), 1u) << server.RequestLog();
    ASSERT_EQ(Requests("/b.html"), 1u) << server.RequestLog();

    ASSERT_TRUE(Open(a));
    ASSERT_TRUE(Click("b", b));
    EXPECT_EQ(Requests("/a.html"), 1u) << server.RequestLog();
    EXPECT_EQ(Requests("/b.html"), 1u) << server.RequestLog();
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

/// The browsers as a user of the Debian package has them: the unpacked package named by
/// TW_PACKAGE_ROOT (tools/check-deb makes it) shows in this test's mount namespace as if it
/// were installed, and the browser finds the bridge and the extension there by itself.
/// Skips without the variable, or where a mount namespace cannot be had (not root).
class InstalledPackageTest : public ExtEndToEndTest {
  protected:
    void SetUp() override {
        if (std::string why = Unusable(); !why.empty())
            GTEST_SKIP() << why;
        std::string error;
        if (!ShowInstalled(Root(), error))
            GTEST_SKIP() << error;
        ExtEndToEndTest::SetUp();
    }

    static std::string Root() {
        const char* root = std::getenv("TW_PACKAGE_ROOT");
        return root ? root : "";
    }

    /// Why this case cannot run with the package at hand; empty when it can.
    std::string Unusable() const {
        if (Root().empty())
            return "TW_PACKAGE_ROOT names no unpacked package (tools/check-deb sets it)";
        if (std::string("chromium") == GetParam() &&
            !std::filesystem::is_directory(Root() + "/usr/share/chromium/extensions"))
            return "the package was built without the extension's key: no Chromium form";
        return {};
    }

    tw::cdp::RemoteBrowserParts Parts() const override { return {"", "", true}; }

    void TearDown() override {
        browser.reset(); // it ran with the package's folders
        // The next case in this process sees the system as it is.
        for (auto dir = laid.rbegin(); dir != laid.rend(); ++dir)
            EXPECT_EQ(::umount2(dir->c_str(), MNT_DETACH), 0) << *dir << ": " << std::strerror(errno);
        laid.clear();
        ExtEndToEndTest::TearDown();
    }

    /// Lays the package's folders over the system's in a mount namespace of this thread
    /// alone (the browser started from it inherits it); nobody else sees them.
    bool ShowInstalled(const std::string& root, std::string& error) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            error = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return false;
        }
        for (const char* dir : {"etc", "usr/bin", "usr/lib", "usr/share"}) {
            const std::string upper = root + "/" + dir;
            if (!std::filesystem::is_directory(upper))
                continue;
            const std::string options = "lowerdir=" + upper + ":/" + dir;
            if (::mount("overlay", ("/" + std::string(dir)).c_str(), "overlay", MS_RDONLY,
                        options.c_str()) != 0) {
                error = "cannot lay " + upper + " over /" + dir + ": " + std::strerror(errno);
                return false;
            }
            laid.push_back("/" + std::string(dir));
        }
        return true;
    }

    std::vector<std::string> laid; ///< the system's folders the package is laid over
};

TEST_P(InstalledPackageTest, TheBrowserStartsTheBridgeAndAPrefetchedClickComesFromTheCache) {
    if (std::string reason = StartBrowser(); !reason.empty())
        FAIL() << GetParam() << " did not start with the package's extension: " << reason;
    PrefetchedClickComesFromTheCache();
}

INSTANTIATE_TEST_SUITE_P(Browsers, InstalledPackageTest,
                         ::testing::Values("chromium", "firefox"),
                         [](const auto& info) { return std::string(info.param); });

/// The user's own profile on the day the package comes: the browser made it, ran in it and
/// ended before the package was there, and starts again in it afterwards.
class ProfileBeforePackageTest : public InstalledPackageTest {
  protected:
    void SetUp() override {
        if (std::string why = Unusable(); !why.empty())
            GTEST_SKIP() << why;
        ExtEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string error;
        if (!browser->Start(BrowserDir(true), error))
            GTEST_SKIP() << GetParam() << " cannot run here: " << error;
        ASSERT_TRUE(browser->OpenTab(false, error)) << error;
        ASSERT_TRUE(Open(server.BaseUrl() + "/d.html"));
        browser = tw::cdp::MakeRemoteBrowser(GetParam(), Parts()); // the first run ends
        // Firefox looks for add-ons of all users only when it has no list of a profile's
        // add-ons yet; the user removes that list, as the README tells, while it is closed.
        if (std::string("firefox") == GetParam())
            std::filesystem::remove(BrowserDir(false) + "/profile/addonStartup.json.lz4");
        if (!ShowInstalled(Root(), error))
            GTEST_SKIP() << error;
    }
};

TEST_P(ProfileBeforePackageTest, TheNextStartHasTheExtensionWithItsAccessToSites) {
    std::string error;
    ASSERT_TRUE(browser->Start(BrowserDir(false), error)) << error;
    ASSERT_TRUE(RunUntil([&] { return prefetcher.IsBrowserConnected(); }, 20s))
        << "the extension did not reach the program through the bridge";
    PrefetchedClickComesFromTheCache();
}

INSTANTIATE_TEST_SUITE_P(Browsers, ProfileBeforePackageTest,
                         ::testing::Values("chromium", "firefox"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
