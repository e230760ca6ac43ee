// The Favorites tab with a fake main dialog that plays the user in every dialog.
#include "bookmarks/page/page_bookmark.h"

#include "app/options.h"
#include "app/ui_msg.h"
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_keeper.h"
#include "bookmarks/exchange_choice.h"
#include "bookmarks/page/bookmark_dlg.h"
#include "bookmarks/page/bookmark_drag.h"
#include "bookmarks/page/bookmark_history.h"
#include "bookmarks/page/bookmark_import_dlg.h"
#include "bookmarks/page/bookmark_list.h"
#include "bookmarks/page/bookmark_tree.h"
#include "platform/base/clock.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/window/window.h"
#include "tests/prefetch/page/qt_test_support.h"

#include <QScrollBar>
#include "tests/support/test_home.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace tw::test;

// Each test gets a fresh page over its own temporary folder, with what the page would say or pass
// on caught in vectors. Because page is declared after app, main, desktop and clock, it is
// destroyed before them and can still use them while it goes down. Keep that order when adding
// members.
class PageBookmarkTest : public ::testing::Test {
  protected:
    // The options are global, so they go back to their defaults before the page is built.
    // Otherwise a test that changes one, as the last test does with trackNavigatedHistory, would
    // affect the tests after it.
    void SetUp() override {
        TheOptions() = COptions();
        dataDir = MakeTempDir("data");
        page = std::make_unique<CPageBookmark>(nullptr, dataDir);
        // The hook for lists of hosts does nothing here; the one for a single URL records it in
        // queued, where a test can check what the page handed on.
        page->Keeper().SetHostsHooks({[](std::vector<std::string>) {},
                                      [this](const std::string& url) { queued.push_back(url); }});
        page->SetMessageShower([this](const std::string& text) { messages.push_back(text); });
        page->resize(700, 500);
    }

    /// Answers the next properties dialogs with these names (and URLs), in order.
    void Answer(std::vector<std::pair<std::string, std::string>> values) {
        // The counter n lives inside the stored lambda, which is why it is mutable: each accepted
        // dialog uses up one pair. With two pairs, the first dialog gets pair 0, the second gets
        // pair 1 and a third is rejected, so a dialog that keeps reopening after an error cannot
        // loop forever. A dialog of another kind is rejected without using a pair.
        main.onModal = [values, n = size_t(0)](QDialog& dialog) mutable {
            auto* properties = dynamic_cast<CBookmarkDlg*>(&dialog);
            if (properties == nullptr || n >= values.size())
                return int(QDialog::Rejected);
            properties->NameEdit()->setText(QString::fromStdString(values[n].first));
            // An empty URL leaves the field as the dialog filled it, which suits folders and
            // renames.
            if (!values[n].second.empty())
                properties->UrlEdit()->setText(QString::fromStdString(values[n].second));
            ++n;
            properties->accept();
            return int(QDialog::Accepted);
        };
    }

    CBookmark& Root() { return page->Keeper().Root(); }

    CTestApp app;
    CFakeMainDialog main;
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scoped{desktop};
    platform::ScopedManualClock clock{1000, 1700000000};
    std::string dataDir;
    std::unique_ptr<CPageBookmark> page;
    std::vector<std::string> messages;
    std::vector<std::string> queued;
};

} // namespace

TEST_F(PageBookmarkTest, NewFolderAndItemGoIntoTheCurrentFolder) {
    Answer({{"Work", ""}});
    page->OnCommand(CPageBookmark::NewFolder);
    ASSERT_EQ(Root().Folders().Size(), 1u);
    EXPECT_EQ(page->Tree()->topLevelItem(0)->childCount(), 1);
    // From here new entries go into "Work" instead of the root, and the list shows that folder's
    // contents.
    page->SetCurrentFolder(Root().Folders().At(0));
    Answer({{"Paper", "http://paper.example/"}});
    page->OnCommand(CPageBookmark::NewItem);
    ASSERT_EQ(Root().Folders().At(0)->Items().Size(), 1u);
    EXPECT_EQ(page->List()->topLevelItemCount(), 1);
    EXPECT_EQ(queued, (std::vector<std::string>{"http://paper.example/"}));
    // The same URL again is refused with the text of the error.
    Answer({{"Twice", "HTTP://PAPER.EXAMPLE/"}});
    // Scheme and host differ from the stored URL only in case, and that still counts as the same
    // bookmark. The single answer is used up by this attempt, so if the dialog opened again it
    // would be cancelled.
    page->OnCommand(CPageBookmark::NewItem);
    EXPECT_EQ(messages, (std::vector<std::string>{"Duplicate item"}));
}

TEST_F(PageBookmarkTest, RenameToASiblingsNameIsRefusedAndTheDialogReopens) {
    for (const char* name : {"Alpha", "Beta"})
        page->AddFolderTo(Root(), name);
    // The folders were added straight through AddFolderTo, so the tree and the list are rebuilt by
    // hand before their rows are used.
    page->RebuildTree();
    page->RebuildContents();
    page->List()->setCurrentItem(page->List()->topLevelItem(0));
    // The current row is "Alpha". The first answer, "beta", collides with "Beta" because sibling
    // names are compared without regard to case; this gives the message and opens the dialog
    // again. The second answer, "Gamma", is free and is taken, hence one message but two modal
    // dialogs.
    Answer({{"beta", ""}, {"Gamma", ""}});
    page->OnCommand(CPageBookmark::RowProperties);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Error changing bookmark properties: Duplicate folder name"}));
    EXPECT_EQ(main.modalCount, 2);
    EXPECT_EQ(Root().Folders().At(0)->Name(), "Gamma");
    // The tree row must show the new name as well, although the rename was started from the list.
    EXPECT_EQ(page->Tree()->topLevelItem(0)->child(0)->text(0), "Gamma");
}

TEST_F(PageBookmarkTest, DeleteWithTheRootSelectedAsksBeforeEmptyingTheTree) {
    page->AddFolderTo(Root(), "a");
    page->AddItemTo(Root(), "x", "http://x/");
    page->RebuildTree();
    for (const int answer : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        // Only a message box receives the round's answer. If the command opened any other dialog
        // it would be rejected, and the tree would not be emptied in the Yes round.
        main.onModal = [answer](QDialog& dialog) {
            return dynamic_cast<QMessageBox*>(&dialog) ? answer : int(QDialog::Rejected);
        };
        page->Tree()->setCurrentItem(page->Tree()->topLevelItem(0));
        page->OnCommand(CPageBookmark::DeleteFolder);
    }
    // Two modal dialogs in two rounds show that the question came up each time, also after a No.
    // The checks below describe the state after Yes: the root loses its descendants but keeps its
    // own row in the tree.
    EXPECT_EQ(main.modalCount, 2);
    EXPECT_EQ(Root().CountDescendants(), 0u);
    EXPECT_EQ(page->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(page->List()->topLevelItemCount(), 0);
}

TEST_F(PageBookmarkTest, BlankFolderHasARowAndTheListKeepsTheOrderSeen) {
    page->AddItemTo(Root(), "first", "http://1/");
    // The folder is built by hand with no name and no parent. Once AddChild accepts it, it belongs
    // to the tree, so the test never deletes it.
    auto* blank = new CBookmark(nullptr, CBookmark::Kind::Folder);
    ASSERT_EQ(Root().AddChild(blank), bookmark_error::kOk);
    page->AddFolderTo(*blank, "inside");
    page->AddItemTo(Root(), "last", "http://2/");
    page->RebuildTree();
    page->RebuildContents();
    QTreeWidgetItem* top = page->Tree()->topLevelItem(0);
    // Only folders get rows in the tree, so the two bookmarks beside the blank folder do not count
    // here.
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->childCount(), 1); // its subtree is reachable
    std::vector<std::string> rows;
    for (int i = 0; i < page->List()->topLevelItemCount(); ++i)
        rows.push_back(page->List()->topLevelItem(i)->text(0).toStdString());
    // The list mixes folders and bookmarks in the order of the children, without grouping them by
    // kind, and a nameless folder gets a placeholder text.
    EXPECT_EQ(rows, (std::vector<std::string>{"first", "(no name)", "last"}));
    // Up moves a bookmark above a folder: one row up, as the user sees it.
    page->List()->topLevelItem(2)->setSelected(true);
    page->List()->setCurrentItem(page->List()->topLevelItem(2));
    // The children go from first, blank, last to first, last, blank. A move counted among the
    // bookmarks alone would have jumped over "first" and put "last" at index 0, which is why index
    // 1 is checked in both the list and the data.
    page->OnCommand(CPageBookmark::Up);
    EXPECT_EQ(page->List()->topLevelItem(1)->text(0), "last");
    EXPECT_EQ(Root().Children()[1]->Url(), "http://2/");
}

TEST_F(PageBookmarkTest, UpAndDownMoveTheOneSelectedRow) {
    for (const char* url : {"http://1/", "http://2/", "http://3/"})
        page->AddItemTo(Root(), url, url);
    page->RebuildContents();
    // Selecting the row is enough to update the buttons: the top row can only go down.
    page->List()->topLevelItem(0)->setSelected(true);
    EXPECT_FALSE(page->UpButton()->isEnabled());
    EXPECT_TRUE(page->DownButton()->isEnabled());
    // The order 1, 2, 3 becomes 2, 1, 3. The current item must follow the moved bookmark to its
    // new row, so that pressing the button again moves the same one.
    page->OnCommand(CPageBookmark::Down);
    EXPECT_EQ(Root().Items().At(1)->Url(), "http://1/");
    EXPECT_EQ(CBookmarkList::NodeOf(page->List()->currentItem())->Url(), "http://1/");
    // The moved bookmark now sits in the middle and could go up by itself, so it is the selection
    // of several rows that disables the button.
    page->List()->selectAll();
    EXPECT_FALSE(page->UpButton()->isEnabled());
}

TEST_F(PageBookmarkTest, NavigationFillsTheHistoryAndTheFifthVisitBookmarksThePage) {
    for (int i = 0; i < 5; ++i)
        page->OnUiNotify(ui_code::UserNavigated, "http://often/", "Often", 0);
    // A title that arrives later updates the text of the existing row and is not a visit: the
    // count stays at 5 and no second row appears.
    page->OnUiNotify(ui_code::PageTitleFound, "http://often/", "Often read", 0);
    ASSERT_EQ(page->History()->topLevelItemCount(), 1);
    EXPECT_EQ(page->History()->topLevelItem(0)->text(1), "5");
    EXPECT_EQ(page->History()->topLevelItem(0)->text(3), "Often read");
    ASSERT_EQ(Root().Items().Size(), 1u);
    EXPECT_TRUE(Root().Items().At(0)->autoAdded);
    // The list shows the automatic bookmark without a call to RebuildContents, so the page
    // refreshes it by itself.
    EXPECT_EQ(page->List()->topLevelItemCount(), 1);
}

TEST_F(PageBookmarkTest, MenusGreyWhatTheClickDoesNotAllow) {
    page->AddItemTo(Root(), "a", "http://a/");
    page->AddItemTo(Root(), "b", "http://b/");
    page->RebuildContents();
    page->PrepareListMenu(false);
    std::vector<bool> enabled;
    for (QAction* action : page->ListMenu()->actions())
        enabled.push_back(action->isEnabled());
    // The values are compared by position in the menu, so adding or moving an action means
    // changing both vectors. Between the two calls only the fourth action changes.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, false, false}));
    page->List()->selectAll();
    page->PrepareListMenu(true);
    enabled.clear();
    for (QAction* action : page->ListMenu()->actions())
        enabled.push_back(action->isEnabled());
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, true, false}));
    page->PrepareTreeMenu(false);
    EXPECT_FALSE(page->TreeMenu()->actions()[1]->isEnabled());
}

TEST_F(PageBookmarkTest, LinksDroppedFromABrowserBecomeBookmarks) {
    page->AddFolderTo(Root(), "News");
    CBookmark* news = Root().Folders().At(0);
    QMimeData data;
    // The data holds the URL and the title separated by a line break; the part after the break
    // becomes the bookmark's name.
    data.setData("text/x-moz-url", QString("http://paper/\nThe Paper").toUtf8());
    ASSERT_TRUE(page->CanDropOn(&data, news, false));
    ASSERT_TRUE(page->DropOn(&data, news));
    ASSERT_EQ(news->Items().Size(), 1u);
    EXPECT_EQ(news->Items().At(0)->Name(), "The Paper");
    EXPECT_FALSE(page->CanDropOn(&data, news, false)); // the URL is there now
    // Data in the page's own format counts only while the drag that made it is running. A leftover
    // or foreign key must be refused even though the format itself is known.
    QMimeData ours;
    ours.setData("application/x-tw-3.0-bookmark", "1:12345"); // no drag of ours runs
    EXPECT_FALSE(page->CanDropOn(&ours, &Root(), false));
}

TEST_F(PageBookmarkTest, SplitterStaysWithinAWideLowWindow) {
    page->resize(2000, 200);
    // The page was never shown, and Qt holds back the resize event of a hidden widget until it is,
    // so the layout is run by hand.
    page->UpdateLayout();
    EXPECT_GE(page->SplitterX(), 40);
    EXPECT_LE(page->SplitterX(), 2000 - 40);
    // In a window 200 high the splitter may sit at 140 at most, which keeps 60 below it. A
    // position taken from the width alone would break this in a window 2000 wide.
    EXPECT_LE(page->SplitterY(), 200 - 60);
}

TEST_F(PageBookmarkTest, DamagedFileIsReportedAndKept) {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // LoadData reads them. The file ends inside an item, with neither the item nor its folder
    // closed.
    std::ofstream(dataDir + "/bookmark.dat", std::ios::binary) << "FOLDER\r\nNAME=cut\r\nITEM\r\n";
    EXPECT_FALSE(page->LoadData());
    ASSERT_EQ(desktop.Notifications().size(), 1u);
    // The two are the folder "cut" and the unfinished item, so a failed load still leaves the
    // readable part in the tree.
    EXPECT_EQ(Root().CountDescendants(), 2u); // what could be read
    EXPECT_TRUE(page->SaveData());
    // Saving writes the partial tree, which would lose whatever could not be read. The copy must
    // therefore hold the original bytes unchanged once SaveData has returned.
    std::ifstream copy(dataDir + "/bookmark.dat.damaged", std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from taking this line as a
    // function declaration.
    std::string kept((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "FOLDER\r\nNAME=cut\r\nITEM\r\n");
}

TEST_F(PageBookmarkTest, ImportFromAFileRebuildsTheTreeAndReportsWhatWasSkipped) {
    ASSERT_TRUE(page->ImportFromFile(TW_BOOKMARK_FIXTURES "/firefox_export.html"));
    EXPECT_EQ(page->Tree()->topLevelItem(0)->childCount(), 2);
    ASSERT_EQ(messages.size(), 1u);
    // Skipped entries are gathered into one message, which must name the kind of link that was
    // left out.
    EXPECT_NE(messages[0].find("javascript:"), std::string::npos);
    const std::string out = dataDir + "/out.html";
    EXPECT_TRUE(page->ExportToFile(out));
}

TEST_F(PageBookmarkTest, ExchangeDialogStartsFromTheStoredChoice) {
    CBookmarkImportDlg::Browsers present;
    present.ie = true;
    present.ns4 = true;
    present.profiles = {"alice", "bob"};
    CExchangeChoice stored;
    stored.profiles = {"bob"}; // one stored profile: all count as selected
    // The choice has to be saved before the dialog is built, because the constructor reads it to
    // set the boxes.
    stored.Save();
    CBookmarkImportDlg dialog(322, present, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Import Bookmarks");
    EXPECT_TRUE(dialog.IeBox()->isChecked());
    // A browser that is not present has its box disabled, so it cannot be ticked.
    EXPECT_FALSE(dialog.Ns3Box()->isEnabled());
    EXPECT_EQ(dialog.Profiles()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog.Profiles()->item(1)->checkState(), Qt::Checked);
}

TEST_F(PageBookmarkTest, HistoryColumnsFollowTheListUntilChosenAndOnlyChosenOnesAreKept) {
    // Laid out before it was ever shown, as a tab that is not in front.
    CBookmarkHistory* history = page->History();
    const auto widths = [history] {
        std::vector<int> shown;
        for (int column = 0; column < 4; ++column)
            shown.push_back(history->columnWidth(column));
        return shown;
    };
    // These widths belong to a page 700 wide that has not been shown yet; they serve as the base
    // for the comparison after it grows.
    std::vector<int> w = widths();
    EXPECT_GE(w[0], 20);
    EXPECT_GE(w[1], 30);
    EXPECT_GT(w[2], 200) << "the URL column takes two thirds of the rest";
    page->SaveSettings();
    EXPECT_TRUE(main.savedWidths.empty()) << "widths that follow the list are not stored";

    page->show();
    page->resize(900, 500);
    // Showing and resizing take effect through events, so these must be handled before the widths
    // are read again.
    QCoreApplication::processEvents();
    const std::vector<int> wider = widths();
    EXPECT_GT(wider[2], w[2]) << "a wider page, a wider URL column";
    // The four columns together have to fit the visible area; if they were wider, the horizontal
    // scroll bar would appear.
    EXPECT_LE(wider[0] + wider[1] + wider[2] + wider[3], history->viewport()->width());
    EXPECT_FALSE(history->horizontalScrollBar()->isVisible());
}

TEST_F(PageBookmarkTest, FirefoxAndChromiumTakePartOnlyOnceTicked) {
    CBookmarkImportDlg::Browsers present;
    present.firefox = "default-esr";
    {
        CBookmarkImportDlg dialog(324, present, nullptr);
        EXPECT_TRUE(dialog.FirefoxBox()->isEnabled());
        EXPECT_FALSE(dialog.FirefoxBox()->isChecked()); // never written to unasked
        EXPECT_NE(dialog.FirefoxBox()->text().indexOf("default-esr"), -1);
        EXPECT_FALSE(dialog.ChromiumBox()->isEnabled());
        dialog.FirefoxBox()->setChecked(true);
        // Accepting stores the choice, and the next dialog starts from it. The block ends the
        // first dialog, so the second can know the tick only from the stored settings.
        dialog.accept();
    }
    CBookmarkImportDlg again(324, present, nullptr);
    EXPECT_TRUE(again.FirefoxBox()->isChecked());
    EXPECT_TRUE(again.Choice().firefox);
    EXPECT_FALSE(again.Choice().chromium);
}

TEST_F(PageBookmarkTest, HistoryListSortsCopiesAndDeletes) {
    for (const char* url : {"http://b/", "http://a/", "http://b/", "http://c/"})
        page->OnUiNotify(ui_code::UserNavigated, url, url, 0);
    CBookmarkHistory& list = *page->History();
    const auto column = [&list](int c) {
        std::vector<std::string> cells;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            cells.push_back(list.topLevelItem(i)->text(c).toStdString());
        return cells;
    };
    list.SortBy(0); // the first click on "#" sorts descending
    EXPECT_EQ(column(0), (std::vector<std::string>{"3", "2", "1"}));
    // Another column starts ascending, and calling SortBy again for the same column turns the
    // order round, as the two calls for column 2 show.
    list.SortBy(1);
    EXPECT_EQ(column(1), (std::vector<std::string>{"1", "1", "2"}));
    list.SortBy(2);
    list.SortBy(2);
    EXPECT_EQ(column(2), (std::vector<std::string>{"http://c/", "http://b/", "http://a/"}));
    list.setCurrentItem(list.topLevelItem(0));
    page->OnCommand(CPageBookmark::HistoryCopy);
    std::string copied;
    desktop.GetClipboardText(copied);
    EXPECT_EQ(copied, "http://c/");
    page->OnCommand(CPageBookmark::HistoryAdd); // into the folder selected in the tree
    EXPECT_EQ(Root().Items().Size(), 1u);
    page->OnCommand(CPageBookmark::HistoryAdd);
    EXPECT_EQ(messages, (std::vector<std::string>{"Duplicate item"}));
    page->OnCommand(CPageBookmark::HistoryDelete);
    EXPECT_EQ(list.topLevelItemCount(), 2);
    // The entry must be gone from the keeper's history too, otherwise it would return when the
    // list is filled again.
    EXPECT_EQ(page->Keeper().History().Entries().Find("http://c/"), nullptr);
}

TEST_F(PageBookmarkTest, DragsFollowTheMoveRules) {
    page->AddFolderTo(Root(), "a");
    CBookmark* a = Root().Folders().At(0);
    page->AddFolderTo(*a, "inner");
    CBookmark* inner = a->Folders().At(0);
    page->AddFolderTo(Root(), "b");
    CBookmark* b = Root().Folders().At(1);
    page->AddItemTo(*b, "kept", "http://kept/");
    {
        // A drag counts as running while its CBookmarkDrag exists, so each block keeps its own
        // drag alive through the checks and ends it before the next one starts.
        CBookmarkDrag drag(CBookmarkDrag::FromTree, {a});
        std::unique_ptr<QMimeData> data(drag.MakeData());
        EXPECT_FALSE(page->CanDropOn(data.get(), inner, false)); // into its own subtree
        EXPECT_FALSE(page->CanDropOn(data.get(), b, true));      // tree onto the list
        EXPECT_TRUE(page->CanDropOn(data.get(), b, false));
        ASSERT_TRUE(page->DropOn(data.get(), b));
        // The drop moves the node itself and makes no copy, so the pointer a stays valid and only
        // its parent changes.
        EXPECT_EQ(a->Parent(), b);
    }
    {
        auto* fromHistory = new CBookmark(nullptr, "Kept", "HTTP://KEPT/");
        auto* fresh = new CBookmark(nullptr, "Fresh", "http://fresh/");
        CBookmarkDrag drag(CBookmarkDrag::FromHistory, {fromHistory});
        std::unique_ptr<QMimeData> data(drag.MakeData());
        EXPECT_FALSE(page->CanDropOn(data.get(), b, false)); // the URL is there already
        // The duplicate check looks at the target folder: inner has no such URL and accepts the
        // entry. Unlike a drag from the tree, one from the history may also go onto the list.
        EXPECT_TRUE(page->CanDropOn(data.get(), inner, true));
        CBookmarkDrag second(CBookmarkDrag::FromHistory, {fresh}); // not the running drag
        std::unique_ptr<QMimeData> stale(second.MakeData());
        EXPECT_FALSE(page->CanDropOn(stale.get(), inner, false));
    } // the entries no drop took are freed (the leak checker would say otherwise)
}

TEST_F(PageBookmarkTest, RelayedNotificationsReachTheHistoryWithoutBeingDeleted) {
    // The record lives on the stack and only its address is posted. The receiver must not delete
    // it, and the queue has to be emptied before the test ends, while the record still exists.
    CUiMsg record(ui_code::UserNavigated, nullptr, 0, "http://relayed/", "Relayed");
    ASSERT_TRUE(platform::PostMessage(page->MessageWindow(), WM_TW_UI_NOTIFY, record.code,
                                      reinterpret_cast<platform::LPARAM>(&record)));
    while (platform::PumpMessages() > 0) {
    }
    ASSERT_EQ(page->History()->topLevelItemCount(), 1);
    EXPECT_EQ(page->History()->topLevelItem(0)->text(2), "http://relayed/");
    TheOptions().trackNavigatedHistory = 0; // then nothing is counted
    page->OnUiNotify(ui_code::UserNavigated, "http://relayed/", "Relayed", 0);
    EXPECT_EQ(page->History()->topLevelItem(0)->text(1), "1");
}
