/*
 * Lets one download directory be set for several tasks. The constructor shows the directory the
 * tasks share, accept checks the entry before the dialog may close, and Apply, run after OK,
 * writes it to the tasks through ApplyToEach.
 */
#include "download/page/dialogs/dm_group_dir_dlg.h"

#include "download/page/dialogs/dm_dir_box.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

CDmGroupDirDlg::CDmGroupDirDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent)
    : CDmGroupDlg(std::move(tasks), parent) {
    auto* content = new QWidget;
    auto* label = new QLabel(tr("Set &Download Directory:"));
    dir_ = new CDmDirBox;
    label->setBuddy(dir_->Combo());
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(dir_);
    SetContent(content);
    // Tasks in "/a" and "/a" show "/a"; "/a" and "/b" leave the box empty. The task list must not
    // be empty, since front() is read when AllAgree finds no difference.
    const bool agree = AllAgree([](const DmTaskInfo& i) { return i.LocalDir; });
    dir_->SetDirectory(agree ? Infos().front().LocalDir : std::string());
}

void CDmGroupDirDlg::accept() {
    // A refused directory keeps the dialog open, and nothing is remembered.
    if (!CheckDownloadDirectory(dir_->Directory()))
        return;
    dir_->Remember(dir_->Directory());
    CDmGroupDlg::accept();
}

void CDmGroupDirDlg::Apply() {
    const std::string directory = dir_->Directory();
    ApplyToEach([&](DmTaskInfo& info) { info.LocalDir = directory; });
}
