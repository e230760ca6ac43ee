/*
 * Edits the retry count and recovery time of a task in two bounded number fields. SetValues fills
 * them; GetValues reads them back through ReadSpin, which reports a bad entry to the user and puts
 * the focus on it.
 */
#include "download/page/dialogs/dm_retry_group.h"

#include "app/errors/error_reporting.h"
#include "prefetch/page/spin_edit.h"

#include <QGridLayout>
#include <QLabel>

namespace {

// On failure `value` keeps what it had, and the caller is expected to stay open so that the user
// can correct the field.
bool ReadSpin(CSpinEdit& spin, const QString& name, int32_t& value) {
    int number = 0;
    if (spin.GetPos(number)) {
        value = number;
        return true;
    }
    ShowMessage(InvalidNumberText(name, spin), platform::MB_OK | platform::MB_ICONERROR);
    spin.setFocus();
    return false;
}

} // namespace

CDmRetryGroup::CDmRetryGroup(QWidget* parent) : QGroupBox(tr("Task Options"), parent) {
    retry_ = new CSpinEdit(0, 999);
    recovery_ = new CSpinEdit(0, 9999);
    auto* retryLabel = new QLabel(tr("Retry &count:"));
    auto* recoveryLabel = new QLabel(tr("&Recovery time:"));
    retryLabel->setBuddy(retry_);
    recoveryLabel->setBuddy(recovery_);
    auto* grid = new QGridLayout(this);
    grid->addWidget(retryLabel, 0, 0);
    grid->addWidget(retry_, 0, 1);
    grid->addWidget(recoveryLabel, 1, 0);
    grid->addWidget(recovery_, 1, 1);
    grid->addWidget(new QLabel(tr("sec")), 1, 2);
    // The empty fourth column takes the spare width, which keeps the fields and "sec" together on
    // the left.
    grid->setColumnStretch(3, 1);
}

void CDmRetryGroup::SetValues(int32_t retryCount, int32_t recoverySeconds) {
    retry_->SetPos(retryCount);
    recovery_->SetPos(recoverySeconds);
}

// The && stops at the first bad field, so one message appears at a time. If the second field
// fails, retryCount has already been written; use the outputs only after true.
bool CDmRetryGroup::GetValues(int32_t& retryCount, int32_t& recoverySeconds) const {
    return ReadSpin(*retry_, tr("Retry count"), retryCount) &&
           ReadSpin(*recovery_, tr("Recovery time"), recoverySeconds);
}
