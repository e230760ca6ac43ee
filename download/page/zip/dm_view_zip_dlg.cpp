/*
 * Asks for one URL in a small dialog, prefilled with the text the caller passes. Both buttons go
 * through the class's own slots, and OK copies the edited text into url_ before the dialog closes.
 * Cancel copies nothing, so the prefilled text never reaches Url() by itself.
 */
#include "download/page/zip/dm_view_zip_dlg.h"

#include "pagekit/drop_target.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDmViewZipDlg::CDmViewZipDlg(QWidget* parent, const std::string& url) : QDialog(parent) {
    setWindowTitle(tr("View ZIP"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(tr("Enter &URL:"), this);
    edit_ = new QLineEdit(QString::fromStdString(url), this);
    prompt->setBuddy(edit_);
    layout->addWidget(prompt);
    layout->addWidget(edit_);
    auto* drop = new CDropTargetEx(this);
    drop->Register(edit_, kDropText);
    auto* note = new QLabel(tr("After you type URL and press OK button, Tarnwick will download "
                               "ZIP header in background and notify you when ready."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDmViewZipDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDmViewZipDlg::reject);
    layout->addWidget(buttons);
    resize(420, 160);
}

void CDmViewZipDlg::accept() {
    url_ = edit_->text().trimmed().toStdString();
    // Blank input, such as three spaces trimmed to nothing, skips QDialog::accept(), so the dialog
    // stays open with the cursor back in the field.
    if (url_.empty()) {
        edit_->setFocus();
        return;
    }
    QDialog::accept();
}
