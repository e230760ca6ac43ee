/*
 * Sets one login for several tasks. The constructor shows the common login or an anonymous one,
 * and Apply copies the visible mode, name and password into the tasks.
 */
#include "download/page/dialogs/dm_group_login_dlg.h"

#include "app/options.h"
#include "download/page/dialogs/dm_login_group.h"

CDmGroupLoginDlg::CDmGroupLoginDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent)
    : CDmGroupDlg(std::move(tasks), parent) {
    login_ = new CDmLoginGroup;
    SetContent(login_);
    // The tied references are compared field by field; they point into the stored snapshots, which
    // outlive the comparison.
    const bool agree =
        AllAgree([](const DmTaskInfo& i) { return std::tie(i.Anonymous, i.User, i.Password); });
    const DmTaskInfo& first = Infos().front();
    // A shared but empty name also takes the default branch. There SetLogin keeps the options'
    // pair if its name is "anonymous", and otherwise puts in the built-in anonymous pair.
    if (agree && !first.User.empty())
        login_->SetLogin(first.Anonymous, first.User, first.Password);
    else
        login_->SetLogin(true, TheOptions().dmUserName, TheOptions().dmPassword);
}

void CDmGroupLoginDlg::Apply() {
    const bool anonymous = login_->IsAnonymous();
    const std::string user = login_->User();
    const std::string password = login_->Password();
    ApplyToEach([&](DmTaskInfo& info) {
        info.Anonymous = anonymous;
        info.User = user;
        info.Password = password;
    });
}
