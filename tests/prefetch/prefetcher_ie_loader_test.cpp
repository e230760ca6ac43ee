// The prefetcher with the Internet Explorer loader against the scripted server: robots.txt as
// a real server answers it (a server that has none is asked once per run, one whose answer
// never came is asked again), and links requested exactly as the page wrote them.
#include "prefetch/prefetcher.h"

#include "app/options.h"
#include "platform/base/clock.h"
#include "platform/kernel/file.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/browser_event.h"
#include "prefetch/filters/filter.h"
#include "prefetch/loaders/ie_loader.h"
#include "prefetch/queue/prefetch_url.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

class CIeTestPrefetcher : public CPrefetcher {
  public:
    std::unique_ptr<CBaseLoader> CreateLoader() override { return std::make_unique<CIeLoader>(); }
    bool IsBrowserBusy() override { return false; }
};

class PrefetcherIeLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        TheOptions().useRobotsTxt = 1;
        SetTheFilter(&filter);
        setenv("TMPDIR", tw::test::MakeTempDir("tmp").c_str(), 1);
        site = tw::test::MakeTempDir("site");
        scripts = tw::test::MakeTempDir("scripts");
        ASSERT_TRUE(platform::WriteWholeFile(site + "/index.html", "<title>Home</title>"));
    }
    void TearDown() override { SetTheFilter(nullptr); }

    /// The user opens the server's page; timer rounds run until the loads it caused are done
    /// (the loaders work in real time between the rounds).
    void Visit() {
        prefetcher.OnNavigateComplete(
            CBrowserEvent(CBrowserEvent::NavigateComplete, server.BaseUrl() + "/index.html"));
        for (int round = 0; round < 4; ++round) {
            clock->Advance(300);
            prefetcher.OnTick();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Loading() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    size_t Count(const std::string& text) const {
        const std::string log = server.RequestLog();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    bool Loading() const {
        const CBaseLoaderArray& loaders = prefetcher.GetLoaders();
        for (int i = 0; i < loaders.GetSize(); ++i) {
            if (loaders[i]->GetState() == LoaderState::Loading)
                return true;
        }
        return false;
    }
    platform::ScopedManualClock clock;
    CFilter filter;
    std::string site;
    std::string scripts;
    tw::test::FixtureServer server;
    CIeTestPrefetcher prefetcher;
};

TEST_F(PrefetcherIeLoaderTest, ServerWithoutRobotsTxtIsAskedOnce) {
    ASSERT_TRUE(server.StartHttp(scripts, site));
    Visit();
    Visit();
    EXPECT_EQ(Count("GET /robots.txt "), 1u) << server.RequestLog();
    EXPECT_TRUE(filter.HasRobots("127.0.0.1"));
    EXPECT_EQ(prefetcher.GetUrlMap().Lookup(server.BaseUrl() + "/index.html")->title, "Home");
    // Settled, not Loading for good: the answer came.
    EXPECT_EQ(prefetcher.GetUrlMap().Lookup(server.BaseUrl() + "/robots.txt")->state,
              UrlState::Done);
}

TEST_F(PrefetcherIeLoaderTest, ARobotsTxtThatCameIsDoneAndItsRulesHold) {
    ASSERT_TRUE(platform::WriteWholeFile(site + "/robots.txt", "User-agent: *\nDisallow: /x\n"));
    ASSERT_TRUE(server.StartHttp(scripts, site));
    Visit();
    const CPrefetchUrl* robots = prefetcher.GetUrlMap().Lookup(server.BaseUrl() + "/robots.txt");
    ASSERT_NE(robots, nullptr);
    EXPECT_EQ(robots->state, UrlState::Done);
    EXPECT_FALSE(robots->failed);
    EXPECT_TRUE(filter.IsBlocked(server.BaseUrl() + "/x/y.html", true));
}

TEST_F(PrefetcherIeLoaderTest, RobotsTxtWhoseAnswerNeverCameIsAskedAgain) {
    ASSERT_TRUE(tw::test::FixtureServer::WriteScript(scripts, "robots.txt", "DROP\nREPLY\n"));
    ASSERT_TRUE(server.StartHttp(scripts, site));
    Visit();
    EXPECT_EQ(Count("GET /robots.txt "), 1u) << server.RequestLog();
    EXPECT_EQ(prefetcher.GetUrlMap().Lookup(server.BaseUrl() + "/robots.txt")->state,
              UrlState::NotLoaded);
    // The second visit asks again. Its request may go out twice: one sent on a kept
    // connection that dies unanswered is sent once more on a new connection.
    Visit();
    EXPECT_GE(Count("GET /robots.txt "), 2u) << server.RequestLog();
    EXPECT_FALSE(filter.HasRobots("127.0.0.1"));
}

// %-escapes go to the server as the page wrote them: decoded, "%2F" would become a "/" and
// name another resource.
TEST_F(PrefetcherIeLoaderTest, LinksAreRequestedWithTheirEscapesUndecoded) {
    TheOptions().useRobotsTxt = 0;
    ASSERT_TRUE(platform::WriteWholeFile(
        site + "/index.html", "<a href=\"a%20b.html\">1</a> <a href=\"c%2Fd.html\">2</a>"));
    ASSERT_TRUE(server.StartHttp(scripts, site));
    Visit();
    EXPECT_EQ(Count("GET /a%20b.html HTTP/1.0\r\n"), 1u) << server.RequestLog();
    EXPECT_EQ(Count("GET /c%2Fd.html HTTP/1.0\r\n"), 1u) << server.RequestLog();
}

} // namespace
