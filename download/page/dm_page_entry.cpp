// How tasks reach the Download tab from elsewhere: links dropped on the toolbar, View ZIP,
// the wizard, and the notices of finished tasks.
#include "download/page/dm_page.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "download/task/dm_file_name.h"
#include "download/task/dm_new_task.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "download/page/dm_task_list.h"
#include "download/page/zip/dm_view_zip_dlg.h"
#include "download/page/wizard/dm_wiz_sheet.h"
#include "download/page/zip/select_zip_dlg.h"
#include "prefetch/page/run_modal.h"
#include "pagekit/messages.h"

#include <QApplication>
#include <QProgressDialog>

#include <strings.h>

namespace {

// Turns links, wizard results and finished tasks into work for the download manager. Dropped links
// and the View ZIP dialog both end in AddUrlTask, which checks the address, asks about anything
// doubtful and adds one task, while the wizard hands over a whole list. A ZIP is handled in two
// rounds by the same task: once its header is loaded, InformFinished opens the member dialog, and
// OnZipMembers then gives the task the chosen members and runs it again. Without a manager no task
// is added or looked up.
bool Ask(const std::string& question) {
    return ShowMessage(question, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

// Looks at the text after the last dot, ignoring case: "docs.tar.ZIP" passes, while "zip" without
// a dot and "docs.zip.gz" do not.
bool HasZipExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, "zip") == 0;
}

} // namespace

bool CDmPage::AddUrlTask(const std::string& typed, bool viewZip) {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return false;
    std::string url = typed;
    // Has to come first, because the file name, the queue check and the task itself are all built
    // from this url.
    if (!NormalizeTaskUrl(url)) {
        ShowMessage("Invalid URL", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    std::string name = TaskFileNameForUrl(url);
    // The tests run left to right, so the question appears just for a ZIP view of a name without
    // the extension; a refusal leaves before anything is stored.
    if (viewZip && !HasZipExtension(name) &&
        !Ask("URL you have entered does not contain ZIP extension. Are you sure it is a ZIP "
             "file?"))
        return false;
    if (manager->IsUrlQueued(0, url) &&
        !Ask("Task with specified URL already exist in queue. Proceed?"))
        return false;
    const std::string directory = TheOptions().dmDownloadDirectory;
    if (!manager->MakeUniqueLocalFile(0, directory, name, true) &&
        !Ask("Specified local file already exist. Overwrite?"))
        return false;
    DmTaskInfo info = MakeNewTaskInfo();
    info.URL = url;
    info.LocalDir = directory;
    info.LocalFile = name;
    info.RunMode = dm::kImmediate;
    // With kLoadZipHeader the task ends as kZipHeaderLoaded, which InformFinished answers with the
    // member dialog.
    info.Goal = viewZip ? dm::kLoadZipHeader : dm::kLoadFile;
    if (AddTaskRow(info) >= 0)
        return true;
    ShowMessage(viewZip ? "Error adding new task" : "Could not create new task",
                platform::MB_OK | platform::MB_ICONERROR);
    return false;
}

void CDmPage::OnDroppedLink(platform::WPARAM code, platform::LPARAM record) {
    // The message carries a raw pointer that this handler owns. Wrapping it before the code is
    // looked at frees the record for an unknown code too.
    std::unique_ptr<CDroppedLink> link(reinterpret_cast<CDroppedLink*>(record));
    if (!link)
        return;
    if (code == kDropDownload)
        AddUrlTask(link->url, false);
    else if (code == kDropViewZip)
        AddUrlTask(link->url, true);
}

void CDmPage::InformFinished(int32_t id) {
    CDownloadMgr* manager = Manager();
    auto task = manager != nullptr ? manager->FindTask(id) : nullptr;
    if (!task)
        return;
    const std::string file = FileNameOfUrl(task->GetUrl());
    // Other statuses, such as a stopped task, give no notice.
    switch (task->GetStatus()) {
    case dm::kZipHeaderLoaded:
        ShowZipMembers(*task);
        return;
    case dm::kCompleted:
        ShowNotification("Download Manager informs:\r\nTask " + file + " complete.",
                         platform::MB_ICONINFORMATION);
        return;
    case dm::kError:
        ShowNotification("Download Manager informs\r\nTask " + file +
                             " failed: " + task->GetLastErrorText() + ".",
                         platform::MB_ICONERROR);
        return;
    default:
        return;
    }
}

void CDmPage::ShowZipMembers(CDmTask& task) {
    CZipFileInfoArray members;
    std::string problem;
    const bool read = task.ReadZipHeader(members, problem);
    // The dialog is opened even when the header could not be read, so that it can show the
    // problem. It is modeless and outlives this call; OnZipMembers disposes of it.
    auto* dialog = new CSelectZipDlg(task.GetUrl(), members, read, task.GetId(), this);
    if (!read)
        dialog->SetProblem(problem);
    dialog->ShowModeless(MessageWindow());
}

void CDmPage::OnZipMembers(platform::WPARAM ok, platform::LPARAM record) {
    auto* dialog = reinterpret_cast<CSelectZipDlg*>(record);
    if (dialog == nullptr)
        return;
    // Deletion waits for the event loop, so the dialog's members and task number can still be read
    // below, and every early return is covered.
    dialog->deleteLater();
    CDownloadMgr* manager = Manager();
    // The task is looked up again by number, since it may have been removed while the modeless
    // dialog stood open.
    auto task = manager != nullptr ? manager->FindTask(dialog->TaskId()) : nullptr;
    if (ok != 1 || !task || dialog->Members().ChosenCount() == 0)
        return;
    // Members and goal must be set before RunTask, which starts the second round with them.
    task->SetZipMembers(dialog->Members());
    task->SetGoal(dm::kLoadZipFiles);
    if (!manager->RunTask(task->GetId(), true))
        ShowMessage("The task could not be started", platform::MB_OK | platform::MB_ICONERROR);
    RefreshRow(task->GetId());
}

void CDmPage::ViewZip() {
    CDmViewZipDlg dialog(this);
    if (RunModalDialog(dialog) == QDialog::Accepted)
        AddUrlTask(dialog.Url(), true);
}

void CDmPage::RunWizard() {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    CDmWizSheet sheet(this);
    if (RunModalDialog(sheet) != QDialog::Accepted)
        return;
    AddWizardTasks(sheet.TasksToAdd());
}

void CDmPage::AddWizardTasks(std::vector<DmTaskInfo> tasks) {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    // Every task is stored as it is made; a long list shows its progress and can be cut
    // short (the tasks made so far stay).
    QProgressDialog progress(tr("Adding download tasks..."), tr("&Stop"), 0,
                             static_cast<int>(tasks.size()), this);
    progress.setWindowTitle(tr("Download Page Wizard"));
    progress.setMinimumDuration(500);
    progress.setWindowModality(Qt::WindowModal);
    int failed = 0;
    size_t added = 0;
    QTreeWidgetItem* last = nullptr;
    for (DmTaskInfo& info : tasks) {
        // A click on Stop is noticed here, before the next task is made, so no task is left half
        // added.
        if (progress.wasCanceled())
            break;
        const int32_t id = manager->AddTask(info);
        auto task = id >= 0 ? manager->FindTask(id) : nullptr;
        if (task) {
            DmTaskInfo shown;
            task->TakeSnapshot(shown);
            // The row is filled from a snapshot of the stored task, not from the wizard's record,
            // so it shows what the manager holds.
            last = tasks_->SetTask(shown);
        } else {
            ++failed;
        }
        // Failed tasks count as well, so the bar keeps moving. Updating a modal progress dialog
        // also processes events, which is costly per task: for 200 tasks it happens at 64, 128 and
        // 192, then once at the end.
        if (++added % 64 == 0)
            progress.setValue(static_cast<int>(added));
    }
    progress.setValue(static_cast<int>(tasks.size()));
    // Still null when no task was added; SelectOnly then leaves the selection alone.
    tasks_->SelectOnly(last);
    if (failed > 0)
        ShowMessage("Could not create " + std::to_string(failed) + " of " +
                        std::to_string(tasks.size()) + " tasks: " + manager->GetError(),
                    platform::MB_OK | platform::MB_ICONERROR);
}
