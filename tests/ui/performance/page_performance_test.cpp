// The Performance tab against two prefetchers driven by scripted loaders.
#include "ui/performance/page_performance.h"

#include "platform/desktop/recording_desktop.h"
#include "tests/prefetch/page/qt_test_support.h"
#include "tests/prefetch/prefetch_test_support.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

using namespace tw::test;

// Both prefetchers load from one scripted web, and the page reaches them through the ie and ns
// pointers of the fake main dialog, so a test can take a browser away by clearing its pointer.
// Time passes only when a test advances the manual clock.
class PagePerformanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The options come from a global accessor, so they are set back to a fresh COptions before
        // the prefetchers start.
        TheOptions().AssignFrom(COptions());
        ie.Start(ui.Handle());
        ns.Start(ui.Handle());
        main.ie = &ie;
        main.ns = &ns;
    }
    void TearDown() override { ui.Take(); }

    // The clock moves 300 ms before each OnTick, so 6 rounds cover 1800 ms of scripted loading.
    void Tick(CTestPrefetcher& prefetcher, int rounds) {
        for (int i = 0; i < rounds; ++i) {
            clock->Advance(300);
            prefetcher.OnTick();
        }
    }
    void Navigate(CTestPrefetcher& prefetcher, const std::string& url) {
        prefetcher.OnNavigateBegin(CBrowserEvent(CBrowserEvent::NavigateBegin, url));
        prefetcher.OnNavigateComplete(CBrowserEvent(CBrowserEvent::NavigateComplete, url));
    }
    /// What the page shows: the four figures and the bar.
    std::vector<std::string> Shown(const CPagePerformance& page) {
        // Tests index into this order: pages by the program, pages by the user, hits, seconds
        // saved, percent.
        return {page.PagesByProgramEdit()->text().toStdString(),
                page.PagesByUserEdit()->text().toStdString(), page.HitsEdit()->text().toStdString(),
                page.SpeedEdit()->text().toStdString(), std::to_string(page.RatioBar()->value())};
    }
    /// Internet Explorer loads three pages, the user then opens one of them (a hit that
    /// saved 300 ms); in Netscape the user opens two pages nobody prefetched.
    void Browse() {
        web.pages["http://s"].links = {"http://s/a.html", "http://s/b.html"};
        web.pages["http://s/a.html"].loadMs = 300;
        Navigate(ie, "http://s/");
        web.pages["http://s/b.html"].loadMs = 100;
        Tick(ie, 6);
        // A fatal assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(ie.GetPagesLoadedByProgram(), 3u);
        Navigate(ie, "http://s/a.html");
        Navigate(ns, "http://t/");
        Navigate(ns, "http://u/");
    }

    CTestApp app;
    platform::ScopedManualClock clock;
    // Must stand above ie and ns: members are built in declaration order and both take web in
    // their initialisers.
    ScriptedWeb web;
    UiRecorder ui;
    CTestPrefetcher ie{web};
    CTestPrefetcher ns{web};
    CFakeMainDialog main;
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scoped{desktop};
};

TEST_F(PagePerformanceTest, Shows_zeros_and_the_explanation_before_any_navigation) {
    CPagePerformance page;
    page.OnSecond();
    EXPECT_EQ(Shown(page), (std::vector<std::string>{"0", "0", "0", "0.0", "0"}));
    EXPECT_EQ(page.TabText(), "Performance");
    const QString explanation = page.ExplanationEdit()->toPlainText();
    EXPECT_TRUE(explanation.contains("last 10 hits")) << explanation.toStdString();
    // A hit is told apart from a page that came from the cache.
    EXPECT_TRUE(explanation.contains("does not mean the page came from the cache"))
        << explanation.toStdString();
    EXPECT_FALSE(explanation.contains('\r'));
    EXPECT_TRUE(page.ExplanationEdit()->isReadOnly());
    EXPECT_TRUE(page.HitsEdit()->isReadOnly());
}

TEST_F(PagePerformanceTest, Adds_up_both_prefetchers_once_a_second) {
    CPagePerformance page;
    Browse();
    EXPECT_EQ(Shown(page)[1], "0"); // not before the next second
    page.OnSecond();
    // 3 pages by the program; 2 + 2 by the user; 1 hit of 4 pages = 25 %; 0.3 s saved.
    EXPECT_EQ(Shown(page), (std::vector<std::string>{"3", "4", "1", "0.3", "25"}));
}

TEST_F(PagePerformanceTest, With_only_netscape_its_figures_alone) {
    CPagePerformance page;
    Browse();
    // The prefetcher still holds its 3 pages and 1 hit, but the page looks through main.ie. What
    // remains is Netscape's 2 user pages, and 0 hits of 2 give 0 %.
    main.ie = nullptr;
    page.OnSecond();
    EXPECT_EQ(Shown(page), (std::vector<std::string>{"0", "2", "0", "0.0", "0"}));
}

TEST_F(PagePerformanceTest, Reset_asks_first_and_shows_the_zeros_at_once) {
    CPagePerformance page;
    Browse();
    page.OnSecond();
    // The answer is queued first because OnReset asks its question and uses the answer within the
    // one call.
    desktop.QueueAnswer(platform::IDNO);
    page.OnReset();
    ASSERT_EQ(desktop.Boxes().size(), 1u);
    EXPECT_EQ(desktop.Boxes()[0].text,
              "Are you sure you want to reset the performance statistics?");
    EXPECT_EQ(desktop.Boxes()[0].flags, platform::MB_YESNO | platform::MB_ICONWARNING);
    // After No, neither the counters nor the shown figures may change.
    EXPECT_EQ(ie.GetPrefetchedHits(), 1u);
    EXPECT_EQ(Shown(page)[0], "3");

    desktop.QueueAnswer(platform::IDYES);
    page.OnReset();
    // No OnSecond comes between, so OnReset itself has to refresh the fields.
    EXPECT_EQ(Shown(page), (std::vector<std::string>{"0", "0", "0", "0.0", "0"}));
    EXPECT_EQ(ns.GetPagesLoadedByUser(), 0u);
}

// The division truncates, so 2 of 3 gives 66 and not 67, and no pages at all gives 0 instead of a
// division by zero. 7 of 5 would be 140 and is held at 100. 4000000000 x 100 does not fit 32 bits,
// so the product needs a wider type.
TEST(PrefetchedRatioTest, Is_the_integer_share_of_hits_in_the_pages_the_user_opened) {
    const struct {
        uint32_t hits, pages;
        int percent;
    } cases[] = {
        {0, 0, 0},
        {3, 0, 0},
        {1, 4, 25},
        {2, 3, 66},
        {5, 5, 100},
        {7, 5, 100},                    // never above the bar's top
        {4000000000u, 4000000000u, 100} // no overflow of hits x 100
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrefetchedRatio(c.hits, c.pages), c.percent) << c.hits << "/" << c.pages;
}

} // namespace
