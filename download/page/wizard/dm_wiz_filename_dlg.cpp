/*
 * Shows a link's URL and title read-only above an editable file name. OK goes through accept(),
 * which stores the cleaned name in name_ and closes the dialog only if something is left of it.
 * FileName() is therefore meaningful only after Accepted; Cancel leaves it empty.
 */
#include "download/page/wizard/dm_wiz_filename_dlg.h"

#include "app/errors/error_reporting.h"
#include "download/task/dm_new_task.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

CDmWizFilenameDlg::CDmWizFilenameDlg(const CDmWizItem& item, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Change File Name"));
    auto* url = new QLineEdit(QString::fromStdString(item.URL));
    url->setReadOnly(true);
    auto* title = new QPlainTextEdit(QString::fromStdString(item.Title));
    title->setReadOnly(true);
    title->setMaximumHeight(60);
    edit_ = new QLineEdit(QString::fromStdString(item.FileName));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDmWizFilenameDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDmWizFilenameDlg::reject);
    auto* form = new QFormLayout(this);
    form->addRow(tr("&URL:"), url);
    form->addRow(tr("&Title:"), title);
    form->addRow(tr("&File Name:"), edit_);
    form->addRow(buttons);
    resize(420, sizeHint().height());
}

// Overrides QDialog's slot to check the name first: returning without the base call keeps the
// dialog open, with the focus back in the field.
void CDmWizFilenameDlg::accept() {
    // The name must stay a plain name in the download directory.
    name_ = CleanTaskFileName(edit_->text().trimmed().toStdString());
    if (name_.empty()) {
        ShowMessage("Please enter a file name", platform::MB_OK | platform::MB_ICONERROR);
        edit_->setFocus();
        return;
    }
    QDialog::accept();
}
