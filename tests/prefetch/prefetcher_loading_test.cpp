// The prefetcher's loaders: the load gate, their number, time-outs, stops, the purge of the
// queue, bad servers and robots.txt, all on the manual clock.
#include "prefetch/prefetcher.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "prefetch/filters/bad_servers.h"
#include "prefetch/loaders/base_loader.h"
#include "prefetch/filters/filter.h"
#include "tests/prefetch/prefetch_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace tw::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;

/// Runs work that must return: still running after 20 seconds (real time) it is an endless
/// loop, and the test process ends there with a failure, since the work cannot be stopped
/// from outside.
void MustReturn(const std::function<void()>& work) {
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread runner([&] {
        work();
        done.set_value();
    });
    if (returned.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the work did not return (endless loop)\n");
        std::_Exit(1);
    }
    runner.join();
}

class LoadingTest : public PrefetcherFixture {
  protected:
    /// A root page whose links are the given pages, already loaded by the prefetcher.
    void SiteWith(const std::vector<std::string>& links, bool hang = false) {
        Page("http://s").links = links;
        for (const std::string& link : links)
            Page(link).hang = hang;
        Navigate("http://s");
        Tick(); // the root page itself
    }
    /// The user opens the page and the prefetcher reads it (from the browser's cache); no
    /// other load starts meanwhile.
    void Open(const std::string& url) {
        Navigate(url);
        prefetcher.ReleaseLoaders(); // the stopped loads end
        Tick();                      // the page's own load
        prefetcher.busy = true;
        Tick(); // its links are taken in
        prefetcher.busy = false;
    }
    static std::vector<std::string> Pages(int count, const std::string& server = "s") {
        std::vector<std::string> links;
        for (int i = 1; i <= count; ++i)
            links.push_back("http://" + server + "/p" + std::to_string(i) + ".html");
        return links;
    }
};

TEST_F(LoadingTest, Every_link_is_loaded_as_the_batch_is_refilled) {
    SiteWith(Pages(50));
    Tick(60);
    EXPECT_EQ(web.requests.size(), 51u);
    EXPECT_EQ(StateOf("http://s/p50.html"), UrlState::Done);
}

TEST_F(LoadingTest, Loaders_are_created_up_to_the_maximum_and_reused) {
    SiteWith(Pages(6), /*hang=*/true);
    Tick(8);
    EXPECT_EQ(prefetcher.GetLoaders().GetSize(), 4);
    EXPECT_EQ(prefetcher.CountLoaders(LoaderState::Loading), 4);
    EXPECT_EQ(web.requests.size(), 5u); // the root page, then one per free loader

    prefetcher.ReleaseLoaders();
    Tick(2);
    EXPECT_EQ(web.requests.size(), 7u);
    EXPECT_EQ(prefetcher.GetLoaders().GetSize(), 4);
}

TEST_F(LoadingTest, A_line_too_slow_to_share_runs_fewer_loads_at_once) {
    struct Case {
        uint32_t rootBytes;
        uint32_t rootMs;
        int running; ///< loads at once afterwards, of the four the setting allows
    };
    const Case cases[] = {
        {20000, 2900, 1},  // 7000 bytes a second: the next page alone on the line
        {20000, 1100, 2},  // about 18 000 bytes a second: two shares
        {20000, 500, 4},   // a fast line keeps the setting
        {20000, 100, 4},   // an answer from a cache says nothing of the line
        {2000, 2900, 4},   // nor does a small file, whose time is the round trip's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rootBytes << " bytes in " << c.rootMs << " ms");
        ScriptedWeb caseWeb;
        CTestPrefetcher casePrefetcher(caseWeb);
        caseWeb.pages["http://s"].links = Pages(6);
        caseWeb.pages["http://s"].bytes = c.rootBytes;
        caseWeb.pages["http://s"].loadMs = c.rootMs;
        for (const std::string& link : Pages(6))
            caseWeb.pages[link].hang = true;
        casePrefetcher.OnNavigateComplete(
            CBrowserEvent(CBrowserEvent::NavigateComplete, "http://s"));
        for (int i = 0; i < 8; ++i) {
            clock->Advance(300);
            casePrefetcher.OnTick();
        }
        EXPECT_EQ(casePrefetcher.CountLoaders(LoaderState::Loading), c.running);
        EXPECT_EQ(caseWeb.requests.size(), static_cast<size_t>(c.running) + 1);
    }
}

TEST_F(LoadingTest, Clicks_that_stop_loads_none_of_which_arrived_halve_the_loads_at_once) {
    SiteWith(Pages(6), /*hang=*/true);
    Tick(4);
    ASSERT_EQ(prefetcher.CountLoaders(LoaderState::Loading), 4);
    clock->Advance(3000); // the user reads; nothing arrives

    Page("http://s/next").links = Pages(6, "t");
    for (const std::string& link : Pages(6, "t"))
        Page(link).hang = true;
    Navigate("http://s/next");
    prefetcher.ReleaseLoaders();
    Tick(8);
    EXPECT_EQ(prefetcher.CountLoaders(LoaderState::Loading), 2);

    clock->Advance(3000);
    Navigate("http://s");
    prefetcher.ReleaseLoaders();
    Tick(8);
    EXPECT_EQ(prefetcher.CountLoaders(LoaderState::Loading), 1);
}

TEST_F(LoadingTest, Before_loads_measure_the_line_the_users_page_tells_its_speed) {
    struct Case {
        uint32_t pageBytes;
        uint32_t pageMs; ///< from the click to the page's arrival in the browser
        int running;     ///< loads at once afterwards, of the four the setting allows
    };
    const Case cases[] = {
        {14000, 2000, 1}, // 7000 bytes a second: one load at a time
        {36000, 2000, 2}, // 18 000 bytes a second: two
        {14000, 400, 4},  // too quick to tell anything: the setting
        {2000, 2000, 4},  // so small the round trip decided
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pageBytes << " bytes in " << c.pageMs << " ms");
        ScriptedWeb caseWeb;
        CTestPrefetcher casePrefetcher(caseWeb);
        caseWeb.pages["http://s"].links = Pages(6);
        caseWeb.pages["http://s"].bytes = c.pageBytes; // the prefetcher's copy, from the cache
        caseWeb.pages["http://s"].loadMs = 20;
        for (const std::string& link : Pages(6))
            caseWeb.pages[link].hang = true;
        casePrefetcher.OnNavigateBegin(CBrowserEvent(CBrowserEvent::NavigateBegin, "http://s"));
        clock->Advance(c.pageMs);
        casePrefetcher.OnNavigateComplete(
            CBrowserEvent(CBrowserEvent::NavigateComplete, "http://s"));
        for (int i = 0; i < 8; ++i) {
            clock->Advance(300);
            casePrefetcher.OnTick();
        }
        EXPECT_EQ(casePrefetcher.CountLoaders(LoaderState::Loading), c.running);
    }
}

TEST_F(LoadingTest, Links_the_page_repeats_are_loaded_first) {
    TheOptions().maxConcurrentThreads = 1;
    // c is named three times, b twice; the places of a long chapter count for nothing, so
    // it comes after d, named once.
    SiteWith({"http://s/a", "http://s/long#s1", "http://s/b", "http://s/c", "http://s/long#s2",
              "http://s/b", "http://s/c", "http://s/long#s3", "http://s/c", "http://s/d"});
    Tick(8);
    EXPECT_THAT(web.requests, ElementsAre("http://s", "http://s/c", "http://s/b", "http://s/a",
                                          "http://s/d", "http://s/long"));
}

TEST_F(LoadingTest, A_link_whose_loads_clicks_keep_stopping_goes_behind_the_others) {
    TheOptions().maxConcurrentThreads = 1;
    const std::string big = "http://s/big.html"; // longer than the user reads a page
    Page(big).hang = true;
    for (const std::string page : {"http://s/p1", "http://s/p2", "http://s/p3", "http://s/p4"})
        Page(page).links = {big, page + "/next"};
    Open("http://s/p1");
    Tick();
    Open("http://s/p2"); // a quick click: the load had no chance to arrive
    Tick();
    clock->Advance(CPrefetcher::kStalledLoadMs);
    Open("http://s/p3");
    Tick();
    EXPECT_EQ(web.requests.back(), big); // stopped once: the user may just have read fast
    clock->Advance(CPrefetcher::kStalledLoadMs);
    Open("http://s/p4");
    Tick();
    EXPECT_EQ(web.requests.back(), "http://s/p4/next");
    prefetcher.ReleaseLoaders();
    Tick(2);
    EXPECT_EQ(web.requests.back(), big); // behind, not dropped
}

TEST_F(LoadingTest, Loads_start_at_the_first_tick_after_the_wait_for_the_browser) {
    TheOptions().waitForBrowser = 1;
    prefetcher.busyWhileWaiting = true;
    Page("http://s").links = {"http://s/a.html"};
    Navigate("http://s");
    Tick(3);
    prefetcher.OnSecondTick(); // 900 ms after the page: the wait is not over yet
    EXPECT_TRUE(web.requests.empty());
    Tick(); // 1200 ms, long before the next second's tick
    EXPECT_THAT(web.requests, ElementsAre("http://s"));
}

TEST_F(LoadingTest, Lowering_max_threads_removes_one_idle_loader_per_tick) {
    std::vector<std::string> links = Pages(10);
    SiteWith(links);
    for (int i = 0; i < 4; ++i)
        Page(links[i]).hang = true;
    Tick(4);
    ASSERT_EQ(prefetcher.CountLoaders(LoaderState::Loading), 4);
    prefetcher.ReleaseLoaders();
    TheOptions().maxConcurrentThreads = 2;

    size_t requests = web.requests.size();
    Tick();
    EXPECT_EQ(prefetcher.GetLoaders().GetSize(), 3);
    Tick();
    EXPECT_EQ(prefetcher.GetLoaders().GetSize(), 2);
    EXPECT_EQ(web.requests.size(), requests); // no load while loaders went away
    Tick();
    EXPECT_EQ(prefetcher.GetLoaders().GetSize(), 2);
    EXPECT_EQ(web.requests.size(), requests + 1);
    EXPECT_EQ(web.requests.back(), links[4]); // the candidate waited its turn
}

TEST_F(LoadingTest, Load_gate_follows_browser_loaders_and_line) {
    struct Case {
        bool busy;
        int running; // loaders that exist, of a maximum of 4
        int line;    // percent
        bool starts;
    } cases[] = {
        {false, 3, 49, true}, {false, 3, 50, false}, // 75 % of the slots
        {false, 2, 59, true}, {false, 2, 60, false}, // 50 %
        {true, 1, 39, true},  {true, 1, 40, false},  // 25 %, browser busy
        {true, 2, 0, false},                         // 50 %, browser busy
    };
    for (const Case& c : cases) {
        ScriptedWeb caseWeb;
        CTestPrefetcher subject(caseWeb);
        FakeModem modem;
        subject.SetModemStatus(&modem);
        std::vector<std::string> links = Pages(6);
        caseWeb.pages["http://s"].links = links;
        for (const std::string& link : links)
            caseWeb.pages[link].hang = true;
        subject.AccelerateNow("http://s", 1, true);
        while (subject.GetLoaders().GetSize() < c.running ||
               subject.CountLoaders(LoaderState::Loading) < c.running) {
            clock->Advance(300);
            subject.OnTick();
        }
        modem.connected = true;
        modem.load = c.line;
        subject.busy = c.busy;
        size_t before = caseWeb.requests.size();
        clock->Advance(1000);
        subject.OnTick();
        EXPECT_EQ(caseWeb.requests.size() > before, c.starts)
            << "busy " << c.busy << ", loaders " << c.running << ", line " << c.line;
    }
}

TEST_F(LoadingTest, Load_optimizer_keeps_a_second_between_starts) {
    FakeModem modem;
    modem.connected = true;
    prefetcher.SetModemStatus(&modem);
    SiteWith(Pages(5), /*hang=*/true);
    size_t before = web.requests.size();
    Tick(3); // up to 900 ms after the root page started
    EXPECT_EQ(web.requests.size(), before);
    Tick();
    EXPECT_EQ(web.requests.size(), before + 1);

    // Not in effect without modem checking: only the browser decides.
    modem.load = 100;
    TheOptions().modemCheckingEnabled = 0;
    Tick();
    EXPECT_EQ(web.requests.size(), before + 2);
    prefetcher.busy = true;
    Tick();
    EXPECT_EQ(web.requests.size(), before + 2);
}

TEST_F(LoadingTest, Pause_aborts_and_resume_loads_the_urls_again) {
    SiteWith({"http://s/h.html"}, /*hang=*/true);
    Tick();
    ASSERT_EQ(StateOf("http://s/h.html"), UrlState::Loading);
    ui.Take();

    prefetcher.Pause();
    EXPECT_EQ(StateOf("http://s/h.html"), UrlState::NotLoaded);
    EXPECT_THAT(ui.Take(), ElementsAre(ui_code::LoadersStopped));
    prefetcher.ReleaseLoaders(); // the worker notices the abort and ends the job
    Tick(3);
    EXPECT_EQ(web.requests.size(), 2u);
    EXPECT_EQ(StateOf("http://s/h.html"), UrlState::NotLoaded); // an aborted result is ignored
    EXPECT_EQ(prefetcher.CountLoaders(LoaderState::Idle), 1);

    Page("http://s/h.html").hang = false;
    prefetcher.Resume();
    Tick(2);
    EXPECT_THAT(web.requests, ElementsAre("http://s", "http://s/h.html", "http://s/h.html"));
    EXPECT_EQ(StateOf("http://s/h.html"), UrlState::Done);
}

TEST_F(LoadingTest, Navigation_drops_an_unread_result_without_losing_the_url) {
    SiteWith({"http://s/h.html"}, /*hang=*/true);
    Tick();
    prefetcher.ReleaseLoaders(); // finished, not yet serviced
    Navigate("http://s");
    EXPECT_EQ(StateOf("http://s/h.html"), UrlState::NotLoaded);
    Page("http://s/h.html").hang = false;
    Tick(2);
    EXPECT_EQ(StateOf("http://s/h.html"), UrlState::Done);
}

// The worker ends the job just as a navigation aborts it: the only loader is free again at
// the next round, not after the five minutes a stuck loader is given.
TEST_F(LoadingTest, Load_ending_as_it_is_aborted_frees_the_loader_at_once) {
    TheOptions().maxConcurrentThreads = 1;
    SiteWith({"http://s/h.html", "http://s/i.html"}, /*hang=*/true);
    Page("http://s/h.html").endsAsAborted = true;
    Tick();
    ASSERT_EQ(StateOf("http://s/h.html"), UrlState::Loading);

    Navigate("http://s");
    EXPECT_EQ(prefetcher.CountLoaders(LoaderState::Stopping), 0);
    EXPECT_EQ(StateOf("http://s/h.html"), UrlState::NotLoaded);
    Page("http://s/h.html").hang = false;
    Tick(2);
    EXPECT_EQ(StateOf("http://s/h.html"), UrlState::Done);
    EXPECT_EQ(prefetcher.GetLoaders().GetSize(), 1);
}

TEST_F(LoadingTest, Timed_out_load_is_retried_and_a_stuck_loader_killed) {
    SiteWith({"http://s/h.html"}, /*hang=*/true);
    Tick();
    ui.Take();
    Page("http://s/h.html").hang = false; // the next attempt gets through
    clock->Advance(2 * 60000 - 300);      // "Prefetch task timeout" is 2 minutes
    Tick();
    // Given up, and chosen again at once on a new loader.
    EXPECT_THAT(ui.Take(), ElementsAre(ui_code::LoaderEnded, ui_code::UrlFailed,
                                       ui_code::LoaderStarted, ui_code::UrlLoadStarted));
    EXPECT_EQ(prefetcher.CountLoaders(LoaderState::Stopping), 1);
    EXPECT_EQ(prefetcher.GetLoaders().GetSize(), 2);
    Tick();
    EXPECT_EQ(StateOf("http://s/h.html"), UrlState::Done);

    clock->Advance(300000 - 900);
    Tick();
    EXPECT_EQ(prefetcher.CountLoaders(LoaderState::Stopping), 1);
    Tick();
    EXPECT_EQ(prefetcher.CountLoaders(LoaderState::Stopping), 0);
    EXPECT_EQ(prefetcher.GetLoaders().GetSize(), 1);
}

TEST_F(LoadingTest, Vanished_loader_is_replaced_and_its_url_counts_as_failed) {
    SiteWith({"http://s/a.html", "http://s/b.html"});
    Page("http://s/a.html").crash = true;
    Tick();
    ui.Take();
    Tick();
    EXPECT_THAT(ui.Take(), IsSupersetOf({ui_code::LoaderEnded, ui_code::UrlFailed}));
    CPrefetchUrl* a = prefetcher.Url("http://s/a.html");
    EXPECT_EQ(a->state, UrlState::Done);
    EXPECT_EQ(a->failed, 1);
    Tick();
    EXPECT_EQ(StateOf("http://s/b.html"), UrlState::Done);
}

TEST_F(LoadingTest, Purge_drops_the_oldest_thousand_but_never_root_pages) {
    std::vector<std::string> links;
    for (int i = 1; i <= 9998; ++i)
        links.push_back("http://s/l" + std::to_string(i) + ".html");
    SiteWith(links);
    Tick();
    ASSERT_EQ(prefetcher.GetUrls().GetSize(), 9999);
    ui.Take();

    Navigate("http://t/"); // the 10000th URL
    EXPECT_THAT(ui.Take(), Not(Contains(ui_code::QueuePurged)));
    Tick();
    EXPECT_THAT(ui.Take(), Contains(ui_code::QueuePurged));
    EXPECT_EQ(prefetcher.GetUrls().GetSize(), 9000);
    EXPECT_EQ(prefetcher.GetUrlMap().GetCount(), 9000u);
    EXPECT_EQ(prefetcher.Url("http://s/l1000.html"), nullptr);
    EXPECT_NE(prefetcher.Url("http://s/l1001.html"), nullptr);
    CPrefetchUrl* root = prefetcher.Url("http://s");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(prefetcher.Url("http://t"), nullptr);
    EXPECT_EQ(root->pageLinks.GetSize(), 0); // reset: to be parsed again
    EXPECT_EQ(root->state, UrlState::NotLoaded);
    Tick();
    EXPECT_EQ(prefetcher.GetUrls().GetSize(), 9000);
}

TEST_F(LoadingTest, Connection_failure_blocks_the_server_until_the_user_visits_it) {
    CFilter filter;
    SetTheFilter(&filter);
    TheOptions().sameServerOnly = 0;
    SiteWith({"http://dead/a.html", "http://dead/b.html"});
    Page("http://dead/a.html").ok = false;
    Page("http://dead/a.html").errorKind = loader_error::NoConnection;
    Tick(4);
    EXPECT_THAT(web.requests, ElementsAre("http://s", "http://dead/a.html"));
    EXPECT_TRUE(filter.IsBlocked("http://dead/b.html", true));
    EXPECT_EQ(StateOf("http://dead/b.html"), UrlState::NotLoaded);

    Navigate("http://dead/");
    EXPECT_FALSE(filter.IsBlocked("http://dead/b.html", true));
}

TEST_F(LoadingTest, Link_met_while_its_server_was_blocked_is_loaded_after_the_block) {
    CFilter filter;
    SetTheFilter(&filter);
    TheOptions().sameServerOnly = 0;
    Page("http://dead/a.html").ok = false;
    Page("http://dead/a.html").errorKind = loader_error::NoConnection;
    Page("http://s/p.html").links = {"http://dead/c.html"};
    SiteWith({"http://dead/a.html", "http://s/p.html"});
    Tick(5); // a fails and blocks "dead"; then p brings in c, which is skipped
    ASSERT_TRUE(filter.IsBlocked("http://dead/c.html", true));
    EXPECT_EQ(StateOf("http://dead/c.html"), UrlState::NotLoaded);

    clock->Advance(CBadServers::kBlockPeriodMs);
    Navigate("http://s"); // any new pass over the roots
    Tick(3);
    EXPECT_EQ(StateOf("http://dead/c.html"), UrlState::Done);
}

// More than a batch of candidates that passed their cached verdict but that the filter now
// blocks: the round ends, the blocked ones stay NotLoaded and out of the later batches, and
// the links behind them are reached.
TEST_F(LoadingTest, Candidates_blocked_after_their_verdict_never_stall_the_round) {
    enum class Block { BadServer, RobotsRules };
    for (Block block : {Block::BadServer, Block::RobotsRules}) {
        SCOPED_TRACE(block == Block::BadServer ? "bad server" : "robots.txt rules");
        ScriptedWeb caseWeb;
        CTestPrefetcher subject(caseWeb);
        CFilter filter;
        SetTheFilter(&filter);
        TheOptions().sameServerOnly = 0;
        TheOptions().maxConcurrentThreads = 1;
        TheOptions().useRobotsTxt = 1;
        filter.AddRobots("s", ""); // known: no robots.txt load comes between
        std::vector<std::string> links = Pages(50, "far");
        links.push_back("http://s/last.html");
        caseWeb.pages["http://s"].links = links;
        caseWeb.pages[links[0]].ok = block != Block::BadServer;
        caseWeb.pages[links[0]].errorKind = loader_error::NoConnection;
        subject.AddNavigatedPage("http://s", {});
        auto round = [&](int count) {
            for (int i = 0; i < count; ++i) {
                MustReturn([&] {
                    clock->Advance(300);
                    subject.OnTick();
                });
            }
        };
        round(2); // the root page, then far/p1 out of a batch of the first 40 links
        ASSERT_THAT(caseWeb.requests, ElementsAre("http://s", links[0]));
        if (block == Block::RobotsRules)
            filter.AddRobots("far", "User-agent: *\nDisallow: /\n");
        round(4);
        EXPECT_THAT(caseWeb.requests, ElementsAre("http://s", links[0], "http://s/last.html"));
        EXPECT_EQ(subject.Url(links[1])->state, UrlState::NotLoaded);

        // A bad server's block runs out; robots.txt rules hold for the run.
        clock->Advance(CBadServers::kBlockPeriodMs);
        subject.OnNavigateComplete(CBrowserEvent(CBrowserEvent::NavigateComplete, "http://s"));
        round(3);
        EXPECT_EQ(caseWeb.requests.size(), block == Block::BadServer ? 6u : 3u);
        SetTheFilter(nullptr);
    }
}

TEST_F(LoadingTest, Robots_txt_is_fetched_first_and_keeps_pages_out) {
    CFilter filter;
    SetTheFilter(&filter);
    TheOptions().useRobotsTxt = 1;
    Page("http://s/robots.txt").body = "User-agent: *\nDisallow: /private\n";
    Page("http://s").links = {"http://s/private.html", "http://s/privateer.html",
                              "http://s/private/x.html"};
    Page("http://s/privateer.html").images = {"http://s/private.gif"};
    Navigate("http://s/");
    EXPECT_EQ(prefetcher.GetRobotsUrl(), "http://s/robots.txt");
    Tick(10);
    EXPECT_THAT(web.requests, ElementsAre("http://s/robots.txt", "http://s",
                                          "http://s/privateer.html", "http://s/private.gif"));
    EXPECT_TRUE(filter.HasRobots("s"));
    Navigate("http://s/");
    EXPECT_EQ(prefetcher.GetRobotsUrl(), ""); // known rules are not asked for again
}

TEST_F(LoadingTest, Robots_txt_is_asked_of_the_server_the_page_comes_from) {
    CFilter filter;
    SetTheFilter(&filter);
    TheOptions().useRobotsTxt = 1;
    const char* cases[][2] = {
        {"http://s/a.html", "http://s/robots.txt"},
        {"http://s:8080/a.html", "http://s:8080/robots.txt"},
        {"https://t/a.html", "https://t/robots.txt"},
        {"https://u:443/a.html", "https://u/robots.txt"},
    };
    for (const auto& c : cases) {
        Navigate(c[0]);
        EXPECT_EQ(prefetcher.GetRobotsUrl(), c[1]) << c[0];
    }
}

// The answer to robots.txt decides whether it is asked for again at the next navigation to
// the server: an answer without the file means no rules; no answer, or a body that broke
// off, tells nothing (and part of a file must not become the rules).
TEST_F(LoadingTest, Robots_txt_answer_decides_whether_it_is_asked_again) {
    struct Case {
        const char* what;
        uint32_t status;
        bool ok;
        uint32_t errorKind;
        const char* body;
        bool rules;
    } cases[] = {
        {"not found", 404, false, loader_error::Transfer, "", true},
        {"server error", 503, false, loader_error::Transfer, "", true},
        {"empty file", 200, true, 0, "", true},
        {"no connection", 0, false, loader_error::NoConnection, "", false},
        {"broken off", 200, false, loader_error::Transfer, "User-agent: *\nDisallow: /", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedWeb caseWeb;
        CTestPrefetcher subject(caseWeb);
        CFilter filter;
        SetTheFilter(&filter);
        TheOptions().useRobotsTxt = 1;
        ScriptedPage& robots = caseWeb.pages["http://s/robots.txt"];
        robots.status = c.status;
        robots.ok = c.ok;
        robots.errorKind = c.errorKind;
        robots.body = c.body;
        for (int visit = 0; visit < 2; ++visit) {
            subject.OnNavigateComplete(CBrowserEvent(CBrowserEvent::NavigateComplete, "http://s/"));
            clock->Advance(300);
            subject.OnTick();
            clock->Advance(300);
            subject.OnTick();
        }
        EXPECT_EQ(filter.HasRobots("s"), c.rules);
        EXPECT_EQ(
            std::count(caseWeb.requests.begin(), caseWeb.requests.end(), "http://s/robots.txt"),
            c.rules ? 1 : 2);
        EXPECT_FALSE(filter.IsBlocked("http://s/a.html", true));
        SetTheFilter(nullptr);
    }
}

} // namespace
