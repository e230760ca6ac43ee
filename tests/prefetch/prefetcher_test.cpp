// The prefetcher driven through its public operations: navigations, Accelerate Now, links
// found by loads, statistics and the notifications the user interface receives.
#include "prefetch/prefetcher.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "prefetch/browser_event.h"
#include "prefetch/filters/filter.h"
#include "resources/string_table.h"
#include "tests/prefetch/prefetch_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <iterator>

namespace {

using namespace tw::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Each test scripts pages with Page(), makes a root with Navigate() or AccelerateNow(), and lets
// Tick() rounds do the loading. A round first takes in a load that has finished and may then start
// the next one, so the last result shows one round after its start. The outcome is read from the
// URL map, the root order, the counters and the codes that ui.Take() returns. Take() also lets
// posted messages be dispatched and reports only codes that are new since the last call, so a bare
// call discards those of the setup.
class PrefetcherTest : public PrefetcherFixture {};

// Returns the stored text itself rather than a number, so that the tests can check its exact form,
// decimal sign included. A missing key gives a text that cannot pass for a total.
std::string TotalTimeSaved() {
    platform::HKEY key = 0;
    std::string value;
    if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main",
                             platform::RegAccess::Read, &key) != platform::ERROR_SUCCESS)
        return "<no key>";
    platform::RegGetString(key, "Total time saved", value);
    platform::RegCloseKey(key);
    return value;
}

TEST_F(PrefetcherTest, Known_url_counts_as_a_hit_even_when_only_queued) {
    Page("http://s").links = {"http://s/a.html", "http://s/b.html"};
    Navigate("http://s/");
    EXPECT_EQ(prefetcher.GetPrefetchedHits(), 0u);
    Tick(); // loads the root page, which brings a and b into the queue
    // One load starts in a round, and a comes before b on the page, so b is known but still
    // waiting when the user goes there.
    Tick();
    ASSERT_EQ(StateOf("http://s/b.html"), UrlState::NotLoaded);

    Navigate("http://s/b.html");
    EXPECT_EQ(prefetcher.GetPrefetchedHits(), 1u);
    EXPECT_EQ(prefetcher.GetPagesLoadedByUser(), 2u);
    EXPECT_DOUBLE_EQ(prefetcher.GetPageSpeedIncrease(), 0.0); // nothing was saved
    Navigate("http://elsewhere/");
    EXPECT_EQ(prefetcher.GetPrefetchedHits(), 1u);
    EXPECT_EQ(prefetcher.GetPagesLoadedByUser(), 3u);
}

// The three pages take 10, 20 and 30 ms to load. Visiting them after the prefetch saves 60 ms in
// all, a mean of 20 ms, which is reported in seconds as 0.02.
TEST_F(PrefetcherTest, Speed_increase_is_the_mean_of_the_recent_savings) {
    Page("http://s").links = {"http://s/p1.html", "http://s/p2.html", "http://s/p3.html"};
    Page("http://s/p1.html").loadMs = 10;
    Page("http://s/p2.html").loadMs = 20;
    Page("http://s/p3.html").loadMs = 30;
    prefetcher.ResetStatistics(); // the stored total starts from 0
    Navigate("http://s/");
    // Four loads, the root and its three links, need five rounds: four to start them and one more
    // to take in the last result.
    Tick(6);
    ASSERT_EQ(prefetcher.GetPagesLoadedByProgram(), 4u);
    for (const char* url : {"http://s/p1.html", "http://s/p2.html", "http://s/p3.html"})
        Navigate(url);
    // The root adds neither a hit nor a saving: its only visit came before it was loaded.
    EXPECT_EQ(prefetcher.GetPrefetchedHits(), 3u);
    EXPECT_DOUBLE_EQ(prefetcher.GetPageSpeedIncrease(), 0.02);
    EXPECT_EQ(TotalTimeSaved(), "0.060000");

    // The reset must reach the stored total as well as the counters in memory, or the next saving
    // would be added to the old sum.
    prefetcher.ResetStatistics();
    EXPECT_EQ(prefetcher.GetPrefetchedHits(), 0u);
    EXPECT_EQ(prefetcher.GetPagesLoadedByUser(), 0u);
    EXPECT_EQ(prefetcher.GetPagesLoadedByProgram(), 0u);
    EXPECT_DOUBLE_EQ(prefetcher.GetPageSpeedIncrease(), 0.0);
    EXPECT_EQ(TotalTimeSaved(), "0.000000");
}

// The user interface runs under the user's locale; the stored total stays in the C form, and
// one that an earlier build wrote with a decimal comma is read and carried on.
TEST_F(PrefetcherTest, Total_time_saved_is_stored_with_a_decimal_point_under_any_locale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text that setlocale returns may be overwritten by the next call, so it is copied before
    // the locale changes.
    const std::string restore = previous ? previous : "C";
    // The same locale goes by different names on different systems. When both calls fail the
    // locale is unchanged, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale here (generate one: localedef -i de_DE -f UTF-8 "
                        "de_DE.UTF-8)";
    // Shows that the C library really writes a comma now; otherwise the checks below would pass
    // without testing anything.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale does not write a decimal comma";

    // Both spellings must be read as 12.345. Adding the 0.250 seconds saved gives 12.595, written
    // with a point. A reader that stopped at the comma would carry on from 12 instead.
    for (const char* stored : {"12.345000", "12,345000"}) {
        platform::HKEY key = 0;
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER,
                                         std::string(kSettingsRoot) + "Main", &key),
                  platform::ERROR_SUCCESS);
        platform::RegSetString(key, "Total time saved", stored);
        platform::RegCloseKey(key);
        Page("http://s").loadMs = 250;
        Navigate("http://s");
        // The first round starts the load and the second takes in its result, so the load time is
        // known before the user comes back.
        Tick(2);
        Navigate("http://s"); // a hit that saved 250 ms
        EXPECT_EQ(TotalTimeSaved(), "12.595000") << "stored before: " << stored;
        prefetcher.ClearQueue();
    }
    prefetcher.ResetStatistics();
    EXPECT_EQ(TotalTimeSaved(), "0.000000");
    std::setlocale(LC_NUMERIC, restore.c_str());
}

TEST_F(PrefetcherTest, Renavigation_moves_the_root_behind_the_accelerate_now_run) {
    ASSERT_TRUE(prefetcher.AccelerateNow("http://x/", 1, true));
    Navigate("http://a/");
    Navigate("http://b/");
    ui.Take();
    Navigate("http://a/");
    EXPECT_THAT(prefetcher.RootOrder(), ElementsAre("http://x", "http://a", "http://b"));
    EXPECT_THAT(ui.Take(), Contains(ui_code::RootMoved));
    Navigate("http://a/"); // already in front: still moved and announced
    EXPECT_THAT(ui.Take(), Contains(ui_code::RootMoved));
    EXPECT_THAT(prefetcher.RootOrder(), ElementsAre("http://x", "http://a", "http://b"));

    // Renewing an Accelerate Now root takes it to the end of the run.
    ASSERT_TRUE(prefetcher.AccelerateNow("http://y", 1, true));
    ASSERT_TRUE(prefetcher.AccelerateNow("x", 1, true));
    EXPECT_THAT(prefetcher.RootOrder(),
                ElementsAre("http://y", "http://x", "http://a", "http://b"));
    EXPECT_EQ(prefetcher.GetPrefetchedHits(), 2u); // Accelerate Now is no hit
}

TEST_F(PrefetcherTest, Roots_ignore_case_but_urls_do_not) {
    Navigate("http://a/B");
    Navigate("http://a/b");
    // The second address differs only in case, so it finds the root of the first, yet it gets a
    // URL entry of its own.
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), 1u);
    EXPECT_NE(prefetcher.Url("http://a/B"), nullptr);
    EXPECT_NE(prefetcher.Url("http://a/b"), nullptr);
}

TEST_F(PrefetcherTest, Trailing_slash_and_fragment_rules) {
    Navigate("http://s/d/");
    EXPECT_NE(prefetcher.Url("http://s/d"), nullptr);
    EXPECT_EQ(prefetcher.Url("http://s/d/"), nullptr);
    Navigate("http://s/d/#part"); // fragment cut, then the slash
    EXPECT_EQ(prefetcher.GetPrefetchedHits(), 1u);

    Page("http://s/d").links = {
        "http://s/e/",         // the HTTP test drops the slash
        "http://s/f/#frag",    // the fragment is cut after the test: the slash stays
        "http://s/g.html#top", // stored without the fragment
        "http://s/d#self",     // a fragment of the page itself
        "http://s/d",          // the page itself
        "http://s/g.html",     // a duplicate
    };
    Tick(2);
    EXPECT_NE(prefetcher.Url("http://s/e"), nullptr);
    EXPECT_NE(prefetcher.Url("http://s/f/"), nullptr);
    EXPECT_EQ(prefetcher.Url("http://s/f"), nullptr);
    EXPECT_NE(prefetcher.Url("http://s/g.html"), nullptr);
    EXPECT_EQ(prefetcher.Url("http://s/g.html#top"), nullptr);
    CPrefetchUrl* page = prefetcher.Url("http://s/d");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->pageLinks.GetSize(), 3);
    EXPECT_TRUE(page->pageLinks.Contains(prefetcher.Url("http://s/g.html"))); // once
}

TEST_F(PrefetcherTest, Link_kinds_are_fixed_by_the_first_meeting) {
    Page("http://s").images = {"http://s/pic.gif"};
    Page("http://s").frames = {"http://s/frame.html"};
    Page("http://s").links = {"http://s/pic.gif"};
    Navigate("http://s");
    Tick(2);
    CPrefetchUrl* page = prefetcher.Url("http://s");
    CPrefetchUrl* image = prefetcher.Url("http://s/pic.gif");
    ASSERT_NE(image, nullptr);
    // The address is met as an image before it is met as a link, and the later meeting does not
    // turn it into a page.
    EXPECT_EQ(image->isPage, 0);
    // Both lists hold the same object, so its load state is shared by the two uses.
    EXPECT_TRUE(page->pageLinks.Contains(image));
    EXPECT_TRUE(page->imageLinks.Contains(image));
    EXPECT_EQ(page->pageLinks[0]->url, "http://s/frame.html"); // frames come first
    EXPECT_EQ(page->hasFrames, 1);
}

TEST_F(PrefetcherTest, Urls_that_fail_the_http_test_never_enter_the_queue) {
    const char* bad[] = {
        "ftp://s/a.html",     "file:///etc/passwd", "javascript:alert(1)", "mailto:me@s", "",
        "relative/page.html", "gopher://s/",        "news:comp.lang.c",    "about:blank"};
    std::vector<std::string> links(std::begin(bad), std::end(bad));
    // The scheme is tested without regard to case, and the URL is then stored with its capitals as
    // written.
    links.push_back("HTTPS://S/Good.html");
    Page("http://s").links = links;
    Navigate("http://s/");
    for (const char* url : bad)
        Navigate(url);
    Tick(2);
    EXPECT_EQ(prefetcher.GetUrlMap().GetCount(), 2u);
    EXPECT_NE(prefetcher.Url("HTTPS://S/Good.html"), nullptr);
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), 1u);
    EXPECT_EQ(prefetcher.GetPagesLoadedByUser(), 1u);

    for (const char* url : {"ftp://s/a.html", "file:///etc/passwd", "gopher://s/"}) {
        // Here the caller must learn of the refusal, so the call returns false and leaves an error
        // text to show.
        EXPECT_FALSE(prefetcher.AccelerateNow(url, 1, true)) << url;
        EXPECT_EQ(prefetcher.GetError(), resources::LoadString(242));
    }
    EXPECT_EQ(prefetcher.GetUrlMap().GetCount(), 2u);
    EXPECT_TRUE(prefetcher.AccelerateNow("www.example.com/x.html#a", 1, true));
    EXPECT_NE(prefetcher.Url("http://www.example.com/x.html"), nullptr);
}

// Nobody showed the page named for Accelerate Now: its images are fetched with it, its links
// are not (depth 0).
TEST_F(PrefetcherTest, Depth_zero_accelerate_now_root_loads_its_page_and_its_images) {
    Page("http://s").links = {"http://s/a.html"};
    Page("http://s").images = {"http://s/i.gif"};
    ASSERT_TRUE(prefetcher.AccelerateNow("http://s", 0, true));
    Tick(8);
    EXPECT_THAT(web.requests, ElementsAre("http://s", "http://s/i.gif"));
    EXPECT_EQ(StateOf("http://s/i.gif"), UrlState::Done);
    EXPECT_EQ(StateOf("http://s/a.html"), UrlState::NotLoaded);
    EXPECT_TRUE(prefetcher.IsIdle());
}

// With the browser's cookies, loading such a link would log the user out or delete things.
TEST_F(PrefetcherTest, Links_that_name_an_action_are_never_requested) {
    Page("http://s").links = {"http://s/logout", "http://s/items/delete.html", "http://s/a.html"};
    CFilter filter;
    SetTheFilter(&filter);
    ASSERT_TRUE(prefetcher.AccelerateNow("http://s", 1, true));
    Tick(10);
    SetTheFilter(nullptr);
    EXPECT_THAT(web.requests, ElementsAre("http://s", "http://s/a.html"));
    EXPECT_EQ(StateOf("http://s/logout"), UrlState::NotLoaded);
}

TEST_F(PrefetcherTest, Scripted_site_loads_level_by_level_from_a_posted_navigation) {
    // The spaces in front and the tab check the clean-up of white space: the title is announced as
    // "The site".
    Page("http://site").title = "  The\tsite";
    Page("http://site").links = {"http://site/a.html", "http://site/b.html"};
    Page("http://site").images = {"http://site/logo.gif"};
    Page("http://site/a.html").links = {"http://site/a1.html", "http://site/b.html"};
    Page("http://site/b.html").links = {"http://site/b1.html"};
    Page("http://site/a1.html").links = {"http://site/deep.html"};
    Page("http://site/b1.html").title = "Leaf";

    for (int kind : {CBrowserEvent::NavigateBegin, CBrowserEvent::NavigateComplete}) {
        // Once posted, the record belongs to the receiver, which deletes it; the test must not
        // touch it again.
        auto* record = new CBrowserEvent(kind, "http://site/");
        ASSERT_TRUE(platform::PostMessage(prefetcher.Handle(), WM_TW_BROWSER_EVENT, 0,
                                          reinterpret_cast<platform::LPARAM>(record)));
    }
    // The posted records are handled during this call, so the root can be looked up only after it.
    EXPECT_THAT(ui.Take(),
                ElementsAre(ui_code::RootAdded, ui_code::LoadersStopped, ui_code::UserNavigated));
    ASSERT_NE(prefetcher.GetRoots().FindRoot("http://site"), nullptr);

    Tick();
    EXPECT_THAT(ui.Take(), ElementsAre(ui_code::LoaderStarted, ui_code::UrlLoadStarted));
    Tick();
    EXPECT_THAT(ui.Take(),
                ElementsAre(ui_code::LoaderEnded, ui_code::PageTitleFound, ui_code::UrlLoaded,
                            ui_code::LoaderStarted, ui_code::UrlLoadStarted));
    // The last round gave five messages and the title is the second of them, hence the fourth from
    // the end. The list keeps messages whose codes Take() has already returned.
    const CUiMsg& title = ui.messages[ui.messages.size() - 4];
    EXPECT_EQ(title.text, "http://site");
    EXPECT_EQ(title.text2, "The site");

    for (int round = 0; round < 10; ++round) {
        size_t before = web.requests.size();
        Tick();
        EXPECT_LE(web.requests.size(), before + 1) << "more than one load in a round";
    }
    // Both links of the root come before the pages they lead to. b.html is also linked from a.html
    // but is requested once. With the root as level 0, a1.html is at level 2 and deep.html at
    // level 3, which is not loaded.
    EXPECT_THAT(web.requests, ElementsAre("http://site", "http://site/a.html", "http://site/b.html",
                                          "http://site/a1.html", "http://site/b1.html"));
    EXPECT_EQ(StateOf("http://site/deep.html"), UrlState::NotLoaded); // below "Max level deep"
    EXPECT_EQ(StateOf("http://site/logo.gif"), UrlState::Done);
    EXPECT_EQ(prefetcher.GetPagesLoadedByProgram(), 5u);
}

// The page the site names as the next one goes first, before links repeated more often (a
// "previous" in both navigation bars) and before the contents list it also appears in.
TEST_F(PrefetcherTest, Next_pages_named_by_the_page_are_loaded_first) {
    Page("http://site").links = {"http://site/prev.html", "http://site/toc.html",
                                 "http://site/next.html", "http://site/prev.html"};
    Page("http://site").nextPages = {"http://site/next.html#top", "http://site/later.html"};

    Navigate("http://site/");
    Tick(8);
    EXPECT_THAT(web.requests,
                ElementsAre("http://site", "http://site/next.html", "http://site/later.html",
                            "http://site/prev.html", "http://site/toc.html"));
}

// The title shown is cut to 80 characters: a UTF-8 character is kept whole or left out,
// and a title in a single-byte code page is cut by bytes.
TEST_F(PrefetcherTest, Title_is_cut_to_80_characters_never_inside_one) {
    std::string e;
    for (int i = 0; i < 100; ++i)
        e += "\xC3\xA9"; // é
    const std::string a79(79, 'a');
    const std::string emoji = "\xF0\x9F\x98\x80";
    // The limit counts characters, not bytes: 79 letters and a two-byte character fill 81 bytes
    // and stay whole, and 80 such characters take 160. In the last case 0xE0 could begin a UTF-8
    // sequence, but "b" cannot continue it, so bytes are counted. Its literal is split because
    // "bc" would otherwise be read as part of the hex escape.
    const struct Case {
        std::string title;
        std::string shown;
    } cases[] = {
        {a79 + "\xC3\xA9", a79 + "\xC3\xA9"},
        {a79 + "b\xC3\xA9", a79 + "b"},
        {e, e.substr(0, 160)},
        {a79 + emoji + "b", a79 + emoji},
        {std::string(100, '\xE0'), std::string(80, '\xE0')}, // Windows-1251 letters
        {a79 + "\xE0" + "bc", a79 + "\xE0"},
    };
    std::vector<std::string> links;
    for (size_t i = 0; i < std::size(cases); ++i) {
        links.push_back("http://site/p" + std::to_string(i) + ".html");
        Page(links.back()).title = cases[i].title;
    }
    Page("http://site").links = links;
    Navigate("http://site");
    // With six cases this makes eight rounds: seven to start the root page and its links one at a
    // time, and one to take in the last result.
    Tick(static_cast<int>(links.size()) + 2);
    ui.Take();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Searched by code and URL, since messages about other pages and loads lie in between.
        auto shown = std::find_if(ui.messages.begin(), ui.messages.end(), [&](const CUiMsg& m) {
            return m.code == ui_code::PageTitleFound && m.text == links[i];
        });
        ASSERT_NE(shown, ui.messages.end()) << links[i];
        EXPECT_EQ(shown->text2, cases[i].shown) << "case " << i;
        EXPECT_EQ(prefetcher.Url(links[i])->title, cases[i].title); // stored as found
    }
}

TEST_F(PrefetcherTest, Browser_event_records_are_deleted_whatever_their_kind) {
    // Ownership passes with the message, so a kind that leads to no action must still have its
    // record freed.
    for (int kind : {0, 6, 41, 42, 99, -1}) {
        auto* record = new CBrowserEvent(kind, "http://s/");
        ASSERT_TRUE(platform::PostMessage(prefetcher.Handle(), WM_TW_BROWSER_EVENT, 0,
                                          reinterpret_cast<platform::LPARAM>(record)));
    }
    // A message may also come without a record, and the null pointer must not be followed.
    platform::PostMessage(prefetcher.Handle(), WM_TW_BROWSER_EVENT, 0, 0);
    // Dispatches the posted messages; before this call the records would still be waiting and the
    // check below would prove nothing.
    ui.Take();
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), 0u); // leaks would show under the sanitizer
}

TEST_F(PrefetcherTest, Records_still_queued_go_with_a_destroyed_prefetcher) {
    // A separate prefetcher with its own window, so that it can be destroyed in mid-test. Nothing
    // between the post and Destroy() may dispatch messages, or the record would take the ordinary
    // path.
    CTestPrefetcher other{web};
    ASSERT_TRUE(other.Start(ui.Handle()));
    auto* record = new CBrowserEvent(CBrowserEvent::NavigateComplete, "http://s/");
    ASSERT_TRUE(platform::PostMessage(other.Handle(), WM_TW_BROWSER_EVENT, 0,
                                      reinterpret_cast<platform::LPARAM>(record)));
    other.Destroy(); // never dispatched: freed with the window (a leak shows under the sanitizer)
    EXPECT_EQ(other.GetRoots().GetCount(), 0u);
}

TEST_F(PrefetcherTest, RemoveRoot_and_ClearQueue) {
    Page("http://s").links = {"http://s/a.html"};
    Navigate("http://s");
    Navigate("http://t");
    Tick(3);
    ui.Take();
    CPrefetchRoot* root = prefetcher.GetRoots().FindRoot("http://s");
    ASSERT_TRUE(prefetcher.RemoveRoot(root));
    EXPECT_THAT(ui.Take(), ElementsAre(ui_code::RootRemoving));
    EXPECT_FALSE(prefetcher.RemoveRoot(root));
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), 1u);
    EXPECT_NE(prefetcher.Url("http://s/a.html"), nullptr); // URLs stay

    prefetcher.ClearQueue();
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), 0u);
    EXPECT_EQ(prefetcher.GetUrlMap().GetCount(), 0u);
    EXPECT_EQ(prefetcher.GetUrls().GetSize(), 0);
    // Clearing drops the roots without announcing them one by one, unlike RemoveRoot.
    EXPECT_THAT(ui.Take(), Not(Contains(ui_code::RootRemoving)));
    Tick(3); // nothing left that a loader could point at
}

// A page that navigates for ever (location.replace in a loop): the oldest roots leave as new
// ones come, each told to the interface; the purges then make room a few times and stop,
// and the newest page is still prefetched.
TEST_F(PrefetcherTest, Endless_navigation_keeps_the_roots_bounded_and_the_purges_few) {
    const size_t navigations = CPrefetcher::kPurgeThreshold + 2000;
    auto urlOf = [](size_t i) { return "http://chain.test/" + std::to_string(i); };
    for (size_t i = 0; i < navigations; ++i)
        Navigate(urlOf(i));
    std::vector<uint32_t> codes = ui.Take();
    EXPECT_EQ(prefetcher.GetRoots().GetCount(), CPrefetcher::kMaxRoots);
    EXPECT_EQ(static_cast<size_t>(std::count(codes.begin(), codes.end(), ui_code::RootRemoving)),
              navigations - CPrefetcher::kMaxRoots);
    EXPECT_EQ(prefetcher.GetRoots().FindRoot(urlOf(navigations - CPrefetcher::kMaxRoots - 1)),
              nullptr);
    EXPECT_NE(prefetcher.GetRoots().FindRoot(urlOf(navigations - CPrefetcher::kMaxRoots)),
              nullptr);

    Tick(30);
    codes = ui.Take();
    // 12 000 URLs: three purges of 1000 bring them under the threshold, and then none.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ui_code::QueuePurged), 3);
    EXPECT_LT(prefetcher.GetUrls().GetSize(), CPrefetcher::kPurgeThreshold);
    for (const auto& root : prefetcher.GetRoots())
        EXPECT_EQ(prefetcher.Url(root->page->url), root->page) << "a root lost its page";

    Page("http://fresh.test").links = {"http://fresh.test/a.html"};
    Navigate("http://fresh.test");
    Tick(5);
    EXPECT_THAT(web.requests, Contains("http://fresh.test/a.html"));
}

TEST_F(PrefetcherTest, IsIdle_waits_for_the_roots_and_the_browser) {
    Page("http://s").links = {"http://s/a.html"};
    Page("http://s/a.html").links = {"http://s"}; // a new link: the root is examined again
    Navigate("http://s");
    EXPECT_FALSE(prefetcher.IsIdle());
    // Enough rounds to load both pages and take in their results, so what still prevents idleness
    // is not a pending load.
    Tick(4);
    EXPECT_FALSE(prefetcher.IsIdle()); // the browser flags run for "Wait for browser"
    // The order matters: time passes first, the second tick then lets the browser flags run out,
    // and the round after it can find the root complete.
    clock->Advance(10000);
    prefetcher.OnSecondTick();
    Tick(); // the next fill finds the root complete
    EXPECT_TRUE(prefetcher.IsIdle());
}

} // namespace
