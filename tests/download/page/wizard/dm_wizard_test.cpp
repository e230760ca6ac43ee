// The Download Page Wizard from the Download tab: a saved page of 500 links and an FTP
// directory become tasks, with the extension filter of step 2 applied.
#include "tests/download/page/dm_page_fixture.h"

#include "download/page/dialogs/dm_dir_box.h"
#include "download/page/wizard/dm_wiz_loader_dlg.h"
#include "download/page/wizard/dm_wiz_page1.h"
#include "download/page/wizard/dm_wiz_page2.h"
#include "download/page/wizard/dm_wiz_page3.h"
#include "download/page/wizard/dm_wiz_page4.h"
#include "download/page/wizard/dm_wiz_sheet.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/fixtures/real_servers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <filesystem>
#include <map>

namespace {

using namespace tw::test;
using dm_test::WriteFile;

// Each test stores its steps in playSheet and then sends the Wizard command. The hook set in SetUp
// hands every dialog to Play, which runs the fetch dialog until it closes and passes the sheet to
// the test's steps.
class DmWizardTest : public DmPageFixture {
  protected:
    void SetUp() override {
        DmPageFixture::SetUp();
        // Play has to cope with nested calls: while playSheet is still driving the sheet,
        // sheet.next() opens the loader, which comes through the same hook.
        PlayNextDialog([this](QDialog& dialog) { return Play(dialog); });
    }

    /// The fetch runs while its dialog is shown, as the user sees it.
    static int RunLoader(CDmWizLoaderDlg& dialog) {
        dialog.show();
        // At least 15 seconds are allowed (3000 rounds of 5 ms or more), so a fetch that never
        // ends cannot hang the test. Each round turns both Qt's event loop and Pump(), and the
        // loop stops as soon as the dialog hides itself.
        for (int i = 0; i < 3000 && dialog.isVisible(); ++i) {
            QApplication::processEvents();
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return dialog.result();
    }

    int Play(QDialog& dialog) {
        if (auto* loader = dynamic_cast<CDmWizLoaderDlg*>(&dialog))
            return RunLoader(*loader);
        auto* sheet = dynamic_cast<CDmWizSheet*>(&dialog);
        // A dialog of another type, or a sheet in a test that set no steps, is rejected at once
        // instead of waiting for input.
        if (sheet == nullptr || !playSheet)
            return QDialog::Rejected;
        // A QWizard has no current page until it is shown, so show() must come before the steps
        // call next().
        sheet->show();
        playSheet(*sheet);
        // The result is whatever the steps left behind: Finish accepts the sheet, reject() rejects
        // it.
        return sheet->result();
    }

    // Maps each task's URL to "directory|file". Tasks with the same URL would share one entry, so
    // the map's size counts distinct URLs.
    std::map<std::string, std::string> TasksByUrl() {
        std::map<std::string, std::string> tasks;
        for (int i = 0; i < manager.Count(); ++i) {
            DmTaskInfo info;
            manager.GetTask(i)->TakeSnapshot(info);
            tasks[info.URL] = info.LocalDir + "|" + info.LocalFile;
        }
        return tasks;
    }

    // Empty until a test sets it. The lambdas capture the test's locals by reference, so they may
    // run only while the test body is active, that is, inside OnCommand.
    std::function<void(CDmWizSheet&)> playSheet;
};

TEST_F(DmWizardTest, SavedPageOf500LinksBecomesTasksWithoutTheUncheckedExtension) {
    const std::string site = MakeTempDir("site");
    std::string html = "<html><body>";
    for (int i = 0; i < 500; ++i) {
        // Of every five links one is .txt, one has no extension and three are .zip: 100, 100 and
        // 300 of the 500.
        const char* extension = i % 5 == 0 ? ".txt" : (i % 5 == 1 ? "" : ".zip");
        html += "<a href=\"get/file" + std::to_string(i) + extension + "\">File " +
                std::to_string(i) + "</a>\n";
    }
    WriteFile(site + "/saved.htm", html + "</body></html>");
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp({}, site));
    const std::string target = MakeTempDir("target");

    playSheet = [&](CDmWizSheet& sheet) {
        sheet.Page1()->UrlEdit()->setText(
            QString::fromStdString(server.BaseUrl().substr(7) + "/saved.htm"));
        sheet.next();
        // An ASSERT inside the lambda leaves only the lambda. The test body goes on after
        // OnCommand, where the task count fails as well.
        ASSERT_EQ(sheet.currentPage(), sheet.Page2()) << "the fetch failed";
        CDmWizPage2& step2 = *sheet.Page2();
        EXPECT_EQ(step2.Files()->topLevelItemCount(), 500);
        EXPECT_EQ(step2.Extensions()->topLevelItemCount(), 3) << "txt, zip and none";
        EXPECT_EQ(step2.TotalLabel()->text(), "Total Selected: 500");
        // Takes out the 100 .txt files, which leaves 400 checked.
        step2.SetExtensionChecked("txt", false);
        EXPECT_EQ(step2.CheckedCount(), 400);
        step2.SetAllChecked(false);
        EXPECT_FALSE(step2.isComplete()) << "Next needs a checked file";
        // Checks the .txt files again too, so the next steps start from 500.
        step2.SetAllChecked(true);
        // Unchecking one of several selected files unchecks them all.
        for (int row : {1, 2, 3})
            step2.Files()->topLevelItem(row)->setSelected(true);
        // Row 2 is one of the three selected rows, so rows 1 and 3 follow it: 500 - 3 = 497.
        // Checking it again below spreads the same way.
        step2.Files()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(step2.CheckedCount(), 497);
        EXPECT_EQ(step2.Files()->topLevelItem(1)->checkState(0), Qt::Unchecked);
        step2.Files()->topLevelItem(2)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(step2.CheckedCount(), 500);
        // The filter is set again because checking all files undid it; step 3 must list only the
        // 400 that remain.
        step2.SetExtensionChecked("txt", false);
        sheet.next();
        ASSERT_EQ(sheet.currentPage(), sheet.Page3());
        EXPECT_EQ(sheet.Page3()->List()->topLevelItemCount(), 400);
        sheet.next();
        ASSERT_EQ(sheet.currentPage(), sheet.Page4());
        sheet.Page4()->DirBox()->SetDirectory(target);
        sheet.button(QWizard::FinishButton)->click();
    };
    page->OnCommand(dm_cmd::Wizard);

    const auto tasks = TasksByUrl();
    // The size is asserted first, as at() below would throw on a missing URL.
    ASSERT_EQ(tasks.size(), 400u);
    const std::string base = server.BaseUrl() + "/get/file";
    EXPECT_EQ(tasks.count(base + "0.txt"), 0u);
    // The link is relative to /saved.htm and so resolves to /get/file1. Its URL stays without an
    // extension, while the local name gets .html.
    EXPECT_EQ(tasks.at(base + "1"), target + "|file1.html");
    EXPECT_EQ(tasks.at(base + "2.zip"), target + "|file2.zip");
    EXPECT_EQ(page->TaskList()->topLevelItemCount(), 400);
}

TEST_F(DmWizardTest, FtpDirectoryBecomesTasksWithTheFilterApplied) {
    const std::string root = MakeTempDir("ftp");
    std::filesystem::create_directories(root + "/pub/sub");
    // "C.ZIP" shows that the filter ignores case: unchecking "zip" below drops it along with a.zip
    // and leaves b.txt and notes.
    for (const char* name : {"a.zip", "b.txt", "C.ZIP", "notes"})
        WriteFile(root + "/pub/" + name, "data");
    RealServer ftp;
    ASSERT_TRUE(ftp.StartPyftpdlib(root)) << ftp.ErrorLog();

    playSheet = [&](CDmWizSheet& sheet) {
        sheet.Page1()->UrlEdit()->setText(QString::fromStdString(ftp.BaseUrl() + "/pub"));
        sheet.next();
        ASSERT_EQ(sheet.currentPage(), sheet.Page2()) << "the listing failed";
        EXPECT_EQ(sheet.Page2()->Files()->topLevelItemCount(), 4) << "the folder is left out";
        sheet.Page2()->SetExtensionChecked("zip", false);
        EXPECT_EQ(sheet.Page2()->CheckedCount(), 2);
        // Two steps lead over page 3 to page 4. No directory is set there, so the tasks go to the
        // default download directory.
        sheet.next();
        sheet.next();
        sheet.button(QWizard::FinishButton)->click();
    };
    page->OnCommand(dm_cmd::Wizard);

    const auto tasks = TasksByUrl();
    // The whole map is compared, so an extra task, such as one for the folder "sub", would fail
    // the test too.
    EXPECT_EQ(tasks, (std::map<std::string, std::string>{
                         {ftp.BaseUrl() + "/pub/b.txt", downloadDir + "|b.txt"},
                         {ftp.BaseUrl() + "/pub/notes", downloadDir + "|notes.html"}}));
}

TEST_F(DmWizardTest, FailedFetchIsShownAndKeepsStepOne) {
    FixtureServer server;
    ASSERT_TRUE(server.StartHttp({}, MakeTempDir("empty")));
    playSheet = [&](CDmWizSheet& sheet) {
        // The URL field is left as the wizard opens it, which is refused as "Bad URL" before the
        // second try asks the server for a file it does not have.
        sheet.next();
        EXPECT_EQ(sheet.currentPage(), sheet.Page1());
        sheet.Page1()->UrlEdit()->setText(QString::fromStdString(server.BaseUrl() + "/none.htm"));
        sheet.next();
        EXPECT_EQ(sheet.currentPage(), sheet.Page1());
        sheet.reject();
    };
    page->OnCommand(dm_cmd::Wizard);
    std::vector<std::string> texts;
    for (const auto& box : desktop.Boxes())
        texts.push_back(box.text);
    // The order of the boxes matches the two tries, and exactly one box per try is expected.
    EXPECT_EQ(texts, (std::vector<std::string>{"Bad URL", "File not found"}));
    EXPECT_EQ(manager.Count(), 0);
}

} // namespace
