#pragma once

#include "download/page/wizard/dm_wiz_sheet.h"

class CDmDirBox;
class CDmLoginGroup;
class CDmRetryGroup;
class CDmScheduleGroup;

/// Step 4: the options of every new task: directory, when to run, login, retries.
class CDmWizPage4 : public CDmWizPage {
    Q_OBJECT

  public:
    explicit CDmWizPage4(CDmWizSheet& sheet);

    void initializePage() override;
    /// Back keeps what was set here.
    void cleanupPage() override;
    /// Finish: the values go to the tasks' snapshot; the directory must exist or be made.
    bool validatePage() override;

    CDmDirBox* DirBox() const { return dir_; }
    CDmScheduleGroup* Schedule() const { return schedule_; }
    CDmLoginGroup* Login() const { return login_; }
    CDmRetryGroup* Retry() const { return retry_; }

  private:
    bool Collect();

    CDmDirBox* dir_;
    CDmScheduleGroup* schedule_;
    CDmLoginGroup* login_;
    CDmRetryGroup* retry_;
    bool filled_ = false;
};
