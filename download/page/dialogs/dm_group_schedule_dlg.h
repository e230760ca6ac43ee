#pragma once

#include "download/page/dialogs/dm_group_dlg.h"

class CDmScheduleGroup;

/// When several tasks run; Immediate and now when the tasks differ.
class CDmGroupScheduleDlg : public CDmGroupDlg {
    Q_OBJECT

  public:
    CDmGroupScheduleDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent = nullptr);
    void Apply() override;

    CDmScheduleGroup* Schedule() const { return schedule_; }

  private:
    CDmScheduleGroup* schedule_;
};
