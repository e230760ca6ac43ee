#pragma once

#include "download/page/dialogs/dm_group_dlg.h"

class CDmRetryGroup;

/// Retry count and recovery time of several tasks; the options' values when the tasks
/// differ.
class CDmGroupRetryDlg : public CDmGroupDlg {
    Q_OBJECT

  public:
    CDmGroupRetryDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent = nullptr);
    void Apply() override;
    void accept() override;

    CDmRetryGroup* Retry() const { return retry_; }

  private:
    CDmRetryGroup* retry_;
    int32_t retryCount_ = 0;
    int32_t recoverySeconds_ = 0;
};
