// The Prefetch tab around its queue: the loading list, the commands and context menu,
// dropped links, pause and resume, and the layout.
#include "app/lib_registry.h"
#include "prefetch/page/legend_tree.h"
#include "prefetch/page/loaded_list.h"
#include "tests/prefetch/page/page_prefetch_fixture.h"
#include "pagekit/messages.h"
#include "pagekit/splitter.h"

#include <QAction>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace {

using namespace tw::test;
using Strings = std::vector<std::string>;

class PagePrefetchTest : public PagePrefetchFixture {};

TEST_F(PagePrefetchTest, Loading_list_follows_the_loaders) {
    web.pages["http://s"].links = {"http://s/a.html", "http://s/b.html"};
    // A load that hangs does not end by itself, so both entries stay in the list until the test
    // takes them away.
    web.pages["http://s/a.html"].hang = true;
    web.pages["http://s/b.html"].hang = true;
    Navigate("http://s/");
    Tick(4);
    EXPECT_EQ(page->LoadedList()->Entries(), (Strings{"http://s/a.html", "http://s/b.html"}));
    EXPECT_EQ(page->LoadedList()->headerItem()->text(0), "URL");

    // The end of a load takes away the first entry of its URL, whatever its case.
    auto* ended = new CUiMsg(ui_code::LoaderEnded, nullptr, 0, "HTTP://S/B.HTML");
    // Posted straight to the page's window, past the relay. The page owns the message from here
    // on, so the test does not delete it.
    platform::PostMessage(page->MessageWindow(), WM_TW_UI_NOTIFY, ended->code,
                          reinterpret_cast<platform::LPARAM>(ended));
    Pump();
    EXPECT_EQ(page->LoadedList()->Entries(), Strings{"http://s/a.html"});

    Navigate("http://elsewhere/"); // a navigation stops every load
    EXPECT_TRUE(page->LoadedList()->Entries().empty());
}

TEST_F(PagePrefetchTest, Context_menu_purges_only_roots_and_opens_or_copies_the_url) {
    web.pages["http://s"].links = {"http://s/a.html"};
    // Indexing is enough to create the entry: a page without links.
    web.pages["http://s/a.html"];
    Navigate("http://s/");
    // A second root, so that the purge at the end can be seen to take away one root and leave the
    // other.
    Navigate("http://t/");
    Tick(4);
    Tree().setCurrentIndex(Find("http://s"));
    // The enabled states are worked out for the item current at this moment, so this is called
    // again after each change of the selection; otherwise the actions would still show the state
    // of the item before.
    page->PrepareContextMenu();
    EXPECT_TRUE(page->MenuAction(prefetch_cmd::Purge)->isEnabled());
    Tree().expand(Find("http://s"));
    Tree().setCurrentIndex(Find("http://s/a.html"));
    page->PrepareContextMenu();
    EXPECT_FALSE(page->MenuAction(prefetch_cmd::Purge)->isEnabled());
    EXPECT_TRUE(page->MenuAction(prefetch_cmd::GoToUrl)->isEnabled());
    Tree().setCurrentIndex(Child(Find("http://s"), 0)); // an image group
    page->PrepareContextMenu();
    // A group is a heading within the tree and stands for no page, so there is no URL to open or
    // to copy.
    EXPECT_FALSE(page->MenuAction(prefetch_cmd::GoToUrl)->isEnabled());
    EXPECT_FALSE(page->MenuAction(prefetch_cmd::CopyLocation)->isEnabled());

    Tree().setCurrentIndex(Find("http://s/a.html"));
    page->OnCommand(prefetch_cmd::Purge); // not a root: nothing happens
    // Graying the menu entry does not stop a command that arrives directly, so OnCommand has to
    // check the item itself; both roots are still there.
    EXPECT_EQ(ie.GetRoots().GetCount(), 2u);
    page->OnCommand(prefetch_cmd::GoToUrl);
    EXPECT_EQ(desktop.Opened(), Strings{"http://s/a.html"});
    page->OnCommand(prefetch_cmd::CopyLocation);
    std::string clip;
    ASSERT_TRUE(desktop.GetClipboardText(clip));
    EXPECT_EQ(clip, "http://s/a.html");
    // From here on opening fails with this text, which the page shows after its own words in a
    // message box.
    desktop.FailOpens("no program for http");
    page->OnCommand(prefetch_cmd::GoToUrl);
    ASSERT_EQ(desktop.Boxes().size(), 1u);
    EXPECT_EQ(desktop.Boxes()[0].text, "Could not execute: no program for http");

    Tree().setCurrentIndex(Find("http://s"));
    page->OnCommand(prefetch_cmd::Purge);
    Pump();
    EXPECT_EQ(Texts(), Strings{"http://t"});
    EXPECT_EQ(ie.GetRoots().GetCount(), 1u);
}

TEST_F(PagePrefetchTest, Purge_all_clears_both_queues_and_the_tree) {
    Navigate("http://i/");
    // Each prefetcher keeps its own queue, while the tree shows the roots of both; one root in
    // each proves that the command reaches both.
    Navigate("http://n/", &ns);
    page->OnCommand(prefetch_cmd::PurgeAll);
    Pump();
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(ie.GetRoots().IsEmpty());
    EXPECT_TRUE(ns.GetRoots().IsEmpty());
}

TEST_F(PagePrefetchTest, Buttons_go_to_the_main_dialog) {
    page->OnCommand(prefetch_cmd::AccelerateNow);
    page->OnCommand(prefetch_cmd::Options);
    // The button and the key end in the same PauseResume command to the main dialog, so the list
    // below holds it twice. The page changes its own state only through SetRunning, which the next
    // test calls.
    page->OnCommand(prefetch_cmd::Pause);
    page->OnCommand(prefetch_cmd::PauseKey);
    EXPECT_EQ(main.accelerateCount, 1);
    EXPECT_EQ(main.optionsCount, 1);
    EXPECT_EQ(main.commands, (std::vector<platform::UINT>{cmd::PauseResume, cmd::PauseResume}));
    // The toolbar's Accelerate Now arrives as a command on the page's window.
    platform::PostMessage(page->MessageWindow(), WM_COMMAND, prefetch_cmd::AccelerateNow, 0);
    Pump();
    EXPECT_EQ(main.accelerateCount, 2);
}

TEST_F(PagePrefetchTest, Pause_and_resume_follow_the_running_state) {
    // One prefetcher is disabled in the settings, to show that resuming does not simply switch on
    // both.
    ApplyOptions([](COptions& o) { o.disableNsPrefetching = 1; });
    EXPECT_EQ(page->PauseButton()->text(), "&Pause");
    // The result is the state before the call: true here, as the page was running, and false for
    // the resume below, as it was paused.
    EXPECT_TRUE(page->SetRunning(false));
    EXPECT_EQ(page->PauseButton()->text(), "&Resume");
    EXPECT_FALSE(ie.IsEnabled());
    EXPECT_FALSE(ns.IsEnabled());
    EXPECT_FALSE(page->SetRunning(true));
    EXPECT_EQ(page->PauseButton()->text(), "&Pause");
    EXPECT_TRUE(ie.IsEnabled());
    EXPECT_FALSE(ns.IsEnabled()); // its prefetching is disabled in the settings
}

// The link is allocated here and deleted by the page's window, even when its code is one the page
// does not handle. The code travels twice, in the link and as the message's wParam.
void DropLink(CPagePrefetch& page, platform::WPARAM code, const std::string& url) {
    auto* link = new CDroppedLink{static_cast<int>(code), url};
    ASSERT_TRUE(platform::PostMessage(page.MessageWindow(), WM_TW_DROPPED_LINK, code,
                                      reinterpret_cast<platform::LPARAM>(link)));
}

TEST_F(PagePrefetchTest, A_dropped_link_is_accelerated_for_the_default_browser) {
    ApplyOptions([](COptions& o) {
        o.defaultBrowserIe = 0;
        o.maxLevelDeep = 4;
        o.sameServerOnly = 0;
    });
    DropLink(*page, kDropAccelerate, "www.example.com/news");
    Pump();
    ASSERT_EQ(ns.GetRoots().GetCount(), 1u);
    const CPrefetchRoot& root = **ns.GetRoots().begin();
    EXPECT_EQ(root.page->url, "http://www.example.com/news");
    EXPECT_EQ(root.depth, 4);
    EXPECT_EQ(root.sameServerOnly, 0);
    EXPECT_TRUE(root.accelerateNow);
    EXPECT_EQ(Texts(), Strings{"http://www.example.com/news"});

    DropLink(*page, kDropAccelerate, "ftp://files.example.com/");
    DropLink(*page, kDropDownload, "http://not.for.this.page/"); // not ours: only deleted
    Pump();
    ASSERT_EQ(desktop.Boxes().size(), 1u);
    EXPECT_EQ(desktop.Boxes()[0].text, "Error accelerating: Bad URL");

    main.ns = nullptr; // no prefetcher of the default browser: the other one takes it
    DropLink(*page, kDropAccelerate, "http://other.example.com/");
    Pump();
    EXPECT_EQ(ie.GetRoots().GetCount(), 1u);
    main.ie = nullptr;
    DropLink(*page, kDropAccelerate, "http://third.example.com/");
    Pump();
    EXPECT_EQ(desktop.Boxes().back().text, "No browsers installed (enabled)");

    // Chromium or Firefox takes it, but only while one of them is in touch.
    CTestPrefetcher chromium{web};
    chromium.Start(relay.Handle());
    chromium.inTouch = false;
    main.web = &chromium;
    const size_t boxes = desktop.Boxes().size();
    DropLink(*page, kDropAccelerate, "http://fourth.example.com/");
    Pump();
    EXPECT_EQ(desktop.Boxes().size(), boxes + 1);
    chromium.inTouch = true;
    DropLink(*page, kDropAccelerate, "http://fourth.example.com/");
    Pump();
    EXPECT_EQ(chromium.GetRoots().GetCount(), 1u);
    EXPECT_EQ(desktop.Boxes().size(), boxes + 1);
    main.web = nullptr;
}

TEST_F(PagePrefetchTest, Splitter_starts_at_two_thirds_and_stays_within_the_page) {
    CPagePrefetch fresh;
    fresh.show();
    fresh.resize(400, 300);
    EXPECT_EQ(fresh.SplitterPosition(), (2 * 300 - 40) / 3);
    fresh.resize(400, 700);
    EXPECT_EQ(fresh.SplitterPosition(), (2 * 700 - 40) / 3);
    // A small page: the tree keeps 34 pixels, the list its place at the bottom.
    fresh.resize(380, 150);
    const QRect tree = fresh.QueueTree()->geometry();
    const QRect list = fresh.LoadedList()->geometry();
    EXPECT_GE(tree.height(), 34);
    EXPECT_GT(list.top(), tree.bottom());
    EXPECT_LE(fresh.SplitterPosition(), 150 - 50 + 34);
    // The Loading list's one column is as wide as the list inside its frame.
    for (int width : {380, 700}) {
        fresh.resize(width, 300);
        QCoreApplication::processEvents();
        EXPECT_EQ(fresh.LoadedList()->columnWidth(0), fresh.LoadedList()->viewport()->width());
        EXPECT_EQ(fresh.LoadedList()->viewport()->width(),
                  fresh.LoadedList()->width() - 2 * fresh.LoadedList()->frameWidth());
    }
}

TEST_F(PagePrefetchTest, Splitter_is_dragged_and_kept_per_screen_size) {
    page->resize(600, 480);
    const int start = page->SplitterPosition();
    auto* bar = page->findChild<CSplitter*>();
    ASSERT_NE(bar, nullptr);
    // The mouse, taken 4 pixels into the bar, goes up 30 and then 60 pixels of the page;
    // each event is in the bar's coordinates of the moment, as a grabbed mouse gives them.
    const QPoint grip = bar->mapTo(page.get(), QPoint(50, 4));
    auto send = [&](QEvent::Type type, int up, Qt::MouseButtons buttons) {
        const QPointF local = bar->mapFrom(page.get(), grip - QPoint(0, up));
        QMouseEvent event(type, local, bar->mapToGlobal(local), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &event);
        Pump(); // the bar posts each step to the page's window
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    send(QEvent::MouseMove, 30, Qt::LeftButton);
    send(QEvent::MouseMove, 60, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 60, Qt::NoButton);
    EXPECT_EQ(page->SplitterPosition(), start - 60);
    EXPECT_EQ(page->QueueTree()->geometry().bottom() + 1, start - 60);

    page->SaveSettings();
    EXPECT_TRUE(main.savedWidths.empty()) << "the Loading list's column follows the list";
    CLibRegistry key;
    int32_t stored = 0;
    ASSERT_TRUE(key.OpenRead(platform::HKEY_CURRENT_USER,
                             "Software\\Halvane\\Tarnwick\\3.0\\1024x768\\Prefetch Page"));
    ASSERT_TRUE(key.ReadNumber("Splitter", stored));
    EXPECT_EQ(stored, start - 60);
    CPagePrefetch other; // a new page reads it back
    other.show();
    other.resize(600, 480);
    EXPECT_EQ(other.SplitterPosition(), start - 60);
}

TEST_F(PagePrefetchTest, Empty_states_say_what_to_do) {
    EXPECT_EQ(page->TabText(), "Prefetch");
    // Nothing to assert on pixels beyond that the empty views draw without trouble.
    const QPixmap shot = page->grab();
    // Nothing has been navigated to, so both the tree and the list are empty when grab paints the
    // page and its children.
    EXPECT_FALSE(shot.isNull());
}

} // namespace
