/*
 * Builds the dialog that asks about Netscape's http handler and plugs it into the engine class
 * CNetscapeHandlerDlg, which supplies the texts. InstallNsHandlerDialog hands the engine a runner.
 * Each time the engine asks, the runner creates a new dialog, shows it modally, copies the check
 * box into the engine and returns the answer. It has to be installed before the engine asks if
 * this dialog is to appear.
 */
#include "browser/ns/page/ns_handler_dialog.h"

#include "browser/ns/netscape_handler_dlg.h"
#include "platform/desktop/desktop.h"
#include "prefetch/page/run_modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString Text(const char* text) {
    // The dialog text keeps the program's line breaks; Qt wants plain ones.
    return QString::fromUtf8(text).replace("\r\n", "\n");
}

} // namespace

CNsHandlerDialog::CNsHandlerDialog(QWidget* parent)
    : QDialog(parent), doNotPrompt_(new QCheckBox(tr(CNetscapeHandlerDlg::kDoNotPrompt), this)) {
    setWindowTitle(tr(CNetscapeHandlerDlg::kCaption));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(Text(CNetscapeHandlerDlg::kText), this);
    text->setWordWrap(true);
    auto* notes = new QLabel(
        Text(CNetscapeHandlerDlg::kNoteNo) + "\n" + Text(CNetscapeHandlerDlg::kNoteRestart), this);
    notes->setWordWrap(true);
    auto* yes = new QPushButton(tr("&Yes"), this);
    auto* no = new QPushButton(tr("&No"), this);
    yes->setDefault(true);
    // The dialog ends with the platform's own codes instead of QDialog's Accepted and Rejected, so
    // the runner can compare the result with IDYES directly.
    connect(yes, &QPushButton::clicked, this, [this] { done(platform::IDYES); });
    connect(no, &QPushButton::clicked, this, [this] { done(platform::IDNO); });

    auto* body = new QVBoxLayout;
    body->addWidget(text);
    body->addWidget(notes);
    body->addWidget(doNotPrompt_);
    body->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

bool CNsHandlerDialog::DoNotPrompt() const {
    return doNotPrompt_->isChecked();
}

void InstallNsHandlerDialog() {
    CNetscapeHandlerDlg::SetRunner([](CNetscapeHandlerDlg& engine) {
        CNsHandlerDialog dialog(QApplication::activeWindow());
        int answer = RunModalDialog(dialog);
        // The box is read whichever button was pressed, so a No can also stop further prompts.
        engine.doNotPrompt = dialog.DoNotPrompt();
        // Any result other than IDYES counts as IDNO, so only an explicit Yes takes the entry
        // back.
        return answer == platform::IDYES ? platform::IDYES : platform::IDNO;
    });
}
