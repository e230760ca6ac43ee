/*
 * Takes an address and a login and does the wizard's fetch inside validatePage(), so Next succeeds
 * only when the links have been collected. The login goes to the sheet's common task options, the
 * links to its item list, where the later steps work on them. A failed fetch shows its error and a
 * stopped one is silent; both stay on this page.
 */
#include "download/page/wizard/dm_wiz_page1.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "app/url_helpers.h"
#include "download/page/dialogs/dm_login_group.h"
#include "download/page/wizard/dm_wiz_loader_dlg.h"
#include "prefetch/page/run_modal.h"
#include "pagekit/drop_target.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDmWizPage1::CDmWizPage1(CDmWizSheet& sheet) : CDmWizPage(sheet) {
    setTitle(tr("STEP 1. Enter location of HTML-page  or FTP-directory to collect links from"));
    url_ = new QLineEdit;
    auto* label = new QLabel(tr("U&RL:"));
    label->setBuddy(url_);
    auto* drop = new CDropTargetEx(this);
    drop->Register(url_, kDropText);
    drop->SetNotify([](const std::string&, QPoint) {}, true);
    login_ = new CDmLoginGroup;
    login_->SetLogin(true, TheOptions().dmUserName, TheOptions().dmPassword, true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(url_);
    layout->addWidget(login_);
    layout->addStretch(1);
}

bool CDmWizPage1::validatePage() {
    CDmWizSheet& sheet = Sheet();
    DmTaskInfo& common = sheet.Common();
    common.Anonymous = login_->IsAnonymous();
    common.User = login_->User();
    common.Password = login_->Password();
    sheet.authorizedUser = common.Anonymous ? std::string() : common.User;
    sheet.authorizedPassword = common.Anonymous ? std::string() : common.Password;

    std::string url = url_->text().trimmed().toStdString();
    if (url.empty()) {
        ShowMessage("Bad URL", platform::MB_OK | platform::MB_ICONERROR);
        url_->setFocus();
        return false;
    }
    AddScheme(url);
    url_->setText(QString::fromStdString(url));
    // Emptied before the fetch, so that a failed or stopped one leaves no links or names of an
    // earlier address.
    sheet.Items().Clear();
    sheet.Namer().Reset();
    // A web server gets the login only when the user gave one; an FTP server always
    // needs one (the anonymous pair).
    const bool ftp = url.rfind("ftp://", 0) == 0;
    const bool sendLogin = ftp || !common.Anonymous;
    CDmWizLoaderDlg dialog(url, sendLogin ? common.User : std::string(),
                           sendLogin ? common.Password : std::string(), this);
    const int result = RunModalDialog(dialog);
    if (result == QDialog::Accepted) {
        sheet.Items() = dialog.TakeItems();
        return true;
    }
    if (result == CDmWizLoaderDlg::kFailed)
        ShowMessage(dialog.ErrorText(), platform::MB_OK | platform::MB_ICONERROR);
    return false;
}
