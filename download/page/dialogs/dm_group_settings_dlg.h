#pragma once

#include "download/page/dialogs/dm_group_dlg.h"

class QCheckBox;

/// The run settings of several tasks: three-state "Ch&oose best site before run" and
/// "Inform when download complete"; the mixed state leaves each task's value as it is.
class CDmGroupSettingsDlg : public CDmGroupDlg {
    Q_OBJECT

  public:
    CDmGroupSettingsDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent = nullptr);
    void Apply() override;

    QCheckBox* BestSiteBox() const { return bestSite_; }
    QCheckBox* InformBox() const { return inform_; }

  private:
    QCheckBox* bestSite_;
    QCheckBox* inform_;
};
