/*
 * Sets retry count and recovery time for several tasks. accept reads the two fields into members
 * and closes the dialog if both are valid; Apply then copies those members, so it relies on a
 * successful accept before it.
 */
#include "download/page/dialogs/dm_group_retry_dlg.h"

#include "app/options.h"
#include "download/page/dialogs/dm_retry_group.h"

CDmGroupRetryDlg::CDmGroupRetryDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent)
    : CDmGroupDlg(std::move(tasks), parent) {
    retry_ = new CDmRetryGroup;
    SetContent(retry_);
    // Both numbers must match: 5 tries with 30 and 5 tries with 60 seconds count as different, and
    // the options' values are shown for both.
    const bool agree =
        AllAgree([](const DmTaskInfo& i) { return std::tie(i.RetryCount, i.RecoverySeconds); });
    const DmTaskInfo& first = Infos().front();
    if (agree)
        retry_->SetValues(first.RetryCount, first.RecoverySeconds);
    else
        retry_->SetValues(TheOptions().dmRetryCount, TheOptions().dmRecoveryTime);
}

void CDmGroupRetryDlg::accept() {
    if (retry_->GetValues(retryCount_, recoverySeconds_))
        CDmGroupDlg::accept();
}

void CDmGroupRetryDlg::Apply() {
    ApplyToEach([this](DmTaskInfo& info) {
        info.RetryCount = retryCount_;
        info.RecoverySeconds = recoverySeconds_;
    });
}
