// The queue tree follows the prefetchers' notifications: roots in their order, lazy
// expansion down to the root's depth, pictures by load state, purges and removals.
#include "prefetch/page/legend_tree.h"
#include "prefetch/page/loaded_list.h"
#include "prefetch/page/queue_images.h"
#include "tests/prefetch/page/page_prefetch_fixture.h"

#include <QCheckBox>
#include <QPixmap>

namespace {

using namespace tw::test;
using Strings = std::vector<std::string>;

// Checks the tree against real prefetchers that load from a scripted web. A test fills web.pages,
// navigates or accelerates, and lets Tick run the loads; the prefetchers' notifications are posted
// to the page's window and change the tree when they are delivered, which Pump does. The gap
// between posting and delivery matters: several tests change or delete roots and URLs inside it.
// Items below a node are filled on expansion, so a test expands a node before it reads the node's
// links.
class QueueTreeTest : public PagePrefetchFixture {
  protected:
    /// http://s links two pages and shows an image; a links c, c links d.
    void ScriptSite() {
        web.pages["http://s"].links = {"http://s/a.html", "http://s/b.html"};
        // The logo gets no page of its own in the scripted web, yet it is expected with the loaded
        // picture: being seen by the browser is enough for it.
        web.pages["http://s"].images = {"http://s/logo.gif"};
        web.pages["http://s/a.html"].links = {"http://s/c.html"};
        web.pages["http://s/a.html"].images = {"http://s/a.gif"};
        // Naming a page is enough to script it, here as one without links or images. A URL that is
        // never named fails to load.
        web.pages["http://s/b.html"];
        web.pages["http://s/c.html"].links = {"http://s/d.html"};
        web.pages["http://s/d.html"];
        web.pages["http://s/a.gif"];
    }
};

TEST_F(QueueTreeTest, Roots_appear_in_the_prefetchers_order) {
    Navigate("http://a/");
    Navigate("http://b/");
    // An accelerated root goes above the navigated ones; among those the latest navigation comes
    // first.
    ASSERT_TRUE(ie.AccelerateNow("http://x/", 1, true));
    Pump();
    EXPECT_EQ(Texts(), (Strings{"http://x", "http://b", "http://a"}));
    EXPECT_EQ(Image(Top(0)), kImageNotLoaded);
    EXPECT_EQ(Texts(Top(1)), Strings{"images"}); // expandable before it is filled
    EXPECT_EQ(Image(Child(Top(1), 0)), kImageGroup);

    Navigate("http://a/"); // moved to the head of the navigated roots
    EXPECT_EQ(Texts(), (Strings{"http://x", "http://a", "http://b"}));
    Navigate("http://n/", &ns); // the other prefetcher's roots share the tree
    EXPECT_EQ(Texts(), (Strings{"http://x", "http://n", "http://a", "http://b"}));
}

TEST_F(QueueTreeTest, A_root_gone_before_its_notification_arrives_gets_no_item) {
    // Called directly, so that the notifications are still waiting when the root is removed on the
    // next line. The tree has to cope with news of a root that no longer exists.
    ie.AddNavigatedPage("http://gone/", "");
    ASSERT_TRUE(ie.RemoveRoot(ie.GetRoots().begin()->get()));
    Pump(); // 1001 and 1002 arrive after the root was deleted
    EXPECT_TRUE(Texts().empty());
}

TEST_F(QueueTreeTest, Expanding_shows_images_first_then_links_down_to_the_depth) {
    ScriptSite();
    Navigate("http://s/"); // depth 2 ("Max level deep")
    Tick(8);
    const QModelIndex root = Top(0);
    EXPECT_EQ(Image(root), kImageLoadedUrl);
    Tree().expand(root);
    EXPECT_EQ(Texts(root), (Strings{"images", "http://s/a.html", "http://s/b.html"}));
    const QModelIndex images = Child(root, 0);
    EXPECT_EQ(Texts(images), Strings{"http://s/logo.gif"});
    EXPECT_EQ(Image(Child(images, 0)), kImageLoadedImage); // seen by the browser

    // Looked up only after the root was expanded, since the item does not exist before. A plain
    // QModelIndex is not kept up to date by the model, so it should not be held across changes to
    // the rows around it.
    const QModelIndex a = Find("http://s/a.html");
    Tree().expand(a);
    EXPECT_EQ(Texts(a), (Strings{"images", "http://s/c.html"}));
    EXPECT_EQ(Texts(Child(a, 0)), Strings{"http://s/a.gif"});
    // With depth 2, a is level 1 and c is level 2. The link from c to d would be level 3, so c
    // gets only its image group although its page is loaded and has a link.
    const QModelIndex c = Find("http://s/c.html");
    Tree().expand(c); // the last level: its links are not shown
    EXPECT_EQ(Texts(c), Strings{"images"});
    EXPECT_EQ(Tree().ExpandedItem(), c);
}

TEST_F(QueueTreeTest, Only_one_branch_per_level_is_open) {
    ScriptSite();
    web.pages["http://t"].links = {"http://t/x.html"};
    Navigate("http://s/");
    Navigate("http://t/");
    Tick(8);
    Tree().expand(Find("http://s"));
    Tree().expand(Find("http://s/a.html"));
    Tree().expand(Find("http://t"));
    const QModelIndex s = Find("http://s");
    EXPECT_FALSE(Tree().isExpanded(s));
    EXPECT_EQ(Texts(s), Strings{"images"}); // closed again and emptied
    EXPECT_TRUE(Tree().isExpanded(Find("http://t")));
    EXPECT_EQ(Tree().currentIndex(), Find("http://t"));
}

TEST_F(QueueTreeTest, A_page_loaded_while_expanded_shows_its_links_at_once) {
    ScriptSite();
    // The load stays unfinished until ReleaseLoaders, which gives the test time to expand the root
    // while it has no links to show.
    web.pages["http://s"].hang = true;
    Navigate("http://s/");
    Tick();
    EXPECT_EQ(Image(Top(0)), kImageLoading);
    Tree().expand(Top(0));
    EXPECT_EQ(Texts(Top(0)), Strings{"images"});
    ie.ReleaseLoaders();
    Tick();
    EXPECT_EQ(Image(Top(0)), kImageLoadedUrl);
    EXPECT_TRUE(Tree().isExpanded(Top(0)));
    EXPECT_EQ(Texts(Top(0)), (Strings{"images", "http://s/a.html", "http://s/b.html"}));
}

TEST_F(QueueTreeTest, Pictures_follow_the_load_states_of_each_item) {
    // bad.html is linked but never scripted, so its load fails.
    web.pages["http://s"].links = {"http://s/bad.html", "http://s/slow.html", "http://s/ok.html"};
    web.pages["http://s/ok.html"];
    web.pages["http://s/slow.html"].hang = true;
    web.pages["http://x"];
    Navigate("http://s/");
    Tick();
    Tree().expand(Top(0));
    Tick(4);
    EXPECT_EQ(Image(Find("http://s/bad.html")), kImageFailedUrl);
    EXPECT_EQ(Image(Find("http://s/slow.html")), kImageLoading);
    EXPECT_EQ(Image(Find("http://s/ok.html")), kImageLoadedUrl);

    ASSERT_TRUE(ie.AccelerateNow("http://x/", 1, true));
    ASSERT_TRUE(ie.AccelerateNow("http://y/", 1, true)); // not in the scripted web: fails
    Pump();
    ie.ReleaseLoaders();
    Tick(6);
    EXPECT_EQ(Image(Find("http://x")), kImageLoadedAccel);
    EXPECT_EQ(Image(Find("http://y")), kImageFailedAccel);
    // The same URL below another root is an ordinary page there.
    web.pages["http://r"].links = {"http://x"};
    Navigate("http://r/");
    Tick(3);
    const QModelIndex r = Find("http://r");
    Tree().expand(r);
    EXPECT_EQ(Image(Child(r, 1)), kImageLoadedUrl);
}

TEST_F(QueueTreeTest, A_purge_closes_the_open_roots_before_their_links_are_shown_again) {
    // One URL short of the queue's bound; the next navigation reaches it.
    auto& big = web.pages["http://big"];
    // The links number kPurgeThreshold - 2; with the root page that makes kPurgeThreshold - 1
    // URLs. The row count below comes to the same number, but there the extra one is the image
    // group.
    for (int i = 0; i < CPrefetcher::kPurgeThreshold - 2; ++i)
        big.links.push_back("http://big/p" + std::to_string(i) + ".html");
    Navigate("http://big/");
    Tick(2);
    ASSERT_EQ(ie.GetUrls().GetSize(), CPrefetcher::kPurgeThreshold - 1);
    Tree().expand(Find("http://big"));
    ASSERT_EQ(Model().rowCount(Find("http://big")), CPrefetcher::kPurgeThreshold - 1);

    Navigate("http://next/");
    clock->Advance(300);
    // Called directly rather than through Tick, so that the purge's notification stays undelivered
    // while the page is drawn. That is the moment when the items and the queue disagree.
    ie.OnTick(); // purges: the items below the open root now name deleted URLs
    ASSERT_LT(ie.GetUrls().GetSize(), CPrefetcher::kPurgeThreshold);
    page->grab(); // drawing uses what the items keep, never the URLs
    Pump();       // 1006
    const QModelIndex root = Find("http://big");
    EXPECT_FALSE(Tree().isExpanded(root));
    EXPECT_EQ(Texts(root), Strings{"images"});
    Tree().expand(root);
    EXPECT_EQ(Model().rowCount(root), 1); // the root page was reset: its links forgotten
}

// A purge refreshes every root; those that look as before are not announced again, which
// would make the view measure every row once per root.
TEST_F(QueueTreeTest, A_purge_announces_only_the_roots_whose_look_changed) {
    for (const char* url : {"http://a/", "http://b/", "http://c/"})
        Navigate(url);
    // Delivers what the navigations posted before the counter is connected, so none of it is
    // counted.
    Pump();
    ASSERT_EQ(Model().rowCount(), 3);
    int announced = 0;
    QObject::connect(&Model(), &QAbstractItemModel::dataChanged, [&] { ++announced; });
    // Handed straight to the handler, so it is finished on return and the message can be a
    // temporary.
    page->OnUiNotify(CUiMsg(ui_code::QueuePurged, nullptr));
    EXPECT_EQ(announced, 0);
    // Set behind the tree's back, without a notification, so only the refresh after a purge can
    // find it. Of the three roots just b looks different, hence one announcement.
    ie.GetRoots().FindRoot("http://b")->page->state = UrlState::Done;
    page->OnUiNotify(CUiMsg(ui_code::QueuePurged, nullptr));
    EXPECT_EQ(announced, 1);
}

TEST_F(QueueTreeTest, A_browser_gone_removes_its_roots_and_queue_only) {
    Navigate("http://i/");
    Navigate("http://n/", &ns);
    // Added by hand so that the Loading list has an entry to lose.
    page->LoadedList()->Append("http://i/loading");
    // Allocated with new and not deleted here, since it is read only when Pump delivers it; a
    // local passed by address would have to live until then.
    auto* gone = new CUiMsg(1014, nullptr);
    ASSERT_TRUE(platform::PostMessage(page->MessageWindow(), WM_TW_UI_NOTIFY, 1014,
                                      reinterpret_cast<platform::LPARAM>(gone)));
    Pump();
    EXPECT_EQ(Texts(), Strings{"http://n"});
    EXPECT_TRUE(ie.GetRoots().IsEmpty());
    EXPECT_EQ(ns.GetRoots().GetCount(), 1u);
    EXPECT_TRUE(page->LoadedList()->Entries().empty());
}

TEST_F(QueueTreeTest, The_queue_keeps_following_while_the_legend_is_shown) {
    page->LegendBox()->setChecked(true);
    EXPECT_TRUE(page->LegendTree()->isVisible());
    EXPECT_FALSE(Tree().isVisible());
    Navigate("http://a/");
    EXPECT_EQ(Texts(), Strings{"http://a"});
    // The command works as a toggle on the same check box: it was checked above, so this brings
    // the queue back.
    page->OnCommand(prefetch_cmd::ShowLegend);
    EXPECT_FALSE(page->LegendBox()->isChecked());
    EXPECT_TRUE(Tree().isVisible());

    QTreeWidgetItem* legend = page->LegendTree()->topLevelItem(0);
    EXPECT_EQ(legend->text(0), "Color coding legend");
    EXPECT_TRUE(legend->isExpanded());
    std::vector<std::string> entries;
    for (int i = 0; i < legend->childCount(); ++i)
        entries.push_back(legend->child(i)->text(0).toStdString());
    EXPECT_EQ(entries, (Strings{"Images", "Not loaded URL or image",
                                "Currently loading URL or image", "Loaded URL", "Failed URL",
                                "Loaded \"Accelerate Now\" URL", "Failed \"Accelerate Now\" URL"}));
    EXPECT_EQ(legend->child(0)->childCount(), 2);
}

TEST(QueueImageTest, Image_of_an_item_by_state_kind_and_root) {
    // One page object goes through all the states in turn, so each expectation rests on the Mark
    // call before it. The second argument of QueueImageOf says whether the item counts as
    // accelerated: the same loaded or failed page gives a different picture for true and false.
    CPrefetchUrl page(nullptr, "http://p", true);
    CPrefetchUrl image(nullptr, "http://p/i.gif", false);
    EXPECT_EQ(QueueImageOf(page, true), kImageNotLoaded);
    page.MarkLoading();
    EXPECT_EQ(QueueImageOf(page, true), kImageLoading);
    page.MarkLoaded("", false, true, 0, 0);
    EXPECT_EQ(QueueImageOf(page, true), kImageLoadedAccel);
    EXPECT_EQ(QueueImageOf(page, false), kImageLoadedUrl);
    page.MarkFailed();
    EXPECT_EQ(QueueImageOf(page, true), kImageFailedAccel);
    EXPECT_EQ(QueueImageOf(page, false), kImageFailedUrl);
    // An image needs no load of its own to count as loaded; having been seen is enough. A later
    // failure still replaces that picture.
    image.MarkSeen();
    EXPECT_EQ(QueueImageOf(image, false), kImageLoadedImage);
    image.MarkFailed();
    EXPECT_EQ(QueueImageOf(image, false), kImageFailedImage);
}

} // namespace
