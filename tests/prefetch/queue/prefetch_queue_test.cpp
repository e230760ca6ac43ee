// The queue model on its own: links, eligibility, collection by level and the batch.
#include "app/options.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_root_array.h"
#include "prefetch/queue/prefetch_url.h"
#include "prefetch/queue/prefetch_url_cache.h"
#include "prefetch/queue/prefetch_url_map.h"
#include "tests/prefetch/prefetch_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tw::test;

class QueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TheOptions().AssignFrom(COptions());
        SetTheFilter(nullptr);
    }

    CPrefetchUrl* Url(const std::string& text, bool isPage = true) {
        if (CPrefetchUrl* known = map.Lookup(text))
            return known;
        return map.Add(std::make_unique<CPrefetchUrl>(nullptr, text, isPage));
    }
    CPrefetchUrl* Loaded(const std::string& text) {
        CPrefetchUrl* url = Url(text);
        url->MarkLoaded("", false, true, 0, 10);
        return url;
    }

    CPrefetchUrlMap map;
    CPrefetchUrlCache batch;
};

TEST_F(QueueTest, AddLink_refuses_self_null_and_duplicates) {
    CPrefetchUrl* page = Url("http://s/p.html");
    CPrefetchUrl* child = Url("http://s/c.html");
    EXPECT_FALSE(page->AddLink(page, true));
    EXPECT_FALSE(page->AddLink(nullptr, true));
    EXPECT_TRUE(page->AddLink(child, true));
    EXPECT_FALSE(page->AddLink(child, true));
    EXPECT_TRUE(page->AddLink(child, false)); // the other array is separate
    EXPECT_EQ(page->pageLinks.GetSize(), 1);
    EXPECT_EQ(page->imageLinks.GetSize(), 1);
    EXPECT_TRUE(page->References(child));
}

TEST_F(QueueTest, Map_is_case_sensitive_roots_are_not) {
    CPrefetchUrl* upper = Url("http://a/B");
    CPrefetchUrl* lower = Url("http://a/b");
    EXPECT_NE(upper, lower);
    EXPECT_EQ(map.GetCount(), 2u);

    CPrefetchRootArray roots;
    roots.InsertRoot(std::make_unique<CPrefetchRoot>(nullptr, upper, 2, true));
    EXPECT_EQ(roots.FindRoot("http://a/b"), roots.FindRoot("http://a/B"));
    EXPECT_NE(roots.FindRoot("http://a/b"), nullptr);
}

// The map's table against a reference set: adds, look-ups and removals in a random order
// across several growths, duplicates refused, every URL deleted with the map.
TEST_F(QueueTest, Map_finds_what_it_holds_through_growth_and_removals) {
    std::mt19937 random(8);
    std::set<std::string> expected;
    for (int step = 0; step < 20000; ++step) {
        std::string text = "http://h" + std::to_string(random() % 5000);
        if (random() % 3 == 0) {
            std::unique_ptr<CPrefetchUrl> removed = map.Remove(text);
            ASSERT_EQ(removed != nullptr, expected.erase(text) == 1) << text;
            if (removed) {
                EXPECT_EQ(removed->url, text);
            }
            continue;
        }
        CPrefetchUrl* added = map.Add(std::make_unique<CPrefetchUrl>(nullptr, text, true));
        ASSERT_EQ(added != nullptr, expected.insert(text).second) << text;
    }
    ASSERT_EQ(map.GetCount(), expected.size());
    for (int i = 0; i < 5000; ++i) {
        std::string text = "http://h" + std::to_string(i);
        CPrefetchUrl* found = map.Lookup(text);
        ASSERT_EQ(found != nullptr, expected.count(text) == 1) << text;
        if (found) {
            EXPECT_EQ(found->url, text);
        }
    }
    map.DeleteAll();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.Lookup("http://h1"), nullptr);
}

TEST_F(QueueTest, Link_arrays_keep_order_through_growth_removal_and_shrinking) {
    std::vector<std::unique_ptr<CPrefetchUrl>> children;
    CPrefetchUrl* page = Url("http://s/p.html");
    for (int i = 0; i < 3000; ++i) {
        children.push_back(
            std::make_unique<CPrefetchUrl>(nullptr, "http://c" + std::to_string(i), true));
        ASSERT_TRUE(page->AddLink(children.back().get(), true));
    }
    page->pageLinks.RemoveIf(
        [&](const CPrefetchUrl* url) { return url->url.View().back() % 2 == 0; });
    page->CompactLinks();
    ASSERT_EQ(page->pageLinks.GetSize(), 1500);
    for (int i = 0; i < 1500; ++i)
        EXPECT_EQ(page->pageLinks[i], children[static_cast<size_t>(2 * i + 1)].get());
    EXPECT_TRUE(page->imageLinks.IsEmpty());
    EXPECT_EQ(page->imageLinks.begin(), page->imageLinks.end());
    page->pageLinks.RemoveAll();
    EXPECT_EQ(page->pageLinks.GetSize(), 0);
}

TEST_F(QueueTest, Url_state_transitions) {
    CPrefetchUrl* url = Url("http://s/x.html");
    url->MarkLoading();
    url->CancelLoading();
    EXPECT_EQ(url->state, UrlState::NotLoaded);

    url->MarkLoading();
    url->MarkFailed();
    url->CancelLoading(); // only a Loading URL is given back
    EXPECT_EQ(url->state, UrlState::Done);
    url->RetryIfFailed();
    EXPECT_EQ(url->state, UrlState::NotLoaded);
    EXPECT_EQ(url->failed, 0);

    url->MarkLoaded("T", true, true, 500, 40);
    url->AddLink(Url("http://s/i.gif", false), false);
    url->RetryIfFailed(); // not failed: stays Done
    EXPECT_EQ(url->state, UrlState::Done);
    url->Reset();
    EXPECT_EQ(url->state, UrlState::NotLoaded);
    EXPECT_EQ(url->loadMs, 0u);
    EXPECT_EQ(url->imageLinks.GetSize(), 0);
    EXPECT_EQ(url->title, "T"); // title and frames survive a reset
    EXPECT_EQ(url->hasFrames, 1);
}

TEST_F(QueueTest, TimeSaved_adds_the_images) {
    CPrefetchUrl* page = Url("http://s/p.html");
    CPrefetchUrl* image = Url("http://s/i.gif", false);
    image->MarkLoaded("", false, false, 0, 25);
    page->MarkLoaded("", false, true, 0, 100);
    page->AddLink(image, false);
    EXPECT_EQ(page->TimeSavedMs(), 125);
}

TEST_F(QueueTest, InsertRoot_and_MoveRoot_keep_the_accelerate_now_run_first) {
    CPrefetchRootArray roots;
    auto add = [&](const char* text, bool accelerate) {
        auto root = std::make_unique<CPrefetchRoot>(nullptr, Url(text), 2, true);
        if (accelerate)
            root->MarkAccelerateNow();
        CPrefetchRoot* raw = root.get();
        roots.InsertRoot(std::move(root));
        return raw;
    };
    auto order = [&] {
        std::string text;
        for (const auto& root : roots)
            text += std::string(root->page->url.View().substr(7)) + " ";
        return text;
    };
    add("http://n1", false);
    add("http://x1", true);
    CPrefetchRoot* n2 = add("http://n2", false);
    CPrefetchRoot* x2 = add("http://x2", true);
    EXPECT_EQ(order(), "x1 x2 n2 n1 ");
    EXPECT_TRUE(roots.MoveRoot(roots.FindRoot("http://n1")));
    EXPECT_EQ(order(), "x1 x2 n1 n2 ");
    EXPECT_TRUE(roots.MoveRoot(roots.FindRoot("http://x1"))); // renewed: end of the run
    EXPECT_EQ(order(), "x2 x1 n1 n2 ");
    EXPECT_TRUE(roots.Remove(n2));
    EXPECT_FALSE(roots.MoveRoot(n2));
    EXPECT_TRUE(roots.RemoveRoot("HTTP://X2"));
    EXPECT_EQ(order(), "x1 n1 ");
    (void)x2;
}

TEST_F(QueueTest, SameServerOnly_is_a_case_sensitive_text_prefix) {
    CPrefetchRoot root(nullptr, Url("http://server/"), 2, true);
    ASSERT_EQ(root.serverPrefix, "http://server");
    struct Case {
        const char* url;
        bool eligible;
    } cases[] = {
        {"http://server/x.html", true},
        {"http://server2/x.html", true}, // only the text is compared
        {"HTTP://server/x.html", false},
        {"https://server/x.html", false},
        {"http://other/x.html", false},
        {"http://serv", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Url(c.url)->IsEligible(root), c.eligible) << c.url;

    CPrefetchRoot anyServer(nullptr, Url("http://server/"), 2, false);
    EXPECT_TRUE(Url("http://other/y.html")->IsEligible(anyServer));
    EXPECT_FALSE(Loaded("http://other/z.html")->IsEligible(anyServer)); // not NotLoaded
}

TEST_F(QueueTest, Batch_holds_forty_and_the_full_root_is_expanded_again) {
    CPrefetchUrl* page = Loaded("http://s/");
    for (int i = 0; i < 50; ++i)
        page->AddLink(Url("http://s/p" + std::to_string(i) + ".html"), true);
    CPrefetchRoot root(nullptr, page, 1, true);

    EXPECT_FALSE(root.Expand(batch));
    EXPECT_EQ(batch.GetSize(), CPrefetchUrlCache::kMaxSize);
    EXPECT_EQ(root.visited, 0);
    EXPECT_FALSE(batch.Add(Url("http://s/extra.html")));

    while (CPrefetchUrl* url = batch.TakeFirst())
        url->MarkLoaded("", false, true, 0, 1);
    EXPECT_TRUE(root.Expand(batch));
    EXPECT_EQ(batch.GetSize(), 10);
    EXPECT_EQ(batch[0]->url, "http://s/p40.html");
    EXPECT_EQ(root.visited, 1);
    EXPECT_EQ(root.complete, 0);
}

TEST_F(QueueTest, Collect_goes_level_by_level_with_images_at_their_page_level) {
    CPrefetchUrl* top = Loaded("http://s/");
    CPrefetchUrl* a = Loaded("http://s/a.html");
    top->AddLink(a, true);
    top->AddLink(Url("http://s/b.html"), true);
    top->AddLink(Url("http://s/top.gif", false), false);
    a->AddLink(Url("http://s/a1.html"), true);
    a->AddLink(Url("http://s/a.gif", false), false);
    CPrefetchUrl* a1 = Url("http://s/a1.html");
    a1->MarkLoaded("", false, true, 0, 1);
    a1->AddLink(Url("http://s/deep.html"), true);

    auto collect = [&](int depth) {
        CPrefetchRoot root(nullptr, top, depth, true);
        batch.RemoveAll();
        root.Expand(batch);
        std::string text;
        for (int i = 0; i < batch.GetSize(); ++i)
            text += std::string(batch[i]->url.View().substr(9)) + " ";
        return text;
    };
    // The root page's own images count as shown by the browser.
    EXPECT_EQ(collect(2), "b.html a.gif ");
    EXPECT_EQ(Url("http://s/top.gif")->state, UrlState::Done);
    EXPECT_EQ(collect(3), "b.html a.gif deep.html ");
    EXPECT_EQ(collect(0), "");

    ApplyOptions([](COptions& o) { o.prefetchHtmlBeforeImages = 1; });
    a->AddLink(Url("http://s/a2.html"), true);
    EXPECT_EQ(collect(2), "b.html a2.html a.gif ");
}

TEST_F(QueueTest, Page_met_first_deeper_down_is_still_collected_at_its_higher_level) {
    // root -> a -> d and root -> d: d is first reached with no level left, then again with
    // one level, which must still bring in d's own links.
    CPrefetchUrl* top = Loaded("http://s/");
    CPrefetchUrl* a = Loaded("http://s/a.html");
    CPrefetchUrl* d = Loaded("http://s/d.html");
    top->AddLink(a, true);
    top->AddLink(d, true);
    a->AddLink(d, true);
    d->AddLink(Url("http://s/e.html"), true);
    d->AddLink(Url("http://s/d.gif", false), false);
    CPrefetchRoot root(nullptr, top, 2, true);
    EXPECT_TRUE(root.Expand(batch));
    ASSERT_EQ(batch.GetSize(), 2);
    EXPECT_EQ(batch[0]->url, "http://s/d.gif");
    EXPECT_EQ(batch[1]->url, "http://s/e.html");
    EXPECT_EQ(root.complete, 0);
}

TEST_F(QueueTest, Collect_skips_images_when_the_owner_does_not_want_them) {
    ScriptedWeb web;
    CTestPrefetcher owner(web);
    owner.SetPrefetchImages(false);
    CPrefetchUrl top(&owner, "http://s/", true);
    top.MarkLoaded("", false, true, 0, 1);
    CPrefetchUrl image(&owner, "http://s/x.gif", false);
    CPrefetchUrl child(&owner, "http://s/c.html", true);
    CPrefetchUrl childImage(&owner, "http://s/c.gif", false);
    top.AddLink(&child, true);
    child.MarkLoaded("", false, true, 0, 1);
    child.AddLink(&childImage, false);
    CPrefetchRoot root(&owner, &top, 2, true);
    EXPECT_TRUE(root.Expand(batch));
    EXPECT_EQ(batch.GetSize(), 0);
    EXPECT_EQ(root.complete, 1);
}

TEST_F(QueueTest, Root_whose_page_is_loading_becomes_complete_and_yields_nothing) {
    CPrefetchUrl* page = Url("http://s/");
    CPrefetchRoot root(nullptr, page, 2, true);
    EXPECT_TRUE(root.Expand(batch));
    EXPECT_EQ(batch.GetSize(), 1); // NotLoaded: the page itself
    EXPECT_EQ(root.complete, 0);

    batch.RemoveAll();
    page->MarkLoading();
    EXPECT_TRUE(root.Expand(batch));
    EXPECT_EQ(batch.GetSize(), 0);
    EXPECT_EQ(root.complete, 1);
}

TEST_F(QueueTest, Depth_zero_root_yields_nothing_once_its_page_is_loaded) {
    CPrefetchUrl* page = Loaded("http://s/");
    page->AddLink(Url("http://s/a.html"), true);
    page->AddLink(Url("http://s/i.gif", false), false);
    CPrefetchRoot root(nullptr, page, 0, true);
    EXPECT_TRUE(root.Expand(batch));
    EXPECT_EQ(batch.GetSize(), 0);
    EXPECT_EQ(root.imagesSeen, 1);
    EXPECT_EQ(root.complete, 1);
}

// The browser showed the images of a page the user opened; for a page named for Accelerate
// Now nobody fetched them, and they are its first candidates.
TEST_F(QueueTest, Root_page_images_are_seen_only_when_the_user_opened_the_page) {
    for (bool accelerate : {false, true}) {
        batch.RemoveAll();
        const std::string host = accelerate ? "http://a" : "http://n";
        CPrefetchUrl* page = Loaded(host + "/");
        CPrefetchUrl* image = Url(host + "/i.gif", false);
        page->AddLink(image, false);
        CPrefetchRoot root(nullptr, page, 0, true);
        if (accelerate)
            root.MarkAccelerateNow();
        EXPECT_TRUE(root.Expand(batch));
        EXPECT_EQ(root.imagesSeen, 1);
        EXPECT_EQ(image->state, accelerate ? UrlState::NotLoaded : UrlState::Done) << host;
        EXPECT_EQ(batch.Contains(image), accelerate) << host;
    }
}

} // namespace
