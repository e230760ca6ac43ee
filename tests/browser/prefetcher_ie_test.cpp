// The Internet Explorer prefetcher with its real loaders against a small site on the scripted
// server: a navigation event starts it, the timer rounds (on a manual clock) load the site
// level by level down to "Max level deep", and a later click on a loaded page is a hit.
#include "browser/prefetcher_ie.h"

#include "platform/base/clock.h"
#include "platform/inet/cache/url_cache.h"
#include "platform/kernel/file.h"
#include "platform/window/window.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/browser_event.h"
#include "prefetch/queue/prefetch_url.h"
#include "tests/browser/prefetch_rounds.h"
#include "tests/browser/test_site.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class PrefetcherIeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tw::test::ResetPrefetchSettings();
        ASSERT_TRUE(tw::test::ServeSmallSite(server, tw::test::MakeTempDir("no-scripts")));
        ASSERT_TRUE(prefetcher.Start(0)) << prefetcher.GetError();
    }

    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

    /// The browser reports a navigation, as the tracker does: a posted record per event.
    void Navigate(const std::string& url) {
        for (int kind : {CBrowserEvent::NavigateBegin, CBrowserEvent::NavigateComplete}) {
            auto* record = new CBrowserEvent(kind, url);
            ASSERT_TRUE(platform::PostMessage(prefetcher.Handle(), WM_TW_BROWSER_EVENT, 0,
                                              reinterpret_cast<platform::LPARAM>(record)));
        }
        platform::PumpMessages();
    }

    bool AnyLoading() const {
        const CBaseLoaderArray& loaders = prefetcher.GetLoaders();
        for (int i = 0; i < loaders.GetSize(); ++i) {
            if (loaders[i]->GetState() == LoaderState::Loading)
                return true;
        }
        return false;
    }

    /// Timer rounds until nothing is loading or waiting; the loaders' own work runs in real
    /// time between the rounds.
    int RunUntilQuiet(int maxRounds = 400) {
        int quietRounds = 0;
        for (int round = 1; round <= maxRounds; ++round) {
            tw::test::TimerRound(prefetcher, *clock, round);
            auto deadline = std::chrono::steady_clock::now() + 20s;
            while (AnyLoading() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(2ms);
            quietRounds = prefetcher.GetLoaders().GetSize() > 0 && !AnyLoading() &&
                                  prefetcher.GetBatch().IsEmpty() && prefetcher.IsIdle()
                              ? quietRounds + 1
                              : 0;
            if (quietRounds >= 3)
                return round;
        }
        return -1;
    }

    UrlState StateOf(const std::string& path) const {
        return tw::test::StateOf(prefetcher, Url(path));
    }

    /// Where in the server's log the request of `path` is; npos when it never came.
    size_t RequestAt(const std::string& path) const {
        return server.RequestLog().find("GET " + path + " HTTP/1.0\r\n");
    }

    platform::ScopedManualClock clock;
    tw::test::FixtureServer server;
    CPrefetcherIe prefetcher;
};

TEST_F(PrefetcherIeTest, HasTheBrowsersHiddenWindowAndMakesRealLoaders) {
    EXPECT_EQ(platform::FindWindow("TW 3.0 IE hidden window"), prefetcher.Handle());
    auto loader = prefetcher.CreateLoader();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetState(), LoaderState::Idle);
}

TEST_F(PrefetcherIeTest, PrefetchesTheSiteLevelByLevelAndCountsTheHit) {
    Navigate(Url("/index.html"));
    ASSERT_EQ(prefetcher.GetRoots().GetCount(), 1u);
    ASSERT_GT(RunUntilQuiet(), 0) << server.RequestLog();

    for (const char* path : {"/index.html", "/a.html", "/b.html", "/a1.html", "/b1.html", "/a.gif"})
        EXPECT_EQ(StateOf(path), UrlState::Done) << path;
    EXPECT_EQ(prefetcher.GetUrlMap().Lookup(Url("/a2.html"))->state, UrlState::NotLoaded);
    EXPECT_EQ(RequestAt("/a2.html"), std::string::npos);
    // The image of the navigated page is the browser's own: it was shown already.
    EXPECT_EQ(RequestAt("/logo.gif"), std::string::npos);
    EXPECT_EQ(prefetcher.GetUrlMap().Lookup(Url("/a.html"))->title, "Page A");

    // Each level is asked for only once the level above it has been read.
    for (const char* second : {"/a1.html", "/b1.html"})
        for (const char* first : {"/a.html", "/b.html"})
            EXPECT_GT(RequestAt(second), RequestAt(first)) << second << " after " << first;

    platform::UrlCacheEntry entry;
    EXPECT_TRUE(platform::UrlCache().Lookup(Url("/b1.html"), entry));
    EXPECT_EQ(prefetcher.GetPagesLoadedByProgram(), 5u);

    Navigate(Url("/a1.html"));
    EXPECT_EQ(prefetcher.GetPrefetchedHits(), 1u);
    EXPECT_EQ(prefetcher.GetPagesLoadedByUser(), 2u);
}

} // namespace
