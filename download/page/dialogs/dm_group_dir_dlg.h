#pragma once

#include "download/page/dialogs/dm_group_dlg.h"

class CDmDirBox;

/// The download directory of several tasks ("Set &Download Directory:"); empty when the
/// tasks differ.
class CDmGroupDirDlg : public CDmGroupDlg {
    Q_OBJECT

  public:
    CDmGroupDirDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent = nullptr);
    void Apply() override;
    void accept() override;

    CDmDirBox* DirBox() const { return dir_; }

  private:
    CDmDirBox* dir_;
};
