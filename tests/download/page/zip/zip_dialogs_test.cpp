// The member dialog in both of its uses, and the alternative URL list's editing.
#include "download/page/dialogs/dm_alter_url_dlg.h"
#include "download/page/zip/select_zip_dlg.h"

#include "platform/desktop/recording_desktop.h"
#include "platform/window/window.h"
#include "tests/prefetch/page/qt_test_support.h"
#include "pagekit/messages.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Three members of which only the second is chosen, so a test can tell a kept choice from a
// changed one. The third has a folder in its name, which the dialog must show in full.
CZipFileInfoArray Members() {
    CZipFileInfoArray members;
    for (const char* name : {"one.txt", "two.bin", "three/four.txt"})
        members.Add({name, 100, 50, 0x52AF5540, false});
    members[1].Chosen = true;
    return members;
}

/// Receives what the member dialog posts.
class Receiver : public platform::Window {
  public:
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        // The message carries the outcome in wParam and the dialog's address in lParam. The dialog
        // is still alive when it arrives, and the receiving side deletes it.
        if (message == WM_TW_ZIP_MEMBERS) {
            ok = static_cast<int>(wParam);
            dialog = reinterpret_cast<CSelectZipDlg*>(lParam);
        }
        return 0;
    }
    // -1 means that no message came, which differs from 0 for a cancelled dialog.
    int ok = -1;
    CSelectZipDlg* dialog = nullptr;
};

// Posted messages wait in the queue, so a test must call this before it looks at what the receiver
// got.
void Pump() {
    platform::MSG msg;
    while (platform::PeekMessage(msg))
        platform::DispatchMessage(msg);
}

class ZipDialogs : public testing::Test {
  protected:
    // Widgets need an application object, so it lives as long as each test.
    tw::test::CTestApp app;
};

} // namespace

TEST_F(ZipDialogs, ModalChoiceFollowsTheSelectedRows) {
    CSelectZipDlg dialog("http://h/a.zip", Members(), true, 7);
    auto* list = dialog.findChild<QTreeWidget*>();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_TRUE(list->topLevelItem(1)->isSelected()) << "chosen members start selected";
    EXPECT_EQ(list->topLevelItem(2)->text(0), "three/four.txt");
    // Moves the choice from the second row to the first and third, so both a dropped and an added
    // member must show in the result.
    list->topLevelItem(1)->setSelected(false);
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Members().ChosenNames(),
              (std::vector<std::string>{"one.txt", "three/four.txt"}));
    EXPECT_EQ(dialog.TaskId(), 7);
}

TEST_F(ZipDialogs, ViewingOnlyKeepsTheChoiceAndDisablesOk) {
    CSelectZipDlg dialog("http://h/a.zip", Members(), false);
    QPushButton* ok = nullptr;
    // The label is searched for "OK" rather than compared, so a mnemonic mark in it does not
    // matter.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text().contains("OK"))
            ok = button;
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
    dialog.findChild<QTreeWidget*>()->selectAll();
    // Calling accept() directly goes past the disabled button: the dialog itself must leave the
    // outcome unconfirmed and ignore the new selection, so "two.bin" remains the only choice.
    dialog.accept();
    EXPECT_FALSE(dialog.Confirmed());
    EXPECT_EQ(dialog.Members().ChosenNames(), std::vector<std::string>{"two.bin"});
}

TEST_F(ZipDialogs, ModelessDialogPostsItsOutcomeOnce) {
    for (const bool confirm : {true, false}) {
        Receiver receiver;
        ASSERT_TRUE(receiver.Create("receiver"));
        // On the heap, because the dialog outlives its closing and is deleted through the pointer
        // that the message brings.
        auto* dialog = new CSelectZipDlg("http://h/a.zip", Members(), true, 3);
        dialog->ShowModeless(receiver.Handle());
        EXPECT_TRUE(dialog->isVisible());
        confirm ? dialog->accept() : dialog->reject();
        dialog->reject(); // a second close posts nothing more
        Pump();
        // When confirmed, a second message from the extra reject() would overwrite the 1 with 0,
        // so the 1 also proves that only the first close was posted.
        EXPECT_EQ(receiver.ok, confirm ? 1 : 0);
        EXPECT_EQ(receiver.dialog, dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->TaskId(), 3);
        delete receiver.dialog;
        receiver.Destroy();
    }
}

TEST_F(ZipDialogs, AlternativeUrlsRefuseWhatCannotBeFetched) {
    platform::RecordingDesktop desktop;
    platform::ScopedDesktop scoped(desktop);
    CDmTaskUrlArray urls;
    urls.SetUrls({"http://a/f.zip"});
    CDmAlterUrlDlg dialog(urls, "http://a/f.zip");
    // The spaces around the URL are trimmed before it is stored, as the list below shows.
    EXPECT_TRUE(dialog.AddUrl("  ftp://b/f.zip  "));
    // URLs are compared without regard to case, so this one counts as already listed: the call
    // succeeds and the list does not grow.
    EXPECT_TRUE(dialog.AddUrl("HTTP://A/F.ZIP")) << "a listed URL is ignored, not refused";
    EXPECT_FALSE(dialog.AddUrl("gopher://c/f.zip"));
    EXPECT_FALSE(dialog.AddUrl("no url"));
    EXPECT_EQ(dialog.Urls().Urls(), (std::vector<std::string>{"http://a/f.zip", "ftp://b/f.zip"}));
    // One box for each of the two refused URLs and none for the ignored duplicate.
    ASSERT_EQ(desktop.Boxes().size(), 2u);
    EXPECT_EQ(desktop.Boxes()[0].text, "Bad URL");
    EXPECT_EQ(dialog.DefaultUrl(), "") << "no default set yet";
    auto* list = dialog.findChild<QTreeWidget*>();
    // "Set default" acts on the current row, so the row must be made current before the click.
    list->setCurrentItem(list->topLevelItem(1));
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "&Set default")
            button->click();
    EXPECT_EQ(dialog.DefaultUrl(), "ftp://b/f.zip");
}
