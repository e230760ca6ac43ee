// The prefetcher of Chromium and Firefox, with the test playing the bridge: frames go to the
// tracker as the bridge would send them, and the commands in the answers are the extension's
// work. Time moves on a manual clock.
#include "browser/prefetcher_ext.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "bridge/json_value.h"
#include "platform/base/clock.h"
#include "platform/window/window.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/filters/filter.h"
#include "prefetch/queue/prefetch_url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kSite = "http://127.0.0.1:9";

/// Stands in for the main dialog: counts the notifications of one code.
class CGoneRecorder : public platform::Window {
  public:
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        if (message == WM_TW_UI_NOTIFY) {
            if (wParam == ui_code::ExtGone)
                ++gone;
            delete reinterpret_cast<CUiMsg*>(lParam);
        }
        return Window::WindowProc(message, wParam, lParam);
    }
    int gone = 0;
};

class PrefetcherExtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        SetTheFilter(nullptr);
        ASSERT_TRUE(prefetcher.Start(0)) << prefetcher.GetError();
    }

    /// One frame of the bridge; the commands of the answer are kept in `commands`.
    void Frame(const std::string& text) {
        CJsonValue reply;
        ASSERT_TRUE(reply.Parse(prefetcher.GetTracker().OnFrame(text)));
        for (const CJsonValue& command : reply.items)
            commands.push_back(command);
        platform::PumpMessages();
    }

    void UserOpens(int tab, const std::string& url, const std::string& html) {
        const std::string where = ",\"tab\":" + std::to_string(tab) + ",\"url\":\"" + url + "\"";
        Frame(R"({"type":"nav","phase":"begin")" + where + "}");
        Frame(R"({"type":"nav","phase":"completed")" + where + "}");
        Frame(R"({"type":"page")" + where + ",\"html\":\"" + html + "\"}");
    }

    /// Timer rounds with the bridge polling between them.
    void Rounds(int count) {
        for (int i = 0; i < count; ++i) {
            clock->Advance(300);
            Frame(R"({"type":"poll"})");
            prefetcher.OnTick();
            if (i % 4 == 3)
                prefetcher.OnSecondTick();
        }
    }

    std::vector<std::string> LoadedUrls() const {
        std::vector<std::string> urls;
        for (const CJsonValue& command : commands) {
            std::string url;
            command.GetString("url", url);
            urls.push_back(url);
        }
        return urls;
    }

    void Answer(const CJsonValue& command, const std::string& html) {
        int64_t id = 0;
        ASSERT_TRUE(command.GetInteger("id", id));
        Frame(R"({"type":"result","id":)" + std::to_string(id) +
              R"(,"ok":true,"status":200,"bytes":100,"html":")" + html + "\"}");
    }

    UrlState StateOf(const std::string& url) const {
        const CPrefetchUrl* found = prefetcher.GetUrlMap().Lookup(url);
        return found ? found->state : UrlState::NotLoaded;
    }

    platform::ScopedManualClock clock;
    CPrefetcherExt prefetcher;
    std::vector<CJsonValue> commands;
};

TEST_F(PrefetcherExtTest, LoadsTheLinksOfThePageTheUserSeesThroughItsTab) {
    Frame(R"({"type":"hello","ext":"x"})");
    UserOpens(5, kSite + "/a.html",
              "<title>A</title><a href=b.html>b</a><a href=http://other.example/x.html>x</a>");
    ASSERT_EQ(prefetcher.GetRoots().GetCount(), 1u);
    Rounds(12);

    // The page itself came whole from the browser: only its same-site link is asked for,
    // in the user's tab, and never the other site's (background tabs are off).
    ASSERT_EQ(LoadedUrls(), std::vector<std::string>{kSite + "/b.html"});
    std::string mode;
    int64_t tab = -1;
    EXPECT_TRUE(commands[0].GetString("mode", mode));
    EXPECT_TRUE(commands[0].GetInteger("tab", tab));
    EXPECT_EQ(mode, "fetch");
    EXPECT_EQ(tab, 5);
    EXPECT_EQ(StateOf(kSite + "/a.html"), UrlState::Done);
    EXPECT_EQ(prefetcher.GetUrlMap().Lookup(kSite + "/a.html")->title, "A");

    Answer(commands[0], "<title>B</title><a href=c.html>c</a>");
    Rounds(12);
    EXPECT_EQ(StateOf(kSite + "/b.html"), UrlState::Done);
    EXPECT_EQ(prefetcher.GetPagesLoadedByProgram(), 2u);

    UserOpens(5, kSite + "/b.html", "");
    EXPECT_EQ(prefetcher.GetPrefetchedHits(), 1u);
}

// robots.txt is read through the extension like any page, and its rules hold.
TEST_F(PrefetcherExtTest, RobotsTxtComesThroughTheExtensionAndIsObeyed) {
    CFilter filter;
    SetTheFilter(&filter);
    TheOptions().useRobotsTxt = 1;
    UserOpens(5, kSite + "/a.html", "<a href=b.html>b</a><a href=c.html>c</a>");
    Rounds(1); // a round starts one load: the rules first
    Frame(R"({"type":"poll"})");
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_EQ(LoadedUrls()[0], kSite + "/robots.txt");
    bool asText = false;
    EXPECT_TRUE(commands[0].GetBool("page", asText));
    EXPECT_TRUE(asText) << "the rules must come back as text";
    Answer(commands[0], "User-agent: *\\nDisallow: /b"); // a JSON escape
    Rounds(12);
    EXPECT_TRUE(filter.HasRobots("127.0.0.1"));
    std::vector<std::string> urls = LoadedUrls();
    EXPECT_NE(std::find(urls.begin(), urls.end(), kSite + "/c.html"), urls.end());
    EXPECT_EQ(std::find(urls.begin(), urls.end(), kSite + "/b.html"), urls.end());
    SetTheFilter(nullptr);
}

TEST_F(PrefetcherExtTest, RoutesBySiteAndTheBackgroundTabOption) {
    UserOpens(3, "http://www.example.com/", "");
    UserOpens(4, "http://127.0.0.1:9/", "");
    struct Case {
        const char* url;
        bool backgroundTabs;
        CExtLoadRoute::Mode mode;
        int64_t tab;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9/x", false, CExtLoadRoute::Mode::Fetch, 4},
        {"http://img.example.com/y.gif", false, CExtLoadRoute::Mode::Fetch, 3},
        {"HTTP://WWW.EXAMPLE.COM/z", false, CExtLoadRoute::Mode::Fetch, 3},
        {"http://elsewhere.org/", false, CExtLoadRoute::Mode::Refuse, -1},
        {"http://elsewhere.org/", true, CExtLoadRoute::Mode::Tab, 4},
        {"ftp://www.example.com/", true, CExtLoadRoute::Mode::Refuse, -1},
        {"javascript:alert(1)", true, CExtLoadRoute::Mode::Refuse, -1},
    };
    for (const Case& c : cases) {
        TheOptions().prefetchInBackgroundTabs = c.backgroundTabs ? 1 : 0;
        CExtLoadRoute route = prefetcher.RouteFor(c.url);
        EXPECT_EQ(route.mode, c.mode) << c.url;
        EXPECT_EQ(route.tab, c.tab) << c.url;
        if (c.mode == CExtLoadRoute::Mode::Tab) {
            EXPECT_EQ(route.referrer, "http://127.0.0.1:9/") << c.url;
        }
    }
}

// A page the user names is opened in a background tab as if typed, then its links by
// navigations from it; links of other sites, and before the page is in, wait.
TEST_F(PrefetcherExtTest, AccelerateNowLoadsThroughBackgroundTabsOfTheNamedPage) {
    const std::string named = "http://named.example.com/p.html";
    EXPECT_FALSE(prefetcher.CanLoadNow(CPrefetchUrl(nullptr, named, true)))
        << "no browser in touch";
    Frame(R"({"type":"hello","ext":"x"})");
    ASSERT_TRUE(prefetcher.AccelerateNow(named, 1, false)) << prefetcher.GetError();
    EXPECT_EQ(prefetcher.RouteFor("http://named.example.com/q.html").mode,
              CExtLoadRoute::Mode::Refuse);
    Rounds(3);
    ASSERT_EQ(LoadedUrls(), std::vector<std::string>{named});
    auto routeOf = [](const CJsonValue& command) {
        std::string mode, referrer;
        command.GetString("mode", mode);
        command.GetString("referrer", referrer);
        return mode + " " + referrer;
    };
    EXPECT_EQ(routeOf(commands[0]), "tab ");

    Answer(commands[0], "<a href=q.html>q</a><a href=http://other.example.org/>o</a>");
    Rounds(12);
    ASSERT_EQ(LoadedUrls(), (std::vector<std::string>{named, "http://named.example.com/q.html"}));
    EXPECT_EQ(routeOf(commands[1]), "tab " + named);
    EXPECT_EQ(StateOf("http://other.example.org"), UrlState::NotLoaded);
}

TEST_F(PrefetcherExtTest, AGoneBrowserFailsItsLoadsAndIsNotBusy) {
    UserOpens(1, kSite + "/a.html", "<a href=b.html>b</a>");
    Frame(R"({"type":"busy","busy":true})");
    EXPECT_TRUE(prefetcher.IsBrowserBusy());
    Frame(R"({"type":"busy","busy":false})");
    Rounds(12);
    ASSERT_EQ(LoadedUrls().size(), 1u);
    EXPECT_EQ(StateOf(kSite + "/b.html"), UrlState::Loading);

    // No frame for longer than the contact time-out: the browser is gone.
    clock->Advance(CExtTracker::kContactTimeoutMs + 1);
    prefetcher.OnTick();
    prefetcher.OnTick();
    EXPECT_FALSE(prefetcher.IsBrowserConnected());
    EXPECT_FALSE(prefetcher.IsBrowserBusy());
    EXPECT_NE(StateOf(kSite + "/b.html"), UrlState::Loading);
    EXPECT_TRUE(prefetcher.GetUrlMap().Lookup(kSite + "/b.html")->failed);
}

TEST_F(PrefetcherExtTest, ANewNavigationDropsTheAnswerOfAStoppedLoad) {
    UserOpens(1, kSite + "/a.html", "<a href=b.html>b</a>");
    Rounds(12);
    ASSERT_EQ(LoadedUrls().size(), 1u);
    Frame(R"({"type":"nav","phase":"begin","tab":1,"url":")" + kSite + "/c.html\"}");
    Frame(R"({"type":"busy","busy":true})");
    Answer(commands[0], "<a href=d.html>d</a>");
    Rounds(2);
    EXPECT_EQ(StateOf(kSite + "/b.html"), UrlState::NotLoaded);
    EXPECT_EQ(prefetcher.GetUrlMap().Lookup(kSite + "/d.html"), nullptr);
}

std::vector<std::string> TypesOf(const std::vector<CJsonValue>& commands) {
    std::vector<std::string> types;
    for (const CJsonValue& command : commands) {
        std::string type;
        command.GetString("type", type);
        types.push_back(type);
    }
    return types;
}

// A navigation stops the load in the browser, and the loader is not free before the
// extension has reported that the load ended there.
TEST_F(PrefetcherExtTest, AStoppedLoadKeepsItsLoaderUntilTheBrowserReportsItsEnd) {
    TheOptions().maxConcurrentThreads = 1;
    UserOpens(1, kSite + "/a.html", "<a href=b.html>b</a><a href=c.html>c</a>");
    Rounds(4);
    ASSERT_EQ(LoadedUrls(), std::vector<std::string>{kSite + "/b.html"});
    int64_t id = 0;
    ASSERT_TRUE(commands[0].GetInteger("id", id));
    int64_t limit = 0;
    EXPECT_TRUE(commands[0].GetInteger("maxBytes", limit));
    EXPECT_EQ(limit, TheOptions().maxFileSizeKb * 1024);

    UserOpens(1, kSite + "/a.html", "");
    Rounds(12);
    ASSERT_EQ(TypesOf(commands), (std::vector<std::string>{"load", "cancel"}));
    int64_t cancelled = 0;
    EXPECT_TRUE(commands[1].GetInteger("id", cancelled));
    EXPECT_EQ(cancelled, id);
    EXPECT_EQ(StateOf(kSite + "/b.html"), UrlState::NotLoaded);

    Frame(R"({"type":"result","id":)" + std::to_string(id) +
          R"(,"ok":false,"aborted":true,"status":0,"bytes":0})");
    Rounds(4);
    ASSERT_EQ(TypesOf(commands), (std::vector<std::string>{"load", "cancel", "load"}));
    EXPECT_FALSE(prefetcher.GetUrlMap().Lookup(kSite + "/b.html")->failed);
}

// A load the browser has not been sent yet is simply taken back; one the browser stopped by
// itself goes back to the queue instead of failing.
TEST_F(PrefetcherExtTest, UnsentLoadsAreTakenBackAndBrowserStopsAreNoFailure) {
    TheOptions().maxConcurrentThreads = 1;
    UserOpens(1, kSite + "/a.html", "<a href=b.html>b</a>");
    for (int i = 0; i < 3; ++i) { // the page from its text, then the load of b is queued
        clock->Advance(300);
        prefetcher.OnTick();
    }
    ASSERT_EQ(StateOf(kSite + "/b.html"), UrlState::Loading);
    prefetcher.Pause();
    Frame(R"({"type":"poll"})");
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(StateOf(kSite + "/b.html"), UrlState::NotLoaded);

    prefetcher.Resume();
    Rounds(4);
    ASSERT_EQ(LoadedUrls(), std::vector<std::string>{kSite + "/b.html"});
    int64_t id = 0;
    ASSERT_TRUE(commands[0].GetInteger("id", id));
    Frame(R"({"type":"result","id":)" + std::to_string(id) +
          R"(,"ok":false,"aborted":true,"status":0,"bytes":0})");
    Rounds(1);
    EXPECT_FALSE(prefetcher.GetUrlMap().Lookup(kSite + "/b.html")->failed);
    Rounds(4);
    EXPECT_EQ(LoadedUrls().size(), 2u) << "loaded again";
}

// The extension finds no tab of the site the program thought open (the tab went to a page
// it does not report, or was closed): the URL waits for the site, it does not fail.
TEST_F(PrefetcherExtTest, ALoadWithoutATabOfItsSiteWaitsForOne) {
    UserOpens(1, kSite + "/a.html", "<a href=b.html>b</a>");
    Rounds(4);
    ASSERT_EQ(LoadedUrls(), std::vector<std::string>{kSite + "/b.html"});
    int64_t id = 0;
    ASSERT_TRUE(commands[0].GetInteger("id", id));
    Frame(R"({"type":"result","id":)" + std::to_string(id) +
          R"(,"ok":false,"noTab":true,"status":0,"bytes":0})");
    Rounds(12);
    EXPECT_EQ(LoadedUrls().size(), 1u) << "no tab to load from: nothing is asked for";
    EXPECT_EQ(StateOf(kSite + "/b.html"), UrlState::NotLoaded);
    EXPECT_FALSE(prefetcher.GetUrlMap().Lookup(kSite + "/b.html")->failed);

    UserOpens(2, kSite + "/c.html", "");
    Rounds(4);
    ASSERT_EQ(LoadedUrls().size(), 2u);
    EXPECT_EQ(LoadedUrls()[1], kSite + "/b.html");
}

// Both browsers at once: each one's tabs are its own, and each bridge gets only the loads
// for its browser.
TEST_F(PrefetcherExtTest, ChromiumAndFirefoxTogetherKeepTheirTabsApart) {
    const std::string firefox = R"(,"from":"prefetch@tarnwick"})";
    Frame(R"({"type":"nav","phase":"completed","tab":1,"url":"http://127.0.0.1:9/a.html"})");
    Frame(R"({"type":"nav","phase":"completed","tab":1,"url":"http://127.0.0.2:9/f.html")" +
          firefox);
    Frame(
        R"({"type":"page","tab":1,"url":"http://127.0.0.2:9/f.html","html":"<a href=g.html>g</a>")" +
        firefox);
    Frame(R"({"type":"busy","busy":true})");
    EXPECT_TRUE(prefetcher.IsBrowserBusy());

    CExtLoadRoute route = prefetcher.RouteFor("http://127.0.0.2:9/g.html");
    EXPECT_EQ(route.browser, CExtTracker::kFirefox);
    EXPECT_EQ(route.tab, 1);
    EXPECT_EQ(prefetcher.RouteFor("http://127.0.0.1:9/b.html").browser, CExtTracker::kChromium);

    Frame(R"({"type":"busy","busy":false})");
    std::vector<std::string> urls[2];
    for (int i = 0; i < 12; ++i) {
        clock->Advance(300);
        for (int browser : {CExtTracker::kChromium, CExtTracker::kFirefox}) {
            commands.clear();
            Frame(browser == CExtTracker::kFirefox ? R"({"type":"poll")" + firefox
                                                   : R"({"type":"poll"})");
            for (const std::string& url : LoadedUrls())
                urls[browser].push_back(url);
        }
        prefetcher.OnTick();
    }
    // Chromium loads its own page (its text never came); Firefox the link of its page.
    EXPECT_EQ(urls[CExtTracker::kChromium], std::vector<std::string>{"http://127.0.0.1:9/a.html"});
    EXPECT_EQ(urls[CExtTracker::kFirefox], std::vector<std::string>{"http://127.0.0.2:9/g.html"});
}

TEST_F(PrefetcherExtTest, DropsFramesThatAreNotMessages) {
    Frame("not json");
    Frame(R"({"type":"nav","phase":"begin","tab":1,"url":"file:///etc/passwd"})");
    EXPECT_EQ(prefetcher.GetTracker().DroppedFrames(), 1u);
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), 0u);
}

// When the last browser stops answering, its queue is dropped once, as for the other browsers.
TEST(PrefetcherExtGone, TheLastBrowserGoingAwayIsToldOnce) {
    TheOptions().AssignFrom(COptions());
    SetTheFilter(nullptr);
    platform::ScopedManualClock clock;
    CGoneRecorder notify;
    ASSERT_TRUE(notify.Create("main dialog"));
    CPrefetcherExt prefetcher;
    ASSERT_TRUE(prefetcher.Start(notify.Handle())) << prefetcher.GetError();
    prefetcher.OnTick();
    EXPECT_EQ(notify.gone, 0); // never in touch: nothing went away

    prefetcher.GetTracker().OnFrame(R"({"type":"hello","ext":"x"})");
    for (int i = 0; i < 5; ++i) {
        clock->Advance(300);
        prefetcher.GetTracker().OnFrame(R"({"type":"poll"})");
        prefetcher.OnTick();
    }
    EXPECT_EQ(notify.gone, 0);

    for (int i = 0; i < 20; ++i) { // silent for six seconds
        clock->Advance(300);
        prefetcher.OnTick();
    }
    EXPECT_EQ(notify.gone, 1);
}

} // namespace
