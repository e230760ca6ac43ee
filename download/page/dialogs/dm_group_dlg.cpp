/*
 * Keeps the tasks of a group dialog with snapshots taken as it opens, and builds the right dialog
 * for a menu command. A derived constructor creates its fields, hands them to SetContent and fills
 * them from the snapshots. After OK, Apply goes through ApplyToEach, which works on fresh
 * snapshots and not on the stored ones.
 */
#include "download/page/dialogs/dm_group_dlg.h"

#include "download/task/dm_task.h"
#include "download/page/dialogs/dm_group_dir_dlg.h"
#include "download/page/dialogs/dm_group_login_dlg.h"
#include "download/page/dialogs/dm_group_retry_dlg.h"
#include "download/page/dialogs/dm_group_schedule_dlg.h"
#include "download/page/dialogs/dm_group_settings_dlg.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CDmGroupDlg::CDmGroupDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent)
    : QDialog(parent), tasks_(std::move(tasks)) {
    setWindowTitle(tr("Download Manager Group Settings"));
    for (const auto& task : tasks_) {
        DmTaskInfo info;
        task->TakeSnapshot(info);
        infos_.push_back(info);
    }
}

// To be called once from a derived constructor: it installs the dialog's layout, which also makes
// the dialog the owner of the content.
void CDmGroupDlg::SetContent(QWidget* content) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept is virtual, so OK runs a derived override, such as the directory check, before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(content);
    layout->addStretch(1);
    layout->addWidget(buttons);
}

void CDmGroupDlg::ApplyToEach(const std::function<void(DmTaskInfo&)>& change) {
    for (const auto& task : tasks_) {
        // The task as it is now: a run may have moved on since the dialog opened.
        DmTaskInfo info;
        task->TakeSnapshot(info);
        // The callback changes just its own fields; the others go back with the values read a
        // moment ago.
        change(info);
        task->ApplySnapshot(info);
    }
}

std::unique_ptr<CDmGroupDlg>
MakeGroupDialog(unsigned command, std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent) {
    switch (command) {
    case 32820:
        return std::make_unique<CDmGroupLoginDlg>(std::move(tasks), parent);
    case 32821:
        return std::make_unique<CDmGroupScheduleDlg>(std::move(tasks), parent);
    case 32822:
        return std::make_unique<CDmGroupRetryDlg>(std::move(tasks), parent);
    case 32823:
        return std::make_unique<CDmGroupSettingsDlg>(std::move(tasks), parent);
    case 32824:
        return std::make_unique<CDmGroupDirDlg>(std::move(tasks), parent);
    default:
        // An unknown command gives null, so the caller must test the result before use.
        return nullptr;
    }
}
