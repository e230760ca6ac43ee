/*
 * Tests how page visits turn into history entries, bookmarks and refreshes. Visits and titles
 * enter through the keeper's OnUiEvent, and the history counts them and tells its listener. The
 * fixture's listener hands each change back to the keeper as event 1024, and that is where a page
 * visited often enough becomes an automatic bookmark. Loading the data moves out automatic
 * bookmarks that were idle too long, and RefreshOne picks an old web bookmark to fetch again. Ages
 * are measured against a manual clock.
 */
#include "app/lib_registry.h"
#include "app/options.h"
#include "app/ui_msg.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_keeper.h"
#include "bookmarks/navigated_history.h"
#include "platform/base/clock.h"
#include "prefetch/modem_status.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

namespace {

constexpr std::time_t kDay = 86400;

// Records the URL even when it refuses, so a test can count attempts as well as successes.
class FakeRefresher : public IBookmarkRefresher {
  public:
    bool IsIdle() const override { return idle; }
    bool Accelerate(const std::string& url) override {
        urls.push_back(url);
        return accept;
    }
    bool idle = true;
    bool accept = true;
    std::vector<std::string> urls;
};

// The connection state is the one thing a test can change. The load is reported as 0 throughout.
class Modem : public IModemStatus {
  public:
    bool IsConnected() const override { return connected; }
    int RecentLoad() const override { return 0; }
    bool connected = true;
};

/// A keeper whose history posts its hit changes straight back, as the main dialog relays
/// them, and whose hosts hooks only record.
class HistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The options are global and some tests change them, so each test starts again from the
        // defaults.
        TheOptions() = COptions();
        keeper = std::make_unique<CBookmarkKeeper>(tw::test::MakeTempDir("data"));
        // The first hook replaces the recorded list at each call, while the second adds to its
        // list.
        keeper->SetHostsHooks({[this](std::vector<std::string> urls) { synced = urls; },
                               [this](const std::string& url) { queued.push_back(url); }});
        CNavigatedHistory::Listener listener;
        // Runs while the keeper is still handling the visit, so OnUiEvent is entered a second time
        // from within itself. A true result is counted as a page that became a bookmark.
        listener.changed = [this](const CTwNavigated& entry) {
            added += keeper->OnUiEvent(1024, entry.url, entry.title, entry.hits) ? 1 : 0;
        };
        keeper->History().SetListener(listener);
    }

    void Navigate(const std::string& url, const std::string& title = "T", int times = 1) {
        for (int i = 0; i < times; ++i)
            keeper->OnUiEvent(ui_code::UserNavigated, url, title, 0);
    }

    CBookmark* AddItem(CBookmark& parent, const std::string& url, bool autoAdded = false) {
        auto* item = new CBookmark(nullptr, url, url);
        EXPECT_EQ(parent.AddChild(item), bookmark_error::kOk);
        item->autoAdded = autoAdded;
        return item;
    }

    // Declared before the keeper and therefore destroyed after it, so the manual time lasts for
    // the keeper's whole life.
    platform::ScopedManualClock clock{1000, 1700000000};
    std::unique_ptr<CBookmarkKeeper> keeper;
    std::vector<std::string> synced;
    std::vector<std::string> queued;
    int added = 0;
};

} // namespace

TEST_F(HistoryTest, VisitsAreCountedAndTitlesFollow) {
    Navigate("http://a/", "");
    Navigate("http://a/", "ignored");
    Navigate("HTTP://A/");
    keeper->OnUiEvent(ui_code::PageTitleFound, "http://a/", "Title A", 0);
    const CTwNavigatedArray& entries = keeper->History().Entries();
    // The third visit differs in letter case alone and still gets its own entry, unlike bookmarks,
    // where case does not matter. The second visit raised the first entry to 2 hits, but its title
    // came from the PageTitleFound event.
    ASSERT_EQ(entries.Size(), 2u);
    EXPECT_EQ(entries.At(0)->hits, 2u);
    EXPECT_EQ(entries.At(0)->title, "Title A");
    EXPECT_EQ(entries.At(1)->number, 2u);
}

TEST_F(HistoryTest, TrimKeepsBelowFiveHundred) {
    // The first page gets nine visits, so that it is both the oldest entry and the one with the
    // most hits.
    for (int i = 0; i < 499; ++i)
        Navigate("http://u/" + std::to_string(i), "t", i == 0 ? 9 : 1);
    EXPECT_EQ(keeper->History().Entries().Size(), 499u);
    Navigate("http://u/new");
    const CTwNavigatedArray& entries = keeper->History().Entries();
    // The new page would be the 500th entry, so one is removed and the count returns to 499.
    EXPECT_EQ(entries.Size(), 499u);
    EXPECT_EQ(entries.Find("http://u/0"), nullptr); // the oldest, whatever its hits
}

TEST_F(HistoryTest, StoredValuesParseAndSaveFollowsTheOption) {
    CTwNavigated entry;
    // The value is split at each semicolon into hits, URL and title. The text after the third
    // field is ignored.
    EXPECT_TRUE(CNavigatedHistory::ParseValue("7;http://x/a;b;Title;", entry));
    EXPECT_EQ(entry.url, "http://x/a"); // a ";" in the URL cuts it
    EXPECT_EQ(entry.title, "b");
    // Nothing follows the URL, so the title field is missing and the value is refused.
    EXPECT_FALSE(CNavigatedHistory::ParseValue("7;http://x/;", entry));
    Navigate("http://a/", "A", 3);
    Navigate("http://b/", "B");
    TheOptions().saveNavigatedHistory = 1;
    ASSERT_TRUE(keeper->History().Save(true));
    // A separate history object shows that the entries come from storage and not from memory.
    CNavigatedHistory loaded;
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.Entries().Size(), 2u);
    EXPECT_EQ(loaded.Entries().At(0)->hits, 3u);
    EXPECT_EQ(loaded.Entries().At(1)->title, "B");
    ASSERT_TRUE(keeper->History().Save(false));
    CNavigatedHistory none;
    ASSERT_TRUE(none.Load());
    EXPECT_EQ(none.Entries().Size(), 0u); // older values remain but count is 0
}

TEST_F(HistoryTest, FrequentPageMovesIntoTheBookmarksOnce) {
    CBookmark& root = keeper->Root();
    CBookmark* folder = new CBookmark(nullptr, "f");
    root.AddChild(folder);
    AddItem(*folder, "http://Kept/");
    Navigate("http://new/", "New Page", 4);
    // Four visits are not enough for a bookmark.
    EXPECT_EQ(root.Items().Size(), 0u);
    Navigate("http://new/", "New Page"); // the fifth
    ASSERT_EQ(root.Items().Size(), 1u);
    EXPECT_EQ(root.Items().At(0)->Name(), "New Page");
    EXPECT_TRUE(root.Items().At(0)->autoAdded);
    Navigate("http://new/", "New Page");
    // The sixth visit is reported like the others, but the page is already bookmarked, so nothing
    // more is added.
    EXPECT_EQ(added, 1);
    Navigate("http://kept/", "k", 6); // bookmarked in a folder, in other letter case
    EXPECT_EQ(root.Items().Size(), 1u);
    TheOptions().trackNavigatedHistory = 0;
    Navigate("http://off/", "o", 9);
    // With tracking off, a visit is not recorded at all, however often it is repeated.
    EXPECT_EQ(keeper->History().Entries().Find("http://off/"), nullptr);
}

TEST_F(HistoryTest, VisitStampsEveryMatchingBookmark) {
    CBookmark* a = AddItem(keeper->Root(), "http://Same/");
    CBookmark* folder = new CBookmark(nullptr, "f");
    keeper->Root().AddChild(folder);
    // The same URL may exist twice because duplicates are refused within one folder, not across
    // the tree. A visit therefore has to search all folders and cannot stop at the first match.
    CBookmark* b = AddItem(*folder, "http://same/");
    a->visited = b->visited = 0;
    Navigate("HTTP://SAME/");
    EXPECT_EQ(a->visited, 1700000000);
    EXPECT_EQ(b->visited, 1700000000);
    EXPECT_EQ(a->modified, 1700000000);
}

TEST_F(HistoryTest, IdleAutomaticBookmarksMoveOutAtStartButUserOnesStay) {
    CBookmark& root = keeper->Root();
    // At 30 days and 23 hours this bookmark stays, and the next one, at exactly 31 days, goes. The
    // third is far older but was made by the user, so its age does not matter.
    AddItem(root, "http://fresh/", true)->visited = 1700000000 - 30 * kDay - 23 * 3600;
    AddItem(root, "http://stale/", true)->visited = 1700000000 - 31 * kDay;
    AddItem(root, "http://mine/", false)->visited = 1700000000 - 400 * kDay;
    // The idle bookmarks are sorted out while loading, so the tree has to go through the file
    // once.
    ASSERT_TRUE(keeper->SaveData());
    ASSERT_TRUE(keeper->LoadData());
    std::vector<std::string> urls;
    for (const CBookmark* item : keeper->Root().Items())
        urls.push_back(item->Url());
    EXPECT_EQ(urls, (std::vector<std::string>{"http://fresh/", "http://mine/"}));
    EXPECT_EQ(synced, urls); // the hosts file follows the bookmarks
}

TEST_F(HistoryTest, RefreshPicksOldWebBookmarksOneAMinute) {
    CBookmark& root = keeper->Root();
    // Old enough to be picked, but the ftp and file schemes are passed over. Only http and https
    // pages are refreshed.
    AddItem(root, "ftp://old/")->visited = 0;
    AddItem(root, "file:///old")->visited = 0;
    CBookmark* recent = AddItem(root, "http://recent/");
    CBookmark* old1 = AddItem(root, "http://old1/");
    CBookmark* old2 = AddItem(root, "https://old2/");
    // Six days is still recent. The limit is reached at seven, the age of the next two.
    recent->visited = 1700000000 - 6 * kDay;
    old1->visited = old2->visited = 1700000000 - 7 * kDay;
    FakeRefresher refresher;
    Modem modem;
    modem.connected = false;
    EXPECT_EQ(keeper->RefreshOne(&refresher, &modem), nullptr); // the line is down
    modem.connected = true;
    refresher.idle = false;
    EXPECT_EQ(keeper->RefreshOne(&refresher, &modem), nullptr);
    refresher.idle = true;
    refresher.accept = false;
    // A refused bookmark is returned all the same and remembered as tried. It remains the first
    // candidate, so the next call does nothing and does not go on to old2.
    EXPECT_EQ(keeper->RefreshOne(&refresher, &modem), old1);
    EXPECT_EQ(keeper->RefreshOne(&refresher, &modem), nullptr); // tried, and still first
    refresher.accept = true;
    clock->SetNow(1700000000 + 60);
    keeper->Forget(*old1);
    EXPECT_EQ(keeper->RefreshOne(&refresher, &modem), old1);
    // An accepted refresh counts as a visit at the clock's new time. That makes old1 recent again
    // and lets the next call reach old2.
    EXPECT_EQ(old1->visited, 1700000060);
    EXPECT_EQ(keeper->RefreshOne(&refresher, &modem), old2);
    EXPECT_EQ(keeper->RefreshOne(&refresher, &modem), nullptr);
    // The refused attempt on old1 is in the list. The calls made with the line down or the
    // refresher busy never got as far as asking.
    EXPECT_EQ(refresher.urls,
              (std::vector<std::string>{"http://old1/", "http://old1/", "https://old2/"}));
}
