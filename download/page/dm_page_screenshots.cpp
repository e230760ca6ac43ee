// The Download tab and its dialogs for `./run screenshots`: tasks in several states, the
// task dialog, the group dialogs and the wizard's pages.
#include "app/options.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "download/page/dialogs/dm_edit_task_dlg.h"
#include "download/page/dialogs/dm_group_dlg.h"
#include "download/page/dm_page.h"
#include "download/page/dm_task_list.h"
#include "download/page/wizard/dm_wiz_filename_dlg.h"
#include "download/page/wizard/dm_wiz_loader_dlg.h"
#include "download/page/wizard/dm_wiz_sheet.h"
#include "platform/base/clock.h"
#include "platform/kernel/file.h"
#include "pagekit/messages.h"
#include "pagekit/screenshot_list.h"

#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Builds the Download tab and its dialogs with made-up contents and registers each under a picture
// name. AddDownloadScreenshots only stores functions; a widget is made when its function is
// called. The filled page, the task dialog and the group dialogs share one manager, which
// ShowManager fills from kTasks on first use, so a position in that table is also the task's index
// in the manager. The states in the table are laid over snapshots and sent to the page as
// messages, so the manager's own tasks are not changed by them.
struct ShownTask {
    const char* url;
    int32_t status;
    int32_t size, received, speed;
};

constexpr ShownTask kTasks[] = {
    {"http://mirror.example.org/pub/linux/kernel-6.1.tar.xz", dm::kRunning, 138000000, 51200000,
     182000},
    {"ftp://ftp.example.org/pub/tools/tool-2.4.zip", dm::kCompleted, 2411520, 2411520, 0},
    {"http://downloads.example.com/setup.exe", dm::kWaiting, 0, 0, 0},
    {"http://www.example.net/archive/docs.zip", dm::kZipHeaderLoaded, 9830400, 22528, 0},
    {"ftp://ftp.example.org/pub/old/readme.txt", dm::kError, 0, 0, 0},
    {"http://cdn.example.com/video/talk.mp4", dm::kStopped, 73400320, 12058624, 0},
};

/// A manager of its own over a scratch data directory, filled once.
CDownloadMgr& ShowManager() {
    // Static because pages and dialogs keep referring to it after the function that made them has
    // returned.
    static CDownloadMgr manager;
    static bool filled = false;
    if (filled)
        return manager;
    filled = true;
    const std::string scratch = platform::TempDirectory() + "/tw-dm-screens";
    platform::CreateDirectories(scratch);
    // The data directory is pointed at the scratch directory before Init, so that the manager
    // starts there and not on the user's own task list. The download directory is replaced just
    // when it is empty.
    TheOptions().dmDataDirectory = scratch;
    if (TheOptions().dmDownloadDirectory.empty())
        TheOptions().dmDownloadDirectory = scratch;
    manager.Init(0, std::string(kSettingsRoot) + "Download Manager Screens");
    for (const ShownTask& shown : kTasks) {
        DmTaskInfo info = MakeNewTaskInfo();
        info.URL = shown.url;
        info.LocalDir = TheOptions().dmDownloadDirectory;
        info.LocalFile = shown.url + std::string(shown.url).rfind('/') + 1;
        manager.AddTask(info);
    }
    // A log as a run writes it, with a failed first attempt.
    auto first = manager.GetTask(0);
    // Task 0 is the running one in kTasks and the row DownloadPage selects, so the log belongs to
    // it. The figures must agree with the table: 138000000 bytes in all less 51200000 already
    // received leaves the 86800000 of the Content-Length line.
    first->LogInfo(dm_log::kOpeningSession);
    first->LogInfo(dm_log::kSessionOpened);
    first->LogInfo(dm_log::kOpeningConnection);
    first->LogError(dm_log::kOpeningConnection, "Connection timed out");
    first->LogInfo(dm_log::kErrorOccured);
    first->LogInfo(dm_log::kOpeningSession);
    first->LogInfo(dm_log::kConnectionOpened);
    first->LogInfo(dm_log::kLocalFileExists, "51200000");
    first->LogTraffic(1, "HTTP/1.1 206 Partial Content\r\nContent-Length: 86800000");
    return manager;
}

std::unique_ptr<QWidget> DownloadPage(bool showLog) {
    CDownloadMgr& manager = ShowManager();
    auto page = std::make_unique<CDmPage>(nullptr, &manager);
    // Reload comes before the selection, as the rows have to exist for topLevelItem(0) to find
    // one.
    page->Reload();
    page->TaskList()->SelectOnly(page->TaskList()->topLevelItem(0));
    const std::time_t now = platform::Now();
    // Pairs task i with kTasks[i]; the second bound keeps the index inside the table should the
    // manager hold more tasks.
    for (int i = 0; i < manager.Count() && i < static_cast<int>(std::size(kTasks)); ++i) {
        // A fresh record for each message, passed as a raw pointer and not deleted here, so it
        // must stay on the heap and not become a local variable.
        auto* info = new DmTaskInfo;
        manager.GetTask(i)->TakeSnapshot(*info);
        const ShownTask& shown = kTasks[i];
        info->Status = shown.status;
        info->StatusText = dm::StatusText(shown.status);
        info->RemoteSize = shown.size;
        info->LocalSize = shown.received;
        info->CurrentSpeed = info->AverageSpeed = shown.speed;
        // The start time fits the other numbers: 281 seconds at 182000 bytes a second is about the
        // 51200000 bytes received. SecondsLeft then gives 86800000 / 182000 = 476 seconds.
        info->RunStartTime = shown.status == dm::kRunning ? now - 281 : 0;
        info->Attempt = shown.status == dm::kError ? 3 : 1;
        page->OnMessage(WM_TW_DOWNLOAD, dm_notify::kSnapshot,
                        reinterpret_cast<platform::LPARAM>(info));
    }
    if (showLog)
        page->LogButton()->click();
    page->resize(640, 420);
    return page;
}

std::unique_ptr<QWidget> TaskDialog(bool running) {
    CDownloadMgr& manager = ShowManager();
    DmTaskInfo info;
    manager.GetTask(0)->TakeSnapshot(info);
    // Set by hand, because the manager's task does not carry the running state that DownloadPage
    // shows. The snapshot is used just for this case; a new task starts from MakeNewTaskInfo.
    if (running)
        info.Status = dm::kRunning;
    return std::make_unique<CDmEditTaskDlg>(
        manager, running ? CDmEditTaskDlg::Mode::Modify : CDmEditTaskDlg::Mode::New,
        running ? info : MakeNewTaskInfo());
}

std::unique_ptr<QWidget> GroupDialog(unsigned command) {
    CDownloadMgr& manager = ShowManager();
    // Indexes 1 and 2 are the completed ZIP and the waiting setup.exe in kTasks; reordering the
    // table changes which tasks the group dialogs get.
    std::vector<std::shared_ptr<CDmTask>> tasks = {manager.GetTask(1), manager.GetTask(2)};
    return MakeGroupDialog(command, tasks, nullptr);
}

void FillWizardItems(CDmWizSheet& sheet) {
    const char* links[][2] = {
        {"http://www.example.org/files/tool-2.4.zip", "Tool 2.4 (zip)"},
        {"http://www.example.org/files/tool-2.4.tar.gz", "Tool 2.4 (tar.gz)"},
        {"http://www.example.org/files/README", "Read me first"},
        {"http://www.example.org/files/manual.pdf", "Manual"},
        {"http://www.example.org/img/logo.png", "Logo"},
        {"http://www.example.org/files/tool-2.3.zip", "Tool 2.3 (zip)"},
    };
    for (const auto& link : links) {
        CDmWizItem item;
        item.URL = link[0];
        item.Title = link[1];
        item.Selected = true;
        sheet.Items().Add(item);
    }
}

std::unique_ptr<QWidget> WizardAt(int step) {
    auto sheet = std::make_unique<CDmWizSheet>();
    // The items go in before the restart below, so that the page shown first already finds them.
    FillWizardItems(*sheet);
    // Steps count from 1 and page ids from 0, so step 3 starts at id 2. Setting the start id does
    // not move a wizard by itself; restart does.
    sheet->setStartId(step - 1);
    sheet->restart();
    return sheet;
}

} // namespace

void AddDownloadScreenshots(CScreenshotList& list) {
    list.Add("page-download", [] { return DownloadPage(false); });
    list.Add("page-download-log", [] { return DownloadPage(true); });
    list.Add("page-download-empty", [] {
        // A separate manager that is given no tasks, so the list draws its hint. It is static
        // because the returned page keeps working with it after this function ends.
        static CDownloadMgr empty;
        return std::make_unique<CDmPage>(nullptr, &empty);
    });
    list.Add("dm-task-new", [] { return TaskDialog(false); });
    list.Add("dm-task-running", [] { return TaskDialog(true); });
    list.Add("dm-group-settings", [] { return GroupDialog(32823); });
    list.Add("dm-group-directory", [] { return GroupDialog(32824); });
    list.Add("dm-group-login", [] { return GroupDialog(32820); });
    list.Add("dm-group-schedule", [] { return GroupDialog(32821); });
    list.Add("dm-group-retry", [] { return GroupDialog(32822); });
    // The step is captured by value: the stored function may run after the loop, when a reference
    // to the counter would no longer be valid.
    for (int step = 1; step <= 4; ++step)
        list.Add("dm-wizard-step" + std::to_string(step), [step] { return WizardAt(step); });
    list.Add("dm-wizard-loading", [] {
        auto dialog = std::make_unique<CDmWizLoaderDlg>("http://www.example.org/files/", "", "",
                                                        nullptr, CDmWizLoaderDlg::Fetch::Never);
        // 40960 of 112640 bytes leaves the transfer partly done; the total repeats the
        // Content-Length in the log text and should change with it.
        dialog->ShowState(40960, 112640,
                          "Session has been opened.\nConnecting...\nConnected.\nWaiting for server "
                          "response...\nHTTP/1.1 200 OK\nContent-Type: text/html\nContent-Length: "
                          "112640");
        return dialog;
    });
    list.Add("dm-wizard-filename", [] {
        CDmWizItem item;
        item.URL = "http://www.example.org/files/tool-2.4.zip";
        item.Title = "Tool 2.4 (zip)";
        item.FileName = "tool-2.4.zip";
        return std::make_unique<CDmWizFilenameDlg>(item);
    });
}
