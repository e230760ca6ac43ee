// The commands of the Download tab: buttons, context menu and keys.
#include "download/page/dm_page.h"

#include "app/errors/error_reporting.h"
#include "download/task/dm_local_file.h"
#include "download/dm_result_copy.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "download/download_mgr.h"
#include "download/page/dialogs/dm_edit_task_dlg.h"
#include "download/page/dialogs/dm_group_dlg.h"
#include "download/page/dm_info_list.h"
#include "download/page/dm_log_list.h"
#include "download/page/dm_task_list.h"
#include "platform/desktop/desktop.h"
#include "prefetch/page/run_modal.h"
#include "resources/string_table.h"
#include "pagekit/main_dialog_api.h"

#include <QApplication>
#include <QDialog>

namespace {

// Number of the string-table text that OpenFile and GotoFile put before the desktop's own error.
constexpr unsigned kCouldNotExecute = 226;

void ShowError(const std::string& text) {
    ShowMessage(text, platform::MB_OK | platform::MB_ICONERROR);
}

/// The wait cursor while a command works through several tasks.
class CWaitCursor {
  public:
    // Qt keeps override cursors on a stack, so each one set must be restored once; the destructor
    // does that on early returns as well.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and take away an override set by someone else.
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

} // namespace

// Button and menu entry have separate numbers for the same action and are joined here. Where the
// two must differ, they need their own case, as the confirmed delete has.
bool CDmPage::OnCommand(platform::UINT id) {
    switch (id) {
    case dm_cmd::Run:
    case dm_cmd::RunButton:
        RunSelected();
        return true;
    case dm_cmd::Stop:
    case dm_cmd::StopButton:
        StopSelected();
        return true;
    case dm_cmd::Resume:
        ResumeSelected();
        return true;
    case dm_cmd::EraseReceived:
        EraseSelected();
        return true;
    case dm_cmd::New:
    case dm_cmd::NewButton:
        NewTask();
        return true;
    case dm_cmd::Modify:
    case dm_cmd::ModifyButton:
        ModifyTask();
        return true;
    case dm_cmd::Delete:
    case dm_cmd::DeleteButton:
        DeleteSelected(false);
        return true;
    case dm_cmd::ConfirmedDelete:
        DeleteSelected(true);
        return true;
    case dm_cmd::Clone:
        CloneTask();
        return true;
    case dm_cmd::OpenFile:
        OpenFile();
        return true;
    case dm_cmd::GotoFile:
        GotoFile();
        return true;
    case dm_cmd::CopyFile:
        CopyFiles();
        return true;
    case dm_cmd::ClearLog:
        ClearLogs();
        return true;
    case dm_cmd::Options:
        // Without a main dialog nothing happens, but the command still counts as known and true is
        // returned.
        if (CMainDialogApi* main = MainDialog())
            main->OnOptions();
        return true;
    case dm_cmd::ViewZip:
        ViewZip();
        return true;
    case dm_cmd::Wizard:
        RunWizard();
        return true;
    case dm_cmd::GroupSettings:
    case dm_cmd::GroupDirectory:
    case dm_cmd::GroupLogin:
    case dm_cmd::GroupSchedule:
    case dm_cmd::GroupRetry:
        RunGroupDialog(id);
        return true;
    default:
        return false;
    }
}

// Tries each selected task and reports once at the end, so one failure does not keep the others
// from starting. A single failure shows that task's own error text, or a general sentence when it
// has none; several failures share one message.
void CDmPage::RunSelected() {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    std::vector<int32_t> failed;
    for (int32_t id : tasks_->SelectedIds()) {
        if (!manager->RunTask(id, true))
            failed.push_back(id);
    }
    if (failed.size() > 1) {
        ShowError("Some tasks could not be started");
    } else if (failed.size() == 1) {
        auto task = manager->FindTask(failed.front());
        std::string text = task ? task->GetLastErrorText() : std::string();
        ShowError(text.empty() ? "The task could not be started" : text);
    }
}

// The rows are not touched here; OnSnapshot redraws a row when a snapshot of its task arrives.
void CDmPage::StopSelected() {
    if (CDownloadMgr* manager = Manager()) {
        for (int32_t id : tasks_->SelectedIds())
            manager->StopTask(id);
    }
}

void CDmPage::ResumeSelected() {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    for (int32_t id : tasks_->SelectedIds())
        manager->ResumeTask(id);
}

void CDmPage::EraseSelected() {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    CWaitCursor wait;
    // The log pane is emptied before the files go and is filled again from the focused task after
    // the loop.
    log_->Reset();
    for (int32_t id : tasks_->SelectedIds()) {
        // A task that another process runs keeps its files: they are that process's.
        if (manager->EraseTask(id) == CDownloadMgr::Outcome::Done)
            RefreshRow(id);
    }
    ReloadFocusedLog();
}

// Returns -1 without a manager, when the manager refuses the task, or when the new task cannot be
// found again. The row is filled from a fresh snapshot rather than from the caller's record, so it
// shows what the manager actually holds.
int32_t CDmPage::AddTaskRow(DmTaskInfo& info) {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return -1;
    const int32_t id = manager->AddTask(info);
    if (id < 0)
        return -1;
    auto task = manager->FindTask(id);
    if (!task)
        return -1;
    DmTaskInfo shown;
    task->TakeSnapshot(shown);
    tasks_->SelectOnly(tasks_->SetTask(shown));
    return id;
}

void CDmPage::NewTask() {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    CDmEditTaskDlg dialog(*manager, CDmEditTaskDlg::Mode::New, MakeNewTaskInfo(), {}, nullptr,
                          this);
    if (RunModalDialog(dialog) == QDialog::Accepted)
        AddEditedTask(dialog);
}

// Expects a manager to exist: NewTask and CloneTask have checked that before opening the dialog,
// and it is used here without a test.
void CDmPage::AddEditedTask(const CDmEditTaskDlg& dialog) {
    CDownloadMgr* manager = Manager();
    DmTaskInfo info = dialog.Result();
    const int32_t id = AddTaskRow(info);
    if (id < 0) {
        ShowError("Could not create new task: " + manager->GetError());
        return;
    }
    if (auto task = manager->FindTask(id)) {
        // The mirror list belongs to the task object, so it can be set only once the task exists;
        // Save then stores the task with it.
        task->SetAlternativeUrls(dialog.Alternatives(), info.URL);
        task->Save();
    }
}

void CDmPage::CloneTask() {
    CDownloadMgr* manager = Manager();
    auto task = manager != nullptr && focusedId_ >= 0 ? manager->FindTask(focusedId_) : nullptr;
    if (!task)
        return;
    DmTaskInfo info;
    task->TakeSnapshot(info);
    // The snapshot carries the source's state, for example completed, which must not pass to a
    // task that has not run yet.
    info.Status = dm::kCreated;
    // The dialog opens in New mode and gets no task, because accepting it adds another task and
    // leaves the source unchanged.
    CDmEditTaskDlg dialog(*manager, CDmEditTaskDlg::Mode::New, info, task->GetAlternativeUrls(),
                          nullptr, this);
    if (RunModalDialog(dialog) == QDialog::Accepted)
        AddEditedTask(dialog);
}

// Edits the focused task, which the dialog also receives. Nothing is written to the task by this
// method unless the dialog is accepted.
void CDmPage::ModifyTask() {
    CDownloadMgr* manager = Manager();
    auto task = manager != nullptr && focusedId_ >= 0 ? manager->FindTask(focusedId_) : nullptr;
    if (!task)
        return;
    DmTaskInfo info;
    task->TakeSnapshot(info);
    CDmEditTaskDlg dialog(*manager, CDmEditTaskDlg::Mode::Modify, info, task->GetAlternativeUrls(),
                          task, this);
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return;
    // A task that was only created moves on to waiting once its settings are accepted; for other
    // states this step does nothing.
    if (task->GetStatus() == dm::kCreated)
        task->SetStatus(dm::kWaiting);
    task->SetAlternativeUrls(dialog.Alternatives(), dialog.Result().URL);
    task->ApplySnapshot(dialog.Result());
    RefreshRow(task->GetId());
}

void CDmPage::DeleteSelected(bool confirm) {
    CDownloadMgr* manager = Manager();
    // The numbers are copied before the loop, since removing rows changes the selection.
    const std::vector<int32_t> selected = tasks_->SelectedIds();
    if (manager == nullptr || selected.empty())
        return;
    if (confirm && ShowMessage("Are you sure you want to delete selected tasks?",
                               platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    CWaitCursor wait;
    info_->ClearValues();
    log_->Reset();
    // Taken before any row goes, so that the selection can stay near its old place.
    int index = tasks_->indexOfTopLevelItem(tasks_->currentItem());
    int failed = 0;
    for (int32_t id : selected) {
        tasks_->RemoveTask(id);
        if (!manager->DeleteTask(id))
            ++failed;
    }
    // Removing rows may already have moved the focus. The reset makes the OnFocusChanged call
    // below load the panes for the row finally selected, even if SelectOnly changed nothing.
    focusedId_ = -1;
    const int count = tasks_->topLevelItemCount();
    if (count > 0) {
        // Falls back to the last row when the old index is gone: deleting the last of five rows
        // leaves index 4 with a count of 4, so row 3 is chosen.
        if (index < 0 || index >= count)
            index = count - 1;
        tasks_->SelectOnly(tasks_->topLevelItem(index));
        OnFocusChanged();
    }
    if (failed > 0)
        ShowError("Could not delete " + std::to_string(failed) + " tasks ");
}

void CDmPage::OpenFile() {
    CDownloadMgr* manager = Manager();
    auto task = manager != nullptr && focusedId_ >= 0 ? manager->FindTask(focusedId_) : nullptr;
    if (!task)
        return;
    // The result is opened only for a completed task; GotoFile has no such condition, since it
    // opens just the directory.
    if (task->GetStatus() != dm::kCompleted) {
        ShowMessage("Task is not complete", platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    std::string error;
    if (!platform::Desktop::Current().Open(task->GetResultPath(), error))
        ShowError(resources::LoadString(kCouldNotExecute) + ": " + error);
}

void CDmPage::GotoFile() {
    CDownloadMgr* manager = Manager();
    auto task = manager != nullptr && focusedId_ >= 0 ? manager->FindTask(focusedId_) : nullptr;
    if (!task)
        return;
    std::string error;
    if (!platform::Desktop::Current().Open(task->GetLocalDir(), error))
        ShowError(resources::LoadString(kCouldNotExecute) + ": " + error);
}

void CDmPage::CopyFiles() {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    int failed = 0;
    std::string lastError;
    {
        // The inner block ends the wait cursor before a message box opens.
        CWaitCursor wait;
        for (int32_t id : tasks_->SelectedIds()) {
            auto task = manager->FindTask(id);
            // A number whose task no longer exists is passed over and not counted as a failure.
            if (task && !CopyTaskResult(*task, lastError))
                ++failed;
        }
    }
    // Reads the log again before the message, so that entries added to it during the copying are
    // already on view.
    ReloadFocusedLog();
    if (failed == 0)
        ShowMessage("Files have been successfully copied to download directory",
                    platform::MB_OK | platform::MB_ICONINFORMATION);
    else if (failed == 1)
        ShowError("Could not copy file to download directory: " + lastError);
    else
        ShowError("Could not copy " + std::to_string(failed) + " files to download directory");
}

void CDmPage::ClearLogs() {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    for (int32_t id : tasks_->SelectedIds()) {
        if (auto task = manager->FindTask(id))
            TruncateFile(task->GetDataPath("log"));
    }
    // A full reload is needed rather than Update, which compares sizes only and would miss a log
    // that was emptied and had already grown back to its former length.
    ReloadFocusedLog();
}

void CDmPage::RunGroupDialog(platform::UINT id) {
    CDownloadMgr* manager = Manager();
    if (manager == nullptr)
        return;
    // The shared pointers keep the task objects alive while the modal dialog runs, even if the
    // manager drops one of them meanwhile.
    std::vector<std::shared_ptr<CDmTask>> selected;
    for (int32_t task : tasks_->SelectedIds()) {
        if (auto found = manager->FindTask(task))
            selected.push_back(found);
    }
    if (selected.empty())
        return;
    std::unique_ptr<CDmGroupDlg> dialog = MakeGroupDialog(id, selected, this);
    // A null dialog is treated like a cancelled one: no task is changed.
    if (!dialog || RunModalDialog(*dialog) != QDialog::Accepted)
        return;
    dialog->Apply();
    // The rows are refreshed after Apply so that they show the new values; RefreshRow skips a task
    // the manager has since lost.
    for (const auto& task : selected)
        RefreshRow(task->GetId());
}
