// The pages behind the other tabs: made right after the start, or as soon as something needs
// one, and then given everything the first page had.
#include "tests/ui/ui_test_support.h"

#include "app/options.h"
#include "resources/string_table.h"
#include "pagekit/messages.h"

#include <QApplication>

#include <algorithm>

namespace tw::test {
namespace {

// Starts a dialog with three titled page entries and checks that only the first page exists until
// something calls for the others. StartTitled initializes the dialog without running the event
// loop, so a test sees the state before the first turn and then brings on the late pages itself:
// by a posted message, a tab change or a turn of the loop. The results are read from the dialog's
// tabs and from what the fake pages recorded in the shared fixture. HasAllPages is asked before
// Pages, since Pages itself may try to make what is still absent.
class MainDialogPages : public MainDialogTest {
  protected:
    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    void StartTitled(bool hide) {
        dialog = std::make_unique<CTarnwickDlg>(Entries(kinds, true));
        CTarnwickDlg::Startup startup;
        startup.hideOnStartup = hide;
        ASSERT_TRUE(dialog->Initialize(startup)) << dialog->GetError();
    }
    // The call log runs from the start of the test, so a count of 1 means once in the whole test
    // and not once since the last step.
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    // The order here is the tab order, while the fakes' names carry the number of the kind:
    // Download sits at tab 2 but is called Page6.
    std::vector<PageKind> kinds = {PageKind::Prefetch, PageKind::Bookmark, PageKind::Download};
};

TEST_F(MainDialogPages, OnlyTheFirstTabsPageIsMadeAtStartButEveryTabIsThere) {
    StartTitled(false);
    ASSERT_EQ(fakes.size(), 1u);
    EXPECT_EQ(fakes[0].first, PageKind::Prefetch);
    EXPECT_FALSE(dialog->HasAllPages());
    ASSERT_EQ(dialog->TabCtrl()->count(), 3);
    EXPECT_EQ(dialog->TabCtrl()->tabText(1), "Page2");
    EXPECT_EQ(dialog->TabCtrl()->tabText(2), "Page6");
    EXPECT_EQ(dialog->TabCtrl()->currentIndex(), 0);
}

TEST_F(MainDialogPages, AShownWindowStartsItsEngineOnTheNextTurnOfTheLoop) {
    TheOptions().alwaysOnTop = 1;
    StartTitled(false);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint) << "set before it shows";
    // Initialize alone starts neither the download manager nor the tray icon; both wait for the
    // turn of the loop below.
    EXPECT_EQ(dialog->DownloadManager(), nullptr);
    EXPECT_TRUE(desktop.TrayIcons().empty());
    dialog->ShowMain(true);
    QApplication::processEvents();
    EXPECT_NE(dialog->DownloadManager(), nullptr);
    EXPECT_EQ(desktop.TrayIcons().size(), 1u);
    EXPECT_TRUE(dialog->HasTimer());
    EXPECT_NE(dialog->TrayMenu(), nullptr);
}

TEST_F(MainDialogPages, AMessageForALatePageMakesThePagesAndReachesIt) {
    StartTitled(false);
    // Paused while the late pages do not exist yet, so they can learn of it only when they are
    // made.
    dialog->SetPaused(true);
    auto* link = new CDroppedLink{static_cast<int>(kDropDownload), "http://h/file.zip"};
    ASSERT_TRUE(platform::PostMessage(dialog->Handle(), WM_TW_DROPPED_LINK, kDropDownload,
                                      reinterpret_cast<platform::LPARAM>(link)));
    platform::PumpMessages();
    platform::PumpMessages();
    ASSERT_TRUE(dialog->HasAllPages());
    // The download manager's own notices reach it too; the dropped link is among them.
    const auto& got = Page(PageKind::Download)->messages;
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const FakePage::Message& m) {
        return m.message == WM_TW_DROPPED_LINK && m.text == "http://h/file.zip";
    }));
    // Each late page loaded its data once, learnt the paused state and sits under its tab.
    for (const char* name : {"Page0", "Page2", "Page6"})
        EXPECT_EQ(Count(std::string(name) + ".LoadData"), 1) << name;
    EXPECT_FALSE(Page(PageKind::Bookmark)->IsRunning());
    const std::vector<CBasePage*>& pages = dialog->Pages();
    ASSERT_EQ(pages.size(), 3u);
    for (int tab = 0; tab < 3; ++tab)
        EXPECT_EQ(dialog->TabCtrl()->widget(tab), pages[static_cast<size_t>(tab)]);
    EXPECT_EQ(pages[2], Page(PageKind::Download));
    EXPECT_EQ(dialog->TabCtrl()->currentIndex(), 2) << "the link's task shows";
}

TEST_F(MainDialogPages, ChoosingALateTabShowsItsPage) {
    StartTitled(false);
    // No messages are pumped afterwards: the pages have to be made within the tab change itself.
    dialog->TabCtrl()->setCurrentIndex(2);
    ASSERT_TRUE(dialog->HasAllPages());
    EXPECT_EQ(dialog->TabCtrl()->currentIndex(), 2);
    EXPECT_EQ(dialog->TabCtrl()->currentWidget(), Page(PageKind::Download));
}

TEST_F(MainDialogPages, AStartInTheTrayMakesThemOnTheFirstTurnOfTheLoop) {
    StartTitled(true);
    EXPECT_FALSE(dialog->HasAllPages());
    QApplication::processEvents();
    EXPECT_TRUE(dialog->HasAllPages());
    // Three in all, so the first page was not made a second time.
    EXPECT_EQ(fakes.size(), 3u);
}

TEST_F(MainDialogPages, ALatePageThatCannotBeMadeEndsTheProgramLikeAFirstOne) {
    std::vector<CPageEntry> entries = Entries(kinds, true);
    // Only the third entry fails, so Initialize, which makes just the first page, still succeeds
    // and the failure comes up in the loop.
    entries[2].create = [](QWidget*) -> CBasePage* { return nullptr; };
    dialog = std::make_unique<CTarnwickDlg>(std::move(entries));
    CTarnwickDlg::Startup startup;
    startup.hideOnStartup = true;
    ASSERT_TRUE(dialog->Initialize(startup));
    EXPECT_FALSE(dialog->IsClosing());
    QApplication::processEvents();
    ASSERT_FALSE(desktop.Boxes().empty());
    EXPECT_EQ(desktop.Boxes().back().text, resources::LoadString(225));
    EXPECT_TRUE(dialog->IsClosing());
    const size_t boxes = desktop.Boxes().size();
    dialog->Pages(); // a later paint or caller does not try again
    QApplication::processEvents();
    EXPECT_EQ(desktop.Boxes().size(), boxes);
}

} // namespace
} // namespace tw::test
