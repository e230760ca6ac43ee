/*
 * Builds a one-line text prompt and converts its text between Qt and std::string in UTF-8. Derived
 * dialogs pass the wording and may add to the edit. OK accepts even an empty entry, and the caller
 * reads Text() afterwards.
 */
#include "prefetch/page/dialogs/entry_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

/// Longer than any URL a user types or drops; a huge drop is cut here, not stored.
constexpr int kMaxEntryLength = 2048;

} // namespace

CEntryDlg::CEntryDlg(const QString& caption, const QString& label, QWidget* parent)
    : QDialog(parent), label_(new QLabel(label, this)), edit_(new QLineEdit(this)) {
    setWindowTitle(caption);
    // The limit counts UTF-16 units, so the UTF-8 string from Text() can be longer than 2048
    // bytes.
    edit_->setMaxLength(kMaxEntryLength);
    edit_->setMinimumWidth(260);
    label_->setBuddy(edit_);
    label_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(edit_);
    layout->addStretch(1);
    layout->addWidget(buttons);
    edit_->setFocus();
}

std::string CEntryDlg::Text() const {
    return edit_->text().toStdString();
}

void CEntryDlg::SetText(const std::string& text) {
    edit_->setText(QString::fromStdString(text));
}
