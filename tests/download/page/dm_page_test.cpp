// The Download tab against the download manager: the list follows the engine's
// notifications, the commands and entry points create and change tasks as the user asked.
#include "tests/download/page/dm_page_fixture.h"

#include "app/lib_registry.h"
#include "download/page/dialogs/dm_alter_url_dlg.h"
#include "download/page/dialogs/dm_edit_task_dlg.h"
#include "download/page/dialogs/dm_group_retry_dlg.h"
#include "download/page/dm_info_list.h"
#include "download/page/dm_log_list.h"
#include "download/page/dialogs/dm_login_group.h"
#include "download/page/dialogs/dm_retry_group.h"
#include "download/page/zip/select_zip_dlg.h"
#include "platform/base/clock.h"
#include "prefetch/page/spin_edit.h"
#include "tests/fixtures/fixture_server.h"
#include "pagekit/messages.h"
#include "pagekit/splitter.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>

namespace {

using namespace tw::test;
using dm_test::ReadFile;
using dm_test::WriteFile;
using Box = platform::RecordingDesktop::BoxKind;

// Drives the Download tab through posted messages, commands, menus and keys, then checks its rows,
// panes, message boxes and the tasks in the manager. The engine's notifications are messages too,
// so a test pumps the queue before it looks at what they changed. An answer to a message box, or
// the handler that plays a modal dialog, has to be in place before the action that opens it. Tests
// that download fetch from a local fixture server. This class adds link dropping, box texts and
// row selection to the shared fixture; the log list tests work on the list alone.
class DmPageTest : public DmPageFixture {
  protected:
    // Hands a link to the page the way a drop does: the heap object travels as a pointer in lParam
    // and is not freed here. The pump runs the page's handler before Drop returns, so an answer to
    // a question it raises must be queued beforehand. A failed assertion leaves only this helper,
    // not the test that called it.
    void Drop(platform::WPARAM code, const std::string& url) {
        auto* link = new CDroppedLink{static_cast<int>(code), url};
        ASSERT_TRUE(platform::PostMessage(page->MessageWindow(), WM_TW_DROPPED_LINK, code,
                                          reinterpret_cast<platform::LPARAM>(link)));
        Pump();
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : desktop.Boxes())
            texts.push_back(box.text);
        return texts;
    }
    // Builds the selection row by row. The flags add to what is selected instead of replacing it,
    // so the old selection is cleared first, and the last id given ends up as the current row.
    void Select(std::initializer_list<int32_t> ids) {
        page->TaskList()->clearSelection();
        for (int32_t id : ids) {
            page->TaskList()->setCurrentItem(
                Row(id), 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
};

TEST_F(DmPageTest, ListFollowsTheManagersNotificationsThroughARealDownload) {
    const std::string files = MakeTempDir("files");
    const std::string body = dm_test::Pattern(50000);
    WriteFile(files + "/data.bin", body);
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp({}, files));

    const int32_t id = AddTask(server.BaseUrl() + "/data.bin", "data.bin");
    Pump();
    ASSERT_NE(Row(id), nullptr);
    EXPECT_EQ(RowText(id, CDmTaskList::kStatus), "Waiting");
    EXPECT_EQ(RowText(id, CDmTaskList::kFile), "data.bin");
    EXPECT_EQ(page->FocusedId(), -1) << "a task added by the engine is not selected";

    // The info pane follows the focused row, so the task has to be selected before the pane has
    // values to compare.
    page->TaskList()->SelectOnly(Row(id));
    EXPECT_EQ(page->FocusedId(), id);
    EXPECT_EQ(page->InfoList()->Value("URL").toStdString(), server.BaseUrl() + "/data.bin");

    ASSERT_TRUE(manager.RunTask(id, true));
    // The run ends outside the message loop; its notifications still wait in the queue, and the
    // row shows the final state only after the pump that follows.
    ASSERT_TRUE(dm_test::WaitForRun(*manager.FindTask(id)));
    Pump();
    EXPECT_EQ(RowText(id, CDmTaskList::kStatus), "Completed");
    // 50,000 bytes / 1024 = 48.83, written with one decimal as 48.8 KiB.
    EXPECT_EQ(RowText(id, CDmTaskList::kSize), "48.8 KiB");
    EXPECT_EQ(RowText(id, CDmTaskList::kReceived), "48.8 KiB");
    EXPECT_EQ(RowText(id, CDmTaskList::kPercent), "100%");
    EXPECT_EQ(RowText(id, CDmTaskList::kSpeed), "");
    EXPECT_EQ(page->InfoList()->Value("Status").toStdString(), "Completed");
    EXPECT_EQ(page->InfoList()->Value("Size").toStdString(), "48.8 KiB (50,000 bytes)");
    EXPECT_EQ(page->InfoList()->Value("Received").toStdString(), "48.8 KiB of 48.8 KiB (100%)");
    // A finished task shows no speed and no time left.
    for (const char* name : {"Current BPS", "Average BPS", "Time left", "Time elapsed"})
        EXPECT_EQ(page->InfoList()->Value(name).toStdString(), "") << name;
    // The log pane read the run's lines as they were announced.
    page->LogButton()->click();
    // The log and the info list take turns in the same pane: showing one hides the other.
    EXPECT_TRUE(page->LogList()->isVisible());
    EXPECT_FALSE(page->InfoList()->isVisible());
    QStringList lines;
    // Column 1 holds the message of a log line; column 0 holds its time.
    for (int i = 0; i < page->LogList()->topLevelItemCount(); ++i)
        lines << page->LogList()->topLevelItem(i)->text(1);
    EXPECT_GT(lines.filter("Task complete").size(), 0) << lines.join("\n").toStdString();
    EXPECT_GT(lines.filter("Copying downloaded file").size(), 0);

    // A list reload (wParam 3) rebuilds the rows from the queue and selects the last.
    const int32_t second = AddTask(server.BaseUrl() + "/other.bin");
    // The second task's own notification has not been pumped yet when the reload is posted, so
    // both are handled in one go. The count of 2 shows that the rebuild does not leave a row
    // twice.
    platform::PostMessage(page->MessageWindow(), WM_TW_DOWNLOAD, dm_notify::kListReloaded, 0);
    Pump();
    EXPECT_EQ(page->TaskList()->topLevelItemCount(), 2);
    EXPECT_EQ(page->FocusedId(), second);
}

// Setting the status to completed must not raise a box by itself. The finished notice is posted by
// hand for one of the two tasks, so exactly one box may appear, and it is a notification rather
// than a question.
TEST_F(DmPageTest, CompletionNoticeOnlyWhenTheTaskAsksForIt) {
    const int32_t quiet = AddTask("http://127.0.0.1:9/quiet.zip");
    const int32_t loud = AddTask("http://127.0.0.1:9/dir/loud.zip?x=1");
    manager.FindTask(loud)->SetInformUser(true);
    for (int32_t id : {quiet, loud})
        manager.FindTask(id)->SetStatus(dm::kCompleted);
    // The engine posts the finished notice only for a task whose InformUser is on.
    platform::PostMessage(page->MessageWindow(), WM_TW_DOWNLOAD, dm_notify::kFinished, loud);
    Pump();
    const auto boxes = desktop.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, Box::Notification);
    // The task's URL ends in dir/loud.zip?x=1; the notice names it without the directory and the
    // query.
    EXPECT_EQ(boxes[0].text, "Download Manager informs:\r\nTask loud.zip complete.");
}

// Three groups of commands follow different rules. Run and its neighbours need a row under the
// cursor or several selected rows; Modify and its neighbours need exactly one selected row with
// the cursor on a row; the group menu needs several rows, wherever the cursor is. New is available
// in each case.
TEST_F(DmPageTest, ContextMenuEnablingFollowsTheSelection) {
    const int32_t a = AddTask("http://127.0.0.1:9/a");
    const int32_t b = AddTask("http://127.0.0.1:9/b");
    Pump();
    // The flags after rowUnderCursor are the expected states. With one row selected and the cursor
    // beside it, run is false; with two rows selected it stays true even beside them.
    struct Case {
        const char* name;
        std::vector<int32_t> selected;
        bool rowUnderCursor;
        bool run, modify, group;
    } cases[] = {
        {"A: beside the rows", {a}, false, false, false, false},
        {"B: on a row", {a}, true, true, true, false},
        {"C: two rows", {a, b}, true, true, false, true},
        {"C: two rows, beside them", {a, b}, false, true, false, true},
    };
    for (const Case& c : cases) {
        page->TaskList()->clearSelection();
        for (int32_t id : c.selected)
            Row(id)->setSelected(true);
        // Enabling is worked out here from the current selection and the flag, so the rows must be
        // selected first. No menu is opened.
        page->PrepareContextMenu(c.rowUnderCursor);
        for (platform::UINT id : {dm_cmd::Run, dm_cmd::Stop, dm_cmd::Resume, dm_cmd::EraseReceived,
                                  dm_cmd::Delete, dm_cmd::CopyFile})
            EXPECT_EQ(page->MenuAction(id)->isEnabled(), c.run) << c.name << " " << id;
        for (platform::UINT id :
             {dm_cmd::Modify, dm_cmd::Clone, dm_cmd::OpenFile, dm_cmd::GotoFile, dm_cmd::ClearLog})
            EXPECT_EQ(page->MenuAction(id)->isEnabled(), c.modify) << c.name << " " << id;
        EXPECT_TRUE(page->MenuAction(dm_cmd::New)->isEnabled()) << c.name;
        EXPECT_EQ(page->GroupMenu()->menuAction()->isEnabled(), c.group) << c.name;
    }
}

TEST_F(DmPageTest, DroppedFtpLinkBecomesAnFtpTaskAndASecondDropAsks) {
    Drop(kDropDownload, "  ftp.example.org/pub/a.zip ");
    ASSERT_EQ(manager.Count(), 1);
    const DmTaskInfo info = Snapshot(manager.GetTask(0)->GetId());
    EXPECT_EQ(info.URL, "ftp://ftp.example.org/pub/a.zip");
    EXPECT_EQ(info.LocalFile, "a.zip");
    EXPECT_EQ(info.LocalDir, downloadDir);
    EXPECT_EQ(info.Goal, dm::kLoadFile);
    EXPECT_EQ(page->FocusedId(), info.Id) << "the new row is selected and focused";
    EXPECT_TRUE(desktop.Boxes().empty());

    desktop.QueueAnswer(platform::IDNO);
    Drop(kDropDownload, "ftp.example.org/pub/a.zip");
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Task with specified URL already exist in queue. Proceed?"});
    EXPECT_EQ(manager.Count(), 1);

    desktop.QueueAnswer(platform::IDYES);
    Drop(kDropDownload, "ftp.example.org/pub/a.zip");
    // Yes adds a second task with the same URL. It needs a file name of its own, since both tasks
    // would otherwise end in a.zip in the same directory.
    ASSERT_EQ(manager.Count(), 2);
    EXPECT_EQ(Snapshot(manager.GetTask(1)->GetId()).LocalFile, "a_1.zip")
        << "the name of the first task is taken";
}

// Four ways to fail: nothing at all, a host without a file, a scheme that is not supported, and a
// scheme without a host. The boxes are cleared on each round so that the comparison also proves
// there was exactly one.
TEST_F(DmPageTest, DroppedLinksThatCannotBecomeTasks) {
    for (const char* url : {"", "ftp.example.org", "gopher://example.org/file", "http://"}) {
        desktop.Clear();
        Drop(kDropDownload, url);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Invalid URL"}) << url;
    }
    EXPECT_EQ(manager.Count(), 0);
}

TEST_F(DmPageTest, TakenNameGetsANumberBeforeTheExtension) {
    // Here the name is taken by a file on disk, not by another task in the queue. The last
    // expectation checks that choosing setup_1.exe left that file untouched.
    WriteFile(downloadDir + "/setup.exe", "already here");
    Drop(kDropDownload, "http://127.0.0.1:9/files/setup.exe");
    ASSERT_EQ(manager.Count(), 1);
    EXPECT_EQ(Snapshot(manager.GetTask(0)->GetId()).LocalFile, "setup_1.exe");
    EXPECT_EQ(ReadFile(downloadDir + "/setup.exe"), "already here");
}

TEST_F(DmPageTest, ViewZipOfANonZipNameAsksFirst) {
    // Refusing leaves the queue empty, so the second drop of the same URL raises the ZIP question
    // again but not the one about a duplicate task.
    desktop.QueueAnswer(platform::IDNO);
    Drop(kDropViewZip, "http://127.0.0.1:9/setup.exe");
    EXPECT_EQ(manager.Count(), 0);
    desktop.QueueAnswer(platform::IDYES);
    Drop(kDropViewZip, "http://127.0.0.1:9/setup.exe");
    ASSERT_EQ(manager.Count(), 1);
    EXPECT_EQ(Snapshot(manager.GetTask(0)->GetId()).Goal, dm::kLoadZipHeader);
    const auto texts = BoxTexts();
    // One question for each of the two drops.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "URL you have entered does not contain ZIP extension. Are you sure it "
                        "is a ZIP file?");

    desktop.Clear();
    // The extension is compared without regard to case, so .ZIP raises no question.
    Drop(kDropViewZip, "http://127.0.0.1:9/archive.ZIP");
    EXPECT_TRUE(desktop.Boxes().empty());
    EXPECT_EQ(Snapshot(manager.GetTask(1)->GetId()).Goal, dm::kLoadZipHeader);
}

TEST_F(DmPageTest, ModifyChangesExactlyWhatWasEdited) {
    const int32_t id = AddTask("http://127.0.0.1:9/dir/report.pdf", "report.pdf");
    auto task = manager.FindTask(id);
    // Distinctive values, so that a dialog which wrote back its own defaults instead of the task's
    // settings would be noticed in the comparison below.
    task->SetRetryCount(7);
    task->SetRecoverySeconds(42);
    task->SetInformUser(true);
    Pump();
    page->TaskList()->SelectOnly(Row(id));
    const DmTaskInfo before = Snapshot(id);

    PlayNextDialog([](QDialog& dialog) {
        // The cast to a reference throws if the command opened some other dialog, so a wrong
        // dialog cannot pass unnoticed.
        auto& edit = dynamic_cast<CDmEditTaskDlg&>(dialog);
        EXPECT_EQ(edit.windowTitle(), "Modify Task");
        // Characters that are not allowed in a file name are replaced one for one when the dialog
        // is accepted: the colon and the question mark of a:b?.txt each become an underscore,
        // giving a_b_.txt.
        edit.FileEdit()->setText("a:b?.txt");
        edit.accept();
        return dialog.result();
    });
    page->OnCommand(dm_cmd::ModifyButton);
    Pump();

    DmTaskInfo after = Snapshot(id);
    EXPECT_EQ(after.LocalFile, "a_b_.txt");
    EXPECT_EQ(RowText(id, CDmTaskList::kFile), "a_b_.txt");
    // The one intended change is taken back in the copy; after that, the listed fields must match
    // the snapshot made before the dialog. A setting added to the dialog needs adding to both
    // lists.
    after.LocalFile = before.LocalFile;
    EXPECT_EQ(std::tie(after.URL, after.LocalDir, after.RetryCount, after.RecoverySeconds,
                       after.InformUser, after.ChooseBestSite, after.RunMode, after.TimeToRun,
                       after.Goal, after.Anonymous, after.User, after.Password, after.Status),
              std::tie(before.URL, before.LocalDir, before.RetryCount, before.RecoverySeconds,
                       before.InformUser, before.ChooseBestSite, before.RunMode, before.TimeToRun,
                       before.Goal, before.Anonymous, before.User, before.Password, before.Status));
}

TEST_F(DmPageTest, NewTaskDialogDerivesTheNameAndRefusesABadUrl) {
    PlayNextDialog([this](QDialog& dialog) {
        auto& edit = dynamic_cast<CDmEditTaskDlg&>(dialog);
        EXPECT_EQ(edit.windowTitle(), "New Task");
        // The first accept is refused because the URL has a host but no file. The dialog stays
        // usable, and the next keys are appended to the same text, which makes it
        // ftp.example.org/pub/tool.tgz.
        QTest::keyClicks(edit.UrlEdit(), "ftp.example.org");
        edit.accept();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Specified URL seems wrong"});
        QTest::keyClicks(edit.UrlEdit(), "/pub/tool.tgz");
        // The name is filled in while the URL is being typed, before the dialog is accepted.
        EXPECT_EQ(edit.FileEdit()->text(), "tool.tgz");
        // Switches the login from anonymous to a named user; the task must then carry Anonymous
        // off along with the name and password.
        edit.Login()->AuthorizedButton()->click();
        edit.Login()->UserEdit()->setText("bob");
        edit.Login()->PasswordEdit()->setText("secret");
        edit.accept();
        return dialog.result();
    });
    page->OnCommand(dm_cmd::New);
    ASSERT_EQ(manager.Count(), 1);
    const DmTaskInfo info = Snapshot(manager.GetTask(0)->GetId());
    EXPECT_EQ(info.URL, "ftp://ftp.example.org/pub/tool.tgz");
    EXPECT_EQ(info.LocalFile, "tool.tgz");
    EXPECT_FALSE(info.Anonymous);
    EXPECT_EQ(info.User, "bob");
    EXPECT_EQ(info.Password, "secret");
    EXPECT_EQ(page->FocusedId(), info.Id);
}

TEST_F(DmPageTest, DeleteKeyConfirmsAndTheButtonDoesNot) {
    const int32_t a = AddTask("http://127.0.0.1:9/a");
    const int32_t b = AddTask("http://127.0.0.1:9/b");
    const int32_t c = AddTask("http://127.0.0.1:9/c");
    Pump();
    // The middle of three rows, so that there is a row on either side to take over the focus.
    page->TaskList()->SelectOnly(Row(b));
    page->TaskList()->setFocus();

    desktop.QueueAnswer(platform::IDNO);
    // The box is answered from the queue while the key is handled. No leaves the three tasks
    // alone; the same key with Yes removes only the selected one.
    QTest::keyClick(page->TaskList(), Qt::Key_Delete);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Are you sure you want to delete selected tasks?"});
    EXPECT_EQ(manager.Count(), 3);

    desktop.QueueAnswer(platform::IDYES);
    QTest::keyClick(page->TaskList(), Qt::Key_Delete);
    EXPECT_EQ(manager.Count(), 2);
    EXPECT_EQ(manager.FindTask(b), nullptr);
    EXPECT_EQ(page->FocusedId(), c) << "the row that took the deleted row's place";

    // Drops the two questions already recorded, so an empty list afterwards means that the button
    // asked nothing.
    desktop.Clear();
    page->Button(dm_cmd::DeleteButton)->click();
    EXPECT_TRUE(desktop.Boxes().empty());
    EXPECT_EQ(manager.Count(), 1);
    // c was the last row, so no row moves up into its place and the focus goes back to the one
    // before it.
    EXPECT_EQ(page->FocusedId(), a);
    EXPECT_EQ(page->TaskList()->topLevelItemCount(), 1);
}

TEST_F(DmPageTest, GroupRetryShowsTheOptionsWhenTheTasksDifferAndSetsEveryTask) {
    TheOptions().dmRetryCount = 9;
    TheOptions().dmRecoveryTime = 120;
    const int32_t a = AddTask("http://127.0.0.1:9/a");
    const int32_t b = AddTask("http://127.0.0.1:9/b");
    // The counts 3 and 5 have no common value to show, so the dialog falls back to the 9 from the
    // options.
    manager.FindTask(a)->SetRetryCount(3);
    manager.FindTask(b)->SetRetryCount(5);
    Pump();
    Select({a, b});
    PlayNextDialog([](QDialog& dialog) {
        auto& group = dynamic_cast<CDmGroupRetryDlg&>(dialog);
        int shown = 0;
        // GetPos returns whether the field holds a usable number and delivers the number through
        // its argument; both are checked.
        EXPECT_TRUE(group.Retry()->RetryEdit()->GetPos(shown));
        EXPECT_EQ(shown, 9);
        EXPECT_TRUE(group.Retry()->RecoveryEdit()->GetPos(shown));
        EXPECT_EQ(shown, 120);
        // Only the retry count is edited. On accept both fields go to the tasks, so each gets 2
        // retries in place of its own 3 or 5, and the recovery time remains the 120 shown.
        group.Retry()->RetryEdit()->SetPos(2);
        group.accept();
        return dialog.result();
    });
    page->OnCommand(dm_cmd::GroupRetry);
    EXPECT_EQ(Snapshot(a).RetryCount, 2);
    EXPECT_EQ(Snapshot(b).RetryCount, 2);
    EXPECT_EQ(Snapshot(b).RecoverySeconds, 120);
}

TEST_F(DmPageTest, OpenAndCopyTellWhyTheyCannot) {
    const int32_t id = AddTask("http://127.0.0.1:9/a.txt", "a.txt");
    Pump();
    page->TaskList()->SelectOnly(Row(id));
    // Nothing has been downloaded. Opening is refused because of the task's status, copying
    // because there is no data to copy, and each command reports its own reason.
    page->OnCommand(dm_cmd::OpenFile);
    page->OnCommand(dm_cmd::CopyFile);
    const auto texts = BoxTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Task is not complete");
    // Finding the text at position 0 makes this a test of how the message begins; the rest of it
    // is the cause, which is not fixed here.
    EXPECT_EQ(texts[1].rfind("Could not copy file to download directory: ", 0), 0u) << texts[1];

    desktop.Clear();
    // Puts a data file where the task keeps its received bytes. The task still has not run, so
    // this shows that copying depends on the data being there and not on the status Completed.
    WriteFile(manager.FindTask(id)->GetDataPath("dat"), "payload");
    page->OnCommand(dm_cmd::CopyFile);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Files have been successfully copied to download directory"});
    EXPECT_EQ(ReadFile(downloadDir + "/a.txt"), "payload");
}

TEST(DmLogListTest, TimeColumnOfALogLoadedWhileHiddenFitsOnceShown) {
    CTestApp app;
    // Each log line is a kind letter, the time, a tab and the message. The letter is not part of
    // the time, which is why the width is measured without the leading I.
    const std::string path = MakeTempDir("log") + "/00000002.log";
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "ISun Jan  3 06:47:34 2027\tOpening session\n";
    WriteFile(path, text);
    // As on the Download tab: loaded before the page is laid out, shown later.
    QWidget pane;
    auto* list = new CDmLogList(&pane);
    list->hide();
    list->Load(path);
    pane.resize(400, 200);
    list->setGeometry(0, 0, 400, 200);
    pane.show();
    list->show();
    // Measured in the list's own font, so the expectation holds whichever font the test machine
    // has. A width worked out only while the list was hidden could cut the time off.
    const int needed = list->fontMetrics().horizontalAdvance("Sun Jan  3 06:47:34 2027");
    EXPECT_GE(list->columnWidth(0), needed);
}

TEST(DmLogListTest, ErrorEntriesAreRedAndLinesWithoutATabHaveNoTime) {
    CTestApp app;
    const std::string path = MakeTempDir("log") + "/00000001.log";
    // Four forms of line: information, an error with a time, an error without one, and plain text
    // without a tab. The last keeps its first letter, because without a tab nothing is split off.
    WriteFile(path, "Imon 10:00\tOpening session\n"
                    "Emon 10:01\tReading remote file - Connection refused\n"
                    "E\tsecond line\n"
                    "no tab here\n");
    CDmLogList list;
    list.Load(path);
    ASSERT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "mon 10:00");
    EXPECT_NE(list.topLevelItem(0)->foreground(1).color(), QColor(Qt::red));
    EXPECT_EQ(list.topLevelItem(1)->foreground(1).color(), QColor(Qt::red));
    EXPECT_EQ(list.topLevelItem(2)->foreground(1).color(), QColor(Qt::red));
    EXPECT_EQ(list.topLevelItem(2)->text(0), "");
    EXPECT_EQ(list.topLevelItem(3)->text(0), "");
    EXPECT_EQ(list.topLevelItem(3)->text(1), "no tab here");

    // The temporary stream is closed at the end of the statement, so the line is in the file
    // before Update reads it. Update adds the new line to the four rows already there.
    std::ofstream(path, std::ios::app) << "Imon 10:02\tTask complete\n";
    list.Update();
    ASSERT_EQ(list.topLevelItemCount(), 5);
    EXPECT_EQ(list.topLevelItem(4)->text(1), "Task complete");
    // The log shrinks from 130 bytes to none and then grows to 44, less than what was already
    // read. Update has to start again from the beginning and drop the five old rows, leaving one.
    std::filesystem::resize_file(path, 0);
    std::ofstream(path, std::ios::app) << "Imon 10:03\tReceived files have been deleted\n";
    list.Update();
    ASSERT_EQ(list.topLevelItemCount(), 1) << "a cleared log is read again";
}

} // namespace

namespace {

using namespace tw::test;

class DmPageZipTest : public DmPageFixture {};

TEST_F(DmPageZipTest, HeaderLoadOpensTheMemberDialogAndItsChoiceIsFetched) {
    const std::string site = MakeTempDir("site");
    // Builds an archive of a.txt, b.txt and c.txt, each one letter repeated 5,000 times and then
    // "end". The test needs python3 on the path, both here and for the check at the end.
    const std::string make =
        "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
        "for n in 'abc': z.writestr(n+'.txt', (n*5000)+'end')\nz.close()\" " +
        site + "/pack.zip";
    ASSERT_EQ(std::system(make.c_str()), 0);
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp({}, site));

    auto* link = new CDroppedLink{static_cast<int>(kDropViewZip), server.BaseUrl() + "/pack.zip"};
    platform::PostMessage(page->MessageWindow(), WM_TW_DROPPED_LINK, kDropViewZip,
                          reinterpret_cast<platform::LPARAM>(link));
    Pump();
    ASSERT_EQ(manager.Count(), 1);
    auto task = manager.GetTask(0);
    // The first run fetches only the archive's directory, so it ends in kZipHeaderLoaded and not
    // in kCompleted. The members are fetched by a second run, once some have been chosen.
    ASSERT_TRUE(manager.RunTask(task->GetId(), true));
    ASSERT_TRUE(dm_test::WaitForRun(*task));
    ASSERT_EQ(task->GetStatus(), dm::kZipHeaderLoaded)
        << dm_test::ReadFile(task->GetDataPath("log"));
    Pump();

    // This dialog is not modal: it opens as a child of the page while the notification is pumped,
    // and is therefore looked up here instead of being played by the modal handler.
    auto* dialog = page->findChild<CSelectZipDlg*>();
    ASSERT_NE(dialog, nullptr) << "the member dialog opens by itself";
    // The task dialog offers the same choice once the directory is there.
    page->TaskList()->SelectOnly(Row(task->GetId()));
    // Serves two dialogs, one inside the other: the task dialog, and the member dialog that its
    // button opens while the first is still being played. The return type is spelled out because
    // the branches return an int and an enumerator.
    PlayNextDialog([&](QDialog& shown) -> int {
        if (auto* members = dynamic_cast<CSelectZipDlg*>(&shown)) {
            auto* rows = members->findChild<QTreeWidget*>();
            rows->clearSelection();
            rows->topLevelItem(0)->setSelected(true);
            members->accept();
            return members->result();
        }
        auto& edit = dynamic_cast<CDmEditTaskDlg&>(shown);
        EXPECT_TRUE(edit.SelectZipButton()->isEnabled());
        EXPECT_TRUE(edit.GoalButton(dm::kLoadZipFiles)->isEnabled());
        edit.SelectZipButton()->click();
        // Picking members in the inner dialog also switches the goal to fetching them.
        EXPECT_TRUE(edit.GoalButton(dm::kLoadZipFiles)->isChecked());
        edit.reject();
        return QDialog::Rejected;
    });
    page->OnCommand(dm_cmd::Modify);
    CZipFileInfoArray chosen;
    task->GetZipMembers(chosen);
    // The task dialog was rejected, yet a.txt is chosen: the member dialog writes its choice to
    // the task itself, and cancelling the outer dialog does not undo it.
    EXPECT_EQ(chosen.ChosenNames(), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(dialog->isVisible());
    auto* list = dialog->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // The dialog that opened by itself is still there and now makes a different choice. Row 1 is
    // b.txt, which must replace the a.txt chosen before.
    list->clearSelection();
    list->topLevelItem(1)->setSelected(true);
    dialog->accept();
    Pump(); // 3129 reaches the page, which starts the member fetch
    ASSERT_TRUE(dm_test::WaitForRun(*task));
    Pump();
    EXPECT_EQ(task->GetStatus(), dm::kCompleted) << dm_test::ReadFile(task->GetDataPath("log"));
    EXPECT_EQ(Snapshot(task->GetId()).Goal, dm::kLoadZipFiles);
    EXPECT_EQ(RowText(task->GetId(), CDmTaskList::kStatus), "Completed");
    // The result must be a valid archive of its own that holds b.txt alone, with its checksum and
    // its 5,003 bytes intact.
    const std::string check = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                              "assert z.namelist()==['b.txt'] and z.testzip() is None and "
                              "z.read('b.txt')==b'b'*5000+b'end'\" " +
                              task->GetResultPath();
    EXPECT_EQ(std::system(check.c_str()), 0);
}

} // namespace

namespace {

using namespace tw::test;

class DmPageMoreTest : public DmPageFixture {};

TEST_F(DmPageMoreTest, EnterAndInsertOpenTheTaskDialogInTheirModes) {
    const int32_t id = AddTask("http://127.0.0.1:9/a.bin", "a.bin");
    Pump();
    page->TaskList()->SelectOnly(Row(id));
    std::vector<std::string> titles;
    // The handler stays in place for all three openings. It records each title and rejects the
    // dialog, so the number of titles also shows that each action opened exactly one.
    PlayNextDialog([&](QDialog& dialog) {
        titles.push_back(dialog.windowTitle().toStdString());
        return QDialog::Rejected;
    });
    QTest::keyClick(page->TaskList(), Qt::Key_Return);
    QTest::keyClick(page->TaskList(), Qt::Key_Insert);
    // Clone starts from the selected task but makes a new one, hence the title New Task.
    page->OnCommand(dm_cmd::Clone);
    EXPECT_EQ(titles, (std::vector<std::string>{"Modify Task", "New Task", "New Task"}));
    EXPECT_EQ(manager.Count(), 1) << "cancelled dialogs change nothing";
}

TEST_F(DmPageMoreTest, GroupSettingsInTheMixedStateLeaveEachTaskAsItWas) {
    const int32_t a = AddTask("http://127.0.0.1:9/a");
    const int32_t b = AddTask("http://127.0.0.1:9/b");
    // Makes the tasks differ in InformUser while they agree on ChooseBestSite, which gives one
    // plain check box and one in the mixed state.
    manager.FindTask(a)->SetInformUser(true);
    Pump();
    for (int32_t id : {a, b})
        Row(id)->setSelected(true);
    PlayNextDialog([](QDialog& dialog) {
        const auto boxes = dialog.findChildren<QCheckBox*>();
        EXPECT_EQ(boxes.size(), 2);
        // The boxes come in the order of the dialog's children: the best-site choice first, the
        // notice second. Reordering them in the dialog would break these indexes.
        EXPECT_EQ(boxes[0]->checkState(), Qt::Unchecked) << "both tasks agree";
        EXPECT_EQ(boxes[1]->checkState(), Qt::PartiallyChecked) << "the tasks differ";
        // Only the first box is touched. The second is still partially checked on accept, which
        // means no change: a keeps its notice on and b keeps it off.
        boxes[0]->setCheckState(Qt::Checked);
        dialog.accept();
        return dialog.result();
    });
    page->OnCommand(dm_cmd::GroupSettings);
    EXPECT_TRUE(Snapshot(a).ChooseBestSite);
    EXPECT_TRUE(Snapshot(b).ChooseBestSite);
    EXPECT_TRUE(Snapshot(a).InformUser);
    EXPECT_FALSE(Snapshot(b).InformUser);
}

TEST_F(DmPageMoreTest, SpeedAndTimesShowOnlyWhileTheTaskRuns) {
    // Time stands still unless the test moves it, which makes the elapsed time exact.
    platform::ScopedManualClock clock;
    clock->SetNow(1700000000);
    const int32_t id = AddTask("http://127.0.0.1:9/big.iso", "big.iso");
    Pump();
    page->TaskList()->SelectOnly(Row(id));
    // The run is only played: a snapshot with made-up figures is posted to the page, while the
    // task in the manager never starts.
    DmTaskInfo running = Snapshot(id);
    running.Status = dm::kRunning;
    running.RemoteSize = 40 * 1024 * 1024;
    running.LocalSize = 12 * 1024 * 1024 + 300 * 1024;
    running.AverageSpeed = 200 * 1024;
    running.CurrentSpeed = 195 * 1024;
    running.RunStartTime = 1700000000 - 125;
    // Posts a heap copy, since the page reads the snapshot through the pointer in lParam when the
    // message is handled. The caller's own snapshot stays usable and is changed and posted again
    // below.
    const auto post = [this](const DmTaskInfo& info) {
        platform::PostMessage(page->MessageWindow(), WM_TW_DOWNLOAD, dm_notify::kSnapshot,
                              reinterpret_cast<platform::LPARAM>(new DmTaskInfo(info)));
        Pump();
    };
    post(running);
    const auto value = [this](const char* name) {
        return page->InfoList()->Value(name).toStdString();
    };
    // 12 MiB and 300 KiB are 12.29 MiB. That is 30.7% of 40 MiB, and the percentage is cut, not
    // rounded.
    EXPECT_EQ(value("Received"), "12.3 MiB of 40 MiB (30%)");
    EXPECT_EQ(value("Current BPS"), "195 KiB/s");
    EXPECT_EQ(value("Average BPS"), "200 KiB/s");
    // The 29,052,928 bytes still to come, at the average of 204,800 a second, take 141.9 s, cut to
    // 141, or 2 min 21 s. The current speed would give 145 s, so this tells the two apart.
    EXPECT_EQ(value("Time left"), "2 min 21 s");
    EXPECT_EQ(value("Time elapsed"), "2 min 5 s");
    EXPECT_EQ(RowText(id, CDmTaskList::kSize), "40 MiB");
    EXPECT_EQ(RowText(id, CDmTaskList::kReceived), "12.3 MiB");
    EXPECT_EQ(RowText(id, CDmTaskList::kPercent), "30%");
    EXPECT_EQ(RowText(id, CDmTaskList::kSpeed), "195 KiB/s");
    EXPECT_EQ(RowText(id, CDmTaskList::kTimeLeft), "2 min 21 s");
    clock->SetNow(1700000000 + 10);
    // The tick works out the elapsed time from the stored start time and the clock, without a new
    // snapshot: 125 + 10 = 135 s.
    page->OnSecond();
    EXPECT_EQ(value("Time elapsed"), "2 min 15 s");

    // Stopped, the task keeps its sizes but none of its last speed or time left.
    DmTaskInfo stopped = running;
    // Only the status changes and the speeds stay in the snapshot, so the empty texts come from
    // the status and not from zero values.
    stopped.Status = dm::kStopped;
    post(stopped);
    for (const char* name : {"Current BPS", "Average BPS", "Time left", "Time elapsed"})
        EXPECT_EQ(value(name), "") << name;
    EXPECT_EQ(value("Received"), "12.3 MiB of 40 MiB (30%)");
    EXPECT_EQ(RowText(id, CDmTaskList::kSpeed), "");
    EXPECT_EQ(RowText(id, CDmTaskList::kTimeLeft), "");
}

TEST_F(DmPageMoreTest, LayoutIsStoredUnderTheResolutionKey) {
    page->resize(640, 480);
    page->UpdateLayout();
    // Without a moved bar the position is a third of the height less 20: 460 / 3 = 153 in whole
    // numbers.
    EXPECT_EQ(page->SplitterPosition(), (480 - 20) / 3);
    auto* bar = page->findChild<CSplitter*>();
    ASSERT_NE(bar, nullptr);
    // Sends one mouse event straight to the bar. A release reports no button as still held, as Qt
    // does for real events.
    const auto mouse = [bar](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
        Pump(); // the bar's messages reach the page as they are posted
    };
    // A full drag of 50 pixels, from y = 2 to y = 52 on the bar, which takes the position from 153
    // to 203.
    mouse(QEvent::MouseButtonPress, {10, 2});
    mouse(QEvent::MouseMove, {10, 52});
    mouse(QEvent::MouseButtonRelease, {10, 52});
    EXPECT_EQ(page->SplitterPosition(), (480 - 20) / 3 + 50);
    page->SaveSettings();
    const std::string key = main.LayoutKey() + "\\DM Page";
    // Both lists save their column widths under the same key as the splitter, the task list first.
    EXPECT_EQ(main.savedWidths, (std::vector<std::string>{key + "\\TaskList", key + "\\InfoList"}));
    CLibRegistry registry;
    int32_t stored = 0;
    ASSERT_TRUE(registry.OpenRead(platform::HKEY_CURRENT_USER, key));
    ASSERT_TRUE(registry.ReadNumber("Splitter", stored));
    EXPECT_EQ(stored, page->SplitterPosition());

    // A second page of the same size would come up at 153 by default, so finding 203 shows that
    // the position was read back from the registry.
    CDmPage again(nullptr, &manager);
    again.resize(640, 480);
    again.UpdateLayout();
    EXPECT_EQ(again.SplitterPosition(), stored);
}

} // namespace

namespace {

using namespace tw::test;

class DmPageMirrorTest : public DmPageFixture {};

TEST_F(DmPageMirrorTest, MirrorsTypedInTheNewTaskDialogReachTheTask) {
    // Plays both the task dialog and the mirror dialog that its button opens, telling them apart
    // by type. The mirrors are accepted first and reach the task only when the outer dialog is
    // accepted.
    PlayNextDialog([](QDialog& dialog) -> int {
        if (auto* mirrors = dynamic_cast<CDmAlterUrlDlg*>(&dialog)) {
            EXPECT_TRUE(mirrors->AddUrl("http://mirror.example.org/pub/tool.tgz"));
            // An address that is no download URL is turned away, and the final list shows that it
            // left no trace.
            EXPECT_FALSE(mirrors->AddUrl("mailto:someone@example.org"));
            mirrors->accept();
            return mirrors->result();
        }
        auto& edit = dynamic_cast<CDmEditTaskDlg&>(dialog);
        edit.UrlEdit()->setText("http://www.example.org/pub/tool.tgz");
        edit.AlternativesButton()->click();
        edit.accept();
        return edit.result();
    });
    page->OnCommand(dm_cmd::New);
    ASSERT_EQ(manager.Count(), 1);
    std::vector<std::string> urls;
    for (const auto& url : manager.GetTask(0)->GetAlternativeUrls().Urls())
        urls.push_back(url);
    // Sorted so that the comparison does not depend on the order in which the task keeps its URLs.
    // The main URL is one of them, beside the mirror that was added.
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{"http://mirror.example.org/pub/tool.tgz",
                                              "http://www.example.org/pub/tool.tgz"}));
}

} // namespace
