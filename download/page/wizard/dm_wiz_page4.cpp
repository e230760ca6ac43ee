/*
 * Collects the options shared by the new tasks: directory, schedule, login and retries. The first
 * visit fills the controls from the program options and the login of step 1; Collect() copies them
 * into the sheet's common task info. Both Back and Finish call it, but only Finish can be refused,
 * and only Finish checks and remembers the directory.
 */
#include "download/page/wizard/dm_wiz_page4.h"

#include "app/options.h"
#include "download/page/dialogs/dm_dir_box.h"
#include "download/page/dialogs/dm_login_group.h"
#include "download/page/dialogs/dm_retry_group.h"
#include "download/page/dialogs/dm_schedule_group.h"
#include "platform/base/clock.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

CDmWizPage4::CDmWizPage4(CDmWizSheet& sheet) : CDmWizPage(sheet) {
    setTitle(tr("STEP 4. Set task options"));
    dir_ = new CDmDirBox;
    auto* dirLabel = new QLabel(tr("&Download directory:"));
    dirLabel->setBuddy(dir_->Combo());
    schedule_ = new CDmScheduleGroup;
    login_ = new CDmLoginGroup;
    retry_ = new CDmRetryGroup;
    auto* content = new QWidget;
    auto* layout = new QGridLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dirLabel, 0, 0, 1, 2);
    layout->addWidget(dir_, 1, 0, 1, 2);
    layout->addWidget(schedule_, 2, 0);
    layout->addWidget(login_, 2, 1);
    layout->addWidget(retry_, 3, 0);
    layout->setRowStretch(4, 1);
    // The options scroll when the wizard is smaller than they need.
    auto* area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
}

void CDmWizPage4::initializePage() {
    if (filled_)
        return; // coming back from Back keeps the page as it was
    filled_ = true;
    const DmTaskInfo& common = Sheet().Common();
    const COptions& options = TheOptions();
    dir_->SetDirectory(options.dmDownloadDirectory);
    schedule_->SetSchedule(0, platform::Now(), platform::Now());
    // An anonymous choice in step 1 still passes the stored user and password from the options;
    // otherwise the login typed there is shown.
    if (common.Anonymous)
        login_->SetLogin(true, options.dmUserName, options.dmPassword, true);
    else
        login_->SetLogin(false, Sheet().authorizedUser, Sheet().authorizedPassword);
    retry_->SetValues(options.dmRetryCount, options.dmRecoveryTime);
}

bool CDmWizPage4::Collect() {
    DmTaskInfo& common = Sheet().Common();
    int32_t retryCount = 0, recoverySeconds = 0;
    // The retry fields are read first because they can fail: a false return then leaves the common
    // options untouched.
    if (!retry_->GetValues(retryCount, recoverySeconds))
        return false;
    common.LocalDir = dir_->Directory();
    common.RunMode = schedule_->RunMode();
    common.TimeToRun = schedule_->TimeToRun();
    common.Anonymous = login_->IsAnonymous();
    common.User = login_->User();
    common.Password = login_->Password();
    common.RetryCount = retryCount;
    common.RecoverySeconds = recoverySeconds;
    common.Goal = 0;
    // Under Anonymous the last authorised login stays as it was, rather than being overwritten
    // with the anonymous values.
    if (!common.Anonymous) {
        Sheet().authorizedUser = common.User;
        Sheet().authorizedPassword = common.Password;
    }
    return true;
}

void CDmWizPage4::cleanupPage() {
    // The result is ignored, since Back cannot be refused; with unusable retry values the common
    // options just keep their former state.
    Collect();
}

bool CDmWizPage4::validatePage() {
    if (!Collect() || !CheckDownloadDirectory(dir_->Directory()))
        return false;
    // Reached only after the check has passed, so a refused directory is not remembered.
    dir_->Remember(dir_->Directory());
    return true;
}
