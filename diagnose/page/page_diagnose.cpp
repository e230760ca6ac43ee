/*
 * Lays out the URL box, the button and the result label, and runs a diagnosis from them. The
 * button and the Enter key both lead to OnDiagnose, which waits for a modal dialog and then hands
 * its text to ShowResult. The page keeps no outcome beyond the label's text.
 */
#include "diagnose/page/page_diagnose.h"

#include "diagnose/page/diagnose_dlg.h"
#include "pagekit/drop_target.h"
#include "pagekit/main_dialog_api.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString CPageDiagnose::Title() {
    return tr("Diagnose");
}

CPageDiagnose::CPageDiagnose(QWidget* parent) : CBasePage(Title(), parent) {
    auto* group = new QGroupBox(tr("Diagnose URL"), this);
    auto* intro = new QLabel(
        tr("If you have problems with a URL, drag and drop it into the field below, then click "
           "the \"Diagnose\" button. Tarnwick will attempt to find the reason for the problem."),
        group);
    intro->setWordWrap(true);
    url_ = new QLineEdit(group);
    url_->setPlaceholderText(tr("Drop a link here or type an address"));
    url_->setClearButtonEnabled(true);
    // Always enabled: an empty or blank box gets its verdict too ("Specified URL is not
    // valid"), which says more than a button that does nothing.
    diagnose_ = new QPushButton(tr("&Diagnose"), group);
    result_ = new QLabel(group);
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* row = new QHBoxLayout;
    row->addWidget(url_, 1);
    row->addWidget(diagnose_);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(intro);
    inner->addLayout(row);
    inner->addWidget(result_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(group);
    layout->addStretch(1);

    drop_ = new CDropTargetEx(this);
    drop_->Register(url_, kDropText);
    drop_->SetNotify(nullptr, true);
    connect(url_, &QLineEdit::returnPressed, this, [this] { OnDiagnose(); });
    connect(diagnose_, &QPushButton::clicked, this, [this] { OnDiagnose(); });
}

void CPageDiagnose::OnDiagnose() {
    const std::string url = url_->text().trimmed().toStdString();
    CDiagnoseDlg dialog(url, this);
    if (CMainDialogApi* main = MainDialog())
        main->RunModal(dialog);
    else
        dialog.exec();
    // Empty when the diagnosis was stopped or could not start; the label then keeps the previous
    // verdict.
    if (!dialog.Result().empty())
        ShowResult(url, dialog.Result());
}

void CPageDiagnose::ShowResult(const std::string& url, const std::string& result) {
    // A verdict without advice ends in a line break, which trimmed() takes off: "Verdict\r\n"
    // becomes "Verdict".
    QString text = QString::fromStdString(result).replace("\r\n", "\n").trimmed();
    // Both values go into one arg() call, which fills the places in a single pass. With two calls
    // in a row, a URL with "%2F" in it would have its "%2" replaced by the verdict.
    result_->setText(tr("Last diagnosis of %1:\n%2").arg(QString::fromStdString(url), text));
}
